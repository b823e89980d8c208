/*
 * The application server. It keeps one TAppServer per process, turns logins into sessions held
 * both in memory and in the system database, registers jobs and runs them on a background runner
 * thread, and runs server libraries for clients. It also stores condition schemes and answers
 * named calls with read-only queries on company databases. Separate locks guard the shared state:
 * ProcessLock the process server, LogLock the log handler, FSessionLock the session map,
 * FRunnerLock with FRunnerWake the runner's sleep, and FWalLock the set of databases already
 * switched to WAL. The constructor settles interrupted jobs and plans stored periodic jobs before
 * the runner thread starts.
 */
#include "suite/appserver/AppServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "platform/core/DateRules.h"
#include "platform/core/DateTime.h"
#include "platform/core/SysUtils.h"
#include "platform/data/DbEngine.h"
#include "platform/data/RemoteProvider.h"
#include "platform/data/SqlDialect.h"
#include "platform/os/Library.h"
#include "platform/midas/VariantCodec.h"
#include "platform/os/Paths.h"
#include "platform/os/Secrets.h"
#include "runtime/PeriodDates.h"
#include "runtime/SvrController.h"
#include "suite/appserver/JobNotices.h"
#include "suite/db/CompanyDatabase.h"

namespace {

// Guards the shared pointer returned by ProcessServer. Both are function-local statics, created on
// first use.
std::mutex& ProcessLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<TAppServer>& ProcessServer()
{
    static std::shared_ptr<TAppServer> server;
    return server;
}

// The log lock and handler are never destroyed: a job runner still ending
// while the process exits may log after static objects are gone.
std::mutex& LogLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

TAppServer::TLogHandler& LogHandler()
{
    static auto* handler = new TAppServer::TLogHandler;
    return *handler;
}

// Empty and null are false. A string is true only for the listed spellings after trimming and
// upper-casing, so " yes" and "-1" are true and "T" or "2" are false. Any other type goes through
// AsBoolean.
bool LooseBoolean(const Variant& v)
{
    if (v.IsEmpty() || v.IsNull()) return false;
    if (VarIsStr(v)) {
        const std::string s = UpperCase(Trim(v.AsString()));
        return s == "Y" || s == "YES" || s == "TRUE" || s == "1" || s == "-1";
    }
    return v.AsBoolean();
}

// Uses the system clock Now, not the server's FClock, so end times stored through it ignore an
// injected test clock.
std::string NowText() { return StoredDateTime(Now()); }

void AppendEscaped(std::string& out, char c)
{
    // Control bytes and DEL become "\x" plus two hex digits, so "a\nb" is logged as "a\x0ab".
    // Bytes from 0x80 up, such as UTF-8, pass unchanged.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
        out += buf;
    } else {
        out += c;
    }
}

// A date and time from a client; raises when it is no date or outside the
// years 1 to 9999.
double ClientDateTime(const Variant& value, const std::string& what)
{
    // Only EPlatformError from the conversion is reworded; any other exception passes through. A
    // value that converts but lies outside the valid years is refused by the check below.
    double d = 0;
    try {
        d = value.AsDateTime();
    } catch (const EPlatformError&) {
        throw EAppServerError(what + " is no date and time: " + VariantText(value));
    }
    if (!IsValidDateTime(d)) throw EAppServerError(what + " is not a date between the years 1 and 9999");
    return d;
}

// Every date-time inside a value from a client (arrays searched through)
// must be one the system can convert; server libraries format them.
void CheckClientDates(const Variant& value, const std::string& what)
{
    // Recurses through nested arrays. Only elements of type varDate are checked; a string that
    // looks like a date is left alone.
    if (value.IsArray()) {
        for (const Variant& item : value.AsArray().Items()) CheckClientDates(item, what);
    } else if (value.Type() == varDate && !IsValidDateTime(value.AsDateTime())) {
        throw EAppServerError(what + " hold a date that is not between the years 1 and 9999");
    }
}

// A login field bounded before anything is looked up.
std::string LoginField(const std::string& value, std::size_t max, const char* what)
{
    // The length is checked before trimming, so padding counts against max.
    if (value.size() > max) throw EOleError(std::string(what) + " is too long");
    return Trim(value);
}

} // namespace

std::string EscapeControl(const std::string& text)
{
    // Reserving the input size is only a lower bound, because each escaped byte grows to four
    // characters.
    std::string out;
    out.reserve(text.size());
    for (char c : text) AppendEscaped(out, c);
    return out;
}

void CheckDatabaseName(const std::string& database)
{
    // Both checks run before any file path is built from the name, which is why CompanyFile calls
    // this first.
    if (!IsIdentifier(database))
        throw EAppServerError("Invalid company database name '" + database +
                              "' (letters, digits and \"_\", at most 64 characters)");
    if (IsReservedCompanyName(database))
        throw EAppServerError("'" + database + "' is the server's own database, not a company database");
}

void CheckProgramId(const std::string& programId)
{
    if (!IsIdentifier(programId))
        throw EAppServerError("Invalid program ID '" + programId + "' (letters, digits and \"_\", at most 64 characters)");
}

std::string VariantText(const Variant& value)
{
    // Renders a value as a readable literal. Arrays become [a,b], and strings are quoted with
    // quote and backslash escaped and control bytes written as \x.., so ["a",1] shows as ["a",1].
    // A date outside the years 1 to 9999 raises through ClientDateTime instead of being shown.
    if (value.IsEmpty()) return "empty";
    if (value.IsNull()) return "null";
    if (value.IsArray()) {
        const TVarArray& a = value.AsArray();
        std::string out = "[";
        for (std::size_t i = 0; i < a.Items().size(); ++i) {
            if (i) out += ",";
            out += VariantText(a.Items()[i]);
        }
        return out + "]";
    }
    if (VarIsStr(value)) {
        std::string out = "\"";
        for (char c : value.AsString()) {
            if (c == '"' || c == '\\') out += '\\';
            AppendEscaped(out, c);
        }
        return out + "\"";
    }
    if (value.Type() == varDate) return StoredDateTime(ClientDateTime(value, "A date of the job"));
    if (value.IsObject()) return "object";
    return value.AsString();
}

// The process's server ----------------------------------------------------

std::shared_ptr<TAppServer> TAppServer::Current()
{
    // The first caller creates the server from the default configuration while holding the lock,
    // so concurrent first calls create only one.
    std::lock_guard guard(ProcessLock());
    auto& server = ProcessServer();
    if (!server) {
        // A client running the server in its own process makes its files as
        // the daemon would: its user's alone.
        os::UsePrivateFileModes();
        server = std::make_shared<TAppServer>(LoadAppServerConfig(""));
    }
    return server;
}

std::shared_ptr<TAppServer> TAppServer::Start(const std::string& installFolder)
{
    // The new server is built before the lock is taken, since its constructor opens the database
    // and may start a runner. The old one is moved into a local and released when the function
    // ends, after the lock is gone, so its destructor and runner join never run under ProcessLock.
    auto server = std::make_shared<TAppServer>(LoadAppServerConfig(installFolder));
    std::shared_ptr<TAppServer> old;
    {
        std::lock_guard guard(ProcessLock());
        old = std::move(ProcessServer());
        ProcessServer() = server;
    }
    return server; // the old one stops when its last holder lets go
}

void TAppServer::Shutdown()
{
    // old is declared before guard and so destroyed after it, so the server's destructor, which
    // joins the runner, runs after ProcessLock is released.
    std::shared_ptr<TAppServer> old;
    std::lock_guard guard(ProcessLock());
    old = std::move(ProcessServer());
}

void TAppServer::SetLogHandler(TLogHandler handler)
{
    // The handler is replaced under LogLock, the same lock Log holds while calling it, so it is
    // never swapped in the middle of a call.
    std::lock_guard guard(LogLock());
    LogHandler() = std::move(handler);
}

