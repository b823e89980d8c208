// The host executable end to end: a script session on the test module, an
// unattended run request, and the exit codes for bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "../appserver/DaemonProcess.h"
#include "../db/DbTestSupport.h"
#include "TestSupport.h"
#include "platform/data/ADODB.h"
#include "platform/os/Paths.h"
#include "suite/appserver/SystemDb.h"
#include "suite/db/CompanyDatabase.h"

namespace {

using json = nlohmann::json;

// The exit code stays -1 when popen fails or the host did not exit normally, for instance when a
// signal ended it.
struct RunResult {
    int exitCode = -1;
    std::vector<std::string> lines;
    std::string errors;
};

// Runs the host with the arguments (and the script file, if any) and
// collects its standard output line by line, and its standard error. The
// prefix comes before the host's path (an "env" changing its environment).
RunResult RunHost(const std::string& args, const std::string& prefix = "")
{
    // popen reads only standard output, so standard error goes to a file in a directory removed
    // with this function's scope.
    const testsupport::TempDir errDir;
    const std::string errFile = errDir.File("stderr.txt");
    // The offscreen platform lets the window open without a display. The prefix comes after these
    // assignments, so an "env -u QT_QPA_PLATFORM" prefix still removes them for the host.
    const std::string command = std::string("QT_QPA_PLATFORM=offscreen LSAN_OPTIONS=suppressions=") +
                                ORVANE_LSAN_SUPPRESSIONS + " " + prefix + HOST_PATH + " " + args + " 2>" + errFile;
    RunResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    std::string line;
    std::array<char, 4096> buffer{};
    // fgets delivers at most 4095 characters per call, so a longer line arrives in pieces that are
    // joined until a newline ends it. A final line without a newline is not collected.
    while (fgets(buffer.data(), buffer.size(), pipe)) {
        line += buffer.data();
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            result.lines.push_back(line);
            line.clear();
        }
    }
    const int status = pclose(pipe);
    // A host killed by a signal reports -1, not a status code.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.errors = testsupport::ReadFile(errFile);
    return result;
}

std::vector<json> Events(const RunResult& run)
{
    std::vector<json> events;
    // Every output line is parsed as JSON and a non-JSON line throws, so this suits only script
    // sessions.
    for (const auto& line : run.lines) events.push_back(json::parse(line));
    return events;
}

// The first column of a query's rows on a database file.
std::vector<std::string> Query(const std::string& file, const std::string& sql)
{
    TKvADOConnection c;
    // Opens the given SQLite file; each row's first value is returned as a string.
    dbtest::Connect(c, file);
    std::vector<std::string> column;
    for (const auto& row : dbtest::Rows(c, sql)) column.push_back(row.at(0));
    return column;
}

// An installation for one run: the registry file names the folder as client
// and server installation, so the forms reach an in-process application
// server (the client configuration's default address is 127.0.0.1) whose
// databases are kept in the same folder: the company database DEMO with the
// system parameters of company DEMO.
struct Installation {
    // Code page 936 by default, which selects simplified Chinese texts. The registry file names
    // this folder as both client and server installation.
    explicit Installation(const std::string& uiCodePage = "936")
    {
        testsupport::WriteFile(Dir.Path() + "registry.ini", "[HKEY_LOCAL_MACHINE\\Software\\KVT\\Orvane]\nClientPath=" +
                                                                Dir.Path() + "\nServerPath=" + Dir.Path() + "\n");
        testsupport::WriteFile(Dir.Path() + "OrvaneC.ini", "[CodePage]\nUICodePage=" + uiCodePage + "\n");
        TKvADOConnection c;
        c.SetConnectionString(suite::db::ConnectionStringFor(suite::db::CreateCompanyDatabase(Dir.Path(), "DEMO")));
        c.Open();
        // Without this parameter the company DEMO has no system parameters for the forms to read.
        c.Engine().Execute("INSERT INTO SYSTEM_PARAMETER (COMPANY, NAME, VALUE) VALUES ('DEMO', 'KVT002', 'DEMO')", {});
        c.Close();
        // The test program's server library, where a direct run in this
        // process looks for it.
        std::filesystem::create_directories(Dir.Path() + "S_PKG");
        std::filesystem::copy_file(SERVER_LIBRARY_PATH, Dir.Path() + "S_PKG/XYZR01S.so");
    }
    // Starts with a space so it can be appended straight after the module argument.
    std::string Args() const { return " --install " + Dir.Path(); }
    testsupport::TempDir Dir;
};

TEST(HostScriptTest, ScriptSessionReportsNotificationsAndTheResult)
{
    testsupport::TempDir dir;
    const Installation install;
    const std::string script = dir.Path() + "session.jsonl";
    // After "get", a non-JSON line and an unknown command ("launch") each print an error and the
    // session goes on. The queued OK answers the misspelt control's warning. The second run
    // submits the job, whose message has a single button.
    testsupport::WriteFile(script, R"({"cmd":"create","params":["796","DEMO","DEMO",0,"x"]}
{"cmd":"show"}
{"cmd":"set","control":"edCustomer","property":"Text","value":"C001"}
{"cmd":"get","control":"edCustomer","property":"Text"}
this is not json
{"cmd":"launch"}
{"cmd":"answer","button":"OK"}
{"cmd":"run","mode":1,"values":{"edCustomr":"x"}}
{"cmd":"run","mode":1,"values":{"edCustomer":"C001"}}
{"cmd":"process"}
)");
    const RunResult run = RunHost("--module " + std::string(MODULE_PATH) + install.Args() + " --script " + script);
    ASSERT_EQ(0, run.exitCode) << run.errors;
    const std::vector<json> events = Events(run);

    std::vector<int> notes;
    std::vector<std::string> dialogs;
    // Event indices, so the order of the result relative to notification 304 can be checked.
    std::size_t resultAt = 0, noteAt304 = 0, errors = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const json& e = events[i];
        if (e["event"] == "notify") {
            notes.push_back(e["code"]);
            if (e["code"] == 304) noteAt304 = i;
        }
        if (e["event"] == "result") {
            resultAt = i;
            // The result code is 1, and the value is a job number that must exist in the server's
            // system.db.
            EXPECT_EQ(1, e["code"]);
            // The job the server stored under the number it gave.
            const auto job = TSystemDb(install.Dir.Path() + "system.db").FindJob(e["value"].get<std::string>());
            ASSERT_TRUE(job.has_value()) << e["value"];
            EXPECT_EQ("XYZR01", job->ProgramID);
        }
        if (e["event"] == "error") ++errors;
        if (e["event"] == "value") {
            EXPECT_EQ("C001", e["value"]);
        }
        // The dialog's code is optional in the event, so an absent code reads as "".
        if (e["event"] == "dialog") dialogs.push_back(e.value("code", "") + " " + e["type"].get<std::string>() +
                                                      " " + e["answer"].get<std::string>());
    }
    EXPECT_EQ((std::vector<std::string>{"W;000014 warning OK", "I;000004 information OK"}), dialogs)
        << "the misspelt control is answered with the queued OK, the job message with its only button";
    EXPECT_EQ((std::vector<int>{256, 272, 304}), notes) << "the submission closed the window";
    EXPECT_GT(resultAt, noteAt304) << "the result is printed after 304";
    EXPECT_EQ(2u, errors) << "bad JSON and an unknown command, and the session went on";
}

