// orvane-demodata: creates the demonstration company database.
#include <iostream>
#include <string>
#include <vector>

#include "platform/os/Paths.h"
#include "suite/db/DemoData.h"

int main(int argc, char** argv)
{
    os::UsePrivateFileModes(); // the data folder and the database are the user's alone
    std::vector<std::string> args(argv + 1, argv + argc);
    return suite::db::DemoDataMain(args, std::cout, std::cerr);
}