void TAppServer::Log(const std::string& text)
{
    // A line stays short whatever a client sent.
    constexpr std::size_t longest = 2000;
    // Text is cut to 2000 bytes before escaping, and the note gives the full size. A 5000-byte
    // text logs its first 2000 bytes followed by "... (5000 bytes)". Escaping can still make the
    // line longer than 2000.
    std::string line = EscapeControl(text.size() > longest ? text.substr(0, longest) : text);
    if (text.size() > longest) line += "... (" + std::to_string(text.size()) + " bytes)";
    std::lock_guard guard(LogLock());
    // The handler runs with LogLock held, so lines from different threads never interleave. A
    // handler must not call Log itself, because the mutex is not recursive.
    if (LogHandler()) LogHandler()(line);
    else std::cerr << "orvane-appserver: " << line << std::endl;
}

TAppServer::TAppServer(TAppServerConfig config, TClock clock, bool startRunner)
    : FConfig(std::move(config)), FClock(clock ? std::move(clock) : TClock(Now)),
      FPool(static_cast<std::size_t>(FConfig.PoolSize))
{
    // Files made before the server kept them private (or opened up since)
    // are reported; the server goes on.
    const std::vector<std::string> open = os::OpenToOthers({FConfig.DataPath, FConfig.InstallPath + "Log/"});
    // At most 20 paths are named and the rest are counted: 23 open paths give 20 names followed by
    // " and 3 more".
    if (!open.empty()) {
        std::string list;
        for (std::size_t i = 0; i < open.size() && i < 20; ++i) list += (i ? ", " : "") + open[i];
        if (open.size() > 20) list += " and " + IntToStr(static_cast<int>(open.size() - 20)) + " more";
        Log("WARNING: other users may read or change " + list + "; make them the server user's alone (chmod go-rwx)");
    }
    // The system database opens first, then interrupted jobs are settled and stored periodic jobs
    // planned, and only after that does the runner thread start, so it begins on a settled job
    // list.
    FDb = std::make_unique<TSystemDb>(FConfig.DataPath + "system.db", FConfig.BusyTimeoutMs);
    RecoverInterruptedJobs();
    // Periodic jobs stored before the server scheduled them get their series
    // from their submission time; one that can never run fails.
    for (TJobRecord& job : FDb->UnplannedPeriodicJobs()) {
        try {
            // The series is planned from the job's submission time. A first run already in the
            // past becomes due at once.
            PlanPeriodic(job, StoredDateTimeValue(job.Created));
            FDb->PlanPeriodicJob(job.JobNo, job.FirstRun, job.NextRun);
        } catch (const std::exception& e) {
            // A periodic job that cannot be planned is marked failed instead of stopping the
            // server from starting.
            FDb->SetJobStatus(job.JobNo, JobFailed, e.what(), NowText());
            Log("periodic job " + job.JobNo + " failed: " + e.what());
        }
    }
    // The epoch is remembered so that WakeOnScheduleChange wakes the runner only when it later
    // changes.
    FScheduleEpoch = FDb->ScheduleEpoch();
    if (startRunner) FRunner = std::thread([this] { RunnerLoop(); });
}

TAppServer::~TAppServer()
{
    {
        // FStopping is set under the runner's lock before notifying, so the runner's wait
        // predicate sees it. The join waits for a job in progress to finish, because RunDueJobs
        // checks FStopping only between jobs.
        std::lock_guard guard(FRunnerLock);
        FStopping = true;
    }
    FRunnerWake.notify_all();
    if (FRunner.joinable()) FRunner.join();
}

// Logins ------------------------------------------------------------------------

TMidasSession TAppServer::Authenticate(const TMidasLogin& login)
{
    // Every login field is bounded before any lookup. The user and company are limited to 64
    // bytes, checked before trimming, and the token to 128.
    const std::string user = LoginField(login.User, 64, "The user name");
    const std::string company = LoginField(login.Company, 64, "The company name");
    if (login.Password.size() > os::MaxPasswordLength) throw EOleError("The password is too long");
    if (login.Token.size() > 128) throw EOleError("The session token is too long");
    // Logs the refusal with the user name, then throws, so it never returns to the caller.
    auto refuse = [&](const std::string& reason) {
        Log("login of user '" + user + "' refused: " + reason);
        throw EOleError(reason);
    };
    if (user.empty()) refuse("No user name given");

    // A token login is valid only when all of these hold: the session exists for this user and has
    // not expired, any company asked for is its company, and the user still exists, is not
    // disabled and has the same session epoch the session was made with.
    if (!login.Token.empty()) {
        TMidasSession session;
        std::int64_t epoch = 0;
        const std::string digest = os::TokenDigest(login.Token);
        // Called before FSessionLock is taken, because it takes the lock itself and may read the
        // system database. A session lost from memory by a restart is reloaded here.
        RestoreSession(digest);
        {
            std::lock_guard guard(FSessionLock);
            const auto it = FSessions.find(digest);
            if (it == FSessions.end() || it->second.Session.User != user) refuse("Unknown or ended session; log in again");
            if (std::chrono::steady_clock::now() > it->second.Expires) {
                // An expired session is dropped from memory only. Its stored copy is deleted the
                // next time RestoreSession looks it up and finds it expired.
                FSessions.erase(it);
                refuse("The session has expired; log in again");
            }
            session = it->second.Session;
            epoch = it->second.Epoch;
        }
        // An empty company name means the session's own company.
        if (!company.empty() && !SameText(company, session.Company))
            refuse("The session belongs to the company '" + session.Company + "'");
        const auto rec = FDb->FindUser(user);
        if (!rec || rec->Disabled || rec->SessionEpoch != epoch) {
            EndSession(login.Token);
            refuse("Unknown or ended session; log in again");
        }
        // Admin is read from the user record on every call, so a change of the user's rights takes
        // effect on the next request.
        session.Admin = rec->Admin;
        session.Token = login.Token;
        return session;
    }

    // The transport checks only a few logins at once (each hash costs its
    // memory and time). An unknown user costs the same hash as a wrong
    // password, and a disabled user gets the same answer: the answer never
    // tells whether a name exists or a password was right.
    const std::optional<TUserRecord> rec = FDb->FindUser(user);
    const std::string& hash = rec && !rec->PasswordHash.empty() ? rec->PasswordHash : os::DummyPasswordHash();
    // VerifyPassword runs first in every case, and a match also needs a real stored hash, so a
    // verification against the dummy hash never counts.
    const bool matches = os::VerifyPassword(hash, login.Password) && rec && !rec->PasswordHash.empty();
    // rec->Disabled is evaluated only when matches is true, and matches is true only when rec
    // exists.
    if (!matches || rec->Disabled) {
        Log("login of user '" + user + "' refused: " + (matches ? "The user is disabled" : "Unknown user or wrong password"));
        throw EOleError("Unknown user or wrong password");
    }
    // A company is one the system database lists, never merely a file that
    // exists in the data folder.
    if (!FDb->IsCompany(company) || !os::FileExists(CompanyFile(company))) refuse("Unknown company '" + company + "'");

    TMidasSession session;
    session.User = rec->UserID;
    session.Company = company;
    session.Admin = rec->Admin;
    session.Token = os::RandomToken();
    {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard guard(FSessionLock);
        // Expired sessions are swept on every new login, so abandoned sessions do not pile up in
        // the map.
        for (auto it = FSessions.begin(); it != FSessions.end();)
            it = now > it->second.Expires ? FSessions.erase(it) : std::next(it);
        // The map keeps the expiry on the steady clock, while the database keeps whole seconds of
        // the system clock. With SessionHours 8, the stored expiry is created + 28800.
        TStoredSession stored{session, now + std::chrono::hours(FConfig.SessionHours), rec->SessionEpoch};
        stored.Session.Token.clear(); // only the digest stands for it
        FSessions[os::TokenDigest(session.Token)] = std::move(stored);
    }
    // Kept in the system database too, so that the session outlives a
    // restart of the server until it expires.
    const std::int64_t created = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
    FDb->SaveSession({os::TokenDigest(session.Token), session.User, session.Company, created,
                      created + 3600LL * FConfig.SessionHours, rec->SessionEpoch});
    Log("user '" + session.User + "' logged in to " + session.Company);
    return session;
}