TEST(HostScriptTest, AScriptWorksTheOptionControlsAndReadsTheirValues)
{
    testsupport::TempDir dir;
    const Installation install;
    const std::string script = dir.Path() + "options.jsonl";
    // Clicking the check box checks and focuses it, and Space then unchecks it. Down on rdoDaily
    // selects rdoWeekly, and clicking rdoMonthly clears rdoWeekly. Setting State to 9 is rejected,
    // and speDays given 40 reads back 31.
    testsupport::WriteFile(script, R"({"cmd":"create","params":["796","DEMO","DEMO",0,"x"]}
{"cmd":"show"}
{"cmd":"click","control":"chkDetail"}
{"cmd":"get","control":"chkDetail","property":"Checked"}
{"cmd":"key","key":"Space"}
{"cmd":"get","control":"chkDetail","property":"State"}
{"cmd":"set","control":"chkDetail","property":"State","value":"cbGrayed"}
{"cmd":"get","control":"chkDetail","property":"State"}
{"cmd":"set","control":"chkDetail","property":"State","value":9}
{"cmd":"focus","control":"rdoDaily"}
{"cmd":"key","key":"Down"}
{"cmd":"get","control":"rdoWeekly","property":"Checked"}
{"cmd":"get","control":"rdoDaily","property":"Checked"}
{"cmd":"click","control":"rdoMonthly"}
{"cmd":"get","control":"rdoWeekly","property":"Checked"}
{"cmd":"get","control":"rdoMonthly","property":"TabStop"}
{"cmd":"set","control":"speDays","property":"Value","value":40}
{"cmd":"get","control":"speDays","property":"Value"}
{"cmd":"set","control":"edHours","property":"Text","value":"3"}
{"cmd":"get","control":"edHours","property":"Text"}
{"cmd":"get","control":"edHours","property":"Caption"}
{"cmd":"bounds","control":"chkDetail"}
{"cmd":"close"}
{"cmd":"process"}
)");
    const RunResult run = RunHost("--module " + std::string(MODULE_PATH) + install.Args() + " --script " + script);
    ASSERT_EQ(0, run.exitCode) << run.errors;
    std::vector<std::string> values, errors;
    for (const json& e : Events(run)) {
        if (e["event"] == "value")
            values.push_back(e["control"].get<std::string>() + "." + e["property"].get<std::string>() + "=" +
                             e["value"].dump());
        if (e["event"] == "error") errors.push_back(e["message"]);
        if (e["event"] == "bounds") {
            // The check box's bounds as laid out: 120 by 17 and visible.
            EXPECT_EQ(120, e["width"]);
            EXPECT_EQ(17, e["height"]);
            EXPECT_EQ(true, e["visible"]);
        }
    }
    // The space key goes to the focused control: the check box a click focused.
    EXPECT_EQ(values, (std::vector<std::string>{
                          "chkDetail.Checked=true", "chkDetail.State=\"cbUnchecked\"",
                          "chkDetail.State=\"cbGrayed\"", "rdoWeekly.Checked=true", "rdoDaily.Checked=false",
                          "rdoWeekly.Checked=false", "rdoMonthly.TabStop=true", "speDays.Value=31",
                          "edHours.Text=\"3\"", "edHours.Caption=\"每隔\""}));
    // The only error comes from the invalid State; every other command succeeded.
    EXPECT_EQ(errors, (std::vector<std::string>{"Invalid value 9 for State"}));
}

// The text of a code in a catalogue file of the sources.
std::string CatalogueText(const std::string& language, const std::string& code)
{
    const std::string content = testsupport::ReadFile(std::string(HOST_MESSAGES_DIR) + language + ".txt");
    // Looks for a newline before the code, so a code on the file's very first line is not found.
    const std::size_t at = content.find("\n" + code + "=");
    if (at == std::string::npos) return std::string();
    // Skips the leading newline and the '='. For "\nE;000038=Text", start is at + 8 + 2, the
    // position of 'T'.
    const std::size_t start = at + code.size() + 2;
    return content.substr(start, content.find('\n', start) - start);
}

