/*
 * Holds the server's own SQLite database, system.db. The constructor opens it in WAL mode, and
 * Migrate brings its schema to the newest Migrations step. Every other member runs parameterized
 * SQL on the one connection while holding FLock. One-off jobs move from 'queued' to 'running' in
 * TakeDueJob and end through SetJobStatus. Periodic jobs stay 'scheduled' while BeginRun and
 * FinishRun record each run in JOB_RUNS. Client-run (DIRECT) jobs are kept or failed through
 * LEASE_UNTIL. Time columns are compared as text, which works because StoredDateTime's fixed-width
 * form sorts in time order.
 */
#include "suite/appserver/SystemDb.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "platform/core/DateRules.h"
#include "platform/core/DateTime.h"
#include "platform/core/SysUtils.h"
#include "platform/midas/VariantCodec.h"
#include "platform/os/Paths.h"
#include "platform/os/Secrets.h"
#include "suite/appserver/AppServerConfig.h"

namespace {

// Schema steps; step k brings the database from version k - 1 to k.
const char* const Migrations[] = {
    // 1
    "CREATE TABLE COUNTERS (NAME TEXT PRIMARY KEY, VALUE INTEGER NOT NULL);"
    "CREATE TABLE JOBS ("
    "  JOB_NO TEXT PRIMARY KEY,"
    "  PROGRAM_ID TEXT NOT NULL,"
    "  PROGRAM_KIND TEXT NOT NULL DEFAULT '',"
    "  COMPANY TEXT NOT NULL DEFAULT '',"
    "  USER_ID TEXT NOT NULL DEFAULT '',"
    "  DATABASE_NAME TEXT NOT NULL DEFAULT '',"
    "  COMPUTER TEXT NOT NULL DEFAULT '',"
    "  DIRECT INTEGER NOT NULL DEFAULT 0,"
    "  RUN_MODE INTEGER NOT NULL DEFAULT 0,"
    "  RUN_TIME TEXT NOT NULL DEFAULT '',"
    "  PERIOD TEXT NOT NULL DEFAULT '',"
    "  PARAMS BLOB NOT NULL,"
    "  RECEIVERS TEXT NOT NULL DEFAULT '',"
    "  STATUS TEXT NOT NULL,"
    "  MESSAGES TEXT NOT NULL DEFAULT '',"
    "  CREATED TEXT NOT NULL,"
    "  STARTED TEXT NOT NULL DEFAULT '',"
    "  FINISHED TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX JOBS_DUE ON JOBS (STATUS, RUN_MODE, RUN_TIME);"
    "CREATE TABLE SCHEMES ("
    "  NCONDITION TEXT NOT NULL,"
    "  CREATOR TEXT NOT NULL,"
    "  PROGRAMME TEXT NOT NULL,"
    "  CREATE_DATE TEXT NOT NULL DEFAULT '',"
    "  SCONDITION TEXT NOT NULL DEFAULT '',"
    "  VCONDITION TEXT NOT NULL DEFAULT '',"
    "  PRIMARY KEY (NCONDITION, CREATOR, PROGRAMME));"
    "CREATE TABLE USERS ("
    "  USER_ID TEXT PRIMARY KEY,"
    "  USER_NAME TEXT NOT NULL DEFAULT '',"
    "  USER_GROUP TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE RIGHTS ("
    "  USER_ID TEXT NOT NULL,"
    "  PROGRAM_ID TEXT NOT NULL,"
    "  DATABASE_NAME TEXT NOT NULL DEFAULT '*',"
    "  RIGHTS TEXT NOT NULL DEFAULT '',"
    "  LIMIT_KIND TEXT NOT NULL DEFAULT '',"
    "  LIMIT_ITEMS TEXT NOT NULL DEFAULT '',"
    "  PRIMARY KEY (USER_ID, PROGRAM_ID, DATABASE_NAME));"
    "CREATE TABLE PROGRAMS ("
    "  PROGRAM_ID TEXT PRIMARY KEY,"
    "  NAME TEXT NOT NULL DEFAULT '',"
    "  NAME_ENG TEXT NOT NULL DEFAULT '',"
    "  WANT_LOG TEXT NOT NULL DEFAULT 'N',"
    "  DIRECT_RUN TEXT NOT NULL DEFAULT 'Y');",
    // 2: logins (password hash, disabled, admin) and the lease of client-run
    // jobs
    "ALTER TABLE USERS ADD COLUMN PASSWORD_HASH TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE USERS ADD COLUMN DISABLED INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE USERS ADD COLUMN ADMIN INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE JOBS ADD COLUMN LEASE_UNTIL TEXT NOT NULL DEFAULT '';"
    "CREATE INDEX JOBS_USER ON JOBS (USER_ID, STATUS);",
    // 3: the companies a login may name; the company databases found beside
    // system.db when it reaches this version are entered (RegisterFoundCompanies)
    "CREATE TABLE COMPANIES (DATABASE_NAME TEXT PRIMARY KEY COLLATE NOCASE);"
    // and the user's session epoch: a new password, disabling and logging
    // the user out count it up, which ends every session of an earlier one
    "ALTER TABLE USERS ADD COLUMN SESSION_EPOCH INTEGER NOT NULL DEFAULT 0;"
    // and the program record of the exchange-rate adjustment, whose server
    // library the socket clients may run
    "INSERT OR IGNORE INTO PROGRAMS (PROGRAM_ID, NAME, NAME_ENG) VALUES ('QTVB58', '汇率调整', "
    "'Exchange-rate adjustment');",
    // 4: the scheduler: a periodic job's first run (its series) and next
    // run, a run asked for by an operator, and the record of each run
    "ALTER TABLE JOBS ADD COLUMN FIRST_RUN TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE JOBS ADD COLUMN NEXT_RUN TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE JOBS ADD COLUMN RUN_NOW INTEGER NOT NULL DEFAULT 0;"
    "CREATE INDEX JOBS_NEXT_RUN ON JOBS (STATUS, NEXT_RUN);"
    "CREATE TABLE JOB_RUNS ("
    "  RUN_ID INTEGER PRIMARY KEY,"
    "  JOB_NO TEXT NOT NULL,"
    "  RUN_JOB_NO TEXT NOT NULL,"
    "  SCHEDULED TEXT NOT NULL,"
    "  STARTED TEXT NOT NULL,"
    "  FINISHED TEXT NOT NULL DEFAULT '',"
    "  STATUS TEXT NOT NULL,"
    "  MESSAGES TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX JOB_RUNS_JOB ON JOB_RUNS (JOB_NO, SCHEDULED);",
    // 5: logged-in sessions, so that they outlive a restart of the server
    // until they expire (seconds since 1970); only the token's digest is kept
    "CREATE TABLE SESSIONS ("
    "  DIGEST TEXT PRIMARY KEY,"
    "  USER_ID TEXT NOT NULL,"
    "  COMPANY TEXT NOT NULL,"
    "  EXPIRES INTEGER NOT NULL,"
    "  EPOCH INTEGER NOT NULL);",
};
// The version that brought the company list.
constexpr int CompaniesVersion = 3;

// NULL and empty Variants both read as "", so a NULL column looks the same as an empty one to
// every reader below.
std::string Text(const Variant& v) { return v.IsNull() || v.IsEmpty() ? std::string() : v.AsString(); }

// ReadJob reads these columns by index 0 to 21 and InsertJob binds them by name in the same list,
// so adding a column means changing all three together. JobSelect adds index 22: the latest
// SCHEDULED among the job's runs, NULL (read as "") when it has none. Callers append "FROM JOBS
// ..." right after its trailing blank.
const char* const JobColumns =
    "JOB_NO, PROGRAM_ID, PROGRAM_KIND, COMPANY, USER_ID, DATABASE_NAME, COMPUTER, DIRECT, RUN_MODE, RUN_TIME, "
    "PERIOD, PARAMS, RECEIVERS, STATUS, MESSAGES, CREATED, STARTED, FINISHED, LEASE_UNTIL, FIRST_RUN, NEXT_RUN, RUN_NOW";
// The columns read: the stored ones and the scheduled time of the latest run.
const std::string JobSelect =
    std::string("SELECT ") + JobColumns + ", (SELECT MAX(SCHEDULED) FROM JOB_RUNS R WHERE R.JOB_NO = JOBS.JOB_NO) ";

} // namespace

