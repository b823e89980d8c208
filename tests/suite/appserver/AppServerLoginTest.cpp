// Logins, rights, ownership and the server's limits, seen by real clients of
// the daemon on a loopback port.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "AppServerFixture.h"
#include "DaemonProcess.h"
#include "platform/midas/SocketConnection.h"
#include "suite/appserver/SystemDb.h"

using namespace appservertest;

namespace {

// A daemon on a free loopback port of an installation.
class TRunningServer {
public:
    // port 0: a free one.
    explicit TRunningServer(const TInstallation& inst, int port = 0)
        : Daemon({"--install", inst.Install(), "--port", std::to_string(port)})
    {
        // Port 0 lets the daemon pick its port, so the real one is read back after start; callers
        // assert Port > 0 to catch a daemon that failed to start, and print its output if so.
        Port = Daemon.Port();
    }
    // A connection logged in as the user; raises the server's refusal.
    std::unique_ptr<TSocketConnection> Connect(const std::string& user, const std::string& password = TestPassword,
                                               const std::string& company = "DEMO")
    {
        // Each call builds its own connection, so several users can be logged in to one daemon at
        // once; the caller owns it, and resetting the pointer ends the connection, which the lease
        // test relies on.
        auto c = std::make_unique<TSocketConnection>();
        c->Address = "127.0.0.1";
        c->Port = Port;
        c->ServerName = AppServerClassName;
        c->CallTimeout = 30000;
        // The login fields are user, password, session token and company; the token is left empty
        // here, so the login uses the password.
        c->SetLogin({user, password, "", company});
        c->Open();
        return c;
    }
    // Declared before Port, so the initializer list starts the daemon before the body reads its
    // port; leaving scope stops the daemon, as the restart test's comment notes.
    TDaemon Daemon;
    int Port = 0;
};

// The reason a login is refused; "" when it is accepted.
std::string LoginRefusal(int port, const TMidasLogin& login)
{
    try {
        // Only success matters here; the returned session is dropped.
        midas::Login("127.0.0.1", port, login);
        return "";
    } catch (const EPlatformError& e) {
        // An empty server message becomes "(no reason)" so a refusal can never read as "", which
        // callers take as accepted.
        return e.Message().empty() ? "(no reason)" : e.Message();
    }
}

// What a call answers: its result as text, or "raised: <reason>". Calls that
// answer "ERROR" add the object's ErrorDescript.
std::string Outcome(const Variant& app, const char* method, std::vector<Variant> args)
{
    try {
        const Variant result = Call(app, method, std::move(args));
        // ErrorDescript is asked on the same object right after the failing call, so the text
        // describes that failure; only a string result equal to "ERROR" takes this path.
        if (VarIsStr(result) && result.AsString() == "ERROR") return "ERROR: " + Call(app, "ErrorDescript").AsString();
        // Arrays and empty results carry no text that a prefix can match, so they read as "ok";
        // any other result is compared as its text.
        return result.IsArray() || result.IsEmpty() ? "ok" : result.AsString();
    } catch (const EPlatformError& e) {
        // Only EPlatformError becomes an outcome; any other exception leaves the loop and fails
        // the test.
        return "raised: " + e.Message();
    }
}

// Builds the seven-field record InsertConTable takes: name, owning user, three fixed fields, the
// values text and a false flag; the size-limit case lengthens only the values to 200000 bytes.
Variant SchemeRecord(const std::string& name, const std::string& user, const std::string& values = "v")
{
    return VarArrayOf({Variant(name), Variant(user), Variant("20240131"), Variant("QTVB58"), Variant("f;"),
                       Variant(values), Variant(false)});
}

// The key repeats the name, the user and the same fixed third field as SchemeRecord, so it finds
// records that SchemeRecord made.
Variant SchemeKey(const std::string& name, const std::string& user)
{
    return VarArrayOf({Variant(name), Variant(user), Variant("QTVB58")});
}

// The twelve arguments of ExecSvrDLL with job and user filled in; the ninth is element 2 of a
// fresh JobParams, and the eleventh is the job's first eight characters plus "0001", so a job
// "ABCDEFGHIJ" gives "ABCDEFGH0001" and a shorter job is used whole.
Variant ExecArgs(const std::string& job, const std::string& user)
{
    return VarArrayOf({Variant(job), Variant("TEST"), Variant(""), Variant("C"), Variant(user), Variant("TESTS.Class1"),
                       Variant("B"), Variant("DEMO"), JobParams("TEST", "OK", 0)[2], Variant(1),
                       Variant(job.substr(0, 8) + "0001"), Variant(3)});
}

// Walks dimension 1 from low to high bound inclusive, so ExecSvrDLL receives each array element as
// its own argument; an array whose high bound is below its low bound gives an empty list.
std::vector<Variant> Args(const Variant& array)
{
    std::vector<Variant> list;
    for (int i = VarArrayLowBound(array, 1); i <= VarArrayHighBound(array, 1); ++i) list.push_back(array[i]);
    return list;
}

TEST(AppServerLogin, LoginsRightsAndOwnership)
{
    // Many refusals from one address in a row: none of them delayed here.
    TInstallation inst("[Server Limits]\nLoginFailuresBeforeDelay=100\n");
    // carol is the user the login cases expect to be refused as disabled; the other three differ
    // only in their RIGHTS rows below.
    inst.AddUser("alice");
    inst.AddUser("bob");
    inst.AddUser("carol", false, true);
    inst.AddUser("dave");
    {
        // Scoped so this handle is gone before more files are copied and before the daemon starts.
        // Alice's row has wildcards and all Y, bob's names only program TEST and company DEMO,
        // dave's has wildcards but all N.
        TSystemDb db(inst.Data() + "system.db");
        db.Execute("INSERT INTO RIGHTS VALUES ('alice', '*', '*', 'YYYYYYYY', '', '')");
        db.Execute("INSERT INTO RIGHTS VALUES ('bob', 'TEST', 'DEMO', 'YYYYYYYY', '', '')");
        db.Execute("INSERT INTO RIGHTS VALUES ('dave', '*', '*', 'NNNNNNNN', '', '')");
    }
    // A database file put into the data folder after system.db was made is
    // no company until it is entered.
    std::filesystem::copy_file(inst.Data() + "DEMO.db", inst.Data() + "STRAY.db");
    // STRAY and LATER are copies of the same file; only LATER is added as a company, and both
    // exist before the daemon starts, so the two login cases differ in that entry alone.
    std::filesystem::copy_file(inst.Data() + "DEMO.db", inst.Data() + "LATER.db");
    TSystemDb(inst.Data() + "system.db").AddCompany("LATER");
    TRunningServer server(inst);
    ASSERT_GT(server.Port, 0) << server.Daemon.Output();

    // Refusal is matched as a substring, so the server may add text after it, as it does with ";
    // log in again" after an ended session.
    struct TLoginCase {
        const char* Name;
        TMidasLogin Login;
        const char* Refusal; // "" when accepted
    } logins[] = {
        {"own password", {"alice", TestPassword, "", "DEMO"}, ""},
        {"admin", {"admin", TestPassword, "", "DEMO"}, ""},
        {"wrong password", {"alice", "guess", "", "DEMO"}, "Unknown user or wrong password"},
        {"unknown user", {"mallory", TestPassword, "", "DEMO"}, "Unknown user or wrong password"},
        {"disabled user: the answer of a wrong password", {"carol", TestPassword, "", "DEMO"},
         "Unknown user or wrong password"},
        {"unknown company", {"alice", TestPassword, "", "NOPE"}, "Unknown company 'NOPE'"},
        {"company with a path", {"alice", TestPassword, "", "../DEMO"}, "Unknown company '../DEMO'"},
        {"the server's own database", {"alice", TestPassword, "", "system"}, "Unknown company 'system'"},
        {"the server's own database in capitals", {"admin", TestPassword, "", "SYSTEM"}, "Unknown company 'SYSTEM'"},
        {"a database file nobody entered", {"alice", TestPassword, "", "STRAY"}, "Unknown company 'STRAY'"},
        {"a company entered later", {"alice", TestPassword, "", "LATER"}, ""},
        {"made-up token", {"alice", "", std::string(64, 'a'), "DEMO"}, "Unknown or ended session"},
        {"no user", {"", TestPassword, "", "DEMO"}, "No user name given"},
    };
    for (const auto& c : logins) {
        SCOPED_TRACE(c.Name);
        const std::string refusal = LoginRefusal(server.Port, c.Login);
        // An accepted case must give exactly "", not merely contain it, since every string
        // contains "".
        if (*c.Refusal == 0) EXPECT_EQ(refusal, "");
        else EXPECT_NE(refusal.find(c.Refusal), std::string::npos) << refusal;
    }
    // A session token stands for the password, for its own user only.
    const TMidasSession session = midas::Login("127.0.0.1", server.Port, {"alice", TestPassword, "", "DEMO"});
    // Login reports the user and admin flag back; alice was added without admin rights.
    EXPECT_EQ(session.User, "alice");
    EXPECT_FALSE(session.Admin);
    EXPECT_EQ(LoginRefusal(server.Port, {"alice", "", session.Token, "DEMO"}), "");
    // The same token with another user name must be refused; only non-empty is checked, not the
    // wording.
    EXPECT_NE(LoginRefusal(server.Port, {"bob", "", session.Token, "DEMO"}), "");

    // Four sessions stay open together so each case below can act as a different user against the
    // same jobs and schemes.
    auto alice = server.Connect("alice");
    auto bob = server.Connect("bob");
    auto admin = server.Connect("admin");
    auto dave = server.Connect("dave");
    const Variant a = alice->AppServer(), b = bob->AppServer(), root = admin->AppServer(), d = dave->AppServer();

    // Alice's job, her client-run job and her scheme.
    const std::string job = Call(a, "Request", {JobParams("TEST", "OK", 0)}).AsString();
    ASSERT_NE(job, "ERROR") << Call(a, "ErrorDescript").AsString();
    // Request1 also takes a computer name; this job is the one bob later tries to report on and
    // run, and alice finishes at the end of the cases.
    const std::string direct = Call(a, "Request1", {JobParams("TEST", "OK", 0), Variant("PC-A")}).AsString();
    ASSERT_NE(direct, "ERROR");
    // InsertConTable answers "" on success; the scheme's name is reused in the delete and rename
    // keys below.
    ASSERT_EQ(Call(a, "InsertConTable", {SchemeRecord("月末", "alice")}).AsString(), "");
    // Bob names alice in his job parameters: the job is still his.
    Variant asAlice = JobParams("TEST", "OK", 0);
    asAlice[0][5] = Variant("alice");
    const std::string bobs = Call(b, "Request", {asAlice}).AsString();
    ASSERT_NE(bobs, "ERROR") << Call(b, "ErrorDescript").AsString();

    // Another user's job is refused with the wording of a job that does not exist, so bob's cases
    // expect this text.
    const std::string missing = "The job '" + job + "' does not exist";
    const std::string missingDirect = "The job '" + direct + "' does not exist";
    struct TCallCase {
        const char* Name;
        Variant App;
        const char* Method;
        std::vector<Variant> Args;
        // Only the outcome's start is compared, so server text after it, such as a size, may vary.
        std::string Expected; // the outcome's start
    } calls[] = {
        {"own job status", a, "JobStatus", {Variant(job)}, "ok"},
        {"other user's job status", b, "JobStatus", {Variant(job)}, "raised: " + missing},
        {"admin reads any job", root, "JobStatus", {Variant(job)}, "ok"},
        {"forged message on other's job", b, "UpdateStatus1", {Variant(direct), Variant("done"), Variant::FromDateTime(Now())},
         "raised: " + missingDirect},
        {"other's direct run", b, "ExecSvrDLL", Args(ExecArgs(direct, "bob")), "raised: " + missingDirect},
        {"read other's schemes", b, "LoadTable", {VarArrayOf({Variant("alice"), Variant("QTVB58")})},
         "raised: The schemes of 'alice' belongs to another user"},
        {"plant a scheme for other", b, "InsertConTable", {SchemeRecord("x", "alice")}, "The scheme belongs to another user"},
        {"delete other's scheme", b, "DeleteConTable", {SchemeKey("月末", "alice")}, "The scheme belongs to another user"},
        {"rename other's scheme", b, "ChangeConName", {SchemeKey("月末", "alice"), SchemeKey("y", "alice")},
         "The scheme belongs to another user"},
        {"other's rights", b, "GetPower", {VarArrayOf({Variant("DEMO"), Variant("alice"), Variant("TEST"), Variant("")})},
         "raised: The rights of 'alice' belongs to another user"},
        {"own rights", b, "GetPower", {VarArrayOf({Variant("DEMO"), Variant("bob"), Variant("TEST"), Variant("")})}, "ok"},
        {"no right for the program", d, "Request", {JobParams("TEST", "OK", 0)},
         "ERROR: The user 'dave' has no right to run the program TEST"},
        {"no right, direct", d, "Request1", {JobParams("TEST", "OK", 0), Variant("PC-D")},
         "ERROR: The user 'dave' has no right to run the program TEST"},
        {"right for one program only", b, "Request", {JobParams("OTHER", "OK", 0)},
         "ERROR: The user 'bob' has no right to run the program OTHER"},
        {"a library no program record names", root, "Request", {JobParams("NOEXP", "OK", 0)},
         "ERROR: The program NOEXP is not run by this server"},
        {"a library no program record names, direct", root, "Request1", {JobParams("NOEXP", "OK", 0), Variant("PC")},
         "ERROR: The program NOEXP is not run by this server"},
        {"system database by name", a, "CallMethod",
         {Variant("SimpleSql"), VarArrayOf({Variant("SELECT JOB_NO FROM system..JOBS"), Variant("JOB_NO")}),
          VarArrayOf({Variant(""), Variant("DEMO")})},
         "raised: SimpleSql: Only the connection's own database may be read here, not 'system'"},
        {"system database as company", a, "CallMethod",
         {Variant("SimpleSql"), VarArrayOf({Variant("SELECT 1 AS A"), Variant("A")}), VarArrayOf({Variant(""), Variant("system")})},
         "raised: The session is logged in to the company 'DEMO', not 'system'"},
        {"admin deletes any scheme", root, "DeleteConTable", {SchemeKey("月末", "alice")}, ""},
        {"own direct run", a, "ExecSvrDLL", Args(ExecArgs(direct, "alice")), "ok"},
        {"own final status", a, "UpdateStatus1", {Variant(direct), Variant("fine"), Variant::FromDateTime(Now())}, "ok"},
    };
    // Order matters: bob's delete and rename run while alice's scheme still exists, before the
    // admin deletes it, and bob's forged status and run of the client job come before alice's own
    // run and final status.
    for (auto& c : calls) {
        SCOPED_TRACE(c.Name);
        const std::string outcome = Outcome(c.App, c.Method, c.Args);
        // substr on a shorter outcome returns it whole, so a too-short answer fails the comparison
        // rather than throwing.
        EXPECT_EQ(outcome.substr(0, c.Expected.size()), c.Expected) << outcome;
    }
    // Opened while the daemon still runs, to read the jobs it stored.
    TSystemDb db(inst.Data() + "system.db");
    // FindJob's result is dereferenced without a check, so a missing job fails here by crashing
    // the test, not by an expectation.
    EXPECT_EQ(db.FindJob(bobs)->User, "bob");
    // Alice reported "fine" and the status reads "done", so the status is set by the final report,
    // not copied from its message; bob's forged "done" was refused earlier.
    EXPECT_EQ(db.FindJob(direct)->Status, "done");

    // Once listed the program runs; its failure names the library file, not
    // the server's folders.
    db.Execute("INSERT INTO PROGRAMS (PROGRAM_ID) VALUES ('NOEXP')");
    const std::string listed = Call(root, "Request", {JobParams("NOEXP", "OK", 1)}).AsString();
    ASSERT_NE(listed, "ERROR") << Call(root, "ErrorDescript").AsString();
    // WaitForJob's answer holds the status at index 2 and the message at index 3.
    const Variant info = WaitForJob(root, listed);
    EXPECT_EQ(info[2].AsString(), "failed");
    EXPECT_NE(info[3].AsString().find("The server library NOEXPS.so has no export"), std::string::npos)
        << info[3].AsString();
    // No slash at all means no folder of the server appears in the message.
    EXPECT_EQ(info[3].AsString().find('/'), std::string::npos) << info[3].AsString();
}

TEST(AppServerLogin, UserCommandAddsChangesAndDisablesUsers)
{
    TInstallation inst;
    // The file ends in a line feed, but the login below uses "from-a-file" without it, so the
    // command strips the line end.
    testsupport::WriteFile(inst.Dir.Path() + "pw", "from-a-file\n");
    // Runs the daemon binary as a one-off command, waits for it to exit, and returns its exit code
    // with its output.
    auto run = [&](std::vector<std::string> args) {
        TDaemon command(std::move(args));
        const int code = command.Wait();
        return std::make_pair(code, command.Output());
    };
    const std::string install = inst.Install();
    EXPECT_EQ(run({"user", "add", "erin", "--install", install, "--password-file", inst.Dir.Path() + "pw"}).first, 0);
    const auto again = run({"user", "add", "erin", "--install", install, "--password-file", inst.Dir.Path() + "pw"});
    // A second add of the same name exits with 1 and leaves the first password in place, as the
    // login with it below shows.
    EXPECT_EQ(again.first, 1);
    EXPECT_NE(again.second.find("exists already"), std::string::npos) << again.second;
    {
        // No password file is given here, so the password comes from the environment list passed
        // to the process.
        TDaemon add({"user", "add", "frank", "--admin", "--install", install}, false,
                    {"ORVANE_PASSWORD=from-the-environment"});
        EXPECT_EQ(add.Wait(), 0) << add.Output();
    }
    // Only a non-zero exit is required for a name with a slash.
    EXPECT_NE(run({"user", "add", "bad/name", "--install", install, "--password-file", inst.Dir.Path() + "pw"}).first, 0);

    // A demo installation's user gets a password printed once.
    std::string shown;
    {
        TDaemon demo({"user", "add", "ADMIN", "--admin", "--install", install, "--generate-password"}, true);
        EXPECT_EQ(demo.Wait(), 0) << demo.Output();
        const std::string prefix = "password for ADMIN: ";
        const auto at = demo.Output().find(prefix);
        ASSERT_NE(at, std::string::npos) << demo.Output();
        // Exactly 20 characters are taken after the prefix; a generated password of another length
        // would make the login below fail.
        shown = demo.Output().substr(at + prefix.size(), 20);
    }

    TRunningServer server(inst);
    ASSERT_GT(server.Port, 0) << server.Daemon.Output();
    EXPECT_EQ(LoginRefusal(server.Port, {"ADMIN", shown, "", "DEMO"}), "");
    EXPECT_EQ(LoginRefusal(server.Port, {"erin", "from-a-file", "", "DEMO"}), "");
    EXPECT_EQ(LoginRefusal(server.Port, {"frank", "from-the-environment", "", "DEMO"}), "");
    // FindUser's result is dereferenced unchecked; frank was added with --admin.
    EXPECT_TRUE(TSystemDb(inst.Data() + "system.db").FindUser("frank")->Admin);
    // This token is kept to show that disabling, and later a new password, end sessions made
    // before.
    const TMidasSession erin = midas::Login("127.0.0.1", server.Port, {"erin", "from-a-file", "", "DEMO"});
    // True once a call on the connection fails: the server closed it.
    const auto closedSoon = [](TSocketConnection& c) {
        // Polls up to 100 times, 50 ms apart, about five seconds in all, since the server closes
        // the connection some time after the command returns; only EOleError counts as closed.
        for (int i = 0; i < 100; ++i) {
            try {
                Call(c.AppServer(), "SQLType");
            } catch (const EOleError&) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    // Compared exactly, unlike the substring checks of the first test.
    const std::string ended = "Unknown or ended session; log in again";

    // Disabled while the daemon runs: neither the password nor the session
    // token works, and the open connection is closed; the answer is that of
    // a wrong password.
    auto open = server.Connect("erin", "from-a-file");
    EXPECT_EQ(run({"user", "disable", "erin", "--install", install}).first, 0);
    // Exact equality: a disabled user gets the same answer as a wrong password, never a distinct
    // one.
    EXPECT_EQ(LoginRefusal(server.Port, {"erin", "from-a-file", "", "DEMO"}), "Unknown user or wrong password");
    EXPECT_EQ(LoginRefusal(server.Port, {"erin", "", erin.Token, "DEMO"}), ended);
    EXPECT_TRUE(closedSoon(*open));
    // A new password enables the user again, but no session of before.
    const std::string pw = inst.Dir.Path() + "pw";
    auto passwd = [&](const std::string& user, const std::string& password) {
        testsupport::WriteFile(pw, password + "\n");
        return run({"user", "passwd", user, "--install", install, "--password-file", pw});
    };
    // Setting a password re-enables erin; the old password and the token from before the disable
    // both stay refused.
    EXPECT_EQ(passwd("erin", "changed-password").first, 0);
    EXPECT_EQ(LoginRefusal(server.Port, {"erin", "changed-password", "", "DEMO"}), "");
    EXPECT_NE(LoginRefusal(server.Port, {"erin", "from-a-file", "", "DEMO"}), "");
    EXPECT_EQ(LoginRefusal(server.Port, {"erin", "", erin.Token, "DEMO"}), ended);

    // A password change ends the sessions of an enabled user too, and so
    // does logging the user out.
    for (const char* action : {"passwd", "logout"}) {
        SCOPED_TRACE(action);
        const TMidasSession before = midas::Login("127.0.0.1", server.Port, {"erin", "changed-password", "", "DEMO"});
        auto connection = server.Connect("erin", "changed-password");
        // The passwd round sets the same password again, so even an unchanged password counts as a
        // change that ends sessions.
        EXPECT_EQ(std::string(action) == "passwd" ? passwd("erin", "changed-password").first
                                                   : run({"user", "logout", "erin", "--install", install}).first,
                  0);
        EXPECT_EQ(LoginRefusal(server.Port, {"erin", "", before.Token, "DEMO"}), ended);
        EXPECT_TRUE(closedSoon(*connection));
        // Only sessions end; logging in with the password still works afterwards.
        EXPECT_EQ(LoginRefusal(server.Port, {"erin", "changed-password", "", "DEMO"}), "");
    }

    // Passwords too short or naming the user are refused.
    const struct {
        const char* Action;
        const char* User;
        const char* Password;
        const char* Reason;
    } weak[] = {
        {"add", "gina", "short-pw", "The password has 8 characters; at least 10 are required"},
        {"add", "accountant1", "ACCOUNTANT1", "The password must not be the user name"},
        {"passwd", "erin", "123456789", "at least 10"},
    };
    for (const auto& w : weak) {
        SCOPED_TRACE(w.Password);
        testsupport::WriteFile(pw, std::string(w.Password) + "\n");
        const auto [code, output] = run({"user", w.Action, w.User, "--install", install, "--password-file", pw});
        EXPECT_EQ(code, 1);
        EXPECT_NE(output.find(w.Reason), std::string::npos) << output;
    }
    // The refused add must create no user; FindUser's result converts to false when none is found.
    EXPECT_FALSE(TSystemDb(inst.Data() + "system.db").FindUser("gina"));
}

TEST(AppServerLogin, LimitsDatesAndClientValuesFailSafely)
{
    // Each limit is set low so the cases below reach it with small inputs: 64 KiB for parameters
    // and schemes, two periodic jobs, 4096 bytes of SQL, 300 ms, 50 rows, 1 MiB frames.
    TInstallation inst("[Server Limits]\nMaxParamBytes=65536\nMaxSchemeBytes=65536\nMaxPeriodicJobs=2\n"
                       "SqlMaxLength=4096\nSqlTimeLimitMs=300\nSqlMaxRows=50\nMaxFrameSize=1048576\n");
    inst.AddUser("alice");
    // One Y in the rights column suffices here for TEST in DEMO.
    TSystemDb(inst.Data() + "system.db").Execute("INSERT INTO RIGHTS VALUES ('alice', '*', '*', 'Y', '', '')");
    TRunningServer server(inst);
    ASSERT_GT(server.Port, 0) << server.Daemon.Output();
    auto connection = server.Connect("alice");
    const Variant app = connection->AppServer();

    Variant big = JobParams("TEST", "OK", 0);
    // 200000 bytes in the option values exceed MaxParamBytes of 65536.
    big[2][2] = Variant(std::string(200000, 'x'));
    // Rebuilds the parameters with a fourth element, a schedule, and a fifth; with
    // MaxPeriodicJobs=2 the first two are accepted, answering text that starts with "2", and the
    // third is refused.
    auto periodic = [] {
        Variant p = JobParams("TEST", "OK", 2);
        const Variant daily = VarArrayOf({Variant("Y"), Variant("08:00"), VarArrayOf({Variant(0), Variant("1")}),
                                          VarArrayOf({Variant("20990101"), Variant(0)})});
        return VarArrayOf({p[0], p[1], p[2], daily, VarArrayOf({Variant(0)})});
    };
    auto runAt = [](double when) {
        Variant p = JobParams("TEST", "OK", 2);
        // Field 11 of the first element carries the run time, set here to each bad date.
        p[0][11] = Variant::FromDateTime(when);
        return p;
    };
    auto optionDate = [](double when) {
        Variant p = JobParams("TEST", "OK", 0);
        p[2][2] = Variant::FromDateTime(when);
        return p;
    };
    auto lineFeedDatabase = [] {
        Variant p = JobParams("TEST", "OK", 0);
        // The line feed is logged escaped; the end of the test looks for "\x0a" in the daemon's
        // output.
        p[0][6] = Variant("DEMO\nforged: job 1 done");
        return p;
    };
    auto hugeDateAt = [](int field) {
        Variant p = JobParams("TEST", "OK", 0);
        // The same huge date goes into whichever field is given, so each text field is tested for
        // date-to-text conversion.
        p[0][field] = Variant::FromDateTime(9.2233720368547e18);
        return p;
    };
    auto sql = [](const std::string& text) {
        // Arguments for CallMethod's SimpleSql: the query and its column A, then an empty first
        // field and the company DEMO.
        return std::vector<Variant>{Variant("SimpleSql"), VarArrayOf({Variant(text), Variant("A")}),
                                    VarArrayOf({Variant(""), Variant("DEMO")})};
    };
    // Cases run in order against one connection, so the periodic count builds from the first to
    // the third, and the last case shows the server still answers after all the refusals.
    struct TCase {
        const char* Name;
        const char* Method;
        std::vector<Variant> Args;
        std::string Expected;
    } cases[] = {
        {"stored parameters", "Request", {big}, "ERROR: The job parameters have"},
        {"scheme size", "InsertConTable", {SchemeRecord("big", "alice", std::string(200000, 'v'))},
         "The scheme has 200"},
        {"first periodic job", "Request", {periodic()}, "2"},
        {"second periodic job", "Request", {periodic()}, "2"},
        {"periodic jobs per user", "Request", {periodic()}, "ERROR: The user 'alice' has 2 periodic jobs stored"},
        {"huge run time", "Request", {runAt(9.2233720368547e18)}, "ERROR: The run time of the job is not a date"},
        {"run time NaN", "Request", {runAt(std::numeric_limits<double>::quiet_NaN())},
         "ERROR: The run time of the job is not a date"},
        {"run time before year 1", "Request", {runAt(-700000)}, "ERROR: The run time of the job is not a date"},
        {"date among the option values", "Request", {optionDate(std::numeric_limits<double>::infinity())},
         "ERROR: The job parameters hold a date that is not between the years 1 and 9999"},
        {"line feed in a database name", "Request", {lineFeedDatabase()}, "ERROR: The session is logged in"},
        {"long database name", "Request", {JobParams("TEST", "OK", 0, Now(), std::string(100000, 'd'))},
         "ERROR: The session is logged in"},
        {"long computer name", "Request1", {JobParams("TEST", "OK", 0), Variant(std::string(100000, 'c'))},
         "ERROR: The computer name is longer than 255 bytes"},
        {"value grown by replace", "CallMethod",
         sql("SELECT length(replace(replace(replace(replace(replace(replace(replace('xxxxxxxxxx', 'x', 'xxxxxxxxxx'), "
             "'x', 'xxxxxxxxxx'), 'x', 'xxxxxxxxxx'), 'x', 'xxxxxxxxxx'), 'x', 'xxxxxxxxxx'), 'x', 'xxxxxxxxxx'), "
             "'x', 'xxxxxxxxxx')) AS A"),
         "raised: SimpleSql: The query makes a value"},
        // One step each that no time limit could stop (tens of seconds).
        {"printf with a width", "CallMethod",
         sql("SELECT length(printf('%.*c', 2000000000, 'x')) + length(printf('%.*c', 2000000000, 'x')) + "
             "length(printf('%.*c', 2000000000, 'x')) AS A"),
         "raised: SimpleSql: The query may only read data: the function printf is not allowed"},
        {"format with a width", "CallMethod", sql("SELECT format('%2000000000c', 'x') AS A"),
         "raised: SimpleSql: The query may only read data: the function format is not allowed"},
        {"huge zero blob", "CallMethod", sql("SELECT zeroblob(900000000) AS A"),
         "raised: SimpleSql: The query may only read data: the function zeroblob is not allowed"},
        {"random blob", "CallMethod", sql("SELECT hex(randomblob(4000000)) AS A"),
         "raised: SimpleSql: The query may only read data: the function randomblob is not allowed"},
        {"recursive counting", "CallMethod",
         sql("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) SELECT MAX(n) AS A FROM c"),
         "raised: SimpleSql: The query may only read data: a recursive query is not allowed"},
        {"long LIKE pattern", "CallMethod",
         sql("SELECT COUNT(*) AS A FROM CMSMF WHERE MF002 LIKE '" + std::string(300, '%') + "x'"),
         "raised: SimpleSql: LIKE or GLOB pattern too complex"},
        {"long SQL text", "CallMethod", sql("SELECT 1 AS A" + std::string(30000, ' ')),
         "raised: SimpleSql: the SQL text has 30013 bytes; at most 4096"},
        {"slow query", "CallMethod",
         sql("SELECT COUNT(*) AS A FROM CMSMF a, CMSMF b, CMSMF c, CMSMF d, CMSMF e, CMSMF f, CMSMF g, CMSMF h, CMSMF i, "
             "CMSMF j, CMSMF k, CMSMF l, CMSMF m, CMSMF n, CMSMF o, CMSMF p, CMSMF q, CMSMF r, CMSMF s, CMSMF t"),
         "raised: SimpleSql: The query ran longer than its time limit of 300 ms"},
        {"many rows", "CallMethod",
         sql("SELECT 1 AS A FROM CMSMF a, CMSMF b, CMSMF c, CMSMF d"), "raised: SimpleSql: The query returns more than 50 rows"},
        {"reply beyond the frame limit", "CallMethod",
         sql("SELECT replace(replace(replace(replace(replace('xxxxxxxxxx', 'x', 'xxxxxxxxxx'), 'x', 'xxxxxxxxxx'), "
             "'x', 'xxxxxxxxxx'), 'x', 'xxxxxxxxxx'), 'x', 'xxxxxxx') AS A FROM CMSMF LIMIT 2"),
         "raised: The reply of 1400"}, // "... bytes exceeds the frame limit of 1048576 bytes; the call ran"
        // Dates far outside the years 1 to 9999 where the server makes text of a value.
        {"date as the computer name", "Request1", {JobParams("TEST", "OK", 0), Variant::FromDateTime(9.2233720368547e18)},
         "ERROR: The value is no date between the years 1 and 9999"},
        {"date as the program ID", "Request", {hugeDateAt(1)}, "ERROR: The value is no date between the years 1 and 9999"},
        {"date as a job number", "JobStatus", {Variant::FromDateTime(-9.2233720368547e18)},
         "raised: The value is no date between the years 1 and 9999"},
        {"date as a call name", "CallMethod",
         {Variant::FromDateTime(9.2233720368547e18), VarArrayOf({Variant("USD")}), VarArrayOf({Variant(""), Variant("DEMO")})},
         "raised: The value is no date between the years 1 and 9999"},
        {"date as a scheme name", "InsertConTable",
         {VarArrayOf({Variant::FromDateTime(1e300), Variant("alice"), Variant("20240131"), Variant("QTVB58"),
                      Variant("f;"), Variant("v"), Variant(false)})},
         "The value is no date between the years 1 and 9999"},
        {"server still answers", "SQLType", {}, "1"},
    };
    // Each case is timed on its own, so one slow refusal fails only its own row.
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto started = std::chrono::steady_clock::now();
        const std::string outcome = Outcome(app, c.Method, c.Args);
        EXPECT_EQ(outcome.substr(0, c.Expected.size()), c.Expected) << outcome;
        // Every query is stopped by its time limit of 300 ms; unstopped, one
        // of these runs for tens of seconds. The bound leaves room for a
        // loaded machine.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    }
    // A client-run job to report on, so UpdateStatus1 is refused for its date, not for a missing
    // job.
    const std::string direct = Call(app, "Request1", {JobParams("TEST", "OK", 0), Variant("PC")}).AsString();
    // A huge date and NaN as the report time must each be answered with "not a date".
    for (const double bad : {9.2233720368547e18, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_NE(Outcome(app, "UpdateStatus1", {Variant(direct), Variant(""), Variant::FromDateTime(bad)}).find("not a date"),
                  std::string::npos);

    // The log shows the client's line feed escaped, never as a line of its own.
    connection->Close();
    server.Daemon.Signal(SIGTERM);
    EXPECT_EQ(server.Daemon.Wait(), 0);
    // The long database name appears in the log with its first 1000 characters but never 3000, so
    // log lines are cut somewhere between.
    EXPECT_NE(server.Daemon.Output().find("DEMO\\x0aforged: job 1 done"), std::string::npos) << server.Daemon.Output();
    EXPECT_EQ(server.Daemon.Output().find("\nforged"), std::string::npos);
    EXPECT_EQ(server.Daemon.Output().find(std::string(3000, 'd')), std::string::npos); // lines are cut
    EXPECT_NE(server.Daemon.Output().find(std::string(1000, 'd')), std::string::npos);
}

TEST(AppServerLogin, AClientRunJobWhoseClientIsGoneFailsAfterTheLease)
{
    // A one-second lease keeps the wait for "client lost" short.
    TInstallation inst("[Server Limits]\nClientLeaseSeconds=1\n");
    TRunningServer server(inst);
    ASSERT_GT(server.Port, 0) << server.Daemon.Output();
    auto client = server.Connect("admin");
    // Both jobs come from the same connection; only kept gets a final report.
    const std::string lost = Call(client->AppServer(), "Request1", {JobParams("TEST", "OK", 0), Variant("PC")}).AsString();
    const std::string kept = Call(client->AppServer(), "Request1", {JobParams("TEST", "OK", 0), Variant("PC")}).AsString();
    // Opened before client is reset, so the user still has a live connection to report and watch
    // from.
    auto watcher = server.Connect("admin");
    const Variant app = watcher->AppServer();
    client.reset(); // the client's connection ends without a final status

    // Within the lease another connection of the user may still report.
    Call(app, "UpdateStatus1", {Variant(kept), Variant("late but fine"), Variant::FromDateTime(Now())});
    const Variant info = WaitForJob(app, lost);
    EXPECT_EQ(info[2].AsString(), "failed");
    EXPECT_NE(info[3].AsString().find("client lost"), std::string::npos) << info[3].AsString();
    // kept is done, so only the unreported job fails when the lease ends.
    EXPECT_EQ(Call(app, "JobStatus", {Variant(kept)})[2].AsString(), "done");
}

TEST(AppServerLogin, AClientRunJobOfADaemonThatDiedFailsAfterTheLeaseOfTheNextStart)
{
    TInstallation inst("[Server Limits]\nClientLeaseSeconds=1\n");
    std::string job;
    {
        TRunningServer first(inst);
        ASSERT_GT(first.Port, 0) << first.Daemon.Output();
        auto client = first.Connect("admin");
        job = Call(client->AppServer(), "Request1", {JobParams("TEST", "OK", 0), Variant("PC")}).AsString();
        // SIGKILL gives the daemon no chance to mark the job, so it stays recorded as running with
        // its client; Wait reaps the process before the scope ends.
        first.Daemon.Signal(SIGKILL); // no orderly stop: the job stays running with its client
        first.Daemon.Wait();
    }
    // A new daemon on a free port; it must find the job left running by the killed one and fail it
    // after its own lease.
    TRunningServer second(inst);
    ASSERT_GT(second.Port, 0) << second.Daemon.Output();
    auto watcher = second.Connect("admin");
    const Variant app = watcher->AppServer();
    const Variant info = WaitForJob(app, job);
    EXPECT_EQ(info[2].AsString(), "failed");
    EXPECT_NE(info[3].AsString().find("client lost"), std::string::npos);
}

// A session is stored with the server: a connection open across a restart
// of the daemon (SIGTERM, started again on its port) goes on as its session
// with its next call, and the token still logs in, until the user's
// sessions are ended.
TEST(AppServerLogin, ASessionOutlivesARestartOfTheDaemonUntilItIsEnded)
{
    TInstallation inst;
    // The connection and its app object are declared outside the scope so they outlive the first
    // daemon.
    std::unique_ptr<TSocketConnection> client;
    Variant app;
    int port = 0;
    {
        TRunningServer first(inst);
        ASSERT_GT(first.Port, 0) << first.Daemon.Output();
        port = first.Port;
        client = first.Connect("admin");
        app = client->AppServer();
        EXPECT_EQ(Call(app, "SQLType").AsInteger(), SqlTypeSqlite);
    } // SIGTERM, and waited for
    // The token is read after the first daemon has stopped, from the connection's own record of
    // its session.
    const std::string token = client->Session().Token;
    ASSERT_FALSE(token.empty());
    // Started on the old port so the open connection can reach it; ASSERT_EQ stops the test if the
    // port was taken.
    TRunningServer second(inst, port);
    ASSERT_EQ(second.Port, port) << second.Daemon.Output();
    // The same app object from before the restart, now answered by the second daemon.
    EXPECT_EQ(Call(app, "SQLType").AsInteger(), SqlTypeSqlite);
    EXPECT_EQ(Outcome(app, "GetPower", {VarArrayOf({Variant("DEMO"), Variant("admin"), Variant("TEST"), Variant("")})}),
              "ok");
    EXPECT_EQ(LoginRefusal(port, {"admin", "", token, "DEMO"}), "");
    // A token with one extra character must be refused.
    EXPECT_NE(LoginRefusal(port, {"admin", "", token + "x", "DEMO"}), "");
    // Ended directly in system.db while the daemon runs; the next token login sees it.
    TSystemDb(inst.Data() + "system.db").EndSessions("admin");
    EXPECT_NE(LoginRefusal(port, {"admin", "", token, "DEMO"}).find("ended session"), std::string::npos);
}

} // namespace
