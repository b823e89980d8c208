#pragma once
// The application server's own database, "system.db" in its database
// folder: jobs and their status, condition schemes, users and rights,
// program records and counters. The schema is created and brought up to date
// when the file is opened (table SCHEMA_VERSION holds the version).
//
// One connection serves the whole process; every operation takes the lock,
// so connection threads and the job runner may call it at the same time.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Variant.h"
#include "platform/data/ADODB.h"

// Job status values.
inline constexpr const char* JobQueued = "queued";
inline constexpr const char* JobRunning = "running";
inline constexpr const char* JobDone = "done";
inline constexpr const char* JobFailed = "failed";
// A periodic job keeps this status while it has runs to come (each run is
// recorded in JOB_RUNS); it ends "done" after its range's last run or
// "cancelled" by its owner, an admin or the operator.
inline constexpr const char* JobScheduled = "scheduled";
inline constexpr const char* JobCancelled = "cancelled";

struct TJobRecord {
    std::string JobNo;
    std::string ProgramID;
    std::string Kind; // the program kind letter as sent (lower case: periodic)
    std::string Company;
    std::string User;
    std::string Database;
    std::string Computer; // of a direct run
    bool Direct = false;  // registered by Request1, run by the client
    int RunMode = 0;      // 0 queued, 1 immediate, 2 at RunTime
    std::string RunTime;  // "yyyy-mm-dd hh:nn:ss.zzz"
    std::string Period;   // schedule and dynamic fields of a periodic job, as text
    Variant Params;       // the job parameter array as sent
    std::string Receivers;
    std::string Status;
    std::string Messages;
    std::string Created, Started, Finished;
    // A client-run job whose connection is gone fails when it has not
    // reported by this time; empty while a connection holds it.
    std::string LeaseUntil;
    // A periodic job: its first run (the series its runs are counted from),
    // its next run (empty once it has ended) and a run an operator asked for.
    std::string FirstRun, NextRun;
    bool RunNow = false;
    std::string LastRun; // the scheduled time of its latest run (read only)
};

// One run of a periodic job.
struct TJobRun {
    std::int64_t Id = 0;
    std::string JobNo;
    // The run's own job number, given to the server library: each run is a
    // job of its own to it (a library that books a document per job number
    // books one per run).
    std::string RunJobNo;
    std::string Scheduled; // the run time it ran for ("yyyy-mm-dd hh:nn:ss.zzz")
    std::string Started, Finished;
    std::string Status; // running, done or failed
    std::string Messages;
};

struct TUserRecord {
    std::string UserID;
    std::string Name;
    std::string PasswordHash; // empty: the user cannot log in
    bool Disabled = false;
    bool Admin = false; // sees and changes every user's jobs and schemes, runs every program
    // Counted up by a new password, disabling and logging out: a session
    // made under another epoch has ended.
    std::int64_t SessionEpoch = 0;
};

// A logged-in session as stored: the digest of its token (never the token),
// who it runs as, and when it was made and expires (seconds since 1970).
struct TSessionRecord {
    std::string Digest, User, Company;
    std::int64_t Created = 0, Expires = 0;
    std::int64_t Epoch = 0; // the user's session epoch at the login
};

struct TSchemeRecord {
    std::string Name, User, Program, CreateDate, Fields, Values;
};

struct TRightsRecord {
    std::string UserName;
    std::string ProgramName;
    std::string Rights;     // one letter per right, "N" = not granted
    std::string LimitKind;  // data-limit text
    std::vector<std::string> LimitItems;
};

class TSystemDb {
public:
    static constexpr int SchemaVersion = 5;

    // Opens (creating when missing) and migrates the file. The database runs
    // in write-ahead logging, so reading never blocks a submission.
    explicit TSystemDb(const std::string& fileName, int busyTimeoutMs = 2000);
    ~TSystemDb();
    TSystemDb(const TSystemDb&) = delete;
    TSystemDb& operator=(const TSystemDb&) = delete;

    int Version();

    // Jobs ------------------------------------------------------------------
    // The next job number: today's date "yyyymmdd" followed by a sequence of
    // at least four digits that restarts each day.
    std::string NextJobNumber();
    // Params are stored as encodedParams: their EncodeVariant bytes, which
    // the caller has already made to check their size.
    void InsertJob(const TJobRecord& job, const std::vector<std::uint8_t>& encodedParams);
    std::optional<TJobRecord> FindJob(const std::string& jobNo);
    // Takes the next job that is due (status queued, not periodic, immediate
    // ones first, then queued ones and timed ones whose time has come, oldest
    // first) and marks it running. Empty when none is due.
    std::optional<TJobRecord> TakeDueJob(const std::string& now);
    // The earliest run time of a waiting timed job; empty when none.
    std::string NextRunTime();
    void SetJobStatus(const std::string& jobNo, const std::string& status, const std::string& messages,
                      const std::string& finished);
    void AppendJobMessages(const std::string& jobNo, const std::string& messages);
    // Background jobs left running by a server that stopped.
    std::vector<TJobRecord> InterruptedJobs();
    // Jobs left running by a server that stopped end as failed.
    int FailInterruptedJobs(const std::string& now);
    // Client-run jobs: a live connection holds its job (no lease end); when
    // the connection goes the job gets a lease end; jobs still running past
    // theirs fail with "client lost" (their numbers are returned).
    void HoldDirectJob(const std::string& jobNo);
    void LeaseDirectJob(const std::string& jobNo, const std::string& until);
    int LeaseAllDirectJobs(const std::string& until);
    std::vector<std::string> FailLostClientJobs(const std::string& now);
    // The earliest lease end of a running client-run job; empty when none.
    std::string NextLeaseEnd();
    // Periodic jobs stored for the user.
    int CountPeriodicJobs(const std::string& user);

