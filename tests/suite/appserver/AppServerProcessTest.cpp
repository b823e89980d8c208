// The daemon orvane-appserver as a separate process on a loopback port,
// reached with real socket connections.
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

#include <asio.hpp>
#include <gtest/gtest.h>

#include "AppServerFixture.h"
#include "DaemonProcess.h"
#include "platform/midas/SocketConnection.h"

using namespace appservertest;

namespace {

// Runs one job through the daemon process end to end: submit, wait, make a named call, stop the
// daemon with SIGTERM, then read the stored row straight from system.db. With port 0 the daemon
// picks a free port, which the test reads back with Port(). A value of zero or less means the
// daemon never listened, and the assertion then prints its output.
TEST(AppServerProcess, RunsASubmittedJobAndStoresItsStatus)
{
    TInstallation inst;
    TDaemon daemon({"--install", inst.Install(), "--port", "0"});
    const int port = daemon.Port();
    ASSERT_GT(port, 0) << daemon.Output();

    auto connection = Connect(port);
    const Variant app = connection->AppServer();
    // Request answers with either a job number or the text "ERROR". The reason for a refusal comes
    // only from a following ErrorDescript call on the same object, so the assertion message asks
    // for it.
    const std::string job = Call(app, "Request", {JobParams("TEST", "OK", 1)}).AsString();
    ASSERT_NE(job, "ERROR") << Call(app, "ErrorDescript").AsString();
    // WaitForJob returns the JobStatus array. Element 2 is the status text and element 3 the job's
    // messages, which are printed when the status is not "done".
    const Variant info = WaitForJob(app, job);
    EXPECT_EQ(info[2].AsString(), "done") << info[3].AsString();
    // ExchangeRate for USD, rate kind "T", on 20240120. The third array is the context: an empty
    // company and the database DEMO. The in-process tests give 7.25 for USD from 20240115 to
    // 20240131, and this date falls in that span.
    EXPECT_EQ(Call(app, "CallMethod", {Variant("ExchangeRate"), VarArrayOf({Variant("USD"), Variant("T"), Variant("20240120")}),
                                       VarArrayOf({Variant(""), Variant("DEMO")})})
                  .AsDouble(),
              7.25);
    connection->Close();

    // A SIGTERM must end the daemon with exit code 0 and a line containing "stopped" in its
    // output.
    daemon.Signal(SIGTERM);
    EXPECT_EQ(daemon.Wait(), 0) << daemon.Output();
    EXPECT_NE(daemon.Output().find("stopped"), std::string::npos);

    // What the server stored, read from its database after it stopped.
    TKvADOConnection db;
    // The database is opened only after Wait has returned, when the daemon process has exited.
    db.SetConnectionString(inst.Data() + "system.db");
    db.Open();
    // The job number is bound as the parameter :J, not written into the SQL text.
    const TDbResult stored = db.Engine().Execute("SELECT STATUS, MESSAGES, PROGRAM_ID, RUN_MODE FROM JOBS WHERE JOB_NO = :J",
                                                 {{"J", Variant(job)}});
    // The job number selects exactly one row. MESSAGES must contain the library's "TEST ran <job>"
    // line, and RUN_MODE must hold the mode 1 passed to JobParams.
    ASSERT_EQ(stored.Rows.size(), 1u);
    EXPECT_EQ(stored.Rows[0][0].AsString(), "done");
    EXPECT_NE(stored.Rows[0][1].AsString().find("TEST ran " + job), std::string::npos);
    EXPECT_EQ(stored.Rows[0][2].AsString(), "TEST");
    EXPECT_EQ(stored.Rows[0][3].AsInteger(), 1);
}

// Sends each malformed frame on a raw TCP connection of its own. After each one, the logged-in
// client connection must still answer SQLType with 1. At the end, a fresh connection must still be
// able to log in and make a call.
TEST(AppServerProcess, GarbageFramesCloseOnlyTheirConnection)
{
    TInstallation inst;
    TDaemon daemon({"--install", inst.Install(), "--port", "0"});
    const int port = daemon.Port();
    ASSERT_GT(port, 0) << daemon.Output();
    auto good = Connect(port);
    const Variant app = good->AppServer();

    const std::vector<std::vector<std::uint8_t>> garbage = {
        {0x00, 0x00, 0x00, 0x05, 0xff, 0xfe, 0xfd, 0xfc, 0xfb}, // no CBOR map
        {0xff, 0xff, 0xff, 0xff, 0x01},                         // oversized length
        {0x00, 0x00, 0x00, 0x10, 0xa1},                         // truncated, then closed
        {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '1', '\r', '\n', '\r', '\n'},
    };
    // A new io_context and socket for each sample, so each frame arrives on a separate connection.
    for (const auto& bytes : garbage) {
        asio::io_context io;
        asio::ip::tcp::socket raw(io);
        raw.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
        asio::write(raw, asio::buffer(bytes));
        // The server may have closed the connection already.
        asio::error_code ec;
        // Half-closing the send side tells the server that no more bytes will come, which leaves
        // the truncated frame unfinished. The error code is ignored because the server may already
        // have dropped the connection.
        raw.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
        // Clearing the code lets the read loop start. The loop then runs until read_some reports
        // an error, which is end-of-file once the server closes its side.
        ec.clear();
        // The server closes the connection: reading ends.
        std::array<char, 64> buf;
        while (!ec) raw.read_some(asio::buffer(buf), ec);
        // Checked inside the loop, so a failure names the sample after which the good connection
        // stopped answering.
        EXPECT_EQ(Call(app, "SQLType").AsInteger(), 1);
    }
    auto another = Connect(port);
    EXPECT_EQ(Call(another->AppServer(), "SQLType").AsInteger(), 1);
}

// A test process killed on its time-out runs no destructor: the daemon it
// started ends with it. The test runs this program again as that process
// (the role below), which starts a daemon, tells its number and waits.
TEST(AppServerProcess, ADaemonEndsWithTheTestThatStartedIt)
{
    // One test with two roles. If the environment variable is set and not empty, its value is an
    // installation folder and this process is the starter child. It launches a daemon on that
    // folder, prints the daemon's process number and blocks in pause() until it is killed.
    if (const char* role = std::getenv("ORVANE_TEST_DAEMON_STARTER"); role && *role) {
        TDaemon daemon({"--install", role, "--port", "0"});
        ASSERT_GT(daemon.Port(), 0) << daemon.Output();
        std::cout << "daemon pid " << daemon.Pid() << " started" << std::endl;
        pause();
    }
    TInstallation inst;
    // Runs this same test program again through /proc/self/exe, filtered down to this one test,
    // with the variable set to a fresh installation folder.
    TDaemon starter("/proc/self/exe", {"--gtest_filter=AppServerProcess.ADaemonEndsWithTheTestThatStartedIt"}, true,
                    {"ORVANE_TEST_DAEMON_STARTER=" + inst.Install()});
    // Waits until the child has printed " started". The child prints that line only after its
    // daemon has reported a port.
    ASSERT_TRUE(starter.WaitForOutput(" started")) << starter.Output();
    const std::string out = starter.Output();
    // 11 is the length of "daemon pid ", so the pointer lands on the first digit, and atoi stops
    // at the space before "started".
    const pid_t daemon = std::atoi(out.c_str() + out.find("daemon pid ") + 11);
    ASSERT_GT(daemon, 0) << out;
    // SIGKILL lets no destructor run in the child, so its TDaemon object cannot stop the daemon.
    // The test passes only if the daemon ends on its own once its starter is gone.
    starter.Signal(SIGKILL);
    // Wait must report a process killed by a signal as 128 plus the signal number.
    EXPECT_EQ(starter.Wait(), 128 + SIGKILL);
    // Gone, or a zombie waiting for a reaper that is not ours.
    const auto ended = [daemon] {
        std::ifstream stat("/proc/" + std::to_string(daemon) + "/stat");
        std::string pid, name, state;
        // The third field of /proc/<pid>/stat is the state letter. A file that cannot be read
        // means the process is gone, and "Z" means it has exited but has not been reaped.
        return !(stat >> pid >> name >> state) || state == "Z";
    };
    // Polls every 20 ms for up to 30 seconds, then checks once more so a failure can print its
    // message.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ended() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(ended()) << "the daemon " << daemon << " outlived the test that started it";
}

// Each start that cannot work must end the daemon with an exit code and a message. The cases are a
// missing installation folder, a port given without --install (code 2), and a second daemon on a
// port already in use (code 1). --help, by contrast, must exit with 0.
TEST(AppServerProcess, StartFailuresAreReportedWithAnExitCode)
{
    testsupport::TempDir dir;
    {
        TDaemon daemon({"--install", dir.Path() + "missing"});
        EXPECT_NE(daemon.Wait(), 0);
        EXPECT_NE(daemon.Output().find("does not exist"), std::string::npos) << daemon.Output();
    }
    {
        TDaemon daemon({"--port", "80"});
        EXPECT_EQ(daemon.Wait(), 2);
        EXPECT_NE(daemon.Output().find("--install DIR is required"), std::string::npos) << daemon.Output();
    }
    {
        // --help is an answer, not a failure, and names every command.
        TDaemon help({"--help"}, true);
        // --help must exit with 0 and its text must contain each listed command and the "Exit
        // codes" section.
        EXPECT_EQ(help.Wait(), 0);
        for (const char* said : {"user add", "user passwd", "user disable|logout", "company add|remove",
                                 "confirm-adjustment", "Exit codes"})
            EXPECT_NE(help.Output().find(said), std::string::npos) << said << "\n" << help.Output();
    }
    TInstallation inst;
    TDaemon first({"--install", inst.Install(), "--port", "0"});
    const int port = first.Port();
    ASSERT_GT(port, 0) << first.Output();
    // The second daemon uses the same installation and the first daemon's port, so its listen must
    // fail.
    TDaemon second({"--install", inst.Install(), "--port", std::to_string(port)});
    EXPECT_EQ(second.Wait(), 1);
    // Said once: "Cannot listen on 127.0.0.1:PORT: bind: Address already in use".
    const std::string said = "annot listen on 127.0.0.1:" + std::to_string(port);
    const std::size_t at = second.Output().find(said);
    EXPECT_NE(at, std::string::npos) << second.Output();
    // Searching again from just past the first match checks that the message appears only once.
    EXPECT_EQ(second.Output().find(said, at + 1), std::string::npos) << second.Output();
    // SIGINT, like SIGTERM in the first test, must end the daemon with code 0.
    first.Signal(SIGINT);
    EXPECT_EQ(first.Wait(), 0) << first.Output();
}

// A demonstration installation made as README says (orvane-demodata, then
// the admin user) and a daemon run on it leave the data folder and every
// file in it to their owner; a file opened up later is reported when the
// daemon starts.
TEST(AppServerProcess, TheDataFolderAndItsFilesAreTheOwnersAlone)
{
    testsupport::TempDir dir;
    const std::string install = dir.Path() + "install/", data = install + "data/";
    std::filesystem::create_directories(install);
    testsupport::WriteFile(install + "OrvaneS.ini", "[DBE Setting]\nMainDBType=SQLITE\nMainDBName=data\n");
    // Builds the demonstration data folder with 20 invoices. Its output goes to /dev/null, and
    // only the exit code is checked.
    ASSERT_EQ(std::system((std::string(ORVANE_DEMODATA_EXE) + " --folder " + data + " --invoices 20 >/dev/null").c_str()), 0);
    std::string password;
    {
        // With --generate-password the command prints the new password after "password for ADMIN:
        // ". The test takes the 20 characters that follow, so it depends on that length.
        TDaemon add({"user", "add", "ADMIN", "--admin", "--install", install, "--generate-password"}, true);
        ASSERT_EQ(add.Wait(), 0) << add.Output();
        const std::string prefix = "password for ADMIN: ";
        password = add.Output().substr(add.Output().find(prefix) + prefix.size(), 20);
    }
    // Adds TEST to PROGRAMS before the daemon starts, so that a job for it can be submitted over
    // the socket.
    TSystemDb(data + "system.db").Execute("INSERT INTO PROGRAMS (PROGRAM_ID) VALUES ('TEST')");
    {
        TDaemon daemon({"--install", install, "--port", "0"});
        const int port = daemon.Port();
        ASSERT_GT(port, 0) << daemon.Output();
        // With the modes as the tools created them, the daemon must not print its warning about
        // other users.
        EXPECT_EQ(daemon.Output().find("WARNING: other users"), std::string::npos) << daemon.Output();
        TSocketConnection c;
        c.Address = "127.0.0.1";
        c.Port = port;
        c.ServerName = AppServerClassName;
        // Logs in as the generated ADMIN user. The fields are the user, the password, an empty
        // third element and the company database DEMO.
        c.SetLogin({"ADMIN", password, "", "DEMO"});
        const std::string job = Call(c.AppServer(), "Request", {JobParams("TEST", "OK", 1)}).AsString();
        EXPECT_EQ(WaitForJob(c.AppServer(), job)[2].AsString(), "done");
        EXPECT_TRUE(Call(c.AppServer(), "CallMethod",
                         {Variant("SimpleSql"), VarArrayOf({Variant("SELECT COUNT(*) AS N FROM CMSMF"), Variant("N")}),
                          VarArrayOf({Variant(""), Variant("DEMO")})})
                        .IsArray());
        // Returns only the permission bits, or -1 when stat fails, so a missing file fails the
        // comparison instead of passing it.
        const auto mode = [](const std::string& path) {
            struct stat st{};
            return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
        };
        // 0700 means only the owner may list or enter the folder. Each database file, with its
        // -wal and -shm companions, must be 0600.
        EXPECT_EQ(mode(data), 0700);
        for (const char* file : {"DEMO.db", "DEMO.db-wal", "DEMO.db-shm", "system.db", "system.db-wal", "system.db-shm"}) {
            SCOPED_TRACE(file);
            EXPECT_EQ(mode(data + file), 0600);
        }
    }
    // Opens DEMO.db to reading by group and others after the daemon of the block above has
    // stopped. The next start must report that file with its path and mode.
    chmod((data + "DEMO.db").c_str(), 0644);
    TDaemon again({"--install", install, "--port", "0"});
    ASSERT_GT(again.Port(), 0) << again.Output();
    EXPECT_NE(again.Output().find("WARNING: other users may read or change " + data + "DEMO.db (mode 0644)"),
              std::string::npos)
        << again.Output();
}

// A periodic job submitted over the socket runs on the daemon's own schedule. Operator commands
// then list it, as a table and as JSON, and start an extra run with run-now. Finally only its
// owner may cancel it.
TEST(AppServerProcess, APeriodicJobRunsOnTheDaemonAndOperatorsListRunAndCancelIt)
{
    TInstallation inst;
    inst.AddUser("alice");
    inst.AddUser("bob");
    // alice gets a RIGHTS row with '*' for program and database. bob gets none, which the cancel
    // check at the end relies on.
    TSystemDb(inst.Data() + "system.db").Execute("INSERT INTO RIGHTS VALUES ('alice', '*', '*', 'Y', '', '')");
    TDaemon daemon({"--install", inst.Install(), "--port", "0"});
    const int port = daemon.Port();
    ASSERT_GT(port, 0) << daemon.Output();
    auto connect = [port](const std::string& user) {
        auto c = std::make_unique<TSocketConnection>();
        c->Address = "127.0.0.1";
        c->Port = port;
        c->ServerName = AppServerClassName;
        c->CallTimeout = 30000;
        c->SetLogin({user, TestPassword, "", "DEMO"});
        c->Open();
        return c;
    };
    auto alice = connect("alice");
    const Variant app = alice->AppServer();

    // Every hour from today, the first run at the submission; the date field
    // (option 2) is set to the run's own date.
    Variant params = JobParams("TEST", "DATE", 2);
    // Setting element 9 of the environment to "b" makes the job periodic, as PeriodicParams does
    // in the schedule test. VarArrayRedim to 4 adds elements 3 and 4, which hold the schedule and
    // the date rule.
    params[0][9] = Variant(u"b");
    VarArrayRedim(params, 4);
    const std::string today = FormatDateTime("yyyymmdd", Now());
    // The schedule is "Y", run time "00:00", cycle kind 3 with 1.0 hour, and a range that starts
    // today with kind 0, the same kind as the schedule test's noEnd.
    params[3] = VarArrayOf({Variant("Y"), Variant("00:00"), VarArrayOf({Variant(3), Variant(1.0)}),
                            VarArrayOf({Variant(today), Variant(0)})});
    const std::string sep(1, '\3');
    // The dynamic field rule for edPrintDate, with its parts joined by the '\3' separator. The
    // last part, 2, is the option index the library reports.
    params[4] = VarArrayOf({Variant(1), Variant("1" + sep + "edPrintDate" + sep + "Y" + sep + "0" + sep + "0" + sep + "0" +
                                                sep + "0" + sep + "D" + sep + "2")});
    const std::string job = Call(app, "Request", {params}).AsString();
    ASSERT_NE(job, "ERROR") << Call(app, "ErrorDescript").AsString();
    // A job that can never run is refused with its reason.
    Variant never = params;
    // Range kind 2 with an end of 20000101, which is before today's start, leaves no possible run,
    // so Request must refuse the job.
    never[3][3] = VarArrayOf({Variant(today), Variant(2), Variant("20000101")});
    EXPECT_EQ(Call(app, "Request", {never}).AsString(), "ERROR");
    EXPECT_NE(Call(app, "ErrorDescript").AsString().find("schedule cannot be used"), std::string::npos);

    // Polls the job until its started time differs from the one given.
    auto startedAfter = [&](const std::string& before) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            const Variant info = Call(app, "JobStatus", {Variant(job)});
            if (info[6].AsString() != before || std::chrono::steady_clock::now() > deadline) return info;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    };
    // With "" as before, the call returns as soon as the first run has started. A periodic job
    // goes back to "scheduled" after each run.
    const Variant first = startedAfter("");
    EXPECT_EQ(first[2].AsString(), "scheduled");
    // 18 characters: "date " (5), the 8-digit date and " for " (5).
    EXPECT_EQ(first[3].AsString().substr(0, 18), "date " + today + " for ");

