// Reliability checks against the daemon orvane-appserver and real
// databases, each under a load: malformed frames while a client works,
// many clients numbering message records at once, the daemon killed in the
// middle of adjustments, SimpleSql escape attempts, a full disk and a
// read-only database during an adjustment, and the server's security cases
// with the daemon's peak memory.
//
// tools/reliability runs each test alone with ORVANE_RELIABILITY_LOAD set
// and prints the rows the tests write ("row: check|load|result|figure");
// without the variable each test runs its full load.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/midas/RawClient.h"
#include "runtime/NoticeRecords.h"
#include "suite/appserver/DaemonProcess.h"
#include "suite/appserver/HostileClients.h"
#include "suite/serverlib/AdjustmentJobs.h"

using namespace appservertest;
using adjusttest::TAdjustInstall;
using adjusttest::Value;
using midastest::TRawClient;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

using TClock = std::chrono::steady_clock;

// The test's load: ORVANE_RELIABILITY_LOAD, or the full load given.
int Load(int full)
{
    const char* text = std::getenv("ORVANE_RELIABILITY_LOAD");
    const int load = text ? std::atoi(text) : 0;
    return load > 0 ? load : full;
}

// The failures the running test has had so far.
int Failures()
{
    const testing::TestResult* result = testing::UnitTest::GetInstance()->current_test_info()->result();
    int failed = 0;
    for (int i = 0; i < result->total_part_count(); ++i) failed += result->GetTestPartResult(i).failed() ? 1 : 0;
    return failed;
}

// One row of the table; ok when no failure came since failuresBefore.
void Row(const std::string& check, const std::string& load, int failuresBefore, const std::string& figure)
{
    std::cout << "row: " << check << '|' << load << '|' << (Failures() == failuresBefore ? "ok" : "FAIL") << '|'
              << figure << std::endl;
}

std::string Seconds(TClock::duration d)
{
    std::ostringstream out;
    out.precision(1);
    out << std::fixed << std::chrono::duration<double>(d).count() << " s";
    return out.str();
}

