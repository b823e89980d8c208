// XYZR01S.so: the server library of the test program XYZR01. A run records
// itself in the company database — one row in XYZR01_RUN (job number,
// company, user, log flag, job date), in one transaction — so a test sees
// whether and how it ran. With the environment variable XYZR01S_FAIL set the
// run raises after writing its row, inside the transaction, as a library
// failing mid-run does: nothing stays written. XYZR01S_SLEEP_MS makes it wait
// that long before it commits, so a test can stop its process meanwhile.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/core/Exceptions.h"
#include "platform/data/ADODB.h"
#include "runtime/SvrController.h"

namespace {

class TXyzController : public TSvrController {
public:
    std::string GetMessages() override { return FMessages; }

    void Execute(const Variant& run) override
    {
        // [JobNo, Company, User, Values, Database, SubJob, ProductNumber]
        const int low = VarArrayLowBound(run, 1);
        const std::string job = run[low].AsString(), company = run[low + 1].AsString(), user = run[low + 2].AsString();
        const Variant values = run[low + 3];
        const std::string database = run[low + 4].AsString();
        const int last = VarArrayHighBound(values, 1);
        const std::string logFlag = values[last - 1].AsString(), date = values[last].AsString();

        TKvADOConnection connection;
        connection.SetConnectionString(RunContext().CompanyConnection(database));
        connection.Open();
        connection.Engine().Execute("CREATE TABLE IF NOT EXISTS XYZR01_RUN (JOB_NO TEXT PRIMARY KEY, COMPANY TEXT, "
                                    "USER_ID TEXT, LOG_FLAG TEXT, JOB_DATE TEXT)",
                                    {});
        connection.BeginTrans();
        try {
            TKvADOQuery insert;
            insert.SetConnection(&connection);
            insert.SQL.SetText("INSERT INTO XYZR01_RUN VALUES (:JOB, :COMPANY, :USER_ID, :LOG_FLAG, :JOB_DATE)");
            insert.ParamByName("JOB") = Variant(job);
            insert.ParamByName("COMPANY") = Variant(company);
            insert.ParamByName("USER_ID") = Variant(user);
            insert.ParamByName("LOG_FLAG") = Variant(logFlag);
            insert.ParamByName("JOB_DATE") = Variant(date);
            insert.ExecSQL();
            FMessages = "XYZR01 wrote run " + job + "\r\n";
            if (std::getenv("XYZR01S_FAIL")) throw EPlatformError("XYZR01 failed mid-run on purpose");
            if (const char* wait = std::getenv("XYZR01S_SLEEP_MS"))
                std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(wait)));
            connection.CommitTrans();
        } catch (...) {
            connection.RollbackTrans();
            throw;
        }
    }

private:
    std::string FMessages;
};

} // namespace

extern "C" __attribute__((visibility("default"))) TSvrController* GetSvrController() { return new TXyzController; }