// Accepts 1 to 64 ASCII letters, digits and "_": "acme_2" passes, while "acme-2" and "" fail.
// Company names pass this before they are used as database file stems.
bool IsIdentifier(const std::string& s)
{
    if (s.empty() || s.size() > 64) return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// Rejects values outside years 1 to 9999 before formatting. The output is fixed width, so two
// stored times compare correctly as strings.
std::string StoredDateTime(double value)
{
    if (!IsValidDateTime(value))
        throw EAppServerError("The date and time " + FloatToStr(value) + " is not between the years 1 and 9999");
    return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", value);
}

// Accepts only the StoredDateTime form with all seven fields; "...hh:nn:ss" without milliseconds
// scans six and is refused. TryEncodeDate and TryEncodeTime reject impossible values such as month
// 13 or hour 25.
double StoredDateTimeValue(const std::string& text)
{
    int y = 0, m = 0, d = 0, h = 0, n = 0, sec = 0, ms = 0;
    TDateTime date, time;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d", &y, &m, &d, &h, &n, &sec, &ms) != 7 ||
        !TryEncodeDate(y, m, d, date) || !TryEncodeTime(h, n, sec, ms, time))
        throw EAppServerError("'" + text + "' is no stored date and time");
    return date + time;
}

// FFolder is the database's folder, which RegisterFoundCompanies scans. Mode=Create opens or
// creates the file, and BusyTimeout is in milliseconds. Because Migrate runs here, a database with
// a newer schema makes the constructor raise.
TSystemDb::TSystemDb(const std::string& fileName, int busyTimeoutMs) : FFolder(os::ExtractFilePath(fileName))
{
    FConnection.SetConnectionString("Provider=SQLITE;Data Source=\"" + fileName + "\";Mode=Create;Journal=WAL;BusyTimeout=" +
                                    IntToStr(busyTimeoutMs));
    FConnection.Open();
    Migrate();
}

TSystemDb::~TSystemDb() = default;

// Takes no lock; callers must already hold FLock. Execute is the locking form.
TDbResult TSystemDb::Run(const std::string& sql, const std::vector<TDbParam>& params)
{
    return FConnection.Engine().Execute(sql, params);
}

TDbResult TSystemDb::Execute(const std::string& sql, const std::vector<TDbParam>& params)
{
    std::lock_guard guard(FLock);
    return Run(sql, params);
}

// The version read, all steps and the version write share one transaction. Any failure rolls
// everything back and leaves the file at its earlier version. A file at version 2, for example,
// runs steps 3, 4 and 5 and ends at 5.
void TSystemDb::Migrate()
{
    std::lock_guard guard(FLock);
    IDbEngine& engine = FConnection.Engine();
    engine.BeginTransaction();
    try {
        Run("CREATE TABLE IF NOT EXISTS SCHEMA_VERSION (VERSION INTEGER NOT NULL)");
        const TDbResult r = Run("SELECT MAX(VERSION) FROM SCHEMA_VERSION");
        // MAX over an empty table returns one NULL row, which counts as version 0, a new file.
        int version = r.Rows.empty() || r.Rows[0][0].IsNull() ? 0 : r.Rows[0][0].AsInteger();
        constexpr int known = static_cast<int>(sizeof Migrations / sizeof Migrations[0]);
        // Refuses to run against a schema it does not know.
        if (version > known)
            throw EAppServerError("system.db has schema version " + IntToStr(version) +
                                  ", newer than this server knows (" + IntToStr(known) + ")");
        const int from = version;
        // Migrations[version] is step version + 1, because the array starts at step 1.
        for (; version < known; ++version) Run(Migrations[version]);
        // The folder is scanned only when this call passed through step 3, whether on a new file
        // or an upgrade, so later starts never rescan. The scan runs inside the transaction with
        // FLock held, so its inserts roll back with a failed migration.
        if (from < CompaniesVersion && version >= CompaniesVersion) RegisterFoundCompanies();
        // Deleting before inserting keeps SCHEMA_VERSION at one row.
        Run("DELETE FROM SCHEMA_VERSION");
        Run("INSERT INTO SCHEMA_VERSION (VERSION) VALUES (:V)", {{"V", Variant(version)}});
        engine.Commit();
    } catch (...) {
        engine.Rollback();
        throw;
    }
}