void TAppServer::RestoreSession(const std::string& digest)
{
    {
        std::lock_guard guard(FSessionLock);
        if (FSessions.count(digest)) return;
    }
    const auto stored = FDb->FindSession(digest);
    if (!stored) return;
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    if (stored->Expires <= now) {
        FDb->DeleteSession(digest);
        return;
    }
    // The restored session gets User, Company and the stored epoch, with its other fields empty or
    // false. The remaining wall-clock lifetime becomes a steady-clock deadline, so a row ending
    // 600 s from now expires 600 s from now on the steady clock. Authenticate then fills in Admin
    // and Token.
    TStoredSession session{{stored->User, stored->Company, "", false, false},
                           std::chrono::steady_clock::now() + std::chrono::seconds(stored->Expires - now),
                           stored->Epoch};
    std::lock_guard guard(FSessionLock);
    // emplace leaves an entry alone if another thread restored the same digest in the meantime.
    FSessions.emplace(digest, std::move(session));
}

void TAppServer::EndSession(const std::string& token)
{
    {
        std::lock_guard guard(FSessionLock);
        // Both the memory and the stored copy are keyed by the token's digest, so only the digest
        // ever reaches the database.
        FSessions.erase(os::TokenDigest(token));
    }
    FDb->DeleteSession(os::TokenDigest(token));
}

bool TAppServer::IsSessionLive(const std::string& token)
{
    std::lock_guard guard(FSessionLock);
    return FSessions.count(os::TokenDigest(token)) != 0;
}

int TAppServer::EndRevokedSessions()
{
    // Users are collected under the lock, looked up in the database without it, then re-checked
    // under the lock. A session of the same user added between the two steps is checked as well.
    std::set<std::string> users;
    {
        std::lock_guard guard(FSessionLock);
        for (const auto& [digest, stored] : FSessions) users.insert(stored.Session.User);
    }
    int ended = 0;
    for (const std::string& user : users) {
        const auto rec = FDb->FindUser(user);
        int ofUser = 0;
        {
            std::lock_guard guard(FSessionLock);
            for (auto it = FSessions.begin(); it != FSessions.end();) {
                const bool revoked = it->second.Session.User == user &&
                                     (!rec || rec->Disabled || rec->SessionEpoch != it->second.Epoch);
                it = revoked ? FSessions.erase(it) : std::next(it);
                ofUser += revoked;
            }
        }
        if (ofUser) Log(IntToStr(ofUser) + " session(s) of user '" + user + "' ended");
        ended += ofUser;
    }
    return ended;
}

namespace {

// Whether the session may see and change what the user owns.
bool MayAccess(const TMidasSession& session, const std::string& owner)
{
    // Local sessions (a client running the server in its own process) and admins may reach
    // everything; everyone else only what they own.
    return session.Local || session.Admin || owner == session.User;
}

} // namespace

void TAppServer::CheckOwner(const TMidasSession& session, const std::string& owner, const std::string& what) const
{
    if (!MayAccess(session, owner)) throw EAppServerError(what + " belongs to another user");
}

TJobRecord TAppServer::OwnJob(const TMidasSession& session, const std::string& jobNo)
{
    auto job = FDb->FindJob(jobNo);
    // Another user's job is answered as missing: its number says nothing.
    if (!job || !MayAccess(session, job->User))
        throw EAppServerError("The job '" + jobNo + "' does not exist");
    return *job;
}

std::string TAppServer::SessionDatabase(const TMidasSession& session, const std::string& asked) const
{
    // A local session uses the asked database as given, even when empty. A socket session is
    // pinned to its company: an empty request means that company, the comparison ignores case, and
    // the session's own spelling is returned.
    if (session.Local) return asked;
    if (!asked.empty() && !SameText(asked, session.Company))
        throw EAppServerError("The session is logged in to the company '" + session.Company + "', not '" + asked + "'");
    return session.Company;
}

void TAppServer::CheckMayRun(const TMidasSession& session, const std::string& database, const std::string& program)
{
    if (session.Local) return;
    if (!session.Admin) {
        const TRightsRecord rights = FDb->Rights(database, session.User, program);
        // An empty rights string, or one whose first character is 'N', denies the run; any other
        // first character allows it.
        if (rights.Rights.empty() || rights.Rights[0] == 'N')
            throw EAppServerError("The user '" + session.User + "' has no right to run the program " + program);
    }
    // Whatever "<ID>S.so" lies in a library folder (a test library, a
    // leftover) is not run for a client unless the program table names it.
    if (!FDb->IsProgram(program)) throw EAppServerError("The program " + program + " is not run by this server");
}

std::string TAppServer::LeaseEnd() const
{
    // The lease ends ClientLeaseSeconds from now, as a fraction of a day: 300 s adds 300/86400,
    // about 0.00347 day. Uses Now, not FClock.
    return StoredDateTime(Now() + FConfig.ClientLeaseSeconds / 86400.0);
}

// Jobs ------------------------------------------------------------------------

std::string TAppServer::SubmitJob(const TMidasSession& session, const Variant& params, const std::string& computer,
                                  bool direct)
{
    if (VarArrayCount(params) < 3)
        throw EAppServerError("The job parameters must be an array [environment, option texts, option values]");
    const Variant env = VarArrayItem(params, 0);
    if (VarArrayCount(env) < 6)
        throw EAppServerError("The job environment must be an array of at least 6 elements");
    // Environment elements are numbered from 1.
    auto envItem = [&](int k) { return VarArrayItem(env, k - 1); };

    TJobRecord job;
    job.ProgramID = UpperCase(Trim(VarToStr(envItem(1))));
    CheckProgramId(job.ProgramID);
    job.Company = Trim(VarToStr(envItem(4)));
    // A socket session submits as its own user, whatever the parameters say.
    job.User = session.Local ? Trim(VarToStr(envItem(5))) : session.User;
    // The order of checks sets which error a client sees first: wrong company for the session, bad
    // database name, missing database file, and finally missing rights or an unlisted program.
    job.Database = SessionDatabase(session, Trim(VarToStr(envItem(6))));
    CheckDatabaseName(job.Database);
    if (!os::FileExists(CompanyFile(job.Database)))
        throw EAppServerError("The company database '" + job.Database + "' does not exist");
    CheckMayRun(session, job.Database, job.ProgramID);
    job.Kind = Trim(VarToStr(envItem(9)));
    if (job.Kind.empty()) job.Kind = "R";
    const Variant mode = envItem(10);
    // An empty or null run mode is 0. Only mode 2 reads a run time, and an empty time there also
    // means now.
    job.RunMode = mode.IsEmpty() || mode.IsNull() ? 0 : mode.AsInteger();
    if (job.RunMode < 0 || job.RunMode > 2)
        throw EAppServerError("Unknown run mode " + IntToStr(job.RunMode) + " (0 queue, 1 at once, 2 at a time)");
    const double now = FClock();
    double runTime = now;
    if (job.RunMode == 2) {
        const Variant at = envItem(11);
        runTime = at.IsEmpty() || at.IsNull() ? now : ClientDateTime(at, "The run time of the job");
    }
    job.RunTime = StoredDateTime(runTime);
    job.Receivers = VarToStr(envItem(12));
    if (computer.size() > 255) throw EAppServerError("The computer name is longer than 255 bytes");
    job.Computer = computer;
    job.Direct = direct;
    job.Params = params;
    // Dates are checked before encoding so a bad one fails with a readable message. The encoded
    // size is then held against MaxParamBytes.
    CheckClientDates(params, "The job parameters");
    const std::vector<std::uint8_t> encoded = midas::EncodeVariant(params);
    if (encoded.size() > FConfig.MaxParamBytes)
        throw EAppServerError("The job parameters have " + std::to_string(encoded.size()) + " bytes; at most " +
                              std::to_string(FConfig.MaxParamBytes) + " are stored (MaxParamBytes)");

    const Variant schedule = VarArrayItem(params, 3);
    // A job is periodic when it is not direct and either its kind is a single lower-case letter or
    // schedule element 0 is "Y", ignoring case. Kind "r" makes a job periodic whatever the
    // schedule says.
    const bool lowerKind = job.Kind.size() == 1 && job.Kind[0] >= 'a' && job.Kind[0] <= 'z';
    const bool periodic = !direct && (lowerKind || SameText(Trim(VarToStr(VarArrayItem(schedule, 0))), "Y"));
    if (periodic) {
        // Planning runs before the count check, so a schedule that can never run is reported
        // first. Period keeps the schedule and the dynamic fields as text, built with VariantText.
        PlanPeriodic(job, now);
        job.Period = "S=" + VariantText(schedule) + "; D=" + VariantText(VarArrayItem(params, 4));
        // Periodic jobs stay stored; each user keeps a bounded number.
        if (FDb->CountPeriodicJobs(job.User) >= FConfig.MaxPeriodicJobs)
            throw EAppServerError("The user '" + job.User + "' has " + IntToStr(FConfig.MaxPeriodicJobs) +
                                  " periodic jobs stored, the most allowed (MaxPeriodicJobs)");
    }

    job.Created = StoredDateTime(now);
    if (direct) {
        // A direct job starts as Running, with its start time equal to its creation time, because
        // the client runs it. Others go to the runner as Scheduled or Queued.
        job.Status = JobRunning;
        job.Started = job.Created;
    } else {
        job.Status = periodic ? JobScheduled : JobQueued;
    }
    // The job number is taken only after every check has passed, so a refused submission uses
    // none.
    job.JobNo = FDb->NextJobNumber();
    FDb->InsertJob(job, encoded);
    Log("job " + job.JobNo + " (" + job.ProgramID + ", " + (direct ? std::string("direct run") : job.Status) +
        ") registered for " + job.User + " in " + job.Database + (periodic ? ", first run " + job.NextRun : ""));
    // Only jobs the runner must run wake it; a direct job is the client's to run.
    if (!direct) WakeRunner();
    return job.JobNo;
}

