// The application server object, used the two ways a client creates it: in
// its own process through the class registry, and over a socket connection
// to a TMidasServer in this process.
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <ostream>

#include <gtest/gtest.h>

#include "AppServerFixture.h"
#include "platform/core/DateTime.h"
#include "platform/data/DbEngine.h"
#include "platform/data/RemoteProvider.h"
#include "platform/midas/MidasServer.h"
#include "platform/midas/SocketConnection.h"
#include "platform/midas/VariantCodec.h"
#include "platform/os/Library.h"
#include "suite/appserver/AppServer.h"
#include "suite/appserver/ReportCounterS.h"

using namespace appservertest;

namespace {

// The two ways the object is reached. PrintTo lets gtest print the parameter by name in failure
// output.
enum class TWay { Local, Socket };
void PrintTo(TWay way, std::ostream* os) { *os << (way == TWay::Local ? "in-process object" : "socket connection"); }

// Each TEST_P runs once for each TWay. SetUp starts a TAppServer on a fresh installation. For
// Socket it also publishes the server through an in-process TMidasServer and connects to it; for
// Local it creates the object through the class registry. In both cases App is the object that
// every call goes to.
class AppServerObject : public ::testing::TestWithParam<TWay> {
protected:
    void SetUp() override
    {
        // Log lines are dropped during the test. TearDown resets the handler with nullptr.
        TAppServer::SetLogHandler([](const std::string&) {});
        Server = TAppServer::Start(Inst.Install());
        if (GetParam() == TWay::Socket) {
            Midas.SetLogHandler([](const std::string&) {});
            // The object as the daemon publishes it, logged in as an admin:
            // ownership and rights have tests of their own.
            Inst.AddUser("U01", true);
            // The lambdas capture the shared_ptr, so the server lives as long as the callbacks do.
            // Logins are checked by the server's own Authenticate.
            Midas.SetAuthenticator([server = Server](const TMidasLogin& login) { return server->Authenticate(login); });
            // Only AppServerClassName may be created. Each session gets its own TdmReportCounter,
            // bound to the shared server and to that session.
            Midas.SetObjectFactory([server = Server](const std::string& className, const TMidasSession& session) {
                if (className != AppServerClassName) throw EOleError("Class '" + className + "' is not published");
                return Variant(IAutoObjectPtr(std::make_shared<TdmReportCounter>(server, session)));
            });
            // Port 0 takes a free port, which is read back with Midas.Port().
            Midas.Start("127.0.0.1", 0);
            Connection.Address = "127.0.0.1";
            Connection.Port = Midas.Port();
            Connection.ServerName = AppServerClassName;
            Connection.CallTimeout = 30000;
            Connection.SetLogin({"U01", TestPassword, "", "DEMO"});
            Connection.Open();
        } else {
            // Without a socket, the registry creates the object in this process. SetAppServer
            // hands it to the connection, so both ways read it through Connection.AppServer().
            Connection.SetAppServer(Variant(os::CreateOleObject(AppServerClassName)));
        }
        App = Connection.AppServer();
    }
    // Teardown runs in this order: drop the object reference, close the connection, stop the
    // socket server (also in Local, where it was never started), release the server, then call
    // Shutdown.
    void TearDown() override
    {
        App = Variant();
        Connection.Close();
        Midas.Stop();
        Server.reset();
        TAppServer::Shutdown();
        TAppServer::SetLogHandler(nullptr);
    }

    // Every named call goes through CallMethod with the context array [company "公司01", database].
    // The database defaults to DEMO, and error cases pass other names.
    Variant Named(const char* name, const Variant& params, const std::string& database = "DEMO")
    {
        return Call(App, "CallMethod", {Variant(name), params, VarArrayOf({Variant("公司01"), Variant(database)})});
    }

    std::string Submit(const Variant& params) { return Call(App, "Request", {params}).AsString(); }
    // Static because GetParam is a static member of gtest's parameter interface, so it can be
    // called from the case tables.
    static bool Socket() { return GetParam() == TWay::Socket; }