// Reads the single row that Migrate leaves, or 0 if the table is empty.
int TSystemDb::Version()
{
    const TDbResult r = Execute("SELECT VERSION FROM SCHEMA_VERSION");
    return r.Rows.empty() ? 0 : r.Rows[0][0].AsInteger();
}

// Keeps one counter per day, named "JOB" plus yyyymmdd; the day's first call inserts 1. The
// increment and the read share one transaction under FLock, so no two calls get the same value.
// The seventh job of a day ends in "0007".
std::string TSystemDb::NextJobNumber()
{
    std::lock_guard guard(FLock);
    const std::string day = FormatDateTime("yyyymmdd", Now());
    const std::string key = "JOB" + day;
    IDbEngine& engine = FConnection.Engine();
    engine.BeginTransaction();
    long long value = 0;
    try {
        Run("INSERT INTO COUNTERS (NAME, VALUE) VALUES (:N, 1) "
            "ON CONFLICT (NAME) DO UPDATE SET VALUE = VALUE + 1",
            {{"N", Variant(key)}});
        value = Run("SELECT VALUE FROM COUNTERS WHERE NAME = :N", {{"N", Variant(key)}}).Rows.at(0).at(0).AsInt64();
        engine.Commit();
    } catch (...) {
        engine.Rollback();
        throw;
    }
    char seq[32];
    // %04lld pads to four digits but never cuts, so the day's ten-thousandth job ends in "10000".
    std::snprintf(seq, sizeof seq, "%04lld", value);
    return day + seq;
}

// The encoded parameters travel as a byte string and are cast to BLOB in the SQL. Flags are stored
// as 0 or 1. A JOB_NO that already exists violates the primary key.
void TSystemDb::InsertJob(const TJobRecord& job, const std::vector<std::uint8_t>& encodedParams)
{
    const std::vector<std::uint8_t>& bytes = encodedParams;
    std::lock_guard guard(FLock);
    Run("INSERT INTO JOBS (" + std::string(JobColumns) +
            ") VALUES (:JOB_NO, :PROGRAM_ID, :PROGRAM_KIND, :COMPANY, :USER_ID, :DATABASE_NAME, :COMPUTER, :DIRECT, "
            ":RUN_MODE, :RUN_TIME, :PERIOD, CAST(:PARAMS AS BLOB), :RECEIVERS, :STATUS, :MESSAGES, :CREATED, "
            ":STARTED, :FINISHED, :LEASE_UNTIL, :FIRST_RUN, :NEXT_RUN, :RUN_NOW)",
        {{"JOB_NO", Variant(job.JobNo)},
         {"PROGRAM_ID", Variant(job.ProgramID)},
         {"PROGRAM_KIND", Variant(job.Kind)},
         {"COMPANY", Variant(job.Company)},
         {"USER_ID", Variant(job.User)},
         {"DATABASE_NAME", Variant(job.Database)},
         {"COMPUTER", Variant(job.Computer)},
         {"DIRECT", Variant(job.Direct ? 1 : 0)},
         {"RUN_MODE", Variant(job.RunMode)},
         {"RUN_TIME", Variant(job.RunTime)},
         {"PERIOD", Variant(job.Period)},
         {"PARAMS", Variant(std::string(bytes.begin(), bytes.end()))},
         {"RECEIVERS", Variant(job.Receivers)},
         {"STATUS", Variant(job.Status)},
         {"MESSAGES", Variant(job.Messages)},
         {"CREATED", Variant(job.Created)},
         {"STARTED", Variant(job.Started)},
         {"FINISHED", Variant(job.Finished)},
         {"LEASE_UNTIL", Variant(job.LeaseUntil)},
         {"FIRST_RUN", Variant(job.FirstRun)},
         {"NEXT_RUN", Variant(job.NextRun)},
         {"RUN_NOW", Variant(job.RunNow ? 1 : 0)}});
}