std::string TAppServer::WithoutServerPaths(std::string text) const
{
    std::vector<std::string> folders = FConfig.LibraryPaths;
    folders.push_back(FConfig.DataPath);
    folders.push_back(FConfig.InstallPath);
    // The longest first, so a folder inside the installation goes whole.
    std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    for (const std::string& folder : folders) {
        // Folders of zero or one character are skipped, so that "/" alone never strips every slash
        // from the text.
        if (folder.size() < 2) continue;
        // After an erase the search resumes at the same position, because the text after it has
        // moved up.
        for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
            text.erase(at, folder.size());
    }
    return text;
}

TLibraryRun TAppServer::RunServerLibrary(const std::string& programId, const Variant& runArray)
{
    TLibraryRun run;
    try {
        CheckProgramId(programId);
        // CheckProgramId sits inside the try, so a bad ID becomes run.Error instead of an
        // exception. Exceptions raised by the library itself are already caught by RunSvrLibrary.
        run = RunSvrLibrary(programId + "S.so", FConfig.LibraryPaths, runArray, RunContext());
    } catch (const EPlatformError& e) {
        run.Error = e.Message();
    }
    // What the clients see names files without the server's folders.
    run.Error = WithoutServerPaths(run.Error);
    run.Messages = WithoutServerPaths(run.Messages);
    return run;
}

// By its plain file name from the server's library folders only.
std::unique_ptr<os::TLibrary> TAppServer::LoadServerLibrary(const std::string& programId, std::string& error) const
{
    // Reports failure through error and a null pointer instead of raising. A bad program ID or a
    // failed load both give nullptr.
    try {
        CheckProgramId(programId);
    } catch (const EPlatformError& e) {
        error = e.Message();
        return nullptr;
    }
    std::unique_ptr<os::TLibrary> library = os::TLibrary::LoadFrom(programId + "S.so", FConfig.LibraryPaths);
    if (!library) error = "The server library " + os::TLibrary::LastLoadError();
    return library;
}

void TAppServer::RecoverInterruptedJobs()
{
    int done = 0;
    // Each job the database lists as interrupted is asked about through its library's JobFinished.
    // If that returns true, the job is marked done with its stored messages followed by the
    // report. A job with no library, no export, a false answer or an exception is left for
    // FailInterruptedJobs below, which marks the remaining ones failed.
    for (const TJobRecord& job : FDb->InterruptedJobs()) {
        std::string report, error;
        try {
            const std::unique_ptr<os::TLibrary> library = LoadServerLibrary(job.ProgramID, error);
            auto* finished = library ? library->GetProc<TJobFinished>(JobFinishedExport) : nullptr;
            // The run array is built with the same arguments RunJob uses, so JobFinished sees the
            // same job number, user and values as the interrupted run.
            const Variant runArray = MakeSvrRunArray(job.JobNo, job.Kind, job.Company, job.User, job.Database,
                                                     VarArrayItem(job.Params, 2), DefaultProductNumber);
            if (!finished || !finished(RunContext(), runArray, report)) continue;
        } catch (const std::exception& e) {
            Log("job " + job.JobNo + ": whether it finished before the stop cannot be told: " + e.what());
            continue;
        }
        std::string messages = job.Messages;
        if (!messages.empty() && messages.back() != '\n') messages += "\r\n";
        FDb->SetJobStatus(job.JobNo, JobDone, messages + report, NowText());
        ++done;
    }
    if (done) Log(IntToStr(done) + " job(s) interrupted by the last stop had finished their work: marked done");
    if (const int n = FDb->FailInterruptedJobs(NowText())) Log(IntToStr(n) + " job(s) interrupted by the last stop marked failed");
}

TSvrRunContext TAppServer::RunContext()
{
    // The lambdas capture this, so the context is valid only while this server lives. Log is
    // static and captures nothing.
    TSvrRunContext context;
    context.InstallPath = FConfig.InstallPath;
    context.CompanyConnection = [this](const std::string& database) { return CompanyConnectionString(database); };
    context.Log = [](const std::string& line) { Log(line); };
    return context;
}

void TAppServer::ExecServerLibrary(const TMidasSession& session, const std::string& jobNo,
                                   const std::string& programId, const std::string& company,
                                   const std::string& askedUser, const std::string& kind,
                                   const std::string& askedDatabase, const Variant& values, int productNumber)
{
    const std::string program = UpperCase(Trim(programId));
    CheckProgramId(program);
    const std::string database = SessionDatabase(session, askedDatabase);
    CheckDatabaseName(database);
    // A socket session always runs as its own user; only a local session may name another.
    const std::string user = session.Local ? askedUser : session.User;
    // A socket session runs only a client-run job of its own that is still
    // running; the connection then holds it.
    if (!session.Local) {
        // Before running, the job must be this user's own, client-run and still Running.
        // HoldDirectJob is then recorded before the library starts.
        const TJobRecord job = OwnJob(session, jobNo);
        if (!job.Direct || job.Status != JobRunning)
            throw EAppServerError("The job '" + jobNo + "' is not a running client-run job");
        FDb->HoldDirectJob(jobNo);
    }
    CheckMayRun(session, database, program);
    CheckClientDates(values, "The option values");
    const Variant runArray = MakeSvrRunArray(jobNo, kind, company, user, database, values, productNumber);
    const TLibraryRun run = RunServerLibrary(program, runArray);
    // A local session may pass a job number that was never registered. Messages and a failure are
    // stored only for a known job.
    const bool known = FDb->FindJob(jobNo).has_value();
    if (known) FDb->AppendJobMessages(jobNo, run.Messages);
    if (!run.Ok) {
        if (known) {
            const auto job = FDb->FindJob(jobNo);
            // Re-read after AppendJobMessages, so the stored failure holds the run's messages
            // followed by the error on a line of its own.
            std::string messages = job->Messages;
            if (!messages.empty() && messages.back() != '\n') messages += "\r\n";
            FDb->SetJobStatus(jobNo, JobFailed, messages + run.Error, NowText());
        }
        Log("direct run of job " + jobNo + " failed: " + run.Error);
        // The client receives the error first, then the library's messages, if there are any.
        throw EAppServerError(run.Messages.empty() ? run.Error : run.Error + "\r\n" + run.Messages);
    }
}