    TInstallation Inst;
    std::shared_ptr<TAppServer> Server;
    TMidasServer Midas;
    TSocketConnection Connection;
    Variant App;
};

// The name generator gives each test the suffix Local or Socket instead of an index.
INSTANTIATE_TEST_SUITE_P(Ways, AppServerObject, ::testing::Values(TWay::Local, TWay::Socket),
                         [](const auto& info) { return info.param == TWay::Local ? "Local" : "Socket"; });

// Jobs ------------------------------------------------------------------------

TEST_P(AppServerObject, BackgroundJobsOfEveryDueRunModeRunThroughTheServerLibrary)
{
    // Mode 0 queues the job, mode 1 runs it at once, and mode 2 runs it at a given time. TDateTime
    // counts days, so Now() - 1 is a day in the past, and all three jobs are due at once.
    struct TCase {
        const char* Name;
        int Mode;
        double When;
    } cases[] = {
        {"queued", 0, Now()},
        {"at once", 1, Now()},
        {"at a time already past", 2, Now() - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string job = Submit(JobParams("TEST", "OK", c.Mode, c.When));
        // A job number is at least 8 characters, its date part. "ERROR" has five, so this check
        // also catches a refusal.
        ASSERT_GE(job.size(), 8u) << Call(App, "ErrorDescript").AsString();
        const Variant info = WaitForJob(App, job);
        EXPECT_EQ(info[2].AsString(), "done");
        // The library's message names the job, company, user and database, then a sub-job number
        // made of the job's first 8 characters plus "0001". The line ends in "\r\n".
        EXPECT_EQ(info[3].AsString(),
                  "TEST ran " + job + " for 公司01/U01/DEMO sub " + job.substr(0, 8) + "0001 product 3\r\n");
        EXPECT_EQ(info[4].AsInteger(), c.Mode);
        EXPECT_FALSE(info[6].AsString().empty());
        // The stored times have a fixed width ("yyyy-mm-dd hh:mm:ss.zzz"), so comparing them as
        // text orders them by time. The end time, element 7, must not come before the start,
        // element 6.
        EXPECT_GE(info[7].AsString(), info[6].AsString());
    }
}

TEST_P(AppServerObject, ATimedJobWaitsForItsTimeAndAPeriodicJobStaysScheduled)
{
    // A mode-2 job 30 days ahead must still be "queued" when the test ends.
    const std::string later = Submit(JobParams("TEST", "OK", 2, Now() + 30));
    Variant periodic = JobParams("TEST", "OK", 2, Now());
    // A periodic job with a daily cycle at 08:05 from 20240101 and the date rule [0], meaning no
    // dynamic field.
    periodic[0][9] = Variant(u"b");
    VarArrayRedim(periodic, 4);
    periodic[3] = VarArrayOf({Variant("Y"), Variant("08:05"), VarArrayOf({Variant(0), Variant("1")}),
                              VarArrayOf({Variant("20240101"), Variant(0)})});
    periodic[4] = VarArrayOf({Variant(0)});
    const std::string scheduled = Submit(periodic);
    // A job submitted after both runs at once; the runner takes jobs in turn,
    // so when it is done the other two have been looked at.
    const std::string now = Submit(JobParams("TEST", "OK", 1));
    EXPECT_EQ(WaitForJob(App, now)[2].AsString(), "done");
    EXPECT_EQ(Call(App, "JobStatus", {Variant(later)})[2].AsString(), "queued");
    EXPECT_EQ(Call(App, "JobStatus", {Variant(scheduled)})[2].AsString(), "scheduled");
    const auto stored = Server->SystemDb().FindJob(scheduled);
    ASSERT_TRUE(stored);
    // Period holds the schedule array as JSON after "S=" and the date rule after "D=", separated
    // by "; ".
    EXPECT_EQ(stored->Period, "S=[\"Y\",\"08:05\",[0,\"1\"],[\"20240101\",0]]; D=[0]");
}

TEST_P(AppServerObject, ATimedJobRunsOnceItsTimeHasCome)
{
    // A day is 86400 seconds, so 1.5 / 86400.0 of a day is a second and a half.
    const double at = Now() + 1.5 / 86400.0; // in a second and a half
    const std::string job = Submit(JobParams("TEST", "OK", 2, at));
    const Variant info = WaitForJob(App, job);
    EXPECT_EQ(info[2].AsString(), "done");
    const auto stored = Server->SystemDb().FindJob(job);
    ASSERT_TRUE(stored);
    // RunTime holds the requested time exactly as StoredDateTime formats it, and the start must
    // not come before it.
    EXPECT_EQ(stored->RunTime, StoredDateTime(at));
    EXPECT_GE(stored->Started, stored->RunTime);
}

TEST_P(AppServerObject, AFailingJobIsStoredAsFailedAndTheServerGoesOn)
{
    // Three ways to fail: the library's FAIL action raising, NOSUCH with no library file, and
    // NOEXP with a library that lacks GetSvrController.
    struct TCase {
        const char* Program;
        const char* Action;
        const char* Message;
    } cases[] = {
        {"TEST", "FAIL", "TEST began JOB\r\n测试失败: 故意的"},
        {"NOSUCH", "OK", "The server library NOSUCHS.so was not found"},
        {"NOEXP", "OK", "has no export GetSvrController"},
    };
    // Programs the server runs for socket clients, even without a library.
    Server->SystemDb().Execute("INSERT INTO PROGRAMS (PROGRAM_ID) VALUES ('NOSUCH'), ('NOEXP')");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Program);
        const std::string job = Submit(JobParams(c.Program, c.Action, 1));
        const Variant info = WaitForJob(App, job);
        EXPECT_EQ(info[2].AsString(), "failed");
        std::string expected = c.Message;
        // "JOB" in the expected text stands for the job number, which is known only after
        // submission.
        if (const auto at = expected.find("JOB"); at != std::string::npos) expected.replace(at, 3, job);
        EXPECT_NE(info[3].AsString().find(expected), std::string::npos) << info[3].AsString();
    }
    // After the failures, a plain job must still end as "done".
    const std::string good = Submit(JobParams("TEST", "OK", 0));
    EXPECT_EQ(WaitForJob(App, good)[2].AsString(), "done");
}