TEST(HostScriptTest, ACodedMessageIsADialogWithTheCatalogueTextAndItsCode)
{
    struct Case {
        const char* name;
        const char* codePage;
        const char* language;
        std::string script;
        const char* code;
        // The empty string leaves the catalogue text as it is.
        std::string argument; // fills the text's placeholder; "%s": the job number the dialog shows
        // Zero unless the case expects the window's creation to fail (4).
        int exitCode = 0;
    };
    const std::vector<Case> cases = {
        {"host parameters too short, English", "437", "ENG",
         R"({"cmd":"create","params":["796","DEMO","DEMO",0]})", "E;000038", "", 4},
        {"unknown control in a run request, simplified Chinese", "936", "CHS",
         "{\"cmd\":\"create\",\"params\":[\"796\",\"DEMO\",\"DEMO\",0,\"x\"]}\n"
         "{\"cmd\":\"run\",\"mode\":1,\"values\":{\"edNoSuchControl\":\"x\"}}",
         "W;000014", ""},
        {"unknown control in a run request, traditional Chinese (Big5 interface)", "950", "CHT",
         "{\"cmd\":\"create\",\"params\":[\"796\",\"DEMO\",\"DEMO\",0,\"x\"]}\n"
         "{\"cmd\":\"run\",\"mode\":1,\"values\":{\"edNoSuchControl\":\"x\"}}",
         "W;000014", ""},
        {"job submitted, the job number filled in", "936", "CHS",
         "{\"cmd\":\"create\",\"params\":[\"796\",\"DEMO\",\"DEMO\",0,\"x\"]}\n"
         "{\"cmd\":\"run\",\"mode\":1,\"values\":{\"edCustomer\":\"C001\"}}",
         "I;000004", "%s"},
        {"unknown company, English", "437", "ENG",
         R"({"cmd":"create","params":["796","NOPE","DEMO",0,"x"]})", "E;000003", "公司 NOPE (DEMO)", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Installation install(c.codePage);
        const std::string script = install.Dir.Path() + "session.jsonl";
        testsupport::WriteFile(script, c.script + "\n{\"cmd\":\"process\"}\n");
        const RunResult run = RunHost("--module " + std::string(MODULE_PATH) + install.Args() + " --script " + script);
        ASSERT_EQ(c.exitCode, run.exitCode);
        std::string expected = CatalogueText(c.language, c.code);
        ASSERT_FALSE(expected.empty());
        // A plain argument is put in place of the first %s now. For "%s" the replacement leaves
        // the placeholder standing, to be filled from the dialog below.
        if (const std::size_t at = expected.find("%s"); !c.argument.empty() && at != std::string::npos)
            expected.replace(at, 2, c.argument);
        int dialogs = 0;
        for (const json& e : Events(run)) {
            if (e["event"] != "dialog") continue;
            ++dialogs;
            // Everything from the placeholder's offset to the end of the dialog text is taken as
            // the job number. For the texts to match, the placeholder must end the template.
            if (const std::size_t at = expected.find("%s"); c.argument == "%s" && at != std::string::npos) {
                // The job number the server gave, of a job it stored.
                const std::string text = e["text"];
                const std::string jobNo = text.substr(std::min(at, text.size()));
                EXPECT_TRUE(TSystemDb(install.Dir.Path() + "system.db").FindJob(jobNo).has_value()) << text;
                expected.replace(at, 2, jobNo);
            }
            EXPECT_EQ(c.code, e.value("code", ""));
            EXPECT_EQ(expected, e["text"]);
            EXPECT_NE("frmBaseGene", e["caption"]) << "the window's caption, not its definition's name";
        }
        // Each case must report exactly one dialog.
        EXPECT_EQ(1, dialogs);
    }
}

TEST(HostScriptTest, UnattendedDirectRunClosesTheForm)
{
    const Installation install;
    // Without a script the host prints plain lines, not JSON: notifications, each dialog as JSON
    // after "dialog: ", the run request's answer, then the result code and value.
    const RunResult run =
        RunHost("--module " + std::string(MODULE_PATH) + install.Args() + " --run 5 --set edCustomer=C001");
    ASSERT_EQ(0, run.exitCode) << run.errors;
    ASSERT_EQ(6u, run.lines.size());
    // The job number is read from the last line and then required in the dialog text and in the
    // company database.
    const std::string job = run.lines[5].substr(std::string("ResultValue=").size());
    EXPECT_EQ((std::vector<std::string>{"notify 256",
                                        "dialog: {\"answer\":\"OK\",\"buttons\":[\"OK\"],\"caption\":\"[DEMO]\","
                                        "\"event\":\"dialog\",\"text\":\"处理完毕! XYZR01 wrote run " + job +
                                            "; \",\"type\":\"information\"}",
                                        "RunRequest=0", "notify 304", "ResultCode=1", "ResultValue=" + job}),
              run.lines);
    // The row is written to the installation's own DEMO.db by the copied library, which shows the
    // job ran in the host's process.
    EXPECT_EQ(std::vector<std::string>{job}, Query(install.Dir.Path() + "DEMO.db", "SELECT JOB_NO FROM XYZR01_RUN"))
        << "the job ran in the host's process";
}

// An application server daemon in its own installation, with the user
// "alice" (password "alice-secret"), and a client installation whose
// configuration names it by host name, so the host reaches it over a socket.
struct TServerInstallation {
    // admin: alice may run every program. environment: "NAME=value" entries
    // for the daemon only.
    explicit TServerInstallation(bool admin = false, const std::vector<std::string>& environment = {})
    {
        // The daemon's installation lives in a subfolder, apart from the client installation in
        // Client.
        const std::string server = Dir.Path() + "server/";
        testsupport::WriteFile(server + "OrvaneS.ini", "[DBE Setting]\nMainDBType=SQLITE\n");
        // The test program's server library in the daemon's library folder.
        std::filesystem::create_directories(server + "S_PKG");
        std::filesystem::copy_file(SERVER_LIBRARY_PATH, server + "S_PKG/XYZR01S.so");
        TKvADOConnection c;
        c.SetConnectionString(suite::db::ConnectionStringFor(suite::db::CreateCompanyDatabase(server, "DEMO")));
        c.Open();
        c.Engine().Execute("INSERT INTO SYSTEM_PARAMETER (COMPANY, NAME, VALUE) VALUES ('DEMO', 'KVT002', 'DEMO')", {});
        c.Close();
        testsupport::WriteFile(Dir.Path() + "pw", "alice-secret\n");
        // The user is added by a separate daemon run, before the server daemon starts, so the
        // account exists when clients log in.
        std::vector<std::string> add = {"user", "add", "alice", "--install", server, "--password-file", Dir.Path() + "pw"};
        if (admin) add.push_back("--admin");
        // Wait returns the user-add run's exit code; tests require 0 before relying on the
        // account.
        AddExit = appservertest::TDaemon(add).Wait();
        // The test program, which the daemon then runs for its clients.
        TSystemDb(server + "system.db").Execute("INSERT INTO PROGRAMS (PROGRAM_ID) VALUES ('XYZR01')");
        // Port 0 lets the daemon choose a free port, which Port() then reports for the client
        // configuration.
        Daemon = std::make_unique<appservertest::TDaemon>(std::vector<std::string>{"--install", server, "--port", "0"},
                                                          false, environment);
        const int port = Daemon->Port();
        // Overwrites the Installation's client file so the host reaches the daemon over a socket
        // instead of an in-process server.
        testsupport::WriteFile(Client.Dir.Path() + "OrvaneC.ini", "[CodePage]\nUICodePage=936\n[Server Information]\n"
                               "ComputerName=localhost\nServerPort=" + std::to_string(port) + "\n");
    }
    testsupport::TempDir Dir;
    Installation Client;
    int AddExit = -1;
    std::unique_ptr<appservertest::TDaemon> Daemon;
};

TEST(HostLoginTest, TheHostLogsInOnceWithThePasswordFromAFileOrTheEnvironment)
{
    // alice may run the program: a run after a good login does its job.
    TServerInstallation server(true);
    ASSERT_EQ(server.AddExit, 0);
    const std::string run = "--module " + std::string(MODULE_PATH) + server.Client.Args() + " --run 5 --set edCustomer=C001";
    testsupport::WriteFile(server.Dir.Path() + "wrong", "guess\n");
    struct Case {
        const char* name;
        std::string args;
        // Set only for that case and unset afterwards, so later cases do not inherit it.
        const char* environment; // ORVANE_PASSWORD, or null
        int exitCode;
    } cases[] = {
        {"password file", run + " --user alice --password-file " + server.Dir.Path() + "pw", nullptr, 0},
        {"environment", run + " --user alice", "alice-secret", 0},
        {"wrong password", run + " --user alice --password-file " + server.Dir.Path() + "wrong", nullptr, 6},
        {"unknown user", run + " --user mallory", "alice-secret", 6},
        {"no password anywhere", run + " --user alice < /dev/null", nullptr, 6},
        {"password file without a user", run + " --password-file " + server.Dir.Path() + "pw", nullptr, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.environment) setenv("ORVANE_PASSWORD", c.environment, 1);
        const RunResult result = RunHost(c.args);
        EXPECT_EQ(c.exitCode, result.exitCode) << result.errors;
        unsetenv("ORVANE_PASSWORD");
    }
    // The daemon's log must show both a successful login and a refused one.
    EXPECT_TRUE(server.Daemon->WaitForOutput("user 'alice' logged in to DEMO"));
    EXPECT_TRUE(server.Daemon->WaitForOutput("login of user 'alice' refused: Unknown user or wrong password"));

    // Without a CA file the password goes only to this machine: the address
    // as written decides, before the password is read or anything is sent
    // (the IPv4-mapped form of 127.0.0.1 would reach the daemon).
    const std::string clientIni = server.Client.Dir.Path() + "OrvaneC.ini";
    const std::string port = std::to_string(server.Daemon->Port());
    testsupport::WriteFile(clientIni, "[Server Information]\nComputerName=::ffff:127.0.0.1\nServerPort=" + port + "\n");
    // The IPv4-mapped address is not treated as this machine, so the host refuses with 6 before
    // prompting: stderr must not contain the "Password for" prompt.
    const RunResult refused = RunHost(run + " --user alice < /dev/null");
    EXPECT_EQ(6, refused.exitCode);
    EXPECT_NE(refused.errors.find("Refusing to log in to '::ffff:127.0.0.1' without TLS"), std::string::npos)
        << refused.errors;
    EXPECT_EQ(refused.errors.find("Password for"), std::string::npos) << "the password was asked for";
    // AllowClearTextLogin=1 lets the same address log in, with a warning on stderr.
    testsupport::WriteFile(clientIni, "[Server Information]\nComputerName=::ffff:127.0.0.1\nServerPort=" + port +
                                          "\nAllowClearTextLogin=1\n");
    const RunResult allowed = RunHost(run + " --user alice --password-file " + server.Dir.Path() + "pw");
    EXPECT_EQ(0, allowed.exitCode) << allowed.errors;
    EXPECT_NE(allowed.errors.find("WARNING: AllowClearTextLogin"), std::string::npos) << allowed.errors;

    // A server in the host's own process needs no login: the password is not asked.
    const Installation local;
    EXPECT_EQ(0, RunHost("--module " + std::string(MODULE_PATH) + local.Args() +
                         " --run 5 --set edCustomer=C001 --user alice < /dev/null")
                     .exitCode);
}

// Fifty people open the window at the same moment, each with a host of their
// own logging in over the socket: every window opens. (Password checks queue
// on the server; the host waits longer than the server queues a login and
// asks again when it is told the server is busy.)
TEST(HostLoginTest, FiftyWindowsOpenedAtOnceAllLogIn)
{
    TServerInstallation server;
    ASSERT_EQ(server.AddExit, 0);
    const std::string data = server.Dir.Path() + "server/";
    {
        TSystemDb db(data + "system.db");
        // The fifty accounts reuse this user's hash, so the shared password file logs each of them
        // in.
        const std::string hash = db.FindUser("alice")->PasswordHash; // password "alice-secret"
        for (int i = 1; i <= 50; ++i) {
            const std::string user = "acc" + std::to_string(i);
            db.SaveUser({user, user, hash, false, false});
            // Each account gets a rights row of its own, so its window can open.
            db.Execute("INSERT INTO RIGHTS VALUES (:U, '*', '*', 'YYYYYYYY', '', '')", {{"U", Variant(user)}});
        }
    }
    std::vector<std::thread> hosts;
    // Sized in advance, so each thread writes only its own element and no reallocation happens
    // while the threads run.
    std::vector<RunResult> runs(50);
    for (int i = 0; i < 50; ++i) {
        const std::string user = "acc" + std::to_string(i + 1);
        const std::string script = server.Dir.Path() + user + ".jsonl";
        testsupport::WriteFile(script, R"({"cmd":"create","params":[")" + user + R"(","DEMO","DEMO",0,"x"]}
{"cmd":"show"}
{"cmd":"close"}
{"cmd":"process"}
)");
        // The index, user and script are captured by value, so each thread keeps its own copy
        // while the loop moves on.
        hosts.emplace_back([&, i, user, script] {
            runs[i] = RunHost("--module " + std::string(MODULE_PATH) + server.Client.Args() + " --script " + script +
                              " --user " + user + " --password-file " + server.Dir.Path() + "pw");
        });
    }
    // Every host must finish before the results are read.
    for (auto& t : hosts) t.join();
    int opened = 0;
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE("acc" + std::to_string(i + 1));
        EXPECT_EQ(0, runs[i].exitCode) << runs[i].errors;
        bool error = false;
        for (const json& e : Events(runs[i])) error = error || e["event"] == "error";
        EXPECT_FALSE(error) << runs[i].errors;
        // A window counts as opened only with exit code 0 and no error event.
        opened += runs[i].exitCode == 0 && !error;
    }
    EXPECT_EQ(50, opened);
}

