#pragma once
// The application server's state in one process: its configuration, its
// own database (system.db), the company databases and the job runner. Every
// application server object ("ReportCounterS.dmReportCounter") of the
// process works on the same TAppServer; the daemon starts it from its
// installation folder, a client that creates the object in its own process
// gets one made from the registry's configuration on first use.
//
// Job runner: one worker thread runs the background jobs that Request
// registered: immediate jobs (run mode 1) first, then queued jobs (mode 0)
// and timed jobs (mode 2) whose time has come, oldest first. A job runs its
// server library "<ProgramID>S.so" (SvrController.h); the status ("done" or
// "failed"), the library's messages and the finishing time are stored. A
// missing library or an exception fails that job only. Client-run jobs (Request1) whose
// connection is gone and that have not reported within the lease fail with
// "client lost"; the runner sleeps until the next timed job, periodic run
// or lease end, or until a submission, cancellation or run request wakes it.
//
// Periodic jobs (PeriodDates.h) are checked at submission: a schedule that
// cannot be read, a range that holds no run or dynamic fields that cannot be
// set are refused with the reason. A stored periodic job stays "scheduled"
// with its next run; each run recomputes the dynamic option values for its
// scheduled date, runs the library and is recorded in JOB_RUNS; after the
// range's last run the job ends "done". Runs whose time passed while the
// server was down (or while an earlier run still ran) are made up by one run
// for the latest of them, never one per missed time. Times are the server's
// local time, read from its clock (injectable for tests).
//
// Sessions: every call names the session it runs as. A Local session (an
// object in the client's own process) may do what the client asks. A socket
// session runs as its logged-in user in its company: jobs and schemes are
// visible and changeable only by their owner or an admin, jobs are
// submitted as the session's user in the session's company, programs run
// only with a right (SystemDb.h), and named calls read only the session's
// company database.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/data/DbPool.h"
#include "platform/midas/MidasSession.h"
#include "runtime/SvrController.h"
#include "suite/appserver/AppServerConfig.h"
#include "suite/appserver/SystemDb.h"

namespace os {
class TLibrary;
}

// The class name clients create.
inline constexpr const char* AppServerClassName = "ReportCounterS.dmReportCounter";
// Value of SQLType: the kind of database behind the server.
inline constexpr int SqlTypeSqlite = 1;
// Product number given to server libraries for background jobs, whose
// submission does not carry one (the host's default).
inline constexpr int DefaultProductNumber = 3;


class TAppServer {
public:
    using TLogHandler = std::function<void(const std::string&)>;

    using TClock = std::function<TDateTime()>;

    // clock: the server's time (Now by default). Without a runner thread
    // (tests) jobs run only when RunDueJobs is called.
    explicit TAppServer(TAppServerConfig config, TClock clock = {}, bool startRunner = true);
    ~TAppServer(); // stops the job runner, waiting for a running job
    TAppServer(const TAppServer&) = delete;
    TAppServer& operator=(const TAppServer&) = delete;

    // The process's server; made from the registry's configuration when none
    // was started. Raises EAppServerError when the configuration is unusable.
    // Server libraries never reach it: they get their run context.
    static std::shared_ptr<TAppServer> Current();
    // Replaces the process's server by one for the installation folder.
    static std::shared_ptr<TAppServer> Start(const std::string& installFolder);
    // Drops the process's server; objects still holding it keep it alive.
    static void Shutdown();
    // Where the server reports jobs and failures; stderr by default.
    static void SetLogHandler(TLogHandler handler);

    const TAppServerConfig& Config() const { return FConfig; }
    TSystemDb& SystemDb() { return *FDb; }

    // Logins ------------------------------------------------------------------
    // Checks a login (password or session token) and answers the session;
    // raises EOleError with the reason the client is told. The transport
    // bounds how many run at once: each password check costs a slow hash and
    // its memory.
    TMidasSession Authenticate(const TMidasLogin& login);
    // Forgets the sessions whose user was disabled, got a new password or was
    // logged out (system.db's session epoch, which the user commands count
    // up); returns how many. The daemon calls it every moment and then closes
    // the connections whose session is no longer live.
    int EndRevokedSessions();
    bool IsSessionLive(const std::string& token);

    // Registers a job from its parameter array; returns the job number.
    // Direct jobs (Request1) are stored as running for the client to run.
    std::string SubmitJob(const TMidasSession& session, const Variant& params, const std::string& computer,
                          bool direct);
    // Runs a server library now (a direct run on the server); raises
    // EAppServerError with the reason and the library's messages.
    void ExecServerLibrary(const TMidasSession& session, const std::string& jobNo, const std::string& programId,
                           const std::string& company, const std::string& user, const std::string& kind,
                           const std::string& database, const Variant& values, int productNumber);
    // Final status of a direct run: messages appended, finishing time set;
    // done unless the run failed (said by the client, or by the server's run).
    void UpdateStatus(const TMidasSession& session, const std::string& jobNo, const std::string& messages,
                      const Variant& when, bool failed = false);
    // A connection that held these client-run jobs is gone: their lease runs.
    void ReleaseDirectJobs(const std::set<std::string>& jobs);
    // Every running client-run job gets a lease: called by the daemon at its
    // start, when no connection of an earlier run can hold one. (Clients
    // with the server in their own process share system.db with each other,
    // so they do not.)
    void LeaseRunningClientJobs();
    Variant GetPower(const TMidasSession& session, const Variant& request);
    // The condition schemes of a user and program as a data packet variant.
    Variant SchemePacket(const TMidasSession& session, const std::string& user, const std::string& program);
    std::string InsertScheme(const TMidasSession& session, const Variant& record);
    std::string DeleteScheme(const TMidasSession& session, const Variant& key);
    std::string RenameScheme(const TMidasSession& session, const Variant& oldKey, const Variant& newKey);
    // The named calls: "SimpleSql"/"SimpleSQL", "ResultConnectString",
    // "ExchangeRate" (the rates of the company database, CompanyDatabase.h)
    // and "SystemParameters" ([company]: [[name, value], ...] sorted by name,
    // or empty). Context is [company, database].
    Variant CallNamed(const TMidasSession& session, const std::string& name, const Variant& params,
                      const Variant& context);
    // [job number, program ID, status, messages, run mode, created, started,
    // finished]; raises when the job does not exist or is not the session's.
    Variant JobInfo(const TMidasSession& session, const std::string& jobNo);
    // Raises unless the session may change or see the user's jobs and schemes.
    void CheckOwner(const TMidasSession& session, const std::string& owner, const std::string& what) const;