    // Periodic jobs ---------------------------------------------------------
    // The next periodic job with a run due by now (its next run has come, or
    // a run was asked for); empty when none.
    std::optional<TJobRecord> TakeDuePeriodicJob(const std::string& now);
    // The earliest next run of a scheduled periodic job; empty when none.
    std::string NextPeriodicRun();
    // Scheduled periodic jobs without a next run (stored by an older server).
    std::vector<TJobRecord> UnplannedPeriodicJobs();
    // Sets the series of a periodic job (its first and next run).
    void PlanPeriodicJob(const std::string& jobNo, const std::string& firstRun, const std::string& nextRun);
    // Claims a run of the periodic job and records its start: a run asked
    // for clears the request; a due run moves the job's next run from the
    // one read (job.NextRun) to nextRun, an empty one ending the job "done".
    // Empty when another server on the same system.db claimed it first.
    std::optional<std::int64_t> BeginRun(const TJobRecord& job, const std::string& runJobNo,
                                         const std::string& scheduled, const std::string& started,
                                         const std::string& nextRun);
    // Ends a run; the job shows its start, end and messages.
    void FinishRun(std::int64_t run, const std::string& jobNo, const std::string& status,
                   const std::string& messages, const std::string& finished);
    // The runs of a job, oldest first.
    std::vector<TJobRun> Runs(const std::string& jobNo);
    // Every job, by job number (parameters not decoded).
    std::vector<TJobRecord> Jobs();
    // Operators' changes; raise EAppServerError for a job that does not
    // exist, is not periodic or (cancel) has no runs to come. Each counts
    // the schedule epoch up, which a running daemon watches.
    void CancelPeriodicJob(const std::string& jobNo);
    void RequestRun(const std::string& jobNo);
    std::int64_t ScheduleEpoch();

    // Condition schemes -----------------------------------------------------
    std::vector<TSchemeRecord> Schemes(const std::string& user, const std::string& program);
    // "" on success, else the reason.
    std::string InsertScheme(const TSchemeRecord& scheme, bool replace);
    std::string DeleteScheme(const std::string& name, const std::string& user, const std::string& program);
    std::string RenameScheme(const std::string& oldName, const std::string& user, const std::string& program,
                             const std::string& newName);

    // Users, rights and programs -------------------------------------------
    std::optional<TUserRecord> FindUser(const std::string& user);
    // Adds the user or replaces its record.
    void SaveUser(const TUserRecord& user);
    // User management (orvane-appserver user ...); raise EAppServerError.
    // A user name is letters, digits and "_", at most 64 characters. Setting
    // a password also enables a disabled user. A new password and disabling
    // end the user's sessions (EndSessions).
    void AddUser(const std::string& user, const std::string& name, const std::string& password, bool admin);
    void SetPassword(const std::string& user, const std::string& password);
    void DisableUser(const std::string& user);
    // Ends every session the user has: a running server refuses their
    // tokens and closes their connections.
    void EndSessions(const std::string& user);
    // Sessions: stored at the login (sessions expired by its time are
    // dropped then), found by the token's digest, deleted when ended.
    void SaveSession(const TSessionRecord& session);
    std::optional<TSessionRecord> FindSession(const std::string& digest);
    void DeleteSession(const std::string& digest);
    // The most specific rights record: this program before "*", this
    // database before "*". A program may be run when the record's rights
    // text begins with a letter other than "N".
    TRightsRecord Rights(const std::string& database, const std::string& user, const std::string& program);
    // Whether the program is one this server runs for its clients: it has a
    // PROGRAMS record or a RIGHTS row names it (not "*"). Only such a
    // program's server library is ever loaded for a socket client.
    bool IsProgram(const std::string& program);

    // Companies: the company databases a login may name. Only names listed
    // here count, never whatever file lies in the folder; "system" is never
    // one. When system.db is created (or reaches the version that brought
    // the list) the company databases already in its folder are entered.
    bool IsCompany(const std::string& database);
    // Raises EAppServerError for a name that cannot be a company.
    void AddCompany(const std::string& database);
    void RemoveCompany(const std::string& database);

    // Any statement on the database, for administration and tests.
    TDbResult Execute(const std::string& sql, const std::vector<TDbParam>& params = {});

private:
    TDbResult Run(const std::string& sql, const std::vector<TDbParam>& params = {});
    void Migrate();
    void RegisterFoundCompanies();
    static TJobRecord ReadJob(const TDbResult& result, std::size_t row, bool withParams = true);
    void CountScheduleChange();

    std::string FFolder; // of system.db
    std::mutex FLock;
    TKvADOConnection FConnection;
};

// Raises EAppServerError when a new password is shorter than minLength or
// is the user name.
void CheckPasswordPolicy(const std::string& user, const std::string& password, int minLength);

// Names that are never a company: the server's own database.
bool IsReservedCompanyName(const std::string& database);

// Names that become file names or keys: letters, digits and "_", 1 to 64
// characters.
bool IsIdentifier(const std::string& s);

// Date-times as stored: "yyyy-mm-dd hh:nn:ss.zzz". StoredDateTime raises
// EAppServerError for a value that is no date-time (IsValidDateTime).
std::string StoredDateTime(double value);
double StoredDateTimeValue(const std::string& text);