// A message rule of the test program for event 6 (a direct run finished).
void AddMessageRule(const std::string& database)
{
    // The rule fires for XYZR01 on event 6, sends to ADMIN, and has the title "XYZR01 done". The
    // tests later find that title in ADMTC.TC006.
    TKvADOConnection c;
    dbtest::Connect(c, database);
    c.Engine().Execute("INSERT INTO TMCMC (MC001, MC002, MC005) VALUES ('R9', '1', 'XYZR01');"
                       "INSERT INTO TMCMD (MD001, MD002, MD003, MD004, MD007) VALUES ('R9', '1', '1', '6', "
                       "'<MD007><Receiver><R1 ID=\"ADMIN\"/></Receiver><Title Value=\"XYZR01 done\"/></MD007>"
                       "||[**********]finished||')",
                       {});
}

// The dialogs a script session reported: "type: text" each.
std::vector<std::string> DialogTexts(const RunResult& run)
{
    // Events() parses every line, so this suits only script sessions.
    std::vector<std::string> texts;
    for (const json& e : Events(run))
        if (e["event"] == "dialog") texts.push_back(e["type"].get<std::string>() + ": " + e["text"].get<std::string>());
    return texts;
}

// Reads the direct button's Enabled state, queues OK for the completion message, then clicks the
// button to run the job in the window.
const char* const DirectRunScript = R"({"cmd":"create","params":["U01","DEMO","DEMO",0,"x"]}
{"cmd":"get","control":"btnQuery","property":"Enabled"}
{"cmd":"answer","button":"OK"}
{"cmd":"click","control":"btnQuery"}
{"cmd":"close"}
{"cmd":"process"}
)";

