// The adjustment run end to end: the host runs QTVB58C.so over the
// demonstration data, directly and in the background, in-process and
// against the daemon; the document the run wrote is checked against an
// independent computation of every open receivable's new home amount.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "../suite/appserver/LinkProxy.h"
#include "AdjustmentSite.h"
#include "platform/core/SysUtils.h"

namespace {

using namespace adjustmenttest;

std::vector<std::vector<Variant>> Query(const TSite& site, const std::string& sql,
                                        const std::string& database = std::string())
{
    TKvADOConnection c;
    c.SetConnectionString(suite::db::ConnectionStringFor(database.empty() ? site.Database() : database));
    c.Open();
    std::vector<std::vector<Variant>> rows = c.Engine().Execute(sql, {}).Rows;
    c.Close();
    return rows;
}

// a × b / 10^scale rounded half away from zero, exactly.
std::int64_t ScaledProduct(std::int64_t a, std::int64_t b, int scale)
{
    __int128 p = static_cast<__int128>(a) * b;
    __int128 d = 1;
    for (int i = 0; i < scale; ++i) d *= 10;
    const bool negative = p < 0;
    if (negative) p = -p;
    const __int128 q = (p + d / 2) / d;
    return static_cast<std::int64_t>(negative ? -q : q);
}

// Every open receivable of a foreign currency dated on or before the date
// at the currency's rate on that date, as the window proposes it (7
// decimals): invoice number -> new home amount in home minor units.
std::map<std::string, std::int64_t> ExpectedHomeAmounts(const TSite& site, const std::string& date)
{
    const auto home = Query(site, "SELECT AMOUNT_DECIMALS FROM CMSMF WHERE MF001 = "
                                  "(SELECT VALUE FROM SYSTEM_PARAMETER WHERE NAME = 'Sys003')");
    const int homeDecimals = home.at(0).at(0).AsInteger();
    std::map<std::string, std::int64_t> expected;
    const auto invoices = Query(site, "SELECT I.INVOICE_NO, I.OPEN_AMOUNT, F.AMOUNT_DECIMALS,"
                                      " (SELECT MG003 FROM CMSMG WHERE MG001 = I.CURRENCY AND MG002 <= '" + date +
                                      "' ORDER BY MG002 DESC LIMIT 1)"
                                      " FROM AR_INVOICE I JOIN CMSMF F ON F.MF001 = I.CURRENCY"
                                      " WHERE I.OPEN_AMOUNT > 0 AND I.INVOICE_DATE <= '" + date + "' AND I.CURRENCY <>"
                                      " (SELECT VALUE FROM SYSTEM_PARAMETER WHERE NAME = 'Sys003')");
    for (const auto& row : invoices) {
        const std::int64_t rate = std::llround(row[3].AsDouble() * 1e7);
        const int decimals = row[2].AsInteger();
        std::int64_t homeUnit = 1;
        for (int i = 0; i < homeDecimals; ++i) homeUnit *= 10;
        expected[row[0].AsString()] = ScaledProduct(row[1].AsInt64(), rate * homeUnit, decimals + 7);
    }
    return expected;
}

// The new home amount of every line the run wrote: invoice number -> home
// minor units.
std::map<std::string, std::int64_t> WrittenHomeAmounts(const TSite& site)
{
    std::map<std::string, std::int64_t> written;
    for (const auto& line : Query(site, "SELECT INVOICE_NO, NEW_HOME_AMOUNT FROM ACRLD_LINE"))
        written[line[0].AsString()] = line[1].AsInt64();
    return written;
}

class AdjustmentRunTest : public ::testing::TestWithParam<TServerKind> {};

// Direct processing as a user starts it: the window's button where it is
// enabled (a server in this process); over a socket, where the button stays
// disabled, the host's run request (mode 5) does. Either way the window closes.
std::vector<json> DirectRun(TServerKind kind, const std::string& date)
{
    if (kind == TServerKind::InProcess) return {Click("btnQuery"), Click("btnCancel"), Cmd("process")};
    return {{{"cmd", "run"}, {"mode", 5}, {"values", {{"me01", date}}}}, Cmd("process")};
}

TEST_P(AdjustmentRunTest, ADirectRunWritesTheDocumentAndTheNextWaitsForItsConfirmation)
{
    const TSite site(GetParam(), TSite::TDemoData{"20261130", 60});
    std::vector<json> script = {Create(), Cmd("show")};
    for (const json& c : ChangeDate("2026/11/30")) script.push_back(c);
    for (const json& c : DirectRun(GetParam(), "2026/11/30")) script.push_back(c);
    const std::vector<json> events = site.RunScript(script);
    std::string jobNo;
    for (const json& e : events)
        if (e.value("event", "") == "result" && e["value"].is_string()) jobNo = e["value"];
    ASSERT_FALSE(jobNo.empty()) << site.Errors();
    const std::vector<std::string> trace = Trace(site.RunScript(script));
    ASSERT_FALSE(trace.empty()) << site.Errors();
    EXPECT_EQ("dialog B;200319", trace.back()) << "the second run waits for the document's confirmation";

    const auto documents = Query(site, "SELECT LD001, LD002, LD012, JOB_NO, TOTAL_DIFFERENCE FROM ACRLD");
    ASSERT_EQ(1u, documents.size()) << site.Errors();
    EXPECT_EQ("N", documents[0][2].AsString());
    EXPECT_EQ(jobNo, documents[0][3].AsString());

    // Every open receivable revalued at the proposed rate, to the last minor unit.
    const std::map<std::string, std::int64_t> expected = ExpectedHomeAmounts(site, "20261130");
    std::map<std::string, std::int64_t> written;
    std::int64_t total = 0;
    for (const auto& line : Query(site, "SELECT L.INVOICE_NO, L.NEW_HOME_AMOUNT, L.DIFFERENCE, I.HOME_AMOUNT"
                                        " FROM ACRLD_LINE L JOIN AR_INVOICE I ON I.INVOICE_NO = L.INVOICE_NO")) {
        written[line[0].AsString()] = line[1].AsInt64();
        EXPECT_EQ(line[1].AsInt64() - line[3].AsInt64(), line[2].AsInt64()) << line[0].AsString();
        total += line[2].AsInt64();
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(expected, written);
    EXPECT_EQ(total, documents[0][4].AsInt64());
    EXPECT_GE(Query(site, "SELECT TC001 FROM ADMTC").size(), 1u) << "the message rule of direct runs";

    // Confirmed, the document lets the next run through.
    const std::string confirm = std::string(ORVANE_APPSERVER_EXE) + " confirm-adjustment --install " +
                                site.Dir.Path() + " --company DEMO --type " + documents[0][0].AsString() +
                                " --number " + documents[0][1].AsString() + " >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(confirm.c_str()));
    const std::vector<json> again = site.RunScript(script);
    const std::vector<std::string> second = Trace(again);
    EXPECT_EQ(0, std::count(second.begin(), second.end(), "dialog B;200319"));
    // At the rates just booked no receivable changes in value: no document
    // that would only wait for its confirmation.
    EXPECT_EQ(1u, Query(site, "SELECT LD002 FROM ACRLD").size()) << site.Errors();
    if (GetParam() == TServerKind::InProcess) {
        std::string report;
        for (const json& e : again)
            if (e.value("event", "") == "dialog") report += e.value("text", "");
        EXPECT_NE(std::string::npos, report.find("金额都没有变化，没有生成汇差调整单。")) << report;
    }
}

// The job number the host reported as the window's result.
std::string ResultJob(const std::vector<json>& events)
{
    std::string jobNo;
    for (const json& e : events)
        if (e.value("event", "") == "result" && e["value"].is_string()) jobNo = e["value"];
    return jobNo;
}

// The status and messages of a job in the application server's job table.
std::vector<Variant> JobRow(const TSite& site, const std::string& jobNo)
{
    const auto rows = Query(site, "SELECT STATUS, MESSAGES FROM JOBS WHERE JOB_NO = '" + jobNo + "'",
                            site.Dir.Path() + "data/system.db");
    return rows.empty() ? std::vector<Variant>() : rows[0];
}

TEST_P(AdjustmentRunTest, ARunAfterARefusedDateBooksTheRatesOfTheDateShown)
{
    const TSite site(GetParam(), TSite::TDemoData{"20261130", 60});
    std::vector<json> script = {Create(), Cmd("show")};
    for (const json& c : ChangeDate("2026/11/30")) script.push_back(c);
    // 30 September lies before the open period: refused, the grid reloaded
    // for it and the focus kept in the date field, where 30 November, the
    // text the field held on entering, is typed again and left.
    for (const json& c : ChangeDate("2026/09/30")) script.push_back(c);
    script.insert(script.end(), {SetText("me01", "2026/11/30"), Focus("gd02")});
    for (const json& c : DirectRun(GetParam(), "2026/11/30")) script.push_back(c);
    const std::vector<std::string> trace = Trace(site.RunScript(script));
    EXPECT_EQ(1, std::count(trace.begin(), trace.end(), "dialog E;100453")) << site.Errors();
    const auto documents = Query(site, "SELECT DOC_DATE FROM ACRLD");
    ASSERT_EQ(1u, documents.size()) << site.Errors();
    EXPECT_EQ("20261130", documents[0][0].AsString());
    const std::map<std::string, std::int64_t> expected = ExpectedHomeAmounts(site, "20261130");
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(expected, WrittenHomeAmounts(site)) << "every line at the rates of 30 November";
}

TEST_P(AdjustmentRunTest, AFailedDirectRunEndsItsJobFailedWithItsReason)
{
    const TSite site(GetParam(), TSite::TDemoData{"20261130", 20});
    std::vector<json> script = {Create(), Cmd("show")};
    for (const json& c : ChangeDate("2026/11/30")) script.push_back(c);
    // Nothing ticked: the server library refuses to run.
    script.push_back(Click("btn04"));
    for (const json& c : DirectRun(GetParam(), "2026/11/30")) script.push_back(c);
    const std::vector<json> events = site.RunScript(script);
    std::string report;
    for (const json& e : events)
        if (e.value("event", "") == "dialog") report = e["text"].get<std::string>();
    EXPECT_NE(std::string::npos, report.find("有问题")) << site.Errors();
    const std::string jobNo = ResultJob(events);
    ASSERT_FALSE(jobNo.empty()) << site.Errors();
    const std::vector<Variant> job = JobRow(site, jobNo);
    ASSERT_EQ(2u, job.size());
    EXPECT_EQ("failed", job[0].AsString());
    EXPECT_FALSE(Trim(job[1].AsString()).empty()) << "the reason";
    EXPECT_TRUE(Query(site, "SELECT JOB_NO FROM ACRLD").empty());
}

TEST_P(AdjustmentRunTest, ADirectRunReportsItsDocumentAndFiguresOnEitherServer)
{
    const TSite site(GetParam(), TSite::TDemoData{"20261130", 20});
    std::vector<json> script = {Create(), Cmd("show")};
    for (const json& c : ChangeDate("2026/11/30")) script.push_back(c);
    // The host's request runs directly also where the button is disabled
    // (a remote server).
    script.insert(script.end(), {{{"cmd", "run"}, {"mode", 5}, {"values", {{"me01", "2026/11/30"}}}}, Cmd("process")});
    const std::vector<json> events = site.RunScript(script);
    std::string report;
    for (const json& e : events)
        if (e.value("event", "") == "dialog") report = e["text"].get<std::string>();
    const std::string jobNo = ResultJob(events);
    ASSERT_FALSE(jobNo.empty()) << site.Errors();
    EXPECT_NE(std::string::npos, report.find("处理完毕")) << report;
    // The server library's report in the user's language.
    EXPECT_NE(std::string::npos, report.find("（作业 " + jobNo + "）：已调整 ")) << report;
    EXPECT_EQ(std::string::npos, report.find("receivables")) << report;
    const std::vector<Variant> job = JobRow(site, jobNo);
    ASSERT_EQ(2u, job.size());
    // Stored once: as the server wrote it (coded, readable in any language)
    // or, from a local run, as the user read it.
    const std::string messages = job[1].AsString();
    const auto count = [&messages](const std::string& part) {
        int n = 0;
        for (std::size_t at = messages.find(part); at != std::string::npos; at = messages.find(part, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(1, count("receivables revalued") + count("）：已调整 ")) << messages;
}

TEST_P(AdjustmentRunTest, ABackgroundRunIsExecutedByTheServer)
{
    const TSite site(GetParam(), TSite::TDemoData{"20261130", 30});
    std::vector<json> script = {Create(), Cmd("show")};
    for (const json& c : ChangeDate("2026/11/30")) script.push_back(c);
    // Submitted as the host's run request does, without the job dialog.
    script.insert(script.end(), {{{"cmd", "run"}, {"mode", 2}, {"values", {{"me01", "2026/11/30"}}}}, Cmd("process")});
    const std::vector<json> events = site.RunScript(script);
    std::string jobNo;
    for (const json& e : events)
        if (e.value("event", "") == "result" && e["value"].is_string()) jobNo = e["value"];
    ASSERT_FALSE(jobNo.empty()) << site.Errors();
    // The server runs the job from its queue.
    std::vector<std::vector<Variant>> documents;
    for (int i = 0; i < 300 && documents.empty(); ++i) {
        documents = Query(site, "SELECT JOB_NO FROM ACRLD");
        if (documents.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(1u, documents.size()) << site.Errors();
    EXPECT_EQ(jobNo, documents[0][0].AsString());
}

// The rate the window shows for the first currency of its grid (the last
// foreign currency by code) on the date.
std::string FirstRateShown(const TSite& site, const std::string& date)
{
    const auto rate = Query(site, "SELECT MG003 FROM CMSMG WHERE MG001 = (SELECT MAX(MF001) FROM CMSMF WHERE MF001 <> "
                                  "(SELECT VALUE FROM SYSTEM_PARAMETER WHERE NAME = 'Sys003')) AND MG002 <= '" +
                                      date + "' ORDER BY MG002 DESC LIMIT 1");
    char text[64];
    std::snprintf(text, sizeof text, "%.7f", rate.at(0).at(0).AsDouble());
    return text;
}

// The dialogs among the events whose text tells that the connection to the
// server was lost.
int LostConnectionDialogs(const std::vector<json>& events)
{
    int n = 0;
    for (const json& e : events)
        if (e.is_object() && e.value("event", "") == "dialog" &&
            e.value("text", "").find("connection to the application server was lost") != std::string::npos)
            ++n;
    return n;
}

// A window open across a restart of the daemon (SIGTERM, started again on
// its port) goes on as its session: a new date brings that date's rates and
// the run books them. With the daemon left down, the user is told that the
// connection is lost, for the rates and for the run.
TEST(AdjustmentRestartTest, AWindowOpenAcrossADaemonRestartGoesOnAndADaemonLeftDownIsShown)
{
    TSite site(TServerKind::Socket, TSite::TDemoData{"20261130", 30});
    const int port = site.Daemon->Port();
    const auto startDaemon = [&] {
        site.Daemon = std::make_unique<appservertest::TDaemon>(
            std::vector<std::string>{"--install", site.Dir.Path(), "--port", std::to_string(port)});
        return site.Daemon->Port();
    };
    std::vector<json> open = {Create(), Cmd("show")};
    for (const json& c : ChangeDate("2026/11/15")) open.push_back(c);
    open.push_back(GetCell("MG007", 1));
    std::vector<json> newDate = ChangeDate("2026/11/30");
    newDate.push_back(GetCell("MG007", 1));
    {
        TLiveHost host(site);
        EXPECT_EQ((std::vector<std::string>{"value " + FirstRateShown(site, "20261115")}), Trace(host.Send(open)))
            << site.Errors();
        site.Daemon.reset(); // SIGTERM, waited for
        ASSERT_EQ(startDaemon(), port) << site.Daemon->Output();
        EXPECT_EQ((std::vector<std::string>{"value " + FirstRateShown(site, "20261130")}), Trace(host.Send(newDate)))
            << site.Errors();
        host.Send(DirectRun(TServerKind::Socket, "2026/11/30"));
    }
    const auto documents = Query(site, "SELECT DOC_DATE FROM ACRLD");
    ASSERT_EQ(1u, documents.size()) << site.Errors();
    EXPECT_EQ("20261130", documents[0][0].AsString());
    EXPECT_EQ(ExpectedHomeAmounts(site, "20261130"), WrittenHomeAmounts(site)) << "the rates of 30 November";

    TLiveHost host(site);
    EXPECT_EQ(1u, Trace(host.Send(open)).size()) << site.Errors();
    site.Daemon.reset();
    EXPECT_EQ(1, LostConnectionDialogs(host.Send(ChangeDate("2026/11/20")))) << "the rates cannot be read";
    EXPECT_LE(1, LostConnectionDialogs(host.Send(DirectRun(TServerKind::Socket, "2026/11/20")))) << "nor a run made";
    EXPECT_EQ(1u, Query(site, "SELECT DOC_DATE FROM ACRLD").size());
}

// Opening the window over the socket, counted by a proxy on the way to the
// daemon: from the host's open request until the window shows its rates, at
// most 5 round trips in a host that has logged in (its own link to the
// server is connected with the login) but opened no window yet: its system
// parameters and program record (2; the record is read twice and asked for
// once), the window connection's handshake (1), its login with the calls of
// its start-up (1), and the rates (1). Before, each call went on its own and
// the host's link connected at the first window: 13 round trips.
TEST(AdjustmentRoundTripTest, OpeningTheWindowTakesAtMostFiveRoundTripsAndShowsTheRates)
{
    TSite site(TServerKind::Socket, TSite::TDemoData{"20261130", 10});
    appservertest::TLinkProxy link(site.Daemon->Port(), std::chrono::milliseconds(0));
    testsupport::WriteFile(site.Dir.File("OrvaneC.ini"), "[Server Information]\nComputerName=localhost\nServerPort=" +
                                                             std::to_string(link.Port()) + "\n");
    TLiveHost host(site);
    host.Send({}); // the host has logged in and reads its script
    const long before = link.RoundTrips();
    EXPECT_EQ((std::vector<std::string>{"value " + FirstRateShown(site, FormatDateTime("yyyymmdd", Date()))}),
              Trace(host.Send({Create(), Cmd("show"), GetCell("MG007", 1)})))
        << site.Errors();
    // The read of the date field that ends each Send makes no exchange.
    EXPECT_LE(link.RoundTrips() - before, 5);
}

// A month-end job set up once through the host on the adjustment window: every
// day at the current minute (so its first run is due at once), the
// adjustment date moved to the last day of the month before the run. The
// daemon runs it, the run writes its document for that date, and the job
// stays with its next run.
TEST(AdjustmentPeriodicTest, APeriodicJobSetUpThroughTheHostRunsOnTheDaemon)
{
    const TDateTime now = Now();
    int year = 0, month = 0, day = 0;
    DecodeDate(now, year, month, day);
    // The day before this month's first.
    const std::string monthEnd = FormatDateTime("yyyymmdd", EncodeDate(year, month, 1) - 1);
    const TSite site(TServerKind::Socket, TSite::TDemoData{monthEnd, 20});
    // The form shows an earlier day; the rule sets each run's date.
    const std::string shown = FormatDateTime("yyyy/mm/dd", EncodeDate(year, month, 1) - 4);
    std::vector<json> script = {Create(), Cmd("show")};
    for (const json& c : ChangeDate(shown)) script.push_back(c);
    script.insert(script.end(),
                  {Click("btnPeriod"), Focus("sePeriodHour"), SetText("sePeriodHour", FormatDateTime("hh", now)),
                   Focus("sePeriodMin"), SetText("sePeriodMin", FormatDateTime("nn", now)), Click("edChangeDate"),
                   {{"cmd", "set"}, {"control", "cboDay1"}, {"property", "ItemIndex"}, {"value", 1}},
                   {{"cmd", "set"}, {"control", "cboDay2"}, {"property", "ItemIndex"}, {"value", 2}},
                   Focus("seDay1"), SetText("seDay1", "-1"), Click("btnOk"), Cmd("process")});
    const std::vector<json> events = site.RunScript(script);
    const std::string jobNo = ResultJob(events);
    ASSERT_FALSE(jobNo.empty()) << site.Errors();

    // The run: its own job number on the document, the date of the rule.
    std::vector<std::vector<Variant>> runs;
    for (int i = 0; i < 600 && (runs.empty() || runs[0][1].AsString() == "running"); ++i) {
        runs = Query(site, "SELECT RUN_JOB_NO, STATUS, MESSAGES FROM JOB_RUNS WHERE JOB_NO = '" + jobNo + "'",
                     site.Dir.Path() + "data/system.db");
        if (runs.empty() || runs[0][1].AsString() == "running") std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(1u, runs.size()) << site.Errors();
    EXPECT_EQ("done", runs[0][1].AsString()) << runs[0][2].AsString();
    const auto documents = Query(site, "SELECT JOB_NO, DOC_DATE FROM ACRLD");
    ASSERT_EQ(1u, documents.size());
    EXPECT_EQ(runs[0][0].AsString(), documents[0][0].AsString());
    EXPECT_EQ(monthEnd, documents[0][1].AsString());

    // The operator's list: the job is still there, periodic, with its next
    // run tomorrow at the same minute.
    const std::string list = site.Dir.File("jobs.json");
    const std::string command = std::string(ORVANE_APPSERVER_EXE) + " jobs --json --install " + site.Dir.Path() +
                                " >" + list + " 2>&1";
    ASSERT_EQ(0, std::system(command.c_str())) << testsupport::ReadFile(list);
    const json jobs = json::parse(testsupport::ReadFile(list));
    const auto job = std::find_if(jobs.begin(), jobs.end(), [&](const json& j) { return j["job"] == jobNo; });
    ASSERT_NE(jobs.end(), job) << jobs.dump();
    EXPECT_EQ(true, (*job)["periodic"]);
    EXPECT_EQ("scheduled", (*job)["status"]);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", now + 1), (*job)["next_run"].get<std::string>().substr(0, 16));
}

// The unattended command of the README: the adjustment for the date given,
// and the exit code and reason when the window refuses it.
TEST(AdjustmentUnattendedTest, TheReadmesCommandAdjustsTheGivenDateOrSaysWhyNot)
{
    const TSite site(TServerKind::InProcess, TSite::TDemoData{"20261130", 40});
    struct Case {
        const char* name;
        const char* date;
        int exitCode;
        const char* error; // part of standard error
    } cases[] = {
        {"the date given", "2026/11/15", 0, ""},
        {"again before the document is confirmed", "2026/11/20", 7, "the window refused the run: B;200319 "},
        {"a date before the open period", "2026/09/15", 2, "--set me01=2026/09/15 refused: E;100453 "},
        {"a date that is no date", "2026/13/45", 2, "--set me01=2026/13/45 refused: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TSite::TRun run = site.RunHost(" --params ADMIN,DEMO,DEMO,0,x --run 5 --set me01=" + std::string(c.date));
        EXPECT_EQ(c.exitCode, run.ExitCode) << run.Errors;
        EXPECT_NE(std::string::npos, run.Errors.find(c.error)) << run.Errors;
    }
    const auto documents = Query(site, "SELECT DOC_DATE, LINE_COUNT FROM ACRLD");
    ASSERT_EQ(1u, documents.size());
    EXPECT_EQ("20261115", documents[0][0].AsString()) << "the date given, not today";
    EXPECT_GT(documents[0][1].AsInteger(), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, AdjustmentRunTest, ::testing::Values(TServerKind::InProcess, TServerKind::Socket),
                         [](const auto& info) { return std::string(info.param == TServerKind::Socket ? "Socket" : "InProcess"); });

} // namespace