    std::string CompanyFile(const std::string& database) const;
    std::string CompanyConnectionString(const std::string& database) const;

    // Loads "<ProgramID>S.so" from the library folders and runs it; its
    // error and messages name files without the server's folders.
    TLibraryRun RunServerLibrary(const std::string& programId, const Variant& runArray);
    // The text with the installation, database and library folders taken
    // out of the file names in it.
    std::string WithoutServerPaths(std::string text) const;
    // Wakes the job runner (after a submission).
    void WakeRunner();
    // Wakes the runner when another process (the operator's commands)
    // changed a periodic job; the daemon calls it every moment.
    void WakeOnScheduleChange();
    // Runs every job that is due by the clock, one after another; returns
    // the time something falls due next (0: nothing waits).
    TDateTime RunDueJobs();
    // Stops a periodic job's future runs / queues one run of it now; only
    // its owner or an admin (or a Local session) may.
    void CancelJob(const TMidasSession& session, const std::string& jobNo);
    void RunJobNow(const TMidasSession& session, const std::string& jobNo);
    TDateTime ClockNow() const { return FClock(); }

    // Writes a line to the log; control characters are written as \xNN, so
    // a value from a client cannot start a line of its own, and a line is cut
    // after 2000 bytes.
    static void Log(const std::string& text);

private:
    // "<ProgramID>S.so" loaded from the library folders; null with the
    // reason in `error` when it cannot be.
    std::unique_ptr<os::TLibrary> LoadServerLibrary(const std::string& programId, std::string& error) const;
    // Background jobs left running by the last stop: a job whose server
    // library says it had finished (its result is stored) is done, the
    // others fail.
    void RecoverInterruptedJobs();
    struct TStoredSession {
        TMidasSession Session;
        std::chrono::steady_clock::time_point Expires;
        std::int64_t Epoch = 0; // the user's session epoch at the login
    };

    void EndSession(const std::string& token);
    // Takes a session a server before this one stored (one that has not
    // expired) into FSessions, when it is not there yet.
    void RestoreSession(const std::string& digest);
    void RunnerLoop();
    void RunJob(const TJobRecord& job);
    void RunPeriodicJob(const TJobRecord& job);
    // A client-run job failed because its lease ended: its receivers are told.
    void DeliverLostClientJob(const std::string& jobNo);
    // Tells the job's receivers that it ended with the status and messages
    // (JobNotices.h), before the end is stored; what cannot be delivered is
    // logged and added to the messages, never failing the job or running it
    // again.
    void DeliverJobEnd(const TJobRecord& job, const std::string& status, std::string& messages);
    // First and next run of a periodic job submitted at the time given;
    // raises EAppServerError with the reason it can never run.
    void PlanPeriodic(TJobRecord& job, TDateTime submitted) const;
    // The job when the session may see it; raises "does not exist" otherwise.
    TJobRecord OwnJob(const TMidasSession& session, const std::string& jobNo);
    // The company database a call of the session reaches.
    std::string SessionDatabase(const TMidasSession& session, const std::string& asked) const;
    void CheckMayRun(const TMidasSession& session, const std::string& database, const std::string& program);
    // A pooled read-only engine on the company database.
    TDbEnginePool::TLease CompanyReader(const std::string& database);
    TQueryLimits QueryLimits() const;
    Variant SimpleSql(const Variant& params, const std::string& database);
    Variant ExchangeRate(const Variant& params, const std::string& database);
    Variant SystemParameters(const Variant& params, const std::string& database);
    std::string LeaseEnd() const;
    // What the server's libraries run with: its folder, company databases and log.
    TSvrRunContext RunContext();

    TAppServerConfig FConfig;
    TClock FClock;
    std::unique_ptr<TSystemDb> FDb;
    TDbEnginePool FPool;
    std::mutex FWalLock;
    std::set<std::string> FWalDone; // company databases switched to write-ahead logging
    std::mutex FSessionLock;
    std::map<std::string, TStoredSession> FSessions; // by token digest
    std::mutex FRunnerLock;
    std::condition_variable FRunnerWake;
    bool FStopping = false;
    bool FWoken = false;
    std::int64_t FScheduleEpoch = 0;
    std::thread FRunner;
};

// Checks a company database name ("DEMO"): letters, digits and "_", at most
// 64 characters; raises EAppServerError otherwise.
void CheckDatabaseName(const std::string& database);
// Checks a program ID ("QTVB58"), which names a library file likewise.
void CheckProgramId(const std::string& programId);
// The text with control characters written as \xNN.
std::string EscapeControl(const std::string& text);
// A variant written as readable text (arrays in brackets, texts quoted), for
// stored schedules.
std::string VariantText(const Variant& value);