void TAppServer::UpdateStatus(const TMidasSession& session, const std::string& jobNo, const std::string& messages,
                              const Variant& when, bool failed)
{
    // The job number "ERROR" is ignored, compared after trimming and regardless of case.
    if (SameText(Trim(jobNo), "ERROR")) return; // a registration that failed: nothing to update
    const TJobRecord job = OwnJob(session, jobNo);
    if (!job.Direct) throw EAppServerError("The job '" + jobNo + "' is a background job; its status is the server's");
    if (messages.size() > FConfig.MaxParamBytes)
        throw EAppServerError("The job messages have " + std::to_string(messages.size()) + " bytes; at most " +
                              std::to_string(FConfig.MaxParamBytes) + " are stored (MaxParamBytes)");
    double finished = Now();
    if (!when.IsEmpty() && !when.IsNull()) {
        try {
            finished = ClientDateTime(when, "The finishing time");
        } catch (const EAppServerError&) {
            if (!VarIsStr(when)) throw; // an unreadable text keeps the server's time, as before
        }
    }
    // A job already stored as Failed stays failed even when the client reports success.
    const std::string status = failed || job.Status == JobFailed ? JobFailed : JobDone;
    // The client's messages hold the run's report the server returned (and
    // stored) already: they take its place rather than repeat it.
    const std::string stored = Trim(job.Messages);
    // When the client's text already contains the stored messages, it replaces them. Stored "Run
    // ok\r\n" and client "Run ok\r\nPrinted" give just the client's text. Otherwise the stored
    // text comes first, then CR LF, then the client's.
    std::string text = !stored.empty() && messages.find(stored) != std::string::npos ? std::string() : job.Messages;
    if (!text.empty() && !messages.empty() && text.back() != '\n') text += "\r\n";
    std::string ended = text + messages;
    // Receivers are told before the status is stored, so delivery failures that DeliverJobEnd adds
    // to ended are stored with it.
    DeliverJobEnd(job, status, ended);
    FDb->SetJobStatus(jobNo, status, ended, StoredDateTime(finished));
}

void TAppServer::LeaseRunningClientJobs()
{
    // Every client-run job still Running gets the same lease end. The runner is woken so its next
    // sleep ends by the earliest lease.
    if (const int n = FDb->LeaseAllDirectJobs(LeaseEnd()))
        Log(IntToStr(n) + " client-run job(s) of the last run must report within " +
            IntToStr(FConfig.ClientLeaseSeconds) + " s");
    WakeRunner();
}

void TAppServer::ReleaseDirectJobs(const std::set<std::string>& jobs)
{
    if (jobs.empty()) return;
    // One lease end is used for all the jobs. A job whose lease cannot be stored is logged, and
    // the others are still leased.
    const std::string until = LeaseEnd();
    for (const auto& job : jobs) {
        try {
            FDb->LeaseDirectJob(job, until);
        } catch (const std::exception& e) {
            Log("job " + job + ": the lease cannot be stored: " + e.what());
        }
    }
    WakeRunner();
}

Variant TAppServer::JobInfo(const TMidasSession& session, const std::string& jobNo)
{
    const TJobRecord job = OwnJob(session, jobNo);
    // The order of the returned array is fixed: number, program, status, messages, run mode,
    // created, started, finished.
    return VarArrayOf({Variant(job.JobNo), Variant(job.ProgramID), Variant(job.Status), Variant(job.Messages),
                       Variant(job.RunMode), Variant(job.Created), Variant(job.Started), Variant(job.Finished)});
}

void TAppServer::WakeRunner()
{
    {
        std::lock_guard guard(FRunnerLock);
        // FWoken is set under the lock, and the runner clears it before RunDueJobs and waits on it
        // afterwards, so a wake that comes while jobs are being run is not lost.
        FWoken = true;
    }
    FRunnerWake.notify_all();
}

void TAppServer::WakeOnScheduleChange()
{
    // Reads the epoch from the system database and wakes the runner only when it differs from the
    // last one seen.
    const std::int64_t epoch = FDb->ScheduleEpoch();
    if (epoch == FScheduleEpoch) return;
    FScheduleEpoch = epoch;
    WakeRunner();
}

void TAppServer::RunnerLoop()
{
    for (;;) {
        {
            std::lock_guard guard(FRunnerLock);
            if (FStopping) return;
            // Cleared before the jobs are looked at, so any wake from this point on makes the wait
            // below return at once.
            FWoken = false;
        }
        // Until the next moment something falls due (a timed job, a periodic
        // run, the end of a client-run job's lease) the runner sleeps unless
        // a submission, a change of a periodic job or a lost connection
        // wakes it.
        const TDateTime next = RunDueJobs();
        std::unique_lock lock(FRunnerLock);
        if (next > 0) {
            // The wait in milliseconds is clamped to between 1 ms and 1 h, with 1 ms added. A due
            // time 2.5 s away waits 2501 ms, a time already past waits 2 ms, and one 3 h away
            // waits an hour and then recomputes.
            const double ms = std::clamp((next - FClock()) * 86400000.0, 1.0, 3600000.0);
            FRunnerWake.wait_for(lock, std::chrono::milliseconds(static_cast<long long>(ms) + 1),
                                 [this] { return FStopping || FWoken; });
        } else {
            // next is 0 when nothing is timed, and the runner then sleeps until it is woken.
            FRunnerWake.wait(lock, [this] { return FStopping || FWoken; });
        }
    }
}

TDateTime TAppServer::RunDueJobs()
{
    // Takes and runs due jobs one at a time until none is left. A queued or timed job is tried
    // before a periodic one, and FStopping is checked only between jobs.
    for (;;) {
        {
            std::lock_guard guard(FRunnerLock);
            if (FStopping) return 0;
        }
        std::optional<TJobRecord> job, periodic;
        try {
            const std::string now = StoredDateTime(FClock());
            job = FDb->TakeDueJob(now);
            if (!job) periodic = FDb->TakeDuePeriodicJob(now);
        } catch (const std::exception& e) {
            Log(std::string("the job runner cannot read the job list: ") + e.what());
            // One second is 1/86400 of a day. The runner retries then instead of sleeping until it
            // is woken.
            return FClock() + 1.0 / 86400; // looks again in a second
        }
        if (job) {
            RunJob(*job);
        } else if (periodic) {
            try {
                RunPeriodicJob(*periodic);
            } catch (const std::exception& e) {
                Log("periodic job " + periodic->JobNo + ": the run cannot be recorded: " + e.what());
                return FClock() + 1.0 / 86400;
            }
        } else {
            break;
        }
    }
    TDateTime next = 0;
    try {
        // After the due jobs, client-run jobs whose lease has passed are failed and their
        // receivers told. next is then the earliest of the next timed job, periodic run and lease
        // end, skipping empty times, or 0 when there is none.
        for (const auto& lost : FDb->FailLostClientJobs(NowText())) {
            Log("job " + lost + " failed: client lost");
            DeliverLostClientJob(lost);
        }
        for (const std::string& at : {FDb->NextRunTime(), FDb->NextPeriodicRun(), FDb->NextLeaseEnd()})
            if (!at.empty()) {
                const double t = StoredDateTimeValue(at);
                if (next == 0 || t < next) next = t;
            }
    } catch (const std::exception& e) {
        Log(std::string("the job runner cannot read the job list: ") + e.what());
        next = FClock() + 1.0 / 86400;
    }
    return next;
}

namespace {

// The option values of a periodic job's run on the given day: its dynamic
// date fields (job parameter element 4) set for that day.
Variant RunValues(const Variant& params, TDateTime day)
{
    const Variant values = VarArrayItem(params, 2);
    const Variant dynamic = VarArrayItem(params, 4);
    // Without dynamic fields the values are used as stored. Otherwise ComputeDynamicValues gets
    // [values, schedule, dynamic] and the day as yyyymmdd.
    if (VarArrayCount(dynamic) == 0) return values;
    return ComputeDynamicValues(VarArrayOf({values, VarArrayItem(params, 3), dynamic}), FormatDateTime("yyyymmdd", day));
}

} // namespace