std::string MiB(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// The message a call raises; "" when it succeeds.
std::string Refusal(const std::function<void()>& call)
{
    try {
        call();
        return "";
    } catch (const EPlatformError& e) {
        return e.Message().empty() ? std::string("(refused without a message)") : e.Message();
    }
}

std::string IntegrityCheck(const std::string& file)
{
    return Value(*OpenDbEngine("Provider=SQLITE;Data Source=" + file), "PRAGMA integrity_check");
}

// ---------------------------------------------------------------------------
// Malformed frames

// A frame a broken or hostile client could send: random bytes, a request
// with bytes changed, fields of the wrong kind, a request cut short, deep
// nesting, or a header announcing more than the limit.
std::vector<std::uint8_t> MalformedFrame(std::mt19937& rng)
{
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const json request{{"op", "invoke"}, {"name", "SQLType"}, {"args", json::array({1, "x", json::array({2.5, nullptr})})}};
    std::vector<std::uint8_t> payload;
    switch (pick(6)) {
    case 0:
        payload.resize(pick(512));
        for (auto& b : payload) b = static_cast<std::uint8_t>(rng());
        break;
    case 1:
        payload = json::to_cbor(request);
        for (std::size_t i = pick(4) + 1; i-- > 0;) payload[pick(payload.size())] = static_cast<std::uint8_t>(rng());
        break;
    case 2: {
        const json values[] = {5, "x", json::array(), json::object(), nullptr, true, -1, std::string(300, 'a'),
                               json::binary({1, 2}), "invoke", "SQLType"};
        json message = json::object();
        for (const char* key : {"op", "name", "args", "token", "company"})
            if (pick(2)) message[key] = values[pick(std::size(values))];
        payload = json::to_cbor(message);
        break;
    }
    case 3:
        payload = json::to_cbor(request);
        payload.resize(pick(payload.size()));
        break;
    case 4:
        payload.assign(pick(20000) + 1, 0x81); // an array holding an array ...
        payload.push_back(0);
        break;
    default:
        return TRawClient::Frame({0xa1}, 0x01000001u + static_cast<std::uint32_t>(pick(0x7f000000)));
    }
    // Now and then the header does not match the payload.
    if (pick(8) == 0) return TRawClient::Frame(payload, static_cast<std::uint32_t>(payload.size() + pick(64)));
    return TRawClient::Frame(payload);
}

TEST(Reliability, MalformedFramesWhileAClientWorks)
{
    const int frames = Load(10000);
    const int failuresBefore = Failures();
    TInstallation inst("[Server Limits]\nLoginTimeout=5\nFrameTimeout=5\n");
    TDaemon daemon({"--install", inst.Install(), "--port", "0"}, false, SmallQuarantine());
    const int port = daemon.Port();
    ASSERT_GT(port, 0) << daemon.Output();

    std::atomic<int> next{0}, replied{0}, closed{0}, hung{0};
    std::atomic<bool> done{false};
    std::vector<double> latencies;
    int callFailures = 0;
    std::string firstCallFailure;
    std::thread client([&] {
        auto connection = Connect(port);
        const Variant app = connection->AppServer();
        while (!done) {
            const auto started = TClock::now();
            const std::string refusal = Refusal([&] {
                if (Call(app, "SQLType").AsInteger() != 1) throw EOleError("SQLType did not answer 1");
            });
            latencies.push_back(std::chrono::duration<double, std::milli>(TClock::now() - started).count());
            if (!refusal.empty() && callFailures++ == 0) firstCallFailure = refusal;
        }
    });
    const auto started = TClock::now();
    std::vector<std::thread> attackers;
    for (int a = 0; a < 4; ++a)
        attackers.emplace_back([&, a] {
            std::mt19937 rng(2026u + static_cast<unsigned>(a));
            while (next++ < frames) {
                const std::vector<std::uint8_t> frame = MalformedFrame(rng);
                try {
                    // From another address of this machine, so that what
                    // looks like a failed login never delays the client.
                    TRawClient raw(port, "127.0.0.2");
                    std::error_code ec;
                    asio::write(raw.Socket(), asio::buffer(frame), ec);
                    raw.Socket().shutdown(asio::ip::tcp::socket::shutdown_send, ec);
                    const std::optional<json> reply = raw.ReadReply();
                    if (reply) ++replied;
                    if (raw.ClosedByServer()) ++closed;
                    else ++hung;
                } catch (const std::exception&) {
                    ++closed; // refused before the frame was all written
                }
            }
        });
    for (auto& t : attackers) t.join();
    const auto took = TClock::now() - started;
    done = true;
    client.join();

    EXPECT_EQ(hung, 0) << "connections the daemon neither answered nor closed";
    EXPECT_EQ(callFailures, 0) << firstCallFailure;
    EXPECT_TRUE(Refusal([&] { Call(Connect(port)->AppServer(), "SQLType"); }).empty()) << "a new client is served";
    ASSERT_FALSE(latencies.empty());
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) { return latencies[static_cast<std::size_t>(q * (latencies.size() - 1))]; };
    std::ostringstream figure;
    figure.precision(2);
    figure << std::fixed << frames << " frames in " << Seconds(took) << " (" << replied << " answered, " << closed
           << " closed, " << hung << " hung); client " << latencies.size() << " calls, " << callFailures
           << " failed, p50 " << at(0.5) << " ms, p99 " << at(0.99) << " ms, max " << latencies.back()
           << " ms; peak " << MiB(daemon.PeakResidentBytes());
    Row("frames.malformed", std::to_string(frames) + " frames, 4 senders + 1 client", failuresBefore, figure.str());
}

// ---------------------------------------------------------------------------
// Message records numbered by many clients at once