// Over a socket the direct button stays disabled: a script's click on it is
// refused, as the user's would be; the host's run request still runs the job.
const char* const RemoteDirectRunScript = R"({"cmd":"create","params":["U01","DEMO","DEMO",0,"x"]}
{"cmd":"get","control":"btnQuery","property":"Enabled"}
{"cmd":"click","control":"btnQuery"}
{"cmd":"answer","button":"OK"}
{"cmd":"run","mode":5,"values":{"edCustomer":"C001"}}
{"cmd":"process"}
)";

TEST(HostScriptTest, TheScriptActsAsAUserOnDisabledAndHiddenControls)
{
    const Installation install;
    // Setting Enabled to false succeeds. The click and the later attempt to set it true both fail
    // because the button is now disabled. The text set on the hidden edit fails too, giving the
    // three expected errors in that order.
    testsupport::WriteFile(install.Dir.Path() + "script.jsonl", R"({"cmd":"create","params":["796","DEMO","DEMO",0,"x"]}
{"cmd":"show"}
{"cmd":"set","control":"btnQuery","property":"Enabled","value":false}
{"cmd":"click","control":"btnQuery"}
{"cmd":"set","control":"btnQuery","property":"Enabled","value":true}
{"cmd":"set","control":"edFailure","property":"Visible","value":false}
{"cmd":"set","control":"edFailure","property":"Text","value":"x"}
{"cmd":"get","control":"frmXYZR01","property":"DirectRuns"}
{"cmd":"close"}
{"cmd":"process"}
)");
    const RunResult run = RunHost("--module " + std::string(MODULE_PATH) + install.Args() + " --script " +
                                  install.Dir.Path() + "script.jsonl");
    ASSERT_EQ(0, run.exitCode) << run.errors;
    std::vector<std::string> errors;
    for (const json& e : Events(run)) {
        if (e["event"] == "error") errors.push_back(e["message"]);
        if (e["event"] == "value") {
            // DirectRuns stays 0 because the button never became enabled again.
            EXPECT_EQ(0, e["value"]) << "the disabled button ran nothing";
        }
    }
    EXPECT_EQ((std::vector<std::string>{"The control \"btnQuery\" is disabled", "The control \"btnQuery\" is disabled",
                                        "The control \"edFailure\" is hidden"}),
              errors);
}