// Reads by the column positions of JobSelect. With withParams false the PARAMS blob is not decoded
// and Params keeps its default, which Jobs uses for listings. NULL integer columns read as 0 or
// false.
TJobRecord TSystemDb::ReadJob(const TDbResult& result, std::size_t row, bool withParams)
{
    const auto& r = result.Rows.at(row);
    TJobRecord job;
    job.JobNo = Text(r[0]);
    job.ProgramID = Text(r[1]);
    job.Kind = Text(r[2]);
    job.Company = Text(r[3]);
    job.User = Text(r[4]);
    job.Database = Text(r[5]);
    job.Computer = Text(r[6]);
    job.Direct = !r[7].IsNull() && r[7].AsInteger() != 0;
    job.RunMode = r[8].IsNull() ? 0 : r[8].AsInteger();
    job.RunTime = Text(r[9]);
    job.Period = Text(r[10]);
    if (withParams) {
        const std::string bytes = Text(r[11]);
        // Reverses InsertJob: the blob's bytes are decoded with midas::DecodeVariant.
        job.Params = midas::DecodeVariant(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
    job.Receivers = Text(r[12]);
    job.Status = Text(r[13]);
    job.Messages = Text(r[14]);
    job.Created = Text(r[15]);
    job.Started = Text(r[16]);
    job.Finished = Text(r[17]);
    job.LeaseUntil = Text(r[18]);
    job.FirstRun = Text(r[19]);
    job.NextRun = Text(r[20]);
    job.RunNow = !r[21].IsNull() && r[21].AsInteger() != 0;
    job.LastRun = Text(r[22]);
    return job;
}

std::optional<TJobRecord> TSystemDb::FindJob(const std::string& jobNo)
{
    std::lock_guard guard(FLock);
    const TDbResult r =
        Run(JobSelect + "FROM JOBS WHERE JOB_NO = :J", {{"J", Variant(jobNo)}});
    if (r.Rows.empty()) return std::nullopt;
    return ReadJob(r, 0);
}

// Only queued, server-run, one-off jobs qualify. A RUN_MODE 2 job waits until RUN_TIME <= now; any
// other mode is due at once. RUN_MODE 1 goes first, then the oldest CREATED, then JOB_NO, so a
// newer mode-1 job runs before an older mode-0 one.
std::optional<TJobRecord> TSystemDb::TakeDueJob(const std::string& now)
{
    std::lock_guard guard(FLock);
    const TDbResult r = Run(JobSelect +
                                "FROM JOBS WHERE STATUS = 'queued' AND DIRECT = 0 AND PERIOD = '' "
                                "AND (RUN_MODE <> 2 OR RUN_TIME <= :NOW) "
                                "ORDER BY CASE WHEN RUN_MODE = 1 THEN 0 ELSE 1 END, CREATED, JOB_NO LIMIT 1",
                            {{"NOW", Variant(now)}});
    if (r.Rows.empty()) return std::nullopt;
    TJobRecord job = ReadJob(r, 0);
    // The select and this update share one hold of FLock, so two callers in this process cannot
    // take the same job.
    Run("UPDATE JOBS SET STATUS = 'running', STARTED = :S WHERE JOB_NO = :J",
        {{"S", Variant(now)}, {"J", Variant(job.JobNo)}});
    job.Status = JobRunning;
    job.Started = now;
    return job;
}

// Same filter as TakeDueJob's timed case; MIN over no rows gives NULL, returned as "".
std::string TSystemDb::NextRunTime()
{
    std::lock_guard guard(FLock);
    const TDbResult r = Run("SELECT MIN(RUN_TIME) FROM JOBS WHERE STATUS = 'queued' AND DIRECT = 0 AND PERIOD = '' "
                            "AND RUN_MODE = 2");
    return r.Rows.empty() ? std::string() : Text(r.Rows[0][0]);
}

// Overwrites MESSAGES, unlike AppendJobMessages, and sets the status without checking the current
// one.
void TSystemDb::SetJobStatus(const std::string& jobNo, const std::string& status, const std::string& messages,
                             const std::string& finished)
{
    std::lock_guard guard(FLock);
    Run("UPDATE JOBS SET STATUS = :S, MESSAGES = :M, FINISHED = :F WHERE JOB_NO = :J",
        {{"S", Variant(status)}, {"M", Variant(messages)}, {"F", Variant(finished)}, {"J", Variant(jobNo)}});
}

void TSystemDb::AppendJobMessages(const std::string& jobNo, const std::string& messages)
{
    // Empty text is not written. The concatenation adds no separator, so any line breaks must come
    // with the text.
    if (messages.empty()) return;
    std::lock_guard guard(FLock);
    Run("UPDATE JOBS SET MESSAGES = MESSAGES || :M WHERE JOB_NO = :J",
        {{"M", Variant(messages)}, {"J", Variant(jobNo)}});
}

// Client-run jobs are excluded; their leases decide what happens to them.
std::vector<TJobRecord> TSystemDb::InterruptedJobs()
{
    std::lock_guard guard(FLock);
    const TDbResult r = Run(JobSelect + "FROM JOBS WHERE STATUS = 'running' AND DIRECT = 0",
                            {});
    std::vector<TJobRecord> jobs;
    for (std::size_t i = 0; i < r.Rows.size(); ++i) jobs.push_back(ReadJob(r, i));
    return jobs;
}

int TSystemDb::FailInterruptedJobs(const std::string& now)
{
    std::lock_guard guard(FLock);
    // A periodic job stays scheduled; only its run ends.
    Run("UPDATE JOB_RUNS SET STATUS = 'failed', FINISHED = :F, "
        "MESSAGES = MESSAGES || 'The server stopped while the job was running.' WHERE STATUS = 'running'",
        {{"F", Variant(now)}});
    // Only the JOBS rows are counted, not the JOB_RUNS rows failed above. Periodic jobs keep
    // 'scheduled' or 'done' in JOBS while they run, so this update does not match them.
    return static_cast<int>(Run("UPDATE JOBS SET STATUS = 'failed', FINISHED = :F, "
                                "MESSAGES = MESSAGES || 'The server stopped while the job was running.' "
                                "WHERE STATUS = 'running' AND DIRECT = 0",
                                {{"F", Variant(now)}})
                                .RowsAffected);
}

// Matches user and program exactly and orders by scheme name.
std::vector<TSchemeRecord> TSystemDb::Schemes(const std::string& user, const std::string& program)
{
    std::lock_guard guard(FLock);
    const TDbResult r = Run("SELECT NCONDITION, CREATOR, PROGRAMME, CREATE_DATE, SCONDITION, VCONDITION FROM SCHEMES "
                            "WHERE CREATOR = :U AND PROGRAMME = :P ORDER BY NCONDITION",
                            {{"U", Variant(user)}, {"P", Variant(program)}});
    std::vector<TSchemeRecord> list;
    for (const auto& row : r.Rows)
        list.push_back({Text(row[0]), Text(row[1]), Text(row[2]), Text(row[3]), Text(row[4]), Text(row[5])});
    return list;
}

// The existence check and the write share one hold of FLock. Problems come back as text: "" on
// insert or replace, a reason when the scheme exists and replace is false.
std::string TSystemDb::InsertScheme(const TSchemeRecord& s, bool replace)
{
    std::lock_guard guard(FLock);
    const std::vector<TDbParam> key{{"N", Variant(s.Name)}, {"U", Variant(s.User)}, {"P", Variant(s.Program)}};
    const bool exists =
        !Run("SELECT 1 FROM SCHEMES WHERE NCONDITION = :N AND CREATOR = :U AND PROGRAMME = :P", key).Rows.empty();
    std::vector<TDbParam> all = key;
    all.push_back({"D", Variant(s.CreateDate)});
    all.push_back({"F", Variant(s.Fields)});
    all.push_back({"V", Variant(s.Values)});
    if (exists) {
        // Replacing keeps the key and rewrites only the date, fields and values.
        if (!replace) return "The scheme '" + s.Name + "' already exists";
        Run("UPDATE SCHEMES SET CREATE_DATE = :D, SCONDITION = :F, VCONDITION = :V "
            "WHERE NCONDITION = :N AND CREATOR = :U AND PROGRAMME = :P",
            all);
        return "";
    }
    Run("INSERT INTO SCHEMES (NCONDITION, CREATOR, PROGRAMME, CREATE_DATE, SCONDITION, VCONDITION) "
        "VALUES (:N, :U, :P, :D, :F, :V)",
        all);
    return "";
}

// A delete that removed no row is reported as a missing scheme.
std::string TSystemDb::DeleteScheme(const std::string& name, const std::string& user, const std::string& program)
{
    std::lock_guard guard(FLock);
    const TDbResult r = Run("DELETE FROM SCHEMES WHERE NCONDITION = :N AND CREATOR = :U AND PROGRAMME = :P",
                            {{"N", Variant(name)}, {"U", Variant(user)}, {"P", Variant(program)}});
    return r.RowsAffected == 0 ? "The scheme '" + name + "' does not exist" : "";
}

// Checks in this order: the old name must exist, renaming to the same name succeeds without a
// write, and the new name must be free. Renaming a missing scheme to itself therefore still
// reports it missing.
std::string TSystemDb::RenameScheme(const std::string& oldName, const std::string& user, const std::string& program,
                                    const std::string& newName)
{
    std::lock_guard guard(FLock);
    const std::vector<TDbParam> key{{"N", Variant(oldName)}, {"U", Variant(user)}, {"P", Variant(program)}};
    if (Run("SELECT 1 FROM SCHEMES WHERE NCONDITION = :N AND CREATOR = :U AND PROGRAMME = :P", key).Rows.empty())
        return "The scheme '" + oldName + "' does not exist";
    if (oldName == newName) return "";
    if (!Run("SELECT 1 FROM SCHEMES WHERE NCONDITION = :N AND CREATOR = :U AND PROGRAMME = :P",
             {{"N", Variant(newName)}, {"U", Variant(user)}, {"P", Variant(program)}})
             .Rows.empty())
        return "The scheme '" + newName + "' already exists";
    Run("UPDATE SCHEMES SET NCONDITION = :NEW WHERE NCONDITION = :N AND CREATOR = :U AND PROGRAMME = :P",
        {{"NEW", Variant(newName)}, {"N", Variant(oldName)}, {"U", Variant(user)}, {"P", Variant(program)}});
    return "";
}

// User name and program name are looked up separately; an unknown user or program leaves that
// field empty.
TRightsRecord TSystemDb::Rights(const std::string& database, const std::string& user, const std::string& program)
{
    std::lock_guard guard(FLock);
    TRightsRecord rec;
    const TDbResult u = Run("SELECT USER_NAME FROM USERS WHERE USER_ID = :U", {{"U", Variant(user)}});
    if (!u.Rows.empty()) rec.UserName = Text(u.Rows[0][0]);
    const TDbResult p = Run("SELECT NAME FROM PROGRAMS WHERE PROGRAM_ID = :P", {{"P", Variant(program)}});
    if (!p.Rows.empty()) rec.ProgramName = Text(p.Rows[0][0]);
    // The most specific row wins: this program before "*", this database
    // before "*".
    const TDbResult r = Run("SELECT RIGHTS, LIMIT_KIND, LIMIT_ITEMS FROM RIGHTS "
                            "WHERE USER_ID = :U AND PROGRAM_ID IN (:P, '*') AND DATABASE_NAME IN (:D, '*') "
                            "ORDER BY CASE WHEN PROGRAM_ID = '*' THEN 1 ELSE 0 END, "
                            "CASE WHEN DATABASE_NAME = '*' THEN 1 ELSE 0 END LIMIT 1",
                            {{"U", Variant(user)}, {"P", Variant(program)}, {"D", Variant(database)}});
    // Program specificity sorts first, so with rows for (this program, "*") and ("*", this
    // database) the program row wins. With no matching row, the rights and limits stay empty.
    if (!r.Rows.empty()) {
        rec.Rights = Text(r.Rows[0][0]);
        rec.LimitKind = Text(r.Rows[0][1]);
        rec.LimitItems = SplitTrimmed(Text(r.Rows[0][2]), ',', true);
    }
    return rec;
}

bool TSystemDb::IsProgram(const std::string& program)
{
    std::lock_guard guard(FLock);
    // A program counts as known if PROGRAMS lists it or any RIGHTS row names it.
    return !Run("SELECT 1 FROM PROGRAMS WHERE PROGRAM_ID = :P UNION ALL SELECT 1 FROM RIGHTS WHERE PROGRAM_ID = :P",
                {{"P", Variant(program)}})
                .Rows.empty();
}

// Client-run jobs ------------------------------------------------------------

void TSystemDb::HoldDirectJob(const std::string& jobNo)
{
    std::lock_guard guard(FLock);
    // An empty LEASE_UNTIL never expires, because FailLostClientJobs skips it. Only running
    // client-run jobs are affected.
    Run("UPDATE JOBS SET LEASE_UNTIL = '' WHERE JOB_NO = :J AND STATUS = 'running' AND DIRECT = 1",
        {{"J", Variant(jobNo)}});
}

// Once until has passed, FailLostClientJobs fails the job unless HoldDirectJob clears the lease
// first.
void TSystemDb::LeaseDirectJob(const std::string& jobNo, const std::string& until)
{
    std::lock_guard guard(FLock);
    Run("UPDATE JOBS SET LEASE_UNTIL = :L WHERE JOB_NO = :J AND STATUS = 'running' AND DIRECT = 1",
        {{"L", Variant(until)}, {"J", Variant(jobNo)}});
}

// Returns how many running client-run jobs received the lease.
int TSystemDb::LeaseAllDirectJobs(const std::string& until)
{
    std::lock_guard guard(FLock);
    return static_cast<int>(
        Run("UPDATE JOBS SET LEASE_UNTIL = :L WHERE STATUS = 'running' AND DIRECT = 1", {{"L", Variant(until)}})
            .RowsAffected);
}

// The select and the update use the same condition under one hold of FLock, so the returned list
// is exactly the set of jobs failed.
std::vector<std::string> TSystemDb::FailLostClientJobs(const std::string& now)
{
    std::lock_guard guard(FLock);
    const std::string where = " WHERE STATUS = 'running' AND DIRECT = 1 AND LEASE_UNTIL <> '' AND LEASE_UNTIL <= :NOW";
    const TDbResult lost = Run("SELECT JOB_NO FROM JOBS" + where, {{"NOW", Variant(now)}});
    // "client lost" goes on a new line only when messages exist: "" becomes "client lost", and
    // "step 1" becomes "step 1\r\nclient lost".
    Run("UPDATE JOBS SET STATUS = 'failed', FINISHED = :NOW, LEASE_UNTIL = '', MESSAGES = MESSAGES || "
        "CASE WHEN MESSAGES = '' THEN '' ELSE char(13, 10) END || 'client lost'" + where,
        {{"NOW", Variant(now)}});
    std::vector<std::string> jobs;
    for (const auto& row : lost.Rows) jobs.push_back(Text(row[0]));
    return jobs;
}

std::string TSystemDb::NextLeaseEnd()
{
    std::lock_guard guard(FLock);
    const TDbResult r =
        Run("SELECT MIN(LEASE_UNTIL) FROM JOBS WHERE STATUS = 'running' AND DIRECT = 1 AND LEASE_UNTIL <> ''");
    return r.Rows.empty() ? std::string() : Text(r.Rows[0][0]);
}

// Only jobs still 'scheduled' count; done and cancelled ones do not.
int TSystemDb::CountPeriodicJobs(const std::string& user)
{
    std::lock_guard guard(FLock);
    const TDbResult r = Run("SELECT COUNT(*) FROM JOBS WHERE USER_ID = :U AND STATUS = 'scheduled'",
                            {{"U", Variant(user)}});
    return r.Rows.empty() ? 0 : r.Rows[0][0].AsInteger();
}

// Periodic jobs -----------------------------------------------------------------

std::optional<TJobRecord> TSystemDb::TakeDuePeriodicJob(const std::string& now)
{
    std::lock_guard guard(FLock);
    // A run-now request matches whatever the status; otherwise the job must be scheduled and its
    // NEXT_RUN reached. Run-now requests come first, then the earliest NEXT_RUN. The job is not
    // claimed here; BeginRun does that.
    const TDbResult r = Run(JobSelect + "FROM JOBS WHERE PERIOD <> '' AND DIRECT = 0 AND (RUN_NOW = 1 OR "
                                        "(STATUS = 'scheduled' AND NEXT_RUN <> '' AND NEXT_RUN <= :NOW)) "
                                        "ORDER BY RUN_NOW DESC, NEXT_RUN, JOB_NO LIMIT 1",
                            {{"NOW", Variant(now)}});
    if (r.Rows.empty()) return std::nullopt;
    return ReadJob(r, 0);
}

// Covers timed runs only; a RUN_NOW request does not appear in this minimum.
std::string TSystemDb::NextPeriodicRun()
{
    std::lock_guard guard(FLock);
    const TDbResult r = Run("SELECT MIN(NEXT_RUN) FROM JOBS WHERE STATUS = 'scheduled' AND NEXT_RUN <> ''");
    return r.Rows.empty() ? std::string() : Text(r.Rows[0][0]);
}

// Scheduled jobs with no FIRST_RUN yet, in job number order; PlanPeriodicJob fills them in.
std::vector<TJobRecord> TSystemDb::UnplannedPeriodicJobs()
{
    std::lock_guard guard(FLock);
    const TDbResult r = Run(JobSelect + "FROM JOBS WHERE STATUS = 'scheduled' AND FIRST_RUN = '' ORDER BY JOB_NO");
    std::vector<TJobRecord> jobs;
    for (std::size_t i = 0; i < r.Rows.size(); ++i) jobs.push_back(ReadJob(r, i));
    return jobs;
}

void TSystemDb::PlanPeriodicJob(const std::string& jobNo, const std::string& firstRun, const std::string& nextRun)
{
    std::lock_guard guard(FLock);
    Run("UPDATE JOBS SET FIRST_RUN = :F, NEXT_RUN = :N WHERE JOB_NO = :J",
        {{"F", Variant(firstRun)}, {"N", Variant(nextRun)}, {"J", Variant(jobNo)}});
}

// The claim is a conditional update, and zero affected rows means another claim came first or the
// row changed. In that case it returns nullopt and writes no run. A run-now claim only clears the
// flag and leaves NEXT_RUN as it was.
std::optional<std::int64_t> TSystemDb::BeginRun(const TJobRecord& job, const std::string& runJobNo,
                                                const std::string& scheduled, const std::string& started,
                                                const std::string& nextRun)
{
    std::lock_guard guard(FLock);
    // The scheduled path succeeds only while NEXT_RUN still equals the value read. An empty
    // nextRun marks the series 'done'.
    const TDbResult claim =
        job.RunNow ? Run("UPDATE JOBS SET RUN_NOW = 0 WHERE JOB_NO = :J AND RUN_NOW = 1", {{"J", Variant(job.JobNo)}})
                   : Run("UPDATE JOBS SET NEXT_RUN = :N, STATUS = CASE WHEN :N = '' THEN 'done' ELSE STATUS END "
                         "WHERE JOB_NO = :J AND STATUS = 'scheduled' AND NEXT_RUN = :OLD",
                         {{"N", Variant(nextRun)}, {"J", Variant(job.JobNo)}, {"OLD", Variant(job.NextRun)}});
    if (claim.RowsAffected == 0) return std::nullopt;
    Run("INSERT INTO JOB_RUNS (JOB_NO, RUN_JOB_NO, SCHEDULED, STARTED, STATUS) VALUES (:J, :R, :S, :T, 'running')",
        {{"J", Variant(job.JobNo)}, {"R", Variant(runJobNo)}, {"S", Variant(scheduled)}, {"T", Variant(started)}});
    // last_insert_rowid refers to the insert above, because FLock is still held on the same
    // connection.
    return Run("SELECT last_insert_rowid()").Rows.at(0).at(0).AsInt64();
}

// The run row gets its result first. The job row then copies STARTED from that run and overwrites
// FINISHED and MESSAGES. The job's STATUS is left as BeginRun set it.
void TSystemDb::FinishRun(std::int64_t run, const std::string& jobNo, const std::string& status,
                          const std::string& messages, const std::string& finished)
{
    std::lock_guard guard(FLock);
    Run("UPDATE JOB_RUNS SET STATUS = :S, MESSAGES = :M, FINISHED = :F WHERE RUN_ID = :R",
        {{"S", Variant(status)}, {"M", Variant(messages)}, {"F", Variant(finished)}, {"R", Variant(run)}});
    Run("UPDATE JOBS SET STARTED = (SELECT STARTED FROM JOB_RUNS WHERE RUN_ID = :R), FINISHED = :F, MESSAGES = :M "
        "WHERE JOB_NO = :J",
        {{"R", Variant(run)}, {"F", Variant(finished)}, {"M", Variant(messages)}, {"J", Variant(jobNo)}});
}

// RUN_ID order is insertion order, so runs come back oldest first.
std::vector<TJobRun> TSystemDb::Runs(const std::string& jobNo)
{
    std::lock_guard guard(FLock);
    const TDbResult r = Run("SELECT RUN_ID, JOB_NO, RUN_JOB_NO, SCHEDULED, STARTED, FINISHED, STATUS, MESSAGES FROM JOB_RUNS "
                            "WHERE JOB_NO = :J ORDER BY RUN_ID",
                            {{"J", Variant(jobNo)}});
    std::vector<TJobRun> runs;
    for (const auto& row : r.Rows)
        runs.push_back({row[0].AsInt64(), Text(row[1]), Text(row[2]), Text(row[3]), Text(row[4]), Text(row[5]),
                        Text(row[6]), Text(row[7])});
    return runs;
}

// Params are not decoded for a listing.
std::vector<TJobRecord> TSystemDb::Jobs()
{
    std::lock_guard guard(FLock);
    const TDbResult r = Run(JobSelect + "FROM JOBS ORDER BY JOB_NO");
    std::vector<TJobRecord> jobs;
    for (std::size_t i = 0; i < r.Rows.size(); ++i) jobs.push_back(ReadJob(r, i, false));
    return jobs;
}

// Takes no lock itself; CancelPeriodicJob and RequestRun call it while holding FLock, inside their
// update.
void TSystemDb::CountScheduleChange()
{
    Run("INSERT INTO COUNTERS (NAME, VALUE) VALUES ('SCHEDULE', 1) ON CONFLICT (NAME) DO UPDATE SET VALUE = VALUE + 1");
}

// 0 until the first cancel or run request; each of them adds one.
std::int64_t TSystemDb::ScheduleEpoch()
{
    std::lock_guard guard(FLock);
    const TDbResult r = Run("SELECT VALUE FROM COUNTERS WHERE NAME = 'SCHEDULE'");
    return r.Rows.empty() ? 0 : r.Rows[0][0].AsInt64();
}

// Raises with the reason when the job is missing, not periodic or not scheduled.
void TSystemDb::CancelPeriodicJob(const std::string& jobNo)
{
    std::lock_guard guard(FLock);
    const TDbResult r = Run("SELECT PERIOD, STATUS FROM JOBS WHERE JOB_NO = :J", {{"J", Variant(jobNo)}});
    if (r.Rows.empty()) throw EAppServerError("The job '" + jobNo + "' does not exist");
    if (Text(r.Rows[0][0]).empty()) throw EAppServerError("The job '" + jobNo + "' is not a periodic job");
    if (Text(r.Rows[0][1]) != JobScheduled)
        throw EAppServerError("The job '" + jobNo + "' has no runs to come (it is " + Text(r.Rows[0][1]) + ")");
    // Clearing NEXT_RUN and RUN_NOW keeps TakeDuePeriodicJob from ever selecting the job again.
    Run("UPDATE JOBS SET STATUS = 'cancelled', NEXT_RUN = '', RUN_NOW = 0 WHERE JOB_NO = :J", {{"J", Variant(jobNo)}});
    CountScheduleChange();
}

// Checks only that the job exists and is periodic; its status is not examined.
void TSystemDb::RequestRun(const std::string& jobNo)
{
    std::lock_guard guard(FLock);
    const TDbResult r = Run("SELECT PERIOD FROM JOBS WHERE JOB_NO = :J", {{"J", Variant(jobNo)}});
    if (r.Rows.empty()) throw EAppServerError("The job '" + jobNo + "' does not exist");
    if (Text(r.Rows[0][0]).empty()) throw EAppServerError("The job '" + jobNo + "' is not a periodic job");
    Run("UPDATE JOBS SET RUN_NOW = 1 WHERE JOB_NO = :J", {{"J", Variant(jobNo)}});
    CountScheduleChange();
}

// Users --------------------------------------------------------------------------

std::optional<TUserRecord> TSystemDb::FindUser(const std::string& user)
{
    std::lock_guard guard(FLock);
    // NULL flags read as false, and a NULL epoch reads as 0.
    const TDbResult r = Run(
        "SELECT USER_ID, USER_NAME, PASSWORD_HASH, DISABLED, ADMIN, SESSION_EPOCH FROM USERS WHERE USER_ID = :U",
        {{"U", Variant(user)}});
    if (r.Rows.empty()) return std::nullopt;
    const auto& row = r.Rows[0];
    return TUserRecord{Text(row[0]),
                       Text(row[1]),
                       Text(row[2]),
                       !row[3].IsNull() && row[3].AsInteger() != 0,
                       !row[4].IsNull() && row[4].AsInteger() != 0,
                       row[5].IsNull() ? 0 : row[5].AsInt64()};
}

// An upsert on USER_ID. SESSION_EPOCH is not written, so saving a user never ends sessions;
// EndSessions does that.
void TSystemDb::SaveUser(const TUserRecord& user)
{
    std::lock_guard guard(FLock);
    Run("INSERT INTO USERS (USER_ID, USER_NAME, PASSWORD_HASH, DISABLED, ADMIN) VALUES (:U, :N, :H, :D, :A) "
        "ON CONFLICT (USER_ID) DO UPDATE SET USER_NAME = :N, PASSWORD_HASH = :H, DISABLED = :D, ADMIN = :A",
        {{"U", Variant(user.UserID)},
         {"N", Variant(user.Name)},
         {"H", Variant(user.PasswordHash)},
         {"D", Variant(user.Disabled ? 1 : 0)},
         {"A", Variant(user.Admin ? 1 : 0)}});
}

void TSystemDb::AddUser(const std::string& user, const std::string& name, const std::string& password, bool admin)
{
    if (!IsIdentifier(user)) throw EAppServerError("Invalid user name '" + user + "' (letters, digits and \"_\", at most 64 characters)");
    // FindUser and SaveUser each take FLock separately.
    if (FindUser(user)) throw EAppServerError("The user '" + user + "' exists already");
    // Only HashPassword's result is stored, and a new user starts enabled.
    SaveUser({user, name, os::HashPassword(password), false, admin});
}

// A new password also re-enables the user, then counts the epoch up so earlier sessions end.
void TSystemDb::SetPassword(const std::string& user, const std::string& password)
{
    auto rec = FindUser(user);
    if (!rec) throw EAppServerError("The user '" + user + "' does not exist");
    rec->PasswordHash = os::HashPassword(password);
    rec->Disabled = false;
    SaveUser(*rec);
    EndSessions(user);
}

// Zero affected rows means no such user, which raises.
void TSystemDb::EndSessions(const std::string& user)
{
    std::lock_guard guard(FLock);
    if (Run("UPDATE USERS SET SESSION_EPOCH = SESSION_EPOCH + 1 WHERE USER_ID = :U", {{"U", Variant(user)}})
            .RowsAffected == 0)
        throw EAppServerError("The user '" + user + "' does not exist");
}

void TSystemDb::SaveSession(const TSessionRecord& session)
{
    std::lock_guard guard(FLock);
    // Sessions that expired before the new one's Created time are purged on each save. INSERT OR
    // REPLACE lets a repeated digest overwrite its row.
    Run("DELETE FROM SESSIONS WHERE EXPIRES < :NOW", {{"NOW", Variant(session.Created)}});
    Run("INSERT OR REPLACE INTO SESSIONS (DIGEST, USER_ID, COMPANY, EXPIRES, EPOCH) VALUES (:D, :U, :C, :E, :P)",
        {{"D", Variant(session.Digest)},
         {"U", Variant(session.User)},
         {"C", Variant(session.Company)},
         {"E", Variant(session.Expires)},
         {"P", Variant(session.Epoch)}});
}

// Returns the stored row as it is; expiry and epoch are not checked here.
std::optional<TSessionRecord> TSystemDb::FindSession(const std::string& digest)
{
    const TDbResult r = Execute("SELECT USER_ID, COMPANY, EXPIRES, EPOCH FROM SESSIONS WHERE DIGEST = :D",
                                {{"D", Variant(digest)}});
    if (r.Rows.empty()) return std::nullopt;
    TSessionRecord session;
    session.Digest = digest;
    session.User = VarToStr(r.Rows[0][0]);
    session.Company = VarToStr(r.Rows[0][1]);
    session.Expires = r.Rows[0][2].AsInt64();
    session.Epoch = r.Rows[0][3].AsInt64();
    return session;
}

// Deleting a digest that is not stored changes nothing.
void TSystemDb::DeleteSession(const std::string& digest)
{
    Execute("DELETE FROM SESSIONS WHERE DIGEST = :D", {{"D", Variant(digest)}});
}

void CheckPasswordPolicy(const std::string& user, const std::string& password, int minLength)
{
    // Length counts bytes of the string, so a multibyte character counts more than once. With
    // minLength 8, "abc" gives "The password has 3 characters; at least 8 are required".
    if (static_cast<int>(password.size()) < minLength)
        throw EAppServerError("The password has " + std::to_string(password.size()) + " characters; at least " +
                              std::to_string(minLength) + " are required");
    // SameText compares without regard to case, so the user name in capitals is refused as well.
    if (SameText(password, user)) throw EAppServerError("The password must not be the user name");
}

// Companies ---------------------------------------------------------------------

bool IsReservedCompanyName(const std::string& database)
{
    // The server's own database lives in the same folder as the companies'.
    return SameText(database, "system");
}

// Takes no lock; Migrate calls it while holding FLock.
void TSystemDb::RegisterFoundCompanies()
{
    std::error_code ec;
    // A directory error ends the scan quietly through ec instead of raising; an empty FFolder
    // means the current folder.
    for (std::filesystem::directory_iterator it(FFolder.empty() ? "." : FFolder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::filesystem::path& file = it->path();
        const std::string name = file.stem().string();
        // "acme.db" registers "acme", while "system.db", "my-co.db" and directories are skipped.
        if (file.extension() != ".db" || !it->is_regular_file(ec) || !IsIdentifier(name) || IsReservedCompanyName(name))
            continue;
        Run("INSERT OR IGNORE INTO COMPANIES (DATABASE_NAME) VALUES (:D)", {{"D", Variant(name)}});
    }
}

// Names are validated before the query. The column is COLLATE NOCASE, so "ACME" finds "acme".
bool TSystemDb::IsCompany(const std::string& database)
{
    if (!IsIdentifier(database) || IsReservedCompanyName(database)) return false;
    std::lock_guard guard(FLock);
    return !Run("SELECT 1 FROM COMPANIES WHERE DATABASE_NAME = :D", {{"D", Variant(database)}}).Rows.empty();
}

void TSystemDb::AddCompany(const std::string& database)
{
    if (!IsIdentifier(database) || IsReservedCompanyName(database))
        throw EAppServerError("'" + database + "' cannot be a company database name (letters, digits and \"_\", not \"system\")");
    std::lock_guard guard(FLock);
    // INSERT OR IGNORE makes a repeat a no-op, including one that differs only in case.
    Run("INSERT OR IGNORE INTO COMPANIES (DATABASE_NAME) VALUES (:D)", {{"D", Variant(database)}});
}

// Only the list entry goes; a name not listed changes nothing.
void TSystemDb::RemoveCompany(const std::string& database)
{
    std::lock_guard guard(FLock);
    Run("DELETE FROM COMPANIES WHERE DATABASE_NAME = :D", {{"D", Variant(database)}});
}

// The flag is saved before EndSessions counts the epoch up.
void TSystemDb::DisableUser(const std::string& user)
{
    auto rec = FindUser(user);
    if (!rec) throw EAppServerError("The user '" + user + "' does not exist");
    rec->Disabled = true;
    SaveUser(*rec);
    EndSessions(user);
}