    // The operator's list shows the owner and the next run an hour later.
    const TJobRecord stored = TSystemDb(inst.Data() + "system.db").FindJob(job).value();
    // One hour later is 1.0 / 24 of a day added to the stored date-time value. Cutting to 19
    // characters keeps "yyyy-mm-dd hh:mm:ss" without the milliseconds.
    const std::string next = StoredDateTime(StoredDateTimeValue(stored.FirstRun) + 1.0 / 24).substr(0, 19);
    TDaemon list({"jobs", "--install", inst.Install()}, true);
    EXPECT_EQ(list.Wait(), 0);
    EXPECT_NE(list.Output().find("JOB"), std::string::npos) << list.Output();
    const std::string row = list.Output().substr(list.Output().find(job));
    // The table row holds the job number, program, owner, "scheduled (periodic)", first run and
    // next run, with the exact spacing compared here.
    EXPECT_EQ(row.substr(0, row.find('\n')), job + "  TEST     alice  scheduled (periodic)  " +
                                                 stored.FirstRun.substr(0, 19) + "  " + next)
        << list.Output();
    // --json must give the same facts under the keys job, program, owner and next_run.
    TDaemon json({"jobs", "--install", inst.Install(), "--json"}, true);
    EXPECT_EQ(json.Wait(), 0);
    EXPECT_NE(json.Output().find("\"job\": \"" + job + "\", \"program\": \"TEST\", \"owner\": \"alice\""),
              std::string::npos)
        << json.Output();
    EXPECT_NE(json.Output().find("\"next_run\": \"" + next + "\""), std::string::npos) << json.Output();

    // run-now by the operator: the daemon runs it within a moment.
    TDaemon runNow({"run-now", job, "--install", inst.Install()});
    EXPECT_EQ(runNow.Wait(), 0) << runNow.Output();
    // The daemon must start a second run within 30 seconds, seen as a start time different from
    // the first.
    const Variant second = startedAfter(first[6].AsString());
    EXPECT_NE(second[6].AsString(), first[6].AsString()) << daemon.Output();

    // Another user may not cancel it; its owner may.
    auto bob = connect("bob");
    // bob is neither the owner nor has he any rights row, so CancelJob must raise over his
    // connection.
    EXPECT_ANY_THROW(Call(bob->AppServer(), "CancelJob", {Variant(job)}));
    Call(app, "CancelJob", {Variant(job)});
    EXPECT_EQ(Call(app, "JobStatus", {Variant(job)})[2].AsString(), "cancelled");
    // Two runs were recorded: the first one at submission and the one asked for with run-now.
    EXPECT_EQ(TSystemDb(inst.Data() + "system.db").Runs(job).size(), 2u);
}

} // namespace