// Typing reaches the focused edit character by character, punctuation
// included; the OK drop-down's item to stay open is chosen like a click.
TEST(HostScriptTest, AScriptTypesEveryPrintableCharacterAndChoosesMenuItems)
{
    const Installation install;
    std::string printable;
    // Every character from space (0x20) to tilde (0x7E).
    for (char c = 0x20; c <= 0x7E; ++c) printable += c;
    // Built as JSON so that the quote and the backslash in the text are escaped in the script
    // line.
    json type = {{"cmd", "type"}, {"text", printable}};
    testsupport::WriteFile(install.Dir.Path() + "script.jsonl", R"({"cmd":"create","params":["796","DEMO","DEMO",0,"x"]}
{"cmd":"show"}
{"cmd":"focus","control":"edCustomer"}
)" + type.dump() + R"(
{"cmd":"key","key":"."}
{"cmd":"key","key":"/"}
{"cmd":"get","control":"edCustomer","property":"Text"}
{"cmd":"type","text":"中"}
{"cmd":"set","control":"miOKNoExit","property":"Enabled","value":false}
{"cmd":"click","control":"miOKNoExit"}
{"cmd":"set","control":"miOKNoExit","property":"Enabled","value":true}
{"cmd":"click","control":"miOKNoExit"}
{"cmd":"process"}
{"cmd":"get","control":"frmXYZR01","property":"Submitted"}
{"cmd":"close"}
{"cmd":"process"}
)");
    const RunResult run = RunHost("--module " + std::string(MODULE_PATH) + install.Args() + " --script " +
                                  install.Dir.Path() + "script.jsonl");
    ASSERT_EQ(0, run.exitCode) << run.errors;
    std::vector<std::string> errors;
    std::vector<json> values;
    for (const json& e : Events(run)) {
        if (e["event"] == "error") errors.push_back(e["message"]);
        if (e["event"] == "value") values.push_back(e["value"]);
    }
    ASSERT_EQ(2u, values.size());
    // Every typed character, then "." and "/" from the key commands, appended in order.
    EXPECT_EQ(printable + "./", values[0]);
    // The item was refused while disabled, and once enabled, one click ran OK once without closing
    // the window, so Submitted reads 1.
    EXPECT_EQ(1, values[1]) << "the item ran OK once, and the window stayed open for the next command";
    // Typing "中" is refused because it is not printable ASCII; the click on the disabled item is
    // refused too.
    EXPECT_EQ((std::vector<std::string>{"Only printable ASCII characters can be typed",
                                        "The menu item \"miOKNoExit\" is disabled or hidden"}),
              errors);
}

TEST(HostDirectRunTest, InTheHostsProcessWithTheProgramsServerLibrary)
{
    const Installation install;
    // The rule makes the job's completion write a message row, checked in ADMTC below.
    AddMessageRule(install.Dir.Path() + "DEMO.db");
    testsupport::WriteFile(install.Dir.Path() + "script.jsonl", DirectRunScript);
    const RunResult run = RunHost("--module " + std::string(MODULE_PATH) + install.Args() + " --script " +
                                  install.Dir.Path() + "script.jsonl");
    ASSERT_EQ(0, run.exitCode) << run.errors;
    const std::vector<std::string> jobs = Query(install.Dir.Path() + "DEMO.db", "SELECT JOB_NO FROM XYZR01_RUN");
    ASSERT_EQ(1u, jobs.size());
    EXPECT_EQ(std::vector<std::string>{"information: 处理完毕! XYZR01 wrote run " + jobs[0] + "; "}, DialogTexts(run));
    for (const json& e : Events(run)) {
        if (e["event"] == "value") {
            // The button is enabled with an in-process server, so the script's click runs the job.
            EXPECT_EQ(true, e["value"]) << "a local server: the button is enabled";
        }
        if (e["event"] == "result") {
            EXPECT_EQ(jobs[0], e["value"]);
        }
    }
    EXPECT_EQ(std::vector<std::string>{"XYZR01 done"}, Query(install.Dir.Path() + "DEMO.db", "SELECT TC006 FROM ADMTC"));
    // The server's job record reaches the status "done".
    EXPECT_EQ(std::vector<std::string>{"done"},
              Query(install.Dir.Path() + "system.db", "SELECT STATUS FROM JOBS WHERE JOB_NO = '" + jobs[0] + "'"));
}

TEST(HostDirectRunTest, OnTheServerOverALoopbackSocket)
{
    TServerInstallation server(true);
    ASSERT_EQ(server.AddExit, 0);
    const std::string data = server.Dir.Path() + "server/";
    AddMessageRule(data + "DEMO.db");
    testsupport::WriteFile(server.Dir.Path() + "script.jsonl", RemoteDirectRunScript);
    // The daemon runs the program, so the host logs in as the daemon's user, who may run every
    // program.
    const RunResult run = RunHost("--module " + std::string(MODULE_PATH) + server.Client.Args() + " --script " +
                                  server.Dir.Path() + "script.jsonl --user alice --password-file " +
                                  server.Dir.Path() + "pw");
    ASSERT_EQ(0, run.exitCode) << run.errors;
    std::vector<std::string> errors;
    for (const json& e : Events(run))
        if (e["event"] == "error") errors.push_back(e["message"]);
    EXPECT_EQ(std::vector<std::string>{"The control \"btnQuery\" is disabled"}, errors);
    const std::vector<std::string> jobs = Query(data + "DEMO.db", "SELECT JOB_NO FROM XYZR01_RUN");
    ASSERT_EQ(1u, jobs.size()) << "the server ran the library";
    // The job was written by the server under the logged-in user.
    EXPECT_EQ(std::vector<std::string>{"alice"}, Query(data + "DEMO.db", "SELECT USER_ID FROM XYZR01_RUN"));
    EXPECT_EQ(std::vector<std::string>{"information: 处理完毕! XYZR01 wrote run " + jobs[0] + "; "}, DialogTexts(run))
        << "the report shows the messages the server kept with the job, as a local run's";
    for (const json& e : Events(run)) {
        if (e["event"] == "value") {
            EXPECT_EQ(false, e["value"]) << "a server elsewhere: the button starts disabled";
        }
    }
    EXPECT_EQ(std::vector<std::string>{"XYZR01 done"}, Query(data + "DEMO.db", "SELECT TC006 FROM ADMTC"));
    // The daemon's output must not report this job's direct run as failed.
    EXPECT_EQ(std::string::npos, server.Daemon->Output().find("direct run of job " + jobs[0] + " failed"));
}