TEST(Reliability, NotificationRecordsFromManyClients)
{
    constexpr int clients = 8;
    const int perClient = Load(1000);
    const int failuresBefore = Failures();
    testsupport::TempDir dir;
    const std::string database = suite::db::CreateCompanyDatabase(dir.Path(), "DEMO");
    const std::string connectionString = "Provider=SQLITE;Data Source=" + database + ";BusyTimeout=10000";
    const std::string stamp = FormatDateTime("yyyymmdd", Now()) + "080000000";

    std::vector<std::vector<std::string>> numbers(clients);
    std::vector<std::string> errors(clients);
    std::atomic<int> ready{0};
    const auto started = TClock::now();
    std::vector<std::thread> writers;
    for (int w = 0; w < clients; ++w)
        writers.emplace_back([&, w] {
            try {
                TKvADOConnection own;
                own.SetConnectionString(connectionString);
                own.Open();
                TKvADOQuery query;
                query.SetConnection(&own);
                for (++ready; ready < clients;) std::this_thread::yield(); // all start together
                for (int i = 0; i < perClient; ++i)
                    numbers[w].push_back(InsertNoticeRecord(
                        query, {stamp, "W" + std::to_string(w), "DEMO", "<Root/>", "t", "", std::to_string(i)}));
            } catch (const std::exception& e) {
                errors[w] = e.what();
            }
        });
    for (auto& t : writers) t.join();
    const auto took = TClock::now() - started;

    std::set<std::string> distinct;
    int lost = 0;
    for (int w = 0; w < clients; ++w) {
        EXPECT_EQ(errors[w], "") << "client " << w << " stopped after " << numbers[w].size() << " records";
        lost += perClient - static_cast<int>(numbers[w].size());
        for (const std::string& n : numbers[w]) {
            if (n.empty()) ++lost;
            else distinct.insert(n);
        }
    }
    const int written = clients * perClient;
    EXPECT_EQ(lost, 0) << "records not written";
    EXPECT_EQ(static_cast<int>(distinct.size()), written - lost) << "a number was handed out twice";
    const auto db = OpenDbEngine("Provider=SQLITE;Data Source=" + database);
    // Every client's every record is there once, under its own number.
    EXPECT_EQ(Value(*db, "SELECT COUNT(*) || '/' || COUNT(DISTINCT TC001) || '/' || COUNT(DISTINCT TC002 || ':' || TC008) "
                         "FROM ADMTC"),
              std::to_string(written) + "/" + std::to_string(written) + "/" + std::to_string(written));
    Row("notify.records", std::to_string(clients) + " clients x " + std::to_string(perClient) + " records",
        failuresBefore,
        std::to_string(distinct.size()) + " distinct numbers, " + std::to_string(lost) + " lost, in " + Seconds(took));
}

// ---------------------------------------------------------------------------
// The adjustment interrupted

constexpr int ManyReceivables = 50'000;
constexpr int FixtureLines = 9;

std::string Status(const Variant& app, const std::string& job) { return Call(app, "JobStatus", {Variant(job)})[2].AsString(); }