TEST_P(AppServerObject, RequestRefusesUnusableParametersWithErrorAndADescription)
{
    // shortEnv replaces the environment with a one-element array. badTime puts unreadable text
    // into element 11 of the environment, which holds the run time.
    Variant shortEnv = JobParams("TEST", "OK", 1);
    shortEnv[0] = VarArrayOf({Variant("TEST")});
    Variant badMode = JobParams("TEST", "OK", 7);
    Variant badTime = JobParams("TEST", "OK", 2);
    badTime[0][11] = Variant("next tuesday");
    // The expected texts show that program IDs are upper-cased before the check. Over a socket, a
    // database other than the one logged in to is refused for that reason before its name is
    // checked.
    struct TCase {
        const char* Name;
        Variant Params;
        const char* Error;
    } cases[] = {
        {"no array", Variant("TEST"), "must be an array"},
        {"short environment", shortEnv, "at least 6 elements"},
        {"program ID with a path", JobParams("../../tmp/x", "OK", 1), "Invalid program ID '../../TMP/X'"},
        // A socket session reaches only the company it logged in to.
        {"database name with a path", JobParams("TEST", "OK", 1, Now(), "../DEMO"),
         Socket() ? "logged in to the company 'DEMO', not '../DEMO'" : "Invalid company database name"},
        {"company without a database", JobParams("TEST", "OK", 1, Now(), "NOPE"),
         Socket() ? "not 'NOPE'" : "'NOPE' does not exist"},
        {"unknown run mode", badMode, "Unknown run mode 7"},
        {"unreadable run time", badTime, "no date and time: \"next tuesday\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Submit(c.Params), "ERROR");
        const std::string error = Call(App, "ErrorDescript").AsString();
        EXPECT_NE(error.find(c.Error), std::string::npos) << error;
        // The same text must be readable as the ErrorDescript property as well as by calling it as
        // a method.
        EXPECT_EQ(OleGetProperty(App, "ErrorDescript").AsString(), error);
    }
}

// Keeps a read transaction open on a separate SQLite connection. Submitting a job and running it,
// both of which write to JOBS, must still succeed before the COMMIT.
TEST_P(AppServerObject, AReaderOfTheServerDatabaseDoesNotBlockSubmissions)
{
    // Another connection in the middle of a read of system.db, as a long
    // report on the job list would be.
    auto reader = OpenDbEngine("Provider=SQLITE;Data Source=" + Inst.Data() + "system.db;Mode=Read");
    // BEGIN and the SELECT run in one Execute, so the transaction is already reading when the job
    // is submitted.
    reader->Execute("BEGIN; SELECT COUNT(*) FROM JOBS", {});
    const std::string job = Submit(JobParams("TEST", "OK", 0));
    EXPECT_NE(job, "ERROR") << Call(App, "ErrorDescript").AsString();
    EXPECT_EQ(WaitForJob(App, job)[2].AsString(), "done");
    reader->Execute("COMMIT", {});
}

// A job number is 12 characters: today as yyyymmdd, then a counter. The second submission's
// counter, read by parsing everything after the date, must be one higher.
TEST_P(AppServerObject, JobNumbersAreDatedUniqueAndKeepTheParametersAsSent)
{
    const Variant params = JobParams("TEST", "other", 0);
    const std::string first = Submit(params);
    const std::string second = Submit(params);
    EXPECT_EQ(first.size(), 12u);
    EXPECT_EQ(first.substr(0, 8), FormatDateTime("yyyymmdd", Now()));
    EXPECT_NE(first, second);
    EXPECT_EQ(std::stoll(second.substr(8)), std::stoll(first.substr(8)) + 1);
    const auto stored = Server->SystemDb().FindJob(first);
    ASSERT_TRUE(stored);
    // The stored Params are compared with the sent ones through their encoded form, so every
    // element must match.
    EXPECT_EQ(midas::EncodeVariant(stored->Params), midas::EncodeVariant(params));
    EXPECT_EQ(stored->ProgramID, "TEST");
    EXPECT_EQ(stored->Company, "公司01");
    EXPECT_EQ(stored->Database, "DEMO");
}

// Four threads, each with its own object from the registry, submit ten jobs each at the same time.
// All 40 numbers must differ, and none may be "ERROR".
TEST(AppServerJobs, JobNumbersStayUniqueWhenClientsSubmitAtOnce)
{
    TAppServer::SetLogHandler([](const std::string&) {});
    TInstallation inst;
    auto server = TAppServer::Start(inst.Install());
    std::vector<std::vector<std::string>> numbers(4);
    std::vector<std::thread> clients;
    for (auto& list : numbers)
        clients.emplace_back([&list] {
            const Variant app(os::CreateOleObject(AppServerClassName));
            for (int i = 0; i < 10; ++i) list.push_back(Call(app, "Request", {JobParams("TEST", "other", 0)}).AsString());
        });
    for (auto& t : clients) t.join();
    std::set<std::string> unique;
    for (const auto& list : numbers) unique.insert(list.begin(), list.end());
    EXPECT_EQ(unique.size(), 40u);
    EXPECT_EQ(unique.count("ERROR"), 0u);
    // The server is released before Shutdown, the same order as in TearDown.
    server.reset();
    TAppServer::Shutdown();
    TAppServer::SetLogHandler(nullptr);
}

// A job still running when the process lets its server go (the host
// closing): the server stops once the job is done, on the thread that let it
// go, and the library's run context still reaches the server running it.
TEST(AppServerJobs, AJobRunningWhenTheProcessLetsItsServerGoEndsFirst)
{
    // Appends go through logLock. logged is read only after the server has been released and shut
    // down.
    std::mutex logLock;
    std::string logged;
    TAppServer::SetLogHandler([&](const std::string& line) {
        std::lock_guard guard(logLock);
        logged += line + "\n";
    });
    TInstallation inst;
    auto server = TAppServer::Start(inst.Install());
    // The object exists only inside the lambda, so no client reference to it remains when the
    // server is let go.
    const std::string job = [] {
        const Variant app(os::CreateOleObject(AppServerClassName));
        return Call(app, "Request", {JobParams("TEST", "HOLD", 1)}).AsString();
    }();
    ASSERT_GE(job.size(), 8u);
    // Waits until system.db shows the HOLD job as "running" before the server is let go.
    while (server->SystemDb().FindJob(job)->Status != "running")
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    TAppServer::Shutdown();
    server.reset(); // waits for the job
    // A new server on the same installation reads what the previous one stored after the job
    // ended.
    server = TAppServer::Start(inst.Install());
    const auto stored = server->SystemDb().FindJob(job);
    EXPECT_EQ(stored->Status, "done");
    // The message and the log line both show that the library's run context reached the server
    // that was running it, even after Shutdown.
    EXPECT_EQ(stored->Messages, "held the running server\r\n");
    server.reset();
    TAppServer::Shutdown();
    TAppServer::SetLogHandler(nullptr);
    EXPECT_NE(logged.find("TEST held " + job + " in " + inst.Install() + "\n"), std::string::npos) << logged;
}

// Request1 registers a direct run for the computer PC-01 and marks it "running". The client then
// runs the library itself through ExecSvrDLL and reports the end with UpdateStatus1.
TEST_P(AppServerObject, DirectRunRegistersRunsOnTheServerAndTakesTheFinalStatus)
{
    const std::string job = Call(App, "Request1", {JobParams("TEST", "OK", 0), Variant("PC-01")}).AsString();
    ASSERT_NE(job, "ERROR");
    EXPECT_EQ(Call(App, "JobStatus", {Variant(job)})[2].AsString(), "running");
    EXPECT_EQ(Server->SystemDb().FindJob(job)->Computer, "PC-01");

    const Variant values = JobParams("TEST", "OK", 0)[2];
    const std::string subJob = job.substr(0, 8) + "0001";
    // The sub-job number and the last argument, 7, come back in the library's message as "sub
    // <number> product 7".
    Call(App, "ExecSvrDLL",
         {Variant(job), Variant("TEST"), Variant(""), Variant("公司01"), Variant("U01"), Variant("TESTS.Class1"),
          Variant("B"), Variant("DEMO"), values, Variant(1), Variant(subJob), Variant(7)});
    const TDateTime finished = EncodeDate(2024, 1, 31) + EncodeTime(10, 20, 30, 0);
    // UpdateStatus1 appends its text after the library's message and stores the given end time
    // with milliseconds.
    Call(App, "UpdateStatus1", {Variant(job), Variant("处理完毕"), Variant::FromDateTime(finished)});
    const Variant info = Call(App, "JobStatus", {Variant(job)});
    EXPECT_EQ(info[2].AsString(), "done");
    EXPECT_EQ(info[3].AsString(), "TEST ran " + job + " for 公司01/U01/DEMO sub " + subJob + " product 7\r\n处理完毕");
    EXPECT_EQ(info[7].AsString(), "2024-01-31 10:20:30.000");
}

TEST_P(AppServerObject, AFailedDirectRunRaisesAndStaysFailed)
{
    const std::string job = Call(App, "Request1", {JobParams("TEST", "FAIL", 0), Variant("PC-01")}).AsString();
    const Variant values = JobParams("TEST", "FAIL", 0)[2];
    try {
        Call(App, "ExecSvrDLL",
             {Variant(job), Variant("TEST"), Variant(""), Variant("公司01"), Variant("U01"), Variant("TESTS.Class1"),
              Variant("B"), Variant("DEMO"), values, Variant(1), Variant(job.substr(0, 8) + "0001"), Variant(3)});
        ADD_FAILURE() << "no exception";
    } catch (const EPlatformError& e) {
        EXPECT_NE(e.Message().find("测试失败: 故意的"), std::string::npos) << e.Message();
    }
    EXPECT_NE(Call(App, "ErrorDescript").AsString().find("测试失败"), std::string::npos);
    EXPECT_EQ(Call(App, "JobStatus", {Variant(job)})[2].AsString(), "failed");
    // A later status update adds its text but does not turn failure into success.
    Call(App, "UpdateStatus1", {Variant(job), Variant("有问题"), Variant::FromDateTime(Now())});
    EXPECT_EQ(Call(App, "JobStatus", {Variant(job)})[2].AsString(), "failed");
}

TEST_P(AppServerObject, UpdateStatusAcceptsTheErrorJobButRefusesUnknownAndBackgroundJobs)
{
    // Status for the job number "ERROR", the answer Request gives on a refusal, is accepted
    // without raising.
    EXPECT_NO_THROW(Call(App, "UpdateStatus1", {Variant("ERROR"), Variant("E;000013"), Variant::FromDateTime(Now())}));
    // A well-formed number that was never issued must raise.
    EXPECT_THROW(Call(App, "UpdateStatus1", {Variant("209901010001"), Variant(""), Variant::FromDateTime(Now())}),
                 EPlatformError);
    const std::string background = Submit(JobParams("TEST", "OK", 1));
    WaitForJob(App, background);
    // A background job run by the server cannot have its status set by a client, and its stored
    // status stays "done".
    EXPECT_THROW(Call(App, "UpdateStatus1", {Variant(background), Variant(""), Variant::FromDateTime(Now())}),
                 EPlatformError);
    EXPECT_EQ(Call(App, "JobStatus", {Variant(background)})[2].AsString(), "done");
}

// Rights and settings ---------------------------------------------------------------

TEST_P(AppServerObject, GetPowerGivesTheMostSpecificRightsRecord)
{
    // An upsert, so the name is set even though SetUp may already have added U01.
    Server->SystemDb().Execute("INSERT INTO USERS (USER_ID, USER_NAME, USER_GROUP) VALUES ('U01', '张三', 'ACC') "
                               "ON CONFLICT (USER_ID) DO UPDATE SET USER_NAME = excluded.USER_NAME");
    Server->SystemDb().Execute("INSERT OR REPLACE INTO PROGRAMS (PROGRAM_ID, NAME) VALUES ('QTVB58', '汇率调整')");
    // Two rights rows: a general one for every program and database, and one for QTVB58 in DEMO
    // with department limits. GetPower must return the second for QTVB58 and the first for any
    // other program.
    Server->SystemDb().Execute("INSERT INTO RIGHTS VALUES ('U01', '*', '*', 'YYYYYYNN', '', '')");
    Server->SystemDb().Execute("INSERT INTO RIGHTS VALUES ('U01', 'QTVB58', 'DEMO', 'YYYYYYYN', 'DEPT', 'D01,D02')");
    // The program ID is sent in lower case and comes back upper-cased. Element 1 of the answer is
    // "database,user,program,rights".
    const Variant power = Call(App, "GetPower", {VarArrayOf({Variant("DEMO"), Variant("U01"), Variant("qtvb58"), Variant("")})});
    EXPECT_EQ(power[1].AsString(), "DEMO,U01,QTVB58,YYYYYYYN");
    EXPECT_EQ(power[2].AsString(), "张三");
    EXPECT_EQ(power[3].AsString(), "汇率调整");
    EXPECT_EQ(power[4].AsString(), "DEPT");
    // The limit text "D01,D02" comes back as an array: its count, then the items.
    EXPECT_EQ(power[5], VarArrayOf({Variant(2), Variant("D01"), Variant("D02")}));

    const Variant other = Call(App, "GetPower", {VarArrayOf({Variant("DEMO"), Variant("U01"), Variant("ACR01"), Variant("")})});
    EXPECT_EQ(other[1].AsString(), "DEMO,U01,ACR01,YYYYYYNN");
    const Variant nobody = Call(App, "GetPower", {VarArrayOf({Variant("DEMO"), Variant("U99"), Variant("ACR01"), Variant("")})});
    // With no rights row at all, the rights piece is empty and the limit array is [0].
    EXPECT_EQ(nobody[1].AsString(), "DEMO,U99,ACR01,"); // no rights at all
    EXPECT_EQ(nobody[5], VarArrayOf({Variant(0)}));
    // A comma in a name cannot move the rights out of the fourth piece.
    Server->SystemDb().Execute("INSERT INTO RIGHTS VALUES ('U,2', '*', '*', 'YYYYYYYY', '', '')");
    const Variant comma = Call(App, "GetPower", {VarArrayOf({Variant("DEMO"), Variant("U,2"), Variant("ACR01"), Variant("")})});
    // The comma in the user name comes back as a semicolon, so the joined text still splits into
    // four pieces.
    EXPECT_EQ(comma[1].AsString(), "DEMO,U;2,ACR01,YYYYYYYY");
    EXPECT_THROW(Call(App, "GetPower", {Variant("DEMO")}), EPlatformError);
}

TEST_P(AppServerObject, SqlTypeNamesTheDatabaseKind)
{
    EXPECT_EQ(Call(App, "SQLType").AsInteger(), SqlTypeSqlite);
    EXPECT_EQ(OleGetProperty(App, "SQLType").AsInteger(), SqlTypeSqlite);
}

// Condition schemes -------------------------------------------------------------------

class TSchemeList {
public:
    // The provider asks App for its data under the name pvdConSave each time the data set opens.
    explicit TSchemeList(const Variant& app) : App(app)
    {
        DataSet.Provider = std::make_shared<TAppServerProvider>([this] { return App; }, "pvdConSave");
    }
    // Name -> [fields, values, date] after LoadTable for U01 and QTVB58.
    std::map<std::string, std::vector<std::string>> Load()
    {
        // LoadTable selects U01's schemes for QTVB58. The data set is closed and reopened so the
        // provider fetches the new selection.
        Call(App, "LoadTable", {VarArrayOf({Variant("U01"), Variant("QTVB58")})});
        DataSet.Close();
        DataSet.Open();
        std::map<std::string, std::vector<std::string>> result;
        for (DataSet.First(); !DataSet.Eof(); DataSet.Next())
            result[DataSet.FieldByName("NCONDITION")->AsString()] = {
                DataSet.FieldByName("SCONDITION")->AsString(), DataSet.FieldByName("VCONDITION")->AsString(),
                DataSet.FieldByName("CREATE_DATE")->AsString()};
        return result;
    }
    Variant App;
    TClientDataSet DataSet;
};

// A scheme record: name, user, date, program, field list, values, and whether an existing scheme
// of that name is replaced.
Variant Scheme(const std::string& name, const std::string& values, bool replace, const std::string& user = "U01")
{
    return VarArrayOf({Variant(name), Variant(user), Variant("20240131"), Variant("QTVB58"), Variant("me01.text;"),
                       Variant(values), Variant(replace)});
}

TEST_P(AppServerObject, SchemeNamesAreStoredExactlyAsSent)
{
    TSchemeList list(App);
    // Quotes, percent and underscore, non-ASCII text and SQL text must all be stored and read back
    // unchanged.
    const std::string names[] = {"it's \"quoted\"", "100% done_", "月末调汇方案", "'; DROP TABLE SCHEMES; --"};
    for (const auto& name : names)
        EXPECT_EQ(Call(App, "InsertConTable", {Scheme(name, "20240131\r\n", false)}).AsString(), "") << name;
    // A scheme of user U02 is not listed for U01, so four are expected, not five.
    EXPECT_EQ(Call(App, "InsertConTable", {Scheme("其他用户", "x\r\n", false, "U02")}).AsString(), "");
    const auto schemes = list.Load();
    ASSERT_EQ(schemes.size(), 4u);
    for (const auto& name : names) {
        ASSERT_TRUE(schemes.count(name)) << name;
        EXPECT_EQ(schemes.at(name), (std::vector<std::string>{"me01.text;", "20240131\r\n", "20240131"}));
    }
}

TEST_P(AppServerObject, SchemesAreReplacedOnlyWhenAskedRenamedAndDeleted)
{
    TSchemeList list(App);
    ASSERT_EQ(Call(App, "InsertConTable", {Scheme("月末", "old\r\n", false)}).AsString(), "");
    // Without the replace flag, an existing name is refused with a text, and the old values stay.
    EXPECT_EQ(Call(App, "InsertConTable", {Scheme("月末", "new\r\n", false)}).AsString(),
              "The scheme '月末' already exists");
    EXPECT_EQ(list.Load().at("月末")[1], "old\r\n");
    EXPECT_EQ(Call(App, "InsertConTable", {Scheme("月末", "new\r\n", true)}).AsString(), "");
    EXPECT_EQ(list.Load().at("月末")[1], "new\r\n");

    ASSERT_EQ(Call(App, "InsertConTable", {Scheme("季末", "q\r\n", false)}).AsString(), "");
    auto key = [](const std::string& name) { return VarArrayOf({Variant(name), Variant("U01"), Variant("QTVB58")}); };
    // Renaming to a name already in use is refused. After the successful rename, the old name no
    // longer exists.
    EXPECT_EQ(Call(App, "ChangeConName", {key("月末"), key("季末")}).AsString(), "The scheme '季末' already exists");
    EXPECT_EQ(Call(App, "ChangeConName", {key("月末"), key("100% \"新\"")}).AsString(), "");
    EXPECT_EQ(Call(App, "ChangeConName", {key("月末"), key("x")}).AsString(), "The scheme '月末' does not exist");
    EXPECT_EQ(Call(App, "DeleteConTable", {key("季末")}).AsString(), "");
    // Deleting the same scheme again answers with a text instead of raising.
    EXPECT_EQ(Call(App, "DeleteConTable", {key("季末")}).AsString(), "The scheme '季末' does not exist");
    const auto schemes = list.Load();
    ASSERT_EQ(schemes.size(), 1u);
    EXPECT_EQ(schemes.begin()->first, "100% \"新\"");
    EXPECT_EQ(schemes.begin()->second[1], "new\r\n");
}

TEST_P(AppServerObject, SchemeCallsAnswerBadShapesWithAText)
{
    // A name of only spaces counts as empty. Wrongly shaped arguments get a non-empty answer text,
    // not an exception.
    EXPECT_EQ(Call(App, "InsertConTable", {Scheme("  ", "v", false)}).AsString(), "The scheme name is empty");
    EXPECT_NE(Call(App, "InsertConTable", {Variant("name")}).AsString(), "");
    EXPECT_NE(Call(App, "DeleteConTable", {VarArrayOf({Variant("x")})}).AsString(), "");
    // Both keys of a rename must name the same user and program.
    EXPECT_EQ(Call(App, "ChangeConName",
                   {VarArrayOf({Variant("a"), Variant("U01"), Variant("QTVB58")}),
                    VarArrayOf({Variant("b"), Variant("U02"), Variant("QTVB58")})})
                  .AsString(),
              "A scheme can only be renamed, not given to another user or program");
    // The provider needs LoadTable first and knows only its own name.
    EXPECT_THROW(Call(App, "GetProviderData", {Variant("pvdConSave")}), EPlatformError);
    Call(App, "LoadTable", {VarArrayOf({Variant("U01"), Variant("QTVB58")})});
    EXPECT_THROW(Call(App, "GetProviderData", {Variant("pvdOther")}), EPlatformError);
    const TDataPacket empty = DataPacketFromVariant(Call(App, "GetProviderData", {Variant("pvdConSave")}));
    // With nothing stored for U01 and QTVB58 in this test, the packet has its six field
    // definitions and no rows.
    EXPECT_EQ(empty.FieldDefs.size(), 6u);
    EXPECT_TRUE(empty.Rows.IsEmpty());
}

// Named calls -------------------------------------------------------------------------

TEST_P(AppServerObject, SimpleSqlReturnsTheListedFieldsOfEveryRow)
{
    // The shape the adjustment form uses, with "$$" for the company database.
    const Variant currencies =
        Named("SIMPLESQL", VarArrayOf({Variant(" SELECT 'Y' AS MF001C,MF001,MF002 FROM $$CMSMF AS CMSMF  where MF001<>'RMB' "
                                               "ORDER BY MF001 DESC "),
                                       Variant("MF001C,MF001,MF002"), Variant(""), Variant("N")}));
    // "$$" before a table name becomes the company database. The rows follow ORDER BY MF001 DESC,
    // so USD comes before EUR.
    EXPECT_EQ(currencies, VarArrayOf({VarArrayOf({Variant("Y"), Variant("USD"), Variant("美元")}),
                                      VarArrayOf({Variant("Y"), Variant("EUR"), Variant("欧元")})}));
    // The two-element shape; fields come in the order listed, not selected.
    const Variant portal = Named("SimpleSql", VarArrayOf({Variant(u"SELECT MA001, MA003 FROM KVTINTMA WHERE MA001='StartupPortal' "),
                                                          Variant("MA003,MA001")}));
    EXPECT_EQ(portal, VarArrayOf({VarArrayOf({Variant("N"), Variant("StartupPortal")})}));
    // ISNULL turns a null MA033 into '', which comes back as an empty string.
    const Variant type = Named("SimpleSQL", VarArrayOf({Variant(" SELECT ISNULL(MA033, '') MA033 FROM $$ACRMA "),
                                                        Variant("MA033"), Variant(""), Variant("N")}));
    EXPECT_EQ(type, VarArrayOf({VarArrayOf({Variant("")})}));
    // Nothing found: unassigned. A "$$" inside a literal stays as it is.
    EXPECT_TRUE(Named("SimpleSql", VarArrayOf({Variant("SELECT LD001,LD002 FROM $$ACRLD WHERE LD012='N' "),
                                               Variant("LD001,LD002"), Variant(""), Variant("N")}))
                    .IsEmpty());
    EXPECT_EQ(Named("SimpleSql", VarArrayOf({Variant("SELECT '$$x' AS A"), Variant("A")})),
              VarArrayOf({VarArrayOf({Variant("$$x")})}));
}

// Each statement must be refused with its reason before it runs, and every message must start with
// "SimpleSql: ". Afterwards a SELECT on CMSMF checks that the table still holds its rows.
TEST_P(AppServerObject, SimpleSqlRunsOneReadOnlySelectAndNothingElse)
{
    struct TCase {
        const char* Sql;
        const char* Error;
    } cases[] = {
        {"DELETE FROM $$CMSMF", "Only a SELECT query"},
        {"UPDATE CMSMF SET MF002 = 'x'", "Only a SELECT query"},
        {"INSERT INTO CMSMF VALUES ('JPY', 'x')", "Only a SELECT query"},
        {"ATTACH DATABASE '/tmp/x.db' AS x", "Only a SELECT query"},
        {"PRAGMA writable_schema = 1", "Only a SELECT query"},
        {"DROP TABLE CMSMF", "Only a SELECT query"},
        {"BEGIN", "Only a SELECT query"},
        {"SELECT MF001 FROM CMSMF; DELETE FROM CMSMF", "more than one"},
        {"SELECT MF001 FROM CMSMF; SELECT MF002 FROM CMSMF", "more than one"},
        {"WITH x AS (SELECT 1) DELETE FROM CMSMF", "DELETE is not allowed"},
        {"SELECT load_extension('/tmp/evil.so') AS MF001", "load_extension is not allowed"},
        {"SELECT * FROM pragma_table_info('CMSMF') AS MF001", "not allowed"},
        {"WITH RECURSIVE c(MF001) AS (SELECT 1 UNION ALL SELECT MF001 + 1 FROM c) SELECT MF001 FROM c",
         "recursive query is not allowed"},
        {"/* hidden */ DELETE FROM CMSMF", "Only a SELECT query"},
        {"", "empty"},
        {"SELECT NOPE FROM NOTABLE", "no such table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sql);
        try {
            Named("SimpleSql", VarArrayOf({Variant(c.Sql), Variant("MF001")}));
            ADD_FAILURE() << "not refused";
        } catch (const EPlatformError& e) {
            EXPECT_NE(e.Message().find(c.Error), std::string::npos) << e.Message();
            // rfind with position 0 can only match at the very start of the message.
            EXPECT_EQ(e.Message().rfind("SimpleSql: ", 0), 0u) << e.Message();
        }
    }
    // Nothing was changed.
    EXPECT_EQ(VarArrayHighBound(Named("SimpleSql", VarArrayOf({Variant("SELECT MF001 FROM CMSMF"), Variant("MF001")})), 1), 2);
}

TEST_P(AppServerObject, NamedCallsNameWhatIsWrong)
{
    struct TCase {
        const char* Name;
        Variant Params;
        std::string Database;
        const char* Error;
    } cases[] = {
        {"NoSuchCall", VarArrayOf({Variant("")}), "DEMO", "Unknown server call 'NoSuchCall'"},
        {"SimpleSql", VarArrayOf({Variant("SELECT 1 AS A")}), "DEMO", "SimpleSql expects"},
        {"SimpleSql", VarArrayOf({Variant("SELECT 1 AS A"), Variant("B")}), "DEMO", "no field 'B'"},
        {"SimpleSql", VarArrayOf({Variant("SELECT 1 AS A"), Variant(" , ")}), "DEMO", "field list is empty"},
        {"SimpleSql", VarArrayOf({Variant("SELECT 1 AS A"), Variant("A")}), "../DEMO",
         Socket() ? "not '../DEMO'" : "Invalid company database"},
        {"SimpleSql", VarArrayOf({Variant("SELECT 1 AS A"), Variant("A")}), "OTHER",
         Socket() ? "not 'OTHER'" : "'OTHER' does not exist"},
        {"ExchangeRate", VarArrayOf({Variant("USD"), Variant("T")}), "DEMO", "ExchangeRate expects"},
        {"ExchangeRate", VarArrayOf({Variant("USD"), Variant("T"), Variant("20240230")}), "DEMO", "no date"},
        {"ExchangeRate", VarArrayOf({Variant("USD"), Variant("X"), Variant("20240201")}), "DEMO", "unknown rate kind"},
        {"ExchangeRate", VarArrayOf({Variant("JPY"), Variant("T"), Variant("20240201")}), "DEMO", "no rate of currency 'JPY'"},
        {"ExchangeRate", VarArrayOf({Variant("USD"), Variant("T"), Variant("20231231")}), "DEMO", "on or before 20231231"},
        // A socket session without a database name reads its own company.
        {"ResultConnectString", VarArrayOf({Variant("")}), "", "Invalid company database name ''"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " " + c.Error);
        // The last case needs an empty database name, which a socket session replaces with its own
        // company, so it runs only in-process.
        if (Socket() && c.Database.empty()) continue;
        try {
            Named(c.Name, c.Params, c.Database);
            ADD_FAILURE() << "no error";
        } catch (const EPlatformError& e) {
            EXPECT_NE(e.Message().find(c.Error), std::string::npos) << e.Message();
        }
    }
}

// The rate is the latest one on or before the day. For USD that is 7.1 up to 20240114, 7.25 from
// 20240115 and 7.3 by 20991231.
TEST_P(AppServerObject, ExchangeRateIsTheLatestRateOnOrBeforeTheDate)
{
    struct TCase {
        const char* Currency;
        const char* Day;
        double Rate;
    } cases[] = {
        {"USD", "20240101", 7.1}, {"USD", "20240114", 7.1}, {"USD", "20240115", 7.25},
        {"USD", "20240131", 7.25}, {"USD", "20991231", 7.3}, {"EUR", "20240131", 7.9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Currency) + " " + c.Day);
        EXPECT_DOUBLE_EQ(Named("EXCHANGERATE", VarArrayOf({Variant(c.Currency), Variant("T"), Variant(c.Day)})).AsDouble(), c.Rate);
    }
    // Several currencies in one call, in the order asked; one without a
    // rate on or before the date is null there instead of failing the call.
    const Variant rates = Named(
        "ExchangeRate",
        VarArrayOf({VarArrayOf({Variant("EUR"), Variant("JPY"), Variant("USD")}), Variant("T"), Variant("20240115")}));
    // With an array of currencies, the answer is an array of the same length in the same order.
    ASSERT_EQ(VarArrayCount(rates), 3);
    EXPECT_DOUBLE_EQ(VarArrayItem(rates, 0).AsDouble(), 7.9);
    EXPECT_TRUE(VarArrayItem(rates, 1).IsNull());
    EXPECT_DOUBLE_EQ(VarArrayItem(rates, 2).AsDouble(), 7.25);
}

TEST_P(AppServerObject, ResultConnectStringOpensTheCompanyDatabase)
{
    // The returned text must work as a connection string for TKvADOConnection. A parameterised
    // query through it must then read the DEMO company's table.
    const std::string text = Named("RESULTCONNECTSTRING", VarArrayOf({Variant("")})).AsString();
    TKvADOConnection c;
    c.LoginPrompt = false;
    c.SetConnectionString(text);
    c.Open();
    TKvADOQuery q;
    q.SetConnection(&c);
    q.SQL.SetText("SELECT MF002 FROM DEMO..CMSMF WHERE MF001 = :MF001");
    q.ParamByName("MF001") = Variant("USD");
    q.Open();
    EXPECT_EQ(q.FieldByName("MF002").AsString(), "美元");
}

// Configuration -------------------------------------------------------------------

TEST(AppServerConfig, ReadsTheInstallationAndRefusesWhatCannotWork)
{
    // A relative library path is joined to the installation folder, and each path ends in "/". At
    // least three entries are expected, so more follow after the two given here.
    TInstallation inst("[Server Information]\nServerPort=2211\nListenAddress=0.0.0.0\n[WorkDLLPath]\nA=pkg\nB=/opt/x\n");
    const TAppServerConfig config = LoadAppServerConfig(inst.Install());
    EXPECT_EQ(config.DataPath, inst.Data());
    EXPECT_EQ(config.Port, 2211);
    EXPECT_EQ(config.ListenAddress, "0.0.0.0");
    ASSERT_GE(config.LibraryPaths.size(), 3u);
    EXPECT_EQ(config.LibraryPaths[0], inst.Install() + "pkg/");
    EXPECT_EQ(config.LibraryPaths[1], "/opt/x/");

    // Each unusable setting must be refused with an EAppServerError whose text names it.
    struct TCase {
        const char* Ini;
        const char* Error;
    } cases[] = {
        {"[DBE Setting]\nMainDBType=POSTGRESQL\n", "POSTGRESQL is not available yet"},
        {"[DBE Setting]\nMainDBType=MSSQL\n", "'MSSQL' is not supported"},
        {"[DBE Setting]\nMainDBName=missing\n", "does not exist"},
        {"[Server Limits]\nSqlMaxRows=0\n", "SqlMaxRows=0 is not a number from 1"},
        {"[Server Limits]\nSessionHours=1000000\n", "SessionHours=1000000 is not a number from 1 to 8784"},
        {"[Server Limits]\nClientLeaseSeconds=soon\n", "ClientLeaseSeconds=soon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ini);
        testsupport::WriteFile(inst.Install() + "OrvaneS.ini", c.Ini);
        try {
            LoadAppServerConfig(inst.Install());
            ADD_FAILURE() << "accepted";
        } catch (const EAppServerError& e) {
            EXPECT_NE(e.Message().find(c.Error), std::string::npos) << e.Message();
        }
    }
    // No file: SQLite databases in the installation folder, port 211.
    std::filesystem::remove(inst.Install() + "OrvaneS.ini");
    const TAppServerConfig defaults = LoadAppServerConfig(inst.Install());
    EXPECT_EQ(defaults.DataPath, inst.Install());
    EXPECT_EQ(defaults.Port, 211);
    EXPECT_EQ(defaults.ListenAddress, "127.0.0.1");
    EXPECT_EQ(defaults.LibraryPaths[0], inst.Install() + "S_PKG/");
    EXPECT_EQ(defaults.SqlMaxRows, 10000u);
    EXPECT_EQ(defaults.MaxPeriodicJobs, 50);
    // An installation folder that does not exist must raise.
    EXPECT_THROW(LoadAppServerConfig(inst.Install() + "nowhere/"), EAppServerError);
}

TEST(AppServerConfig, AnObjectMadeInAClientProcessFindsTheServerThroughTheRegistry)
{
    // Shutdown first, so no server is running in the process. The object must then find the
    // installation through the registry file named by ORVANE_REGISTRY.
    TAppServer::SetLogHandler([](const std::string&) {});
    TAppServer::Shutdown();
    TInstallation inst;
    testsupport::WriteFile(inst.Dir.Path() + "registry.ini",
                           "[HKEY_LOCAL_MACHINE\\Software\\KVT\\Orvane]\nServerPath=" + inst.Install() + "\n");
    testsupport::ScopedEnv registry("ORVANE_REGISTRY", inst.Dir.Path() + "registry.ini");
    {
        const Variant app(os::CreateOleObject(AppServerClassName));
        EXPECT_EQ(Call(app, "CallMethod", {Variant("ExchangeRate"), VarArrayOf({Variant("USD"), Variant("T"), Variant("20240102")}),
                                           VarArrayOf({Variant(""), Variant("DEMO")})})
                      .AsDouble(),
                  7.1);
    }
    TAppServer::Shutdown();
    // After another Shutdown, a registry without ServerPath makes creating the object fail.
    testsupport::WriteFile(inst.Dir.Path() + "registry.ini", "[HKEY_LOCAL_MACHINE\\Software]\n");
    EXPECT_THROW(os::CreateOleObject(AppServerClassName), EPlatformError);
    TAppServer::SetLogHandler(nullptr);
}

// system.db is created at the current schema version and keeps its rows when reopened. After
// VERSION is set to 99, opening it must raise EAppServerError.
TEST(AppServerSystemDb, IsCreatedWithItsSchemaVersionAndReopened)
{
    testsupport::TempDir dir;
    {
        TSystemDb db(dir.File("system.db"));
        EXPECT_EQ(db.Version(), TSystemDb::SchemaVersion);
        db.Execute("INSERT INTO USERS (USER_ID) VALUES ('U01')");
    }
    TSystemDb again(dir.File("system.db"));
    EXPECT_EQ(again.Version(), TSystemDb::SchemaVersion);
    EXPECT_EQ(again.Execute("SELECT COUNT(*) FROM USERS").Rows.at(0).at(0).AsInteger(), 1);
    again.Execute("UPDATE SCHEMA_VERSION SET VERSION = 99");
    EXPECT_THROW(TSystemDb(dir.File("system.db")), EAppServerError);
}

} // namespace