TEST(HostDirectRunTest, TheServerGoingAwayDuringARemoteRunIsReported)
{
    // The environment entry makes the library pause inside its run, so the daemon can be killed
    // mid-job.
    TServerInstallation server(true, {"XYZR01S_SLEEP_MS=20000"});
    ASSERT_EQ(server.AddExit, 0);
    const std::string data = server.Dir.Path() + "server/";
    AddMessageRule(data + "DEMO.db");
    testsupport::WriteFile(server.Dir.Path() + "script.jsonl", RemoteDirectRunScript);
    RunResult run;
    // The host runs on its own thread while the daemon is watched and killed from this one.
    std::thread host([&] {
        run = RunHost("--module " + std::string(MODULE_PATH) + server.Client.Args() + " --script " + server.Dir.Path() +
                      "script.jsonl --user alice --password-file " + server.Dir.Path() + "pw");
    });
    // The library is inside its transaction once the job is registered and run.
    const bool registered = server.Daemon->WaitForOutput("direct run) registered");
    // Gives the library time to enter its transaction before SIGKILL.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    server.Daemon->Signal(SIGKILL);
    host.join();
    // Checked after the join, so the host thread is never left running when the assertion stops
    // the test.
    ASSERT_TRUE(registered);
    // The host still exits 0 and reports the lost server in a single error dialog.
    EXPECT_EQ(0, run.exitCode) << run.errors;
    const std::vector<std::string> dialogs = DialogTexts(run);
    ASSERT_EQ(1u, dialogs.size());
    EXPECT_EQ(0u, dialogs[0].find("error: 有问题! 原因: \r")) << dialogs[0];
    // The killed transaction left no job row and no message row.
    EXPECT_TRUE(Query(data + "DEMO.db", "SELECT JOB_NO FROM XYZR01_RUN").empty()) << "nothing stays written";
    EXPECT_TRUE(Query(data + "DEMO.db", "SELECT TC001 FROM ADMTC").empty());
}

TEST(HostScriptTest, HelpExplainsEveryRunModeDialogModeAndScriptCommand)
{
    const RunResult run = RunHost("--help");
    ASSERT_EQ(0, run.exitCode) << run.errors;
    std::string help;
    for (const std::string& line : run.lines) help += line + "\n";
    // Each run mode's number appears indented by two spaces with spaces after it.
    for (const char* mode : {"  0  ", "  1  ", "  2  ", "  5  "}) EXPECT_NE(std::string::npos, help.find(mode)) << mode;
    // Every exit code, each on a line of its own.
    for (const char* code : {"\n  0  done", "\n  2  refused input", "\n  3  ", "\n  4  ", "\n  5  the run failed",
                             "\n  6  ", "\n  7  the window refused the run", "\n  8  the installation"})
        EXPECT_NE(std::string::npos, help.find(code)) << code;
    for (const char* dialogs : {"ask ", "ok ", "cancel ", "record "})
        EXPECT_NE(std::string::npos, help.find("  " + std::string(dialogs))) << dialogs;
    for (const char* cmd : {"create", "show", "hide", "focus", "set", "get", "click", "bounds", "key", "type", "answer", "run",
                            "context", "process", "close", "free"})
        EXPECT_NE(std::string::npos, help.find("{\"cmd\":\"" + std::string(cmd) + "\"")) << cmd;
    // The grid forms of set, get and click name the grid, a field and a record number.
    for (const char* cmd : {"set", "get", "click"}) // on a data grid's cells
        EXPECT_NE(std::string::npos,
                  help.find("{\"cmd\":\"" + std::string(cmd) + "\",\"control\":GRID,\"field\":FIELD,\"record\":N"))
            << cmd;
}