void TAppServer::PlanPeriodic(TJobRecord& job, TDateTime submitted) const
{
    TDateTime first = 0;
    try {
        first = FirstRunTime(DecodeSchedule(VarArrayItem(job.Params, 3)), submitted);
    } catch (const EPlatformError& e) {
        throw EAppServerError("The periodic job's schedule cannot be used: " + e.Message());
    }
    // FirstRunTime gives 0 when the schedule's range ends before any run can fall.
    if (first == 0) throw EAppServerError("The periodic job can never run: its range ends before its first run date");
    // The fields are set again for every run; one that cannot be set now
    // cannot be set then either.
    try {
        // The result is discarded. The call only proves that the fields can be computed, using the
        // first run's day.
        RunValues(job.Params, first);
    } catch (const EPlatformError& e) {
        throw EAppServerError("The periodic job's dynamic date fields cannot be set: " + e.Message());
    }
    // A first run whose time has passed already runs at once.
    job.FirstRun = StoredDateTime(first);
    job.NextRun = job.FirstRun;
}

void TAppServer::RunPeriodicJob(const TJobRecord& job)
{
    const TDateTime now = FClock();
    // A run asked for runs for now and leaves the series as it is; a due run
    // runs for the latest run time that has come (the one the server was
    // down over, when it missed several) and the series moves past it.
    TDateTime scheduled = now;
    std::string next, broken;
    try {
        if (!job.RunNow) {
            const TRunSchedule schedule = DecodeSchedule(VarArrayItem(job.Params, 3));
            const TDateTime first = StoredDateTimeValue(job.FirstRun);
            // A due run is stamped with the later of the latest run time already come and the
            // stored NextRun, so the time never goes back. Missed runs are not repeated one by
            // one.
            scheduled = std::max(LatestRunTime(schedule, first, now), StoredDateTimeValue(job.NextRun));
            const TDateTime after = NextRunTime(schedule, first, scheduled);
            // An after of 0 means the series has no run to come, and next stays "".
            if (after > 0) next = StoredDateTime(after);
        }
    } catch (const std::exception& e) {
        // With an unreadable schedule the library is not run, but the run is still claimed and
        // recorded, and the job is then failed below.
        broken = std::string("The schedule cannot be read: ") + e.what();
    }
    const std::string scheduledText = StoredDateTime(scheduled);
    // The series moves on before the run: a run that stops the server is not
    // run again for the same time. (A failure to record it goes to the
    // runner, which looks again a second later.)
    const std::string runJobNo = FDb->NextJobNumber();
    // The run's job number is taken before the claim, so a run another server claims leaves that
    // number unused.
    const std::optional<std::int64_t> claimed = FDb->BeginRun(job, runJobNo, scheduledText, StoredDateTime(now), next);
    if (!claimed) return; // another server's runner took it
    const std::int64_t runId = *claimed;
    Log("periodic job " + job.JobNo + " (" + job.ProgramID + ") started for " + scheduledText + " as job " + runJobNo);
    TLibraryRun run;
    if (broken.empty()) {
        try {
            const Variant runArray = MakeSvrRunArray(runJobNo, job.Kind, job.Company, job.User, job.Database,
                                                     RunValues(job.Params, scheduled), DefaultProductNumber);
            run = RunServerLibrary(job.ProgramID, runArray);
        } catch (const std::exception& e) {
            run.Ok = false;
            run.Error = e.what();
        }
    } else {
        run.Error = broken;
    }
    // Report gives the messages followed by the error of a failed run. DeliverJobEnd may add
    // delivery notes before it is stored.
    std::string messages = run.Report(); // delivery notes are added to it
    DeliverJobEnd(job, run.Ok ? JobDone : JobFailed, messages);
    try {
        FDb->FinishRun(runId, job.JobNo, run.Ok ? JobDone : JobFailed, messages, StoredDateTime(FClock()));
        // A job whose schedule cannot be read never runs again.
        if (!broken.empty()) FDb->SetJobStatus(job.JobNo, JobFailed, messages, StoredDateTime(FClock()));
    } catch (const std::exception& e) {
        Log("periodic job " + job.JobNo + ": the run's end cannot be stored: " + e.what());
    }
    Log("periodic job " + job.JobNo + " run for " + scheduledText + (run.Ok ? std::string(" done") : " failed: " + run.Error) +
        (job.RunNow ? std::string() : next.empty() ? ", no runs to come" : ", next run " + next));
}

void TAppServer::CancelJob(const TMidasSession& session, const std::string& jobNo)
{
    const TJobRecord job = OwnJob(session, jobNo);
    // Only the job's owner, an admin or a local session reaches this. The runner is woken so it
    // recomputes its sleep without the cancelled series.
    FDb->CancelPeriodicJob(job.JobNo);
    Log("periodic job " + job.JobNo + " cancelled");
    WakeRunner();
}

void TAppServer::RunJobNow(const TMidasSession& session, const std::string& jobNo)
{
    const TJobRecord job = OwnJob(session, jobNo);
    // The runner is woken at once, so the requested run does not wait for its current sleep to
    // end.
    FDb->RequestRun(job.JobNo);
    Log("periodic job " + job.JobNo + ": a run now was asked for");
    WakeRunner();
}

void TAppServer::RunJob(const TJobRecord& job)
{
    Log("job " + job.JobNo + " (" + job.ProgramID + ") started");
    TLibraryRun run;
    try {
        // An exception while building the run array becomes a failed run; failures inside the
        // library are already reported in run.
        const Variant runArray = MakeSvrRunArray(job.JobNo, job.Kind, job.Company, job.User, job.Database,
                                                 VarArrayItem(job.Params, 2), DefaultProductNumber);
        run = RunServerLibrary(job.ProgramID, runArray);
    } catch (const std::exception& e) {
        run.Ok = false;
        run.Error = e.what();
    }
    std::string messages = run.Report(); // delivery notes are added to it
    // Receivers are told before the status is stored, so any delivery failures added to messages
    // are stored too.
    DeliverJobEnd(job, run.Ok ? JobDone : JobFailed, messages);
    try {
        // A failure to store the status is only logged, and the job keeps whatever status the
        // database already held.
        FDb->SetJobStatus(job.JobNo, run.Ok ? JobDone : JobFailed, messages, NowText());
    } catch (const std::exception& e) {
        Log("job " + job.JobNo + ": the status cannot be stored: " + e.what());
    }
    Log("job " + job.JobNo + (run.Ok ? std::string(" done") : " failed: " + run.Error));
}

void TAppServer::DeliverLostClientJob(const std::string& jobNo)
{
    // Its receivers hear of the failure like those of any job that ended;
    // what could not be delivered is added to the job's messages.
    try {
        const std::optional<TJobRecord> job = FDb->FindJob(jobNo);
        if (!job) return;
        std::string messages = job->Messages;
        DeliverJobEnd(*job, JobFailed, messages);
        // The job is rewritten only when delivery added notes, keeping its original finish time.
        if (messages != job->Messages) FDb->SetJobStatus(jobNo, JobFailed, messages, job->Finished);
    } catch (const std::exception& e) {
        Log("job " + jobNo + ": the receivers cannot be told of the failure: " + e.what());
    }
}

