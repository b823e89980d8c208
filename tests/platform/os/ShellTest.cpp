/*
 * Checks the process-wide shell verb table. SetShellVerbHandler registers a callback per verb, and
 * ShellExecute finds it without regard to case, passes the file on and returns the callback's
 * result.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/os/Shell.h"

TEST(ShellTest, VerbsRunWhatTheProgramRegistered)
{
    std::vector<std::string> files;
    os::SetShellVerbHandler("Properties", [&files](const std::string& file) {
        files.push_back(file);
        return file != "/refused";
    });
    EXPECT_TRUE(os::ShellExecute("properties", "/lib/XYZR01C.so")) << "verbs compare without case";
    EXPECT_FALSE(os::ShellExecute("PROPERTIES", "/refused"));
    EXPECT_FALSE(os::ShellExecute("open", "/lib/XYZR01C.so")) << "no handler";
    // The refused file still reached the handler; the unhandled verb did not.
    EXPECT_EQ((std::vector<std::string>{"/lib/XYZR01C.so", "/refused"}), files);

    // Re-registering under another case replaces the handler, and its exception becomes false.
    os::SetShellVerbHandler("properties", [](const std::string&) -> bool { throw std::runtime_error("broken"); });
    EXPECT_FALSE(os::ShellExecute("properties", "/x")) << "a handler that raises fails";
    // A null handler removes the verb.
    os::SetShellVerbHandler("properties", nullptr);
    EXPECT_FALSE(os::ShellExecute("properties", "/x"));
}