TEST(HostScriptTest, EveryFailureHasItsExitCode)
{
    const Installation install;
    // An empty folder, so the host finds no registry file there.
    const testsupport::TempDir empty; // an installation folder without a registry file
    // The same installation without the program's server library.
    const Installation noLibrary;
    std::filesystem::remove(noLibrary.Dir.Path() + "S_PKG/XYZR01S.so");
    // An installation whose OrvaneS.ini names a database folder that is not there.
    const Installation wrongData;
    testsupport::WriteFile(wrongData.Dir.Path() + "OrvaneS.ini", "[DBE Setting]\nMainDBName=nodata\n");
    // A copy of an installation whose registry file still names the original.
    const testsupport::TempDir copy;
    std::filesystem::copy(install.Dir.Path(), copy.Path(), std::filesystem::copy_options::recursive);
    // A copy whose registry names its own folder: relative, and absolute without a trailing separator.
    const testsupport::TempDir own;
    std::filesystem::copy(install.Dir.Path(), own.Path(), std::filesystem::copy_options::recursive);
    // ClientPath "." is relative, and ServerPath is given without a trailing separator. Both must
    // still resolve to the copy's own folder, which makes this case succeed.
    testsupport::WriteFile(own.Path() + "registry.ini", "[HKEY_LOCAL_MACHINE\\Software\\KVT\\Orvane]\nClientPath=.\n"
                           "ServerPath=" + os::ExcludeTrailingPathDelimiter(own.Path()) + "\n");
    // A client whose server runs elsewhere (nothing needs to listen there).
    const Installation remote;
    // Port 1 on localhost: the host needs a login before it tries to connect at all.
    testsupport::WriteFile(remote.Dir.Path() + "OrvaneC.ini", "[Server Information]\nComputerName=localhost\nServerPort=1\n");
    const std::string module = "--module " + std::string(MODULE_PATH);
    const std::string keys = "--module " + std::string(KEYS_MODULE_PATH);
    const std::string script = install.Dir.Path() + "session.jsonl";
    // Only four host parameters, so this script's create fails with 4.
    testsupport::WriteFile(script, R"({"cmd":"create","params":["796","DEMO","DEMO",0]})" "\n");
    struct Case {
        const char* name;
        std::string args;
        int exitCode;
        std::string error; // part of standard error ("" for anything)
        // Put before the host's path, for example an env command that removes display variables.
        std::string prefix = "";
    };
    // Exit codes used here: 2 for input refused before any window, 3 when the module cannot be
    // loaded, 4 when the window cannot be created, 5 when the run fails, 6 for login, 7 when the
    // window refuses the run, and 8 for installation faults.
    const std::vector<Case> cases = {
        {"a direct run", module + install.Args() + " --run 5 --set edCustomer=C001", 0, ""},
        {"a copy naming its own folder", module + " --install " + own.Path() + " --run 5 --set edCustomer=C001", 0, ""},
        {"a submission", module + install.Args() + " --run 2 --set edCustomer=C001", 0, ""},
        {"a check of the request", module + install.Args() + " --run 0 --set edCustomer=C001", 0, ""},
        {"no module", "", 2, "--module is required"},
        {"unknown option", "--module x.so --frobnicate 1", 2, "unknown option"},
        {"set without run", module + " --set a=b", 2, "--set needs --run"},
        {"run without set", module + install.Args() + " --run 5", 2, "--run needs at least one --set"},
        {"run mode that is no number", module + " --run x", 2, "--run needs a mode 0, 1, 2 or 5"},
        {"run mode no window knows", module + " --run 3", 2, "--run needs a mode 0, 1, 2 or 5"},
        {"unknown dialog mode", module + " --dialogs maybe", 2, "--dialogs must be"},
        {"too few host parameters", module + " --params 796,DEMO --run 0 --set a=b", 2, "--params needs"},
        {"unreadable script", module + install.Args() + " --script /nonexistent/s.jsonl", 2, "cannot read script"},
        {"a control the window does not have", module + install.Args() + " --run 5 --set edNoSuch=x", 2,
         "--set edNoSuch=x refused: the window has no control \"edNoSuch\""},
        {"a value the control refuses", module + install.Args() + " --run 5 --set chkDetail=maybe", 2,
         "\"maybe\" is no value for a check box"},
        {"a control that takes no value", module + install.Args() + " --run 5 --set btnQuery=x", 2,
         "takes no value"},
        {"missing module file", "--module /nonexistent/XYZR01C.so --run 0 --set a=b", 3, "does not exist"},
        {"library without GetController", "--module " + std::string(PLAIN_LIBRARY_PATH) + " --run 0 --set a=b", 3,
         "no GetController"},
        {"host parameters without the extra value",
         module + install.Args() + " --params ADMIN,DEMO,DEMO --run 1 --set edCustomer=C001", 4,
         "closed itself while starting"},
        {"unknown company", module + install.Args() + " --params ADMIN,NOPE,DEMO,0,x --run 1 --set edCustomer=C001", 4,
         "CreateForm returned -1"},
        {"script whose create fails", module + install.Args() + " --script " + script, 4, ""},
        {"run request the window fails", module + install.Args() + " --run 1 --set edFailure=x", 5,
         "the run request failed in the window"},
        {"the server library is missing", module + noLibrary.Args() + " --run 5 --set edCustomer=C001", 5,
         "the run failed: 有问题! 原因: "},
        {"a server elsewhere without --user", module + remote.Args() + " --run 5 --set edCustomer=C001", 6,
         "needs a login: give --user"},
        {"a required field left empty", keys + install.Args() + " --run 1 --set edNote=x", 7,
         "the window refused the run: E;000037"},
        {"no registry file", module + " --install " + empty.Path() + " --run 1 --set edCustomer=C001", 8,
         "configuration: E;000015: the registry file "},
        {"unknown company database",
         module + install.Args() + " --params ADMIN,DEMO,NODB,0,x --run 1 --set edCustomer=C001", 8,
         "the company database NODB is not in " + install.Dir.Path()},
        {"a database folder that is not there", module + wrongData.Args() + " --run 5 --set edCustomer=C001", 8,
         "does not exist ([DBE Setting] MainDBName in " + wrongData.Dir.Path() + "OrvaneS.ini)"},
        {"a copy whose registry names the original", module + " --install " + copy.Path() +
         " --run 5 --set edCustomer=C001", 8, "names ClientPath=" + install.Dir.Path() + ", outside the installation"},
        {"a window without a display", module + install.Args(), 8, "there is no display for the window",
         "env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = RunHost(c.args, c.prefix);
        EXPECT_EQ(c.exitCode, run.exitCode) << run.errors;
        // An empty expected error is found at offset 0 in any stderr, so it matches anything.
        EXPECT_NE(std::string::npos, run.errors.find(c.error)) << run.errors;
        // When creation fails during a run request, nothing runs: no RunRequest line appears, and
        // ResultCode=0 is printed.
        if (c.exitCode == 4 && c.args.find("--run") != std::string::npos) {
            for (const std::string& line : run.lines) EXPECT_EQ(std::string::npos, line.find("RunRequest")) << "nothing runs";
            EXPECT_NE(run.lines.end(), std::find(run.lines.begin(), run.lines.end(), "ResultCode=0"));
        }
    }
    // Repeats the registry case to check that stderr names the full path that was looked for.
    const RunResult noRegistry = RunHost(module + " --install " + empty.Path() + " --run 1 --set edCustomer=C001");
    EXPECT_NE(std::string::npos, noRegistry.errors.find(empty.Path() + "registry.ini")) << "the file looked for";
    // The configuration's failure is also the dialog's text.
    ASSERT_FALSE(noRegistry.lines.empty());
    // The same configuration message is reported as the first dialog on standard output.
    EXPECT_NE(std::string::npos, noRegistry.lines[0].find("\"text\":\"orvane-host: E;000015: the registry file " +
                                                           empty.Path() + "registry.ini"))
        << noRegistry.lines[0];
}

} // namespace