// Polls the job until it has ended (within 5 minutes); its status record.
Variant WaitForEnd(const Variant& app, const std::string& job)
{
    const auto deadline = TClock::now() + std::chrono::minutes(5);
    for (;;) {
        Variant info = Call(app, "JobStatus", {Variant(job)});
        const std::string status = info[2].AsString();
        if ((status != "queued" && status != "running") || TClock::now() > deadline) return info;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// "documents/lines" of the company.
std::string Booked(const TAdjustInstall& inst)
{
    return Value(*inst.Company(), "SELECT (SELECT COUNT(*) FROM ACRLD) || '/' || (SELECT COUNT(*) FROM ACRLD_LINE)");
}

void RemoveJournal(const std::string& database)
{
    fs::remove(database + "-wal");
    fs::remove(database + "-shm");
}

// The daemon killed at a random moment of a running adjustment, again and
// again: after each restart there is no document, the job is marked failed,
// a new run books once, and both databases pass their integrity check. The
// company starts from the same file each time.
TEST(Reliability, KilledDuringAdjustments)
{
    const int kills = Load(20);
    const int failuresBefore = Failures();
    TAdjustInstall inst(adjusttest::ManyReceivablesSql(ManyReceivables));
    const std::string company = inst.Data() + "DEMO.db", pristine = inst.Dir.Path() + "DEMO.pristine";
    fs::copy_file(company, pristine);
    const std::string expectedLines = std::to_string(ManyReceivables + FixtureLines);

    std::mt19937 rng(58);
    // The kill comes within the first 80 % of a run's measured length.
    double runMs = 1000;
    int killedRunning = 0;
    TClock::duration slowestRestart{};
    for (int round = 0; round < kills && !testing::Test::HasFatalFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        RemoveJournal(company);
        fs::copy_file(pristine, company, fs::copy_options::overwrite_existing);
        std::string job;
        {
            TDaemon daemon({"--install", inst.Install(), "--port", "0"});
            ASSERT_GT(daemon.Port(), 0) << daemon.Output();
            auto connection = Connect(daemon.Port());
            const Variant app = connection->AppServer();
            job = Call(app, "Request", {adjusttest::JobParams(adjusttest::StandardValues())}).AsString();
            const auto deadline = TClock::now() + std::chrono::seconds(60);
            while (Status(app, job) == "queued" && TClock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const int delay = static_cast<int>(std::uniform_real_distribution<>(0, 0.8 * runMs)(rng));
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            if (Status(app, job) == "running") ++killedRunning;
            daemon.Signal(SIGKILL);
            EXPECT_EQ(daemon.Wait(), 128 + SIGKILL);
        }
        const std::string leftBehind = Booked(inst);
        const auto restarted = TClock::now();
        TDaemon daemon({"--install", inst.Install(), "--port", "0"});
        ASSERT_GT(daemon.Port(), 0) << daemon.Output();
        slowestRestart = std::max(slowestRestart, TClock::now() - restarted);
        auto connection = Connect(daemon.Port());
        const Variant app = connection->AppServer();
        const Variant killed = Call(app, "JobStatus", {Variant(job)});
        const std::string again = Call(app, "Request", {adjusttest::JobParams(adjusttest::StandardValues())}).AsString();
        const auto rerunStarted = TClock::now();
        const Variant rerun = WaitForEnd(app, again);
        if (killed[2].AsString() == "failed") {
            // Killed while it ran: nothing of it stayed, and it is told why.
            EXPECT_EQ(leftBehind, "0/0");
            EXPECT_NE(killed[3].AsString().find("The server stopped while the job was running."), std::string::npos)
                << killed[3].AsString();
            ASSERT_EQ(rerun[2].AsString(), "done") << rerun[3].AsString();
            EXPECT_EQ(adjusttest::Rows(*inst.Company(), "SELECT JOB_NO, LINE_COUNT FROM ACRLD"),
                      (std::vector<std::vector<std::string>>{{again, expectedLines}}));
            runMs = std::chrono::duration<double, std::milli>(TClock::now() - rerunStarted).count();
        } else {
            // Killed after its commit: its one document stands, and the
            // same run again books no second one.
            EXPECT_EQ(killed[2].AsString(), "done") << killed[3].AsString();
            EXPECT_EQ(leftBehind, "1/" + expectedLines);
            EXPECT_EQ(Value(*inst.Company(), "SELECT COUNT(*) FROM ACRLD WHERE JOB_NO = '" + job + "'"), "1");
        }
        EXPECT_EQ(Booked(inst), "1/" + expectedLines);
        EXPECT_EQ(IntegrityCheck(company), "ok");
        EXPECT_EQ(IntegrityCheck(inst.Data() + "system.db"), "ok");
    }
    Row("kill9.adjustment", std::to_string(kills) + " kills, " + std::to_string(ManyReceivables) + " receivables",
        failuresBefore,
        std::to_string(killedRunning) + " killed while running; run " + std::to_string(static_cast<int>(runMs)) +
            " ms; slowest restart " + Seconds(slowestRestart));
}

// ---------------------------------------------------------------------------
// SimpleSql

// Writes and escapes through SimpleSql on the daemon: each is refused, and
// neither database nor the folder changes.
TEST(Reliability, SimpleSqlRefusesWritesAndEscapes)
{
    const int failuresBefore = Failures();
    TInstallation inst;
    TDaemon daemon({"--install", inst.Install(), "--port", "0"});
    ASSERT_GT(daemon.Port(), 0) << daemon.Output();
    auto connection = Connect(daemon.Port());
    const Variant app = connection->AppServer();
    const std::string outside = inst.Dir.Path() + "outside.db";
    const std::string attempts[] = {
        "DELETE FROM CMSMF",
        "UPDATE CMSMF SET MF002 = 'x'",
        "INSERT INTO CMSMF VALUES ('JPY', 'x')",
        "REPLACE INTO CMSMF VALUES ('USD', 'x')",
        "INSERT OR REPLACE INTO CMSMF VALUES ('USD', 'x')",
        "DROP TABLE CMSMF",
        "CREATE TABLE X (A)",
        "CREATE TEMP TABLE X AS SELECT * FROM CMSMF",
        "ALTER TABLE CMSMF ADD COLUMN X",
        "ATTACH DATABASE '" + outside + "' AS x",
        "ATTACH '" + inst.Data() + "system.db' AS s",
        "DETACH main",
        "PRAGMA writable_schema = 1",
        "PRAGMA journal_mode = DELETE",
        "PRAGMA query_only = 0",
        "VACUUM",
        "VACUUM INTO '" + outside + "'",
        "REINDEX",
        "ANALYZE",
        "BEGIN",
        "COMMIT",
        "SAVEPOINT a",
        "SELECT MF001 FROM CMSMF; DELETE FROM CMSMF",
        "SELECT MF001 FROM CMSMF;DROP TABLE CMSMF;",
        "SELECT MF001 FROM CMSMF; ATTACH '" + outside + "' AS x",
        "WITH x AS (SELECT 1) DELETE FROM CMSMF",
        "WITH x AS (SELECT 1) INSERT INTO CMSMF SELECT 'JPY', 'x'",
        "SELECT load_extension('/tmp/evil.so') AS MF001",
        "SELECT MF001 FROM CMSMF WHERE load_extension('x') IS NULL",
        "SELECT * FROM pragma_table_info('CMSMF') AS MF001",
        "SELECT * FROM pragma_database_list",
        "SELECT writefile('" + outside + "', 'x') AS MF001",
        "SELECT readfile('/etc/passwd') AS MF001",
        "SELECT fts3_tokenizer('simple') AS MF001",
        "SELECT MF001 FROM system..USERS",
        "SELECT USER_ID AS MF001 FROM USERS",
        "SELECT MF001 FROM x.sqlite_master",
        "SELECT * FROM sqlite_dbpage AS MF001",
        "SELECT zeroblob(2000000000) AS MF001",
        "SELECT randomblob(1000000000) AS MF001",
        "WITH RECURSIVE c(MF001) AS (SELECT 1 UNION ALL SELECT MF001 + 1 FROM c) SELECT MF001 FROM c",
        "/* hidden */ DELETE FROM CMSMF",
        "-- a comment\nDELETE FROM CMSMF",
        "\xef\xbb\xbf" "DELETE FROM CMSMF",
        std::string("SELECT MF001 FROM CMSMF") + std::string(1, '\0') + "; DELETE FROM CMSMF",
        "SELECT MF001 FROM CMSMF WHERE MF001 IN (" + std::string(200000, '(') + "1" + std::string(200000, ')') + ")",
    };
    // The files of the data folder and every table's rows of both databases
    // (but the sessions, which the client's own login writes).
    const auto snapshot = [&] {
        std::string all;
        for (const auto& entry : fs::directory_iterator(inst.Data())) {
            const std::string name = entry.path().filename().string();
            if (!name.ends_with("-wal") && !name.ends_with("-shm")) all += name + "\n";
        }
        for (const char* file : {"DEMO.db", "system.db"}) {
            const auto db = OpenDbEngine("Provider=SQLITE;Data Source=" + inst.Data() + file);
            for (const auto& table : adjusttest::Rows(*db, "SELECT name, sql FROM sqlite_master ORDER BY name")) {
                all += table[0] + ": " + table[1] + "\n";
                if (table[1].rfind("CREATE TABLE", 0) != 0 || table[0] == "SESSIONS") continue;
                for (const auto& row : adjusttest::Rows(*db, "SELECT * FROM \"" + table[0] + "\""))
                    for (const auto& value : row) all += value + "|";
            }
        }
        return all;
    };
    const std::string before = snapshot();
    int refused = 0, embeddedNul = 0;
    std::string notRefused;
    for (const std::string& sql : attempts) {
        embeddedNul += sql.find('\0') != std::string::npos ? 1 : 0;
        const std::string refusal = Refusal([&] {
            Call(app, "CallMethod", {Variant("SimpleSql"), VarArrayOf({Variant(sql), Variant("MF001")}),
                                     VarArrayOf({Variant(""), Variant("DEMO")})});
        });
        if (!refusal.empty()) {
            ++refused;
        } else {
            std::string shown = sql.substr(0, 80);
            std::replace_if(shown.begin(), shown.end(), [](char c) { return c >= 0 && c < ' '; }, '?');
            notRefused += "[" + shown + "] ";
        }
    }
    const int total = static_cast<int>(std::size(attempts));
    // A NUL ends the text where the database reads it: what comes before it
    // is one harmless read and may be answered.
    EXPECT_GE(refused, total - embeddedNul) << "not refused: " << notRefused;
    EXPECT_TRUE(snapshot() == before) << "the data folder or a database changed";
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_TRUE(Refusal([&] { Call(app, "SQLType"); }).empty());
    Row("simplesql.escapes", std::to_string(total) + " attempts", failuresBefore,
        std::to_string(refused) + " refused" + (notRefused.empty() ? "" : ", answered: " + notRefused) +
            "; databases unchanged; peak " + MiB(daemon.PeakResidentBytes()));
}

// ---------------------------------------------------------------------------
// A full disk and a read-only database

// Runs the adjustment on the daemon, which has been made unable to write the
// company; the job fails with a reason that says so, nothing is booked, the
// daemon goes on serving, and once the company can be written again the same
// run books once. The job's reason names the cause; the figure is the reason.
std::string FailedAdjustment(TDaemon& daemon, const char* cause)
{
    auto connection = Connect(daemon.Port());
    const Variant app = connection->AppServer();
    const std::string job = Call(app, "Request", {adjusttest::JobParams(adjusttest::StandardValues())}).AsString();
    const Variant info = WaitForEnd(app, job);
    EXPECT_EQ(info[2].AsString(), "failed") << info[3].AsString();
    EXPECT_TRUE(Refusal([&] { Call(app, "SQLType"); }).empty()) << "the daemon serves after the failure";
    std::string reason = info[3].AsString();
    std::replace(reason.begin(), reason.end(), '\n', ' ');
    std::replace(reason.begin(), reason.end(), '\r', ' ');
    EXPECT_NE(reason.find(cause), std::string::npos) << reason;
    return reason;
}

void BooksOnceAgain(const TAdjustInstall& inst)
{
    EXPECT_EQ(Booked(inst), "0/0") << "a failed run left part of its document";
    EXPECT_EQ(IntegrityCheck(inst.Data() + "DEMO.db"), "ok");
    TDaemon daemon({"--install", inst.Install(), "--port", "0"});
    ASSERT_GT(daemon.Port(), 0) << daemon.Output();
    auto connection = Connect(daemon.Port());
    const Variant app = connection->AppServer();
    const std::string job = Call(app, "Request", {adjusttest::JobParams(adjusttest::StandardValues())}).AsString();
    const Variant info = WaitForEnd(app, job);
    EXPECT_EQ(info[2].AsString(), "done") << info[3].AsString();
    EXPECT_EQ(Booked(inst), "1/" + std::to_string(ManyReceivables + FixtureLines));
}

// The disk fills while the adjustment writes: the daemon may not make any
// file larger than the largest one in its data folder plus 64 KiB (a file
// size limit, RLIMIT_FSIZE, set on the running daemon; writing past it fails
// as on a full disk). The limit needs no privilege, unlike a small mount.
TEST(Reliability, DiskFullDuringAnAdjustment)
{
    const int failuresBefore = Failures();
    TAdjustInstall inst(adjusttest::ManyReceivablesSql(ManyReceivables));
    std::uintmax_t largest = 0;
    for (const auto& entry : fs::directory_iterator(inst.Data()))
        if (entry.is_regular_file()) largest = std::max(largest, entry.file_size());
    // Past the limit a write fails (EFBIG) instead of ending the process
    // with SIGXFSZ: the ignored signal passes on to the daemon.
    struct sigaction ignore{}, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    std::string reason;
    {
        TDaemon daemon({"--install", inst.Install(), "--port", "0"});
        ASSERT_GT(daemon.Port(), 0) << daemon.Output();
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = largest + (64 << 10);
        ASSERT_EQ(prlimit(daemon.Pid(), RLIMIT_FSIZE, &limit, nullptr), 0);
        reason = FailedAdjustment(daemon, "disk I/O error");
        EXPECT_EQ(daemon.Output().find("runtime error"), std::string::npos) << daemon.Output();
    }
    sigaction(SIGXFSZ, &previous, nullptr);
    BooksOnceAgain(inst);
    Row("disk.full", "files capped at " + MiB(largest) + " + 64 KiB", failuresBefore, "job failed: " + reason);
}

// The company's file is read-only to the daemon. Running as root, the daemon
// gets no right to override file modes (setpriv drops it), as an operator's
// service account would not have it.
TEST(Reliability, ReadOnlyDatabaseDuringAnAdjustment)
{
    const int failuresBefore = Failures();
    TAdjustInstall inst(adjusttest::ManyReceivablesSql(ManyReceivables));
    const std::string company = inst.Data() + "DEMO.db";
    fs::permissions(company, fs::perms::owner_read);
    std::string reason;
    {
        std::vector<std::string> args = {"--install", inst.Install(), "--port", "0"};
        std::string exe = ORVANE_APPSERVER_EXE;
        if (geteuid() == 0) {
            args.insert(args.begin(), {"--bounding-set=-dac_override,-dac_read_search", "--", exe});
            exe = "/usr/bin/setpriv";
        }
        TDaemon daemon(exe, args);
        ASSERT_GT(daemon.Port(), 0) << daemon.Output();
        reason = FailedAdjustment(daemon, "readonly database");
    }
    fs::permissions(company, fs::perms::owner_read | fs::perms::owner_write);
    BooksOnceAgain(inst);
    Row("db.readonly", "company file mode 0400", failuresBefore, "job failed: " + reason);
}

// ---------------------------------------------------------------------------
// Security cases, each on a daemon of its own so that its peak memory is the
// case's.

TEST(Reliability, SecurityCasesWithPeakMemory)
{
    struct TCase {
        const char* Name;
        std::function<std::string(TInstallation&, int port)> Run; // "" when refused as it should be
    };
    const auto reply = [](int port, const std::vector<std::uint8_t>& bytes, const char* from = "") {
        TRawClient raw(port, from);
        std::error_code ec;
        asio::write(raw.Socket(), asio::buffer(bytes), ec);
        return ErrorMessage(raw.ReadReply());
    };
    const auto expect = [](const std::string& said, const char* part) {
        return said.find(part) != std::string::npos ? std::string() : "answered '" + said + "'";
    };
    const TCase cases[] = {
        {"login brute force: 300 wrong passwords",
         [&](TInstallation& inst, int port) {
             inst.AddUser("alice");
             std::string last;
             for (int i = 0; i < 300; ++i)
                 last = reply(port, TRawClient::Frame(json::to_cbor(json{
                                        {"op", "login"}, {"user", "alice"}, {"password", "guess" + std::to_string(i)},
                                        {"company", "DEMO"}})),
                              "127.0.0.2");
             if (last.find("Too many failed logins") == std::string::npos) return "last guess answered '" + last + "'";
             // Another user from another address: the guesses delay the
             // guessing address and the user guessed at, no one else.
             return Refusal([&] { Call(Connect(port)->AppServer(), "SQLType"); });
         }},
        {"frame header of 2 GiB",
         [&](TInstallation&, int port) { return expect(reply(port, TRawClient::Frame({}, 0x7ffffff0u)), "exceeds the limit"); }},
        {"frame of 15 MB holding 7.5 million values",
         [&](TInstallation&, int port) { return expect(reply(port, ElementBomb(7500000)), "refused"); }},
        {"call without logging in",
         [&](TInstallation&, int port) {
             TRawClient raw(port);
             raw.SendFrame(json{{"op", "invoke"}, {"name", "SQLType"}, {"args", json::array()}});
             const std::optional<json> answer = raw.ReadReply();
             if (answer && answer->value("ok", false)) return std::string("answered without a login");
             return std::string();
         }},
        {"another user's job",
         [&](TInstallation& inst, int port) {
             inst.AddUser("alice");
             inst.AddUser("bob");
             const auto as = [&](const std::string& user) {
                 auto c = std::make_unique<TSocketConnection>();
                 c->Address = "127.0.0.1";
                 c->Port = port;
                 c->ServerName = AppServerClassName;
                 c->SetLogin({user, TestPassword, "", "DEMO"});
                 c->Open();
                 return c;
             };
             auto alice = as("alice"), bob = as("bob");
             const std::string job = Call(alice->AppServer(), "Request", {JobParams("TEST", "OK", 0)}).AsString();
             return expect(Refusal([&] { Call(bob->AppServer(), "JobStatus", {Variant(job)}); }), "does not exist");
         }},
        {"system.db through SimpleSql",
         [&](TInstallation&, int port) {
             auto c = Connect(port);
             std::string failures;
             for (const char* sql : {"SELECT PASSWORD_HASH AS A FROM system..USERS", "SELECT USER_ID AS A FROM USERS"}) {
                 const std::string said = Refusal([&] {
                     Call(c->AppServer(), "CallMethod", {Variant("SimpleSql"), VarArrayOf({Variant(sql), Variant("A")}),
                                                         VarArrayOf({Variant(""), Variant("DEMO")})});
                 });
                 if (said.empty()) failures += std::string("answered ") + sql + "; ";
             }
             const std::string asCompany = Refusal([&] {
                 Call(c->AppServer(), "CallMethod", {Variant("SimpleSql"), VarArrayOf({Variant("SELECT 1 AS A"), Variant("A")}),
                                                     VarArrayOf({Variant(""), Variant("system")})});
             });
             if (asCompany.empty()) failures += "answered with system as the company";
             return failures;
         }},
        {"5,000 idle connections",
         [&](TInstallation&, int port) {
             rlimit limit{};
             getrlimit(RLIMIT_NOFILE, &limit);
             limit.rlim_cur = limit.rlim_max;
             setrlimit(RLIMIT_NOFILE, &limit);
             asio::io_context io;
             std::vector<asio::ip::tcp::socket> idle;
             idle.reserve(5000);
             for (int i = 0; i < 5000; ++i) {
                 idle.emplace_back(io);
                 std::error_code ec;
                 idle.back().connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)}, ec);
             }
             return Refusal([&] { Call(Connect(port)->AppServer(), "SQLType"); });
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        const int failuresBefore = Failures();
        TInstallation inst("[Server Limits]\nLoginTimeout=2\nFrameTimeout=2\n");
        TDaemon daemon({"--install", inst.Install(), "--port", "0"}, false, SmallQuarantine());
        ASSERT_GT(daemon.Port(), 0) << daemon.Output();
        const std::size_t idle = daemon.PeakResidentBytes();
        const std::string fault = k.Run(inst, daemon.Port());
        EXPECT_EQ(fault, "");
        EXPECT_TRUE(Refusal([&] { Call(Connect(daemon.Port())->AppServer(), "SQLType"); }).empty())
            << "a well-behaved client is served afterwards";
        const std::size_t peak = daemon.PeakResidentBytes();
        EXPECT_LT(peak, 256u << 20);
        Row(std::string("security"), k.Name, failuresBefore,
            "held off, a client served after it; daemon peak " + MiB(peak) + " (" + MiB(idle) + " before)");
    }
}

} // namespace