void TAppServer::DeliverJobEnd(const TJobRecord& job, const std::string& status, std::string& messages)
{
    // Without receivers nothing is sent and messages stay unchanged.
    if (Trim(job.Receivers).empty()) return;
    const TDateTime now = FClock();
    std::string failures;
    try {
        // One timestamp, in two formats, serves both the notice records and the mail. A failure to
        // write the notices does not stop the mail.
        failures = WriteJobEndNotices(CompanyConnectionString(job.Database), job, status, messages,
                                      FormatDateTime("yyyymmddhhnnsszzz", now));
    } catch (const std::exception& e) {
        failures = std::string("The messages to the receivers were not recorded: ") + e.what() + "\r\n";
    }
    if (!FConfig.Mail.Url.empty()) {
        try {
            failures += MailJobEnd(FConfig.Mail, job, status, messages, FormatDateTime("yyyy-mm-dd hh:nn:ss", now));
        } catch (const std::exception& e) {
            failures += std::string("The receivers were not mailed: ") + e.what() + "\r\n";
        }
    }
    if (failures.empty()) return;
    Log("job " + job.JobNo + ": " + Trim(failures));
    // Delivery failures go on a line of their own after the messages; the log gets them trimmed.
    if (!messages.empty() && messages.back() != '\n') messages += "\r\n";
    messages += failures;
}

// Rights and schemes ----------------------------------------------------------

Variant TAppServer::GetPower(const TMidasSession& session, const Variant& request)
{
    if (VarArrayCount(request) < 3)
        throw EAppServerError("GetPower expects [database, user, program ID, \"\"]");
    const std::string database = Trim(VarToStr(VarArrayItem(request, 0)));
    const std::string user = Trim(VarToStr(VarArrayItem(request, 1)));
    const std::string program = UpperCase(Trim(VarToStr(VarArrayItem(request, 2))));
    // Only the first three request elements are read. A session may read only its own user's
    // rights unless it is admin or local.
    CheckOwner(session, user, "The rights of '" + user + "'");
    const TRightsRecord rec = FDb->Rights(database, user, program);
    // Element 0 holds the count and elements 1 to n the items, so two items a and b give [2, a,
    // b].
    Variant limits = VarArrayCreate({0, static_cast<int>(rec.LimitItems.size())});
    limits[0] = Variant(static_cast<int>(rec.LimitItems.size()));
    for (std::size_t i = 0; i < rec.LimitItems.size(); ++i) limits[static_cast<int>(i) + 1] = Variant(rec.LimitItems[i]);
    // The client takes the rights as the fourth ","-separated piece, so a
    // comma inside the other pieces must not shift it.
    auto piece = [](std::string text) {
        for (char& c : text)
            if (c == ',') c = ';';
        return text;
    };
    // Commas in the database, user and program become ";" (example: program "A,B" becomes "A;B").
    // The rights text is left as it is, as the fourth piece.
    return VarArrayOf({Variant(user),
                       Variant(piece(database) + "," + piece(user) + "," + piece(program) + "," + rec.Rights),
                       Variant(rec.UserName), Variant(rec.ProgramName), Variant(rec.LimitKind), limits});
}

Variant TAppServer::SchemePacket(const TMidasSession& session, const std::string& user, const std::string& program)
{
    CheckOwner(session, user, "The schemes of '" + user + "'");
    TDataPacket packet;
    // Six columns in a fixed order, which each row below repeats.
    packet.FieldDefs = {{"NCONDITION", TFieldType::ftString, 0, false}, {"CREATOR", TFieldType::ftString, 0, false},
                        {"PROGRAMME", TFieldType::ftString, 0, false}, {"SCONDITION", TFieldType::ftMemo, 0, false},
                        {"VCONDITION", TFieldType::ftMemo, 0, false},  {"CREATE_DATE", TFieldType::ftString, 8, false}};
    const auto schemes = FDb->Schemes(user, program);
    // Without schemes Rows is never set, and the packet carries only the field definitions.
    if (!schemes.empty()) {
        Variant rows = VarArrayCreate({0, static_cast<int>(schemes.size()) - 1});
        for (std::size_t i = 0; i < schemes.size(); ++i) {
            const TSchemeRecord& s = schemes[i];
            rows[static_cast<int>(i)] = VarArrayOf({Variant(s.Name), Variant(s.User), Variant(s.Program),
                                                    Variant(s.Fields), Variant(s.Values), Variant(s.CreateDate)});
        }
        packet.Rows = rows;
    }
    return DataPacketToVariant(packet);
}

namespace {

// [name, user, program] of a scheme; "" or the reason it is unusable.
std::string SchemeKey(const Variant& key, std::string& name, std::string& user, std::string& program)
{
    // The parts are returned untrimmed, and only their trimmed emptiness is checked.
    if (VarArrayCount(key) < 3) return "A scheme is named by [name, user, program ID]";
    name = VarToStr(VarArrayItem(key, 0));
    user = VarToStr(VarArrayItem(key, 1));
    program = VarToStr(VarArrayItem(key, 2));
    if (Trim(name).empty()) return "The scheme name is empty";
    if (Trim(user).empty()) return "The scheme has no user";
    if (Trim(program).empty()) return "The scheme has no program ID";
    return "";
}

} // namespace

std::string TAppServer::InsertScheme(const TMidasSession& session, const Variant& record)
{
    // Problems with the record come back as text, not exceptions. Only CheckOwner below raises.
    if (VarArrayCount(record) < 6)
        return "InsertConTable expects [name, user, date, program ID, field list, value text, replace]";
    TSchemeRecord s;
    s.Name = VarToStr(VarArrayItem(record, 0));
    s.User = VarToStr(VarArrayItem(record, 1));
    s.CreateDate = Trim(VarToStr(VarArrayItem(record, 2)));
    s.Program = VarToStr(VarArrayItem(record, 3));
    s.Fields = VarToStr(VarArrayItem(record, 4));
    s.Values = VarToStr(VarArrayItem(record, 5));
    if (Trim(s.Name).empty()) return "The scheme name is empty";
    if (Trim(s.User).empty()) return "The scheme has no user";
    if (Trim(s.Program).empty()) return "The scheme has no program ID";
    CheckOwner(session, s.User, "The scheme");
    // Every stored text counts towards the limit: a 100-byte name plus a 9000-byte value text
    // counts as 9100 bytes and more.
    const std::size_t bytes = s.Name.size() + s.User.size() + s.Program.size() + s.CreateDate.size() + s.Fields.size() +
                              s.Values.size();
    if (bytes > FConfig.MaxSchemeBytes)
        return "The scheme has " + std::to_string(bytes) + " bytes; at most " + std::to_string(FConfig.MaxSchemeBytes) +
               " are stored (MaxSchemeBytes)";
    // The date is filled in only after the size check, as today's yyyymmdd.
    if (s.CreateDate.empty()) s.CreateDate = FormatDateTime("yyyymmdd", Now());
    // Element 6 asks to replace an existing scheme, read with LooseBoolean so "Y", "1" or "True"
    // all count.
    return FDb->InsertScheme(s, LooseBoolean(VarArrayItem(record, 6)));
}

std::string TAppServer::DeleteScheme(const TMidasSession& session, const Variant& key)
{
    std::string name, user, program;
    if (std::string error = SchemeKey(key, name, user, program); !error.empty()) return error;
    CheckOwner(session, user, "The scheme");
    return FDb->DeleteScheme(name, user, program);
}

std::string TAppServer::RenameScheme(const TMidasSession& session, const Variant& oldKey, const Variant& newKey)
{
    std::string oldName, user, program, newName, newUser, newProgram;
    if (std::string error = SchemeKey(oldKey, oldName, user, program); !error.empty()) return error;
    CheckOwner(session, user, "The scheme");
    if (std::string error = SchemeKey(newKey, newName, newUser, newProgram); !error.empty()) return error;
    // The comparison is exact, including case, and it keeps the scheme with the user whose
    // ownership was checked above.
    if (newUser != user || newProgram != program) return "A scheme can only be renamed, not given to another user or program";
    return FDb->RenameScheme(oldName, user, program, newName);
}

// Named calls -------------------------------------------------------------------

std::string TAppServer::CompanyFile(const std::string& database) const
{
    // The name is checked before it is joined to the data path.
    CheckDatabaseName(database);
    return FConfig.DataPath + database + ".db";
}

std::string TAppServer::CompanyConnectionString(const std::string& database) const
{
    const std::string file = CompanyFile(database);
    if (!os::FileExists(file)) throw EAppServerError("The company database '" + database + "' does not exist");
    // Clients writing at once (notification records) wait for each other.
    return suite::db::ConnectionStringFor(file) + ";BusyTimeout=" + IntToStr(FConfig.BusyTimeoutMs);
}

// Call names are matched regardless of case and surrounding space. The database comes from context
// element 1 and is pinned by SessionDatabase before any call runs.
Variant TAppServer::CallNamed(const TMidasSession& session, const std::string& name, const Variant& params,
                              const Variant& context)
{
    const std::string call = Trim(name);
    const std::string database = SessionDatabase(session, Trim(VarToStr(VarArrayItem(context, 1))));
    if (SameText(call, "SimpleSql")) return SimpleSql(params, database);
    if (SameText(call, "ResultConnectString")) return Variant(CompanyConnectionString(database));
    if (SameText(call, "ExchangeRate")) return ExchangeRate(params, database);
    if (SameText(call, "SystemParameters")) return SystemParameters(params, database);
    throw EAppServerError("Unknown server call '" + call + "'");
}

TQueryLimits TAppServer::QueryLimits() const
{
    // Copies the configured SQL limits fresh for each query.
    TQueryLimits limits;
    limits.MaxSqlLength = FConfig.SqlMaxLength;
    limits.MaxRows = FConfig.SqlMaxRows;
    limits.MaxBytes = FConfig.SqlMaxBytes;
    limits.MaxValueLength = FConfig.SqlMaxValueLength;
    limits.TimeLimit = std::chrono::milliseconds(FConfig.SqlTimeLimitMs);
    limits.MaxMemory = FConfig.SqlMaxMemory;
    return limits;
}

TDbEnginePool::TLease TAppServer::CompanyReader(const std::string& database)
{
    const std::string connection = CompanyConnectionString(database);
    {
        // The first use switches the file to write-ahead logging, so the
        // readers below never block a writer of the company database.
        std::lock_guard guard(FWalLock);
        // Each database is switched to WAL once per server object. FWalLock stays held during the
        // open, so concurrent first readers wait for the switch.
        if (!FWalDone.count(database)) {
            OpenDbEngine(connection + ";Journal=WAL;BusyTimeout=" + IntToStr(FConfig.BusyTimeoutMs));
            FWalDone.insert(database);
        }
    }
    // Each reader is a read-only lease from the pool, with the same busy timeout as the writers.
    return FPool.Acquire(connection + ";Mode=Read;BusyTimeout=" + IntToStr(FConfig.BusyTimeoutMs));
}

Variant TAppServer::SimpleSql(const Variant& params, const std::string& database)
{
    const int n = VarArrayCount(params);
    // Two or four elements are accepted, and only the first two are read.
    if (n != 2 && n != 4)
        throw EAppServerError("SimpleSql expects [SQL text, field list] or [SQL text, field list, \"\", \"N\"]");
    const std::string sql = VarToStr(VarArrayItem(params, 0));
    if (sql.size() > FConfig.SqlMaxLength)
        throw EAppServerError("SimpleSql: the SQL text has " + std::to_string(sql.size()) + " bytes; at most " +
                              std::to_string(FConfig.SqlMaxLength) + " are allowed (SqlMaxLength)");
    const std::vector<std::string> fields = SplitTrimmed(VarToStr(VarArrayItem(params, 1)), ',', true);
    if (fields.empty()) throw EAppServerError("SimpleSql: the field list is empty");
    TDbResult result;
    try {
        // The company prefix is expanded before the query runs under QueryLimits, and engine
        // errors are reworded.
        result = CompanyReader(database)->ExecuteSelect(ExpandCompanyPrefix(sql, database), {}, QueryLimits());
    } catch (const EDBEngineError& e) {
        throw EAppServerError("SimpleSql: " + e.Message());
    }
    std::vector<int> index;
    // Each requested field is matched to the first column with the same name, ignoring case, and
    // rows follow the field list's order. Fields "b,a" over columns a, b give rows [b, a].
    for (const auto& f : fields) {
        int found = -1;
        for (std::size_t c = 0; c < result.Columns.size() && found < 0; ++c)
            if (SameText(result.Columns[c], f)) found = static_cast<int>(c);
        if (found < 0) throw EAppServerError("SimpleSql: the query returns no field '" + f + "'");
        index.push_back(found);
    }
    // No rows gives an empty Variant, not an empty array.
    if (result.Rows.empty()) return Variant();
    Variant rows = VarArrayCreate({0, static_cast<int>(result.Rows.size()) - 1});
    for (std::size_t r = 0; r < result.Rows.size(); ++r) {
        Variant row = VarArrayCreate({0, static_cast<int>(index.size()) - 1});
        for (std::size_t k = 0; k < index.size(); ++k) row[static_cast<int>(k)] = result.Rows[r][index[k]];
        rows[static_cast<int>(r)] = row;
    }
    return rows;
}

Variant TAppServer::SystemParameters(const Variant& params, const std::string& database)
{
    // params may be an array, whose first element names the company, or the company itself.
    const std::string company = Trim(VarToStr(VarIsArray(params) ? VarArrayItem(params, 0) : params));
    suite::db::TSystemParameters parameters;
    try {
        parameters = suite::db::ReadSystemParameters(*CompanyReader(database), company);
    } catch (const EDBEngineError& e) {
        throw EAppServerError("SystemParameters: " + e.Message());
    }
    // No parameters gives an empty Variant; otherwise each pair becomes a two-element row.
    if (parameters.empty()) return Variant();
    Variant rows = VarArrayCreate({0, static_cast<int>(parameters.size()) - 1});
    for (std::size_t i = 0; i < parameters.size(); ++i)
        rows[static_cast<int>(i)] = VarArrayOf({Variant(parameters[i].first), Variant(parameters[i].second)});
    return rows;
}

Variant TAppServer::ExchangeRate(const Variant& params, const std::string& database)
{
    // Exactly three elements are required, and the rate kind must be empty or "T".
    if (VarArrayCount(params) != 3)
        throw EAppServerError("ExchangeRate expects [currency code or array of codes, \"T\", date yyyymmdd]");
    const Variant currencies = VarArrayItem(params, 0);
    const std::string kind = UpperCase(Trim(VarToStr(VarArrayItem(params, 1))));
    const std::string day = Trim(VarToStr(VarArrayItem(params, 2)));
    if (!kind.empty() && kind != "T") throw EAppServerError("ExchangeRate: unknown rate kind '" + kind + "'");
    if (!IsDate8(day))
        throw EAppServerError("ExchangeRate: '" + day + "' is no date yyyymmdd");
    const bool several = VarIsArray(currencies);
    // A single code counts as one and returns from inside the loop; an array is capped at
    // SqlMaxRows codes.
    const int count = several ? VarArrayCount(currencies) : 1;
    if (several && static_cast<std::size_t>(count) > FConfig.SqlMaxRows)
        throw EAppServerError("ExchangeRate: more than " + std::to_string(FConfig.SqlMaxRows) + " currencies asked for");
    // Several currencies (the window's whole list) are read in one call, each
    // as the latest rate on or before the date; one without a rate is null
    // there, while a single currency without one is an error.
    const auto reader = CompanyReader(database);
    std::vector<Variant> rates;
    for (int i = 0; i < count; ++i) {
        const std::string currency = Trim(VarToStr(several ? VarArrayItem(currencies, i) : currencies));
        if (currency.empty()) throw EAppServerError("ExchangeRate: no currency code given");
        std::optional<double> rate;
        try {
            rate = suite::db::ExchangeRateOn(*reader, currency, day);
        } catch (const EDBEngineError& e) {
            throw EAppServerError("ExchangeRate: " + e.Message());
        }
        if (!several) {
            if (!rate) throw EAppServerError("ExchangeRate: no rate of currency '" + currency + "' on or before " + day);
            return Variant(*rate);
        }
        rates.push_back(rate ? Variant(*rate) : Null());
    }
    // An empty array of codes gives an empty Variant.
    return rates.empty() ? Variant() : VarArrayOf(rates);
}
