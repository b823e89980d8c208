// The exchange-rate adjustment window end to end: the host runs the real
// QTVB58C.so from scripts against a SQLite company database, with the
// application server in its own process and again behind the daemon on a
// loopback socket.
#include <gtest/gtest.h>

#include <algorithm>

#include "AdjustmentSite.h"

namespace {

using namespace adjustmenttest;

class AdjustmentWindowTest : public ::testing::TestWithParam<TServerKind> {};

// The script's start: the window made and shown, the date moved to 15
// November 2026.
std::vector<json> Opened(const std::string& date = "2026/11/15")
{
    std::vector<json> script = {Create(), Cmd("show")};
    for (const json& c : ChangeDate(date)) script.push_back(c);
    return script;
}

std::vector<json> operator+(std::vector<json> a, const std::vector<json>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_P(AdjustmentWindowTest, ListsEveryForeignCurrencyTickedInDescendingOrderWithItsRateOnTheDate)
{
    const TSite site(GetParam());
    std::vector<json> script = Opened();
    for (int record = 1; record <= 5; ++record)
        script = script + std::vector<json>{GetCell("MF001", record), GetCell("MF001C", record), GetCell("MG007", record)};
    const std::vector<std::string> trace = Trace(site.RunScript(script));
    // EUR has no rate on or before the date: its rate stays empty, not 1.
    EXPECT_EQ((std::vector<std::string>{"value USD", "value Y", "value 7.1000000", "value JPY", "value Y",
                                        "value 0.0480000", "value HKD", "value Y", "value 0.9100000", "value EUR",
                                        "value Y", "value ", "value ", "value ", "value "}),
              trace)
        << site.Errors();
}

TEST_P(AdjustmentWindowTest, ARateIsCheckedAsItIsTyped)
{
    const TSite site(GetParam());
    const std::vector<json> script =
        Opened() + std::vector<json>{SetCell("MG007", 1, "abc"), SetCell("MG007", 1, "0"), SetCell("MG007", 1, ""),
                                     GetCell("MG007", 1), SetCell("MG007", 1, "7.3"), GetCell("MG007", 1)};
    const std::vector<json> events = site.RunScript(script);
    EXPECT_EQ((std::vector<std::string>{"dialog E;100203", "error", "dialog E;100006", "error", "dialog E;000037",
                                        "error", "value 7.1000000", "value 7.3000000"}),
              Trace(events))
        << site.Errors();
    for (const json& e : events)
        if (e.value("event", "") == "dialog") {
            EXPECT_NE(std::string::npos, e["text"].get<std::string>().find("调整汇率")) << "the column's label";
        }
}

TEST_P(AdjustmentWindowTest, ANewDateReloadsTheRatesAndTheSameDateKeepsTypedOnes)
{
    const TSite site(GetParam());
    const std::vector<json> script = Opened() + std::vector<json>{SetCell("MG007", 1, "9")} +
                                     ChangeDate("2026/11/15") +
                                     std::vector<json>{GetCell("MG007", 1)} + ChangeDate("2026/12/05") +
                                     std::vector<json>{GetCell("MG007", 1), GetCell("MG007", 4)};
    EXPECT_EQ((std::vector<std::string>{"value 9.0000000", "value 7.2000000", "value 7.8000000"}),
              Trace(site.RunScript(script)))
        << site.Errors();
}

TEST_P(AdjustmentWindowTest, TheGridAlwaysHoldsTheRatesOfTheDateShown)
{
    const TSite site(GetParam());
    // A refused date keeps the focus in the date field and reloads the grid;
    // the first date typed again there must bring its own rates back.
    const std::vector<json> refusedThenBack = Opened() + ChangeDate("2026/09/30") +
                                              std::vector<json>{SetText("me01", "2026/11/15"), Focus("gd02"),
                                                                GetCell("MG007", 1)};
    EXPECT_EQ((std::vector<std::string>{"dialog E;100453", "value 7.1000000"}), Trace(site.RunScript(refusedThenBack)))
        << site.Errors();
    // A date put into the field without leaving it: the run is refused and
    // the grid shows the date's rates, which the next run books.
    const std::vector<json> changedUnseen = Opened() + std::vector<json>{SetText("me01", "2026/12/05"),
                                                                         Click("btnQuery"), GetCell("MG007", 1)};
    EXPECT_EQ((std::vector<std::string>{"dialog E;200590", "value 7.2000000"}), Trace(site.RunScript(changedUnseen)))
        << site.Errors();
}

TEST_P(AdjustmentWindowTest, TheDateMustBeInTheOpenPeriod)
{
    const TSite site(GetParam());
    // Sys027 = Sys028 = 202610: before October is before the first open
    // month, 1 October is the closed month's first day, 2 October is open.
    const std::vector<json> script = Opened() + ChangeDate("2026/09/30") + std::vector<json>{GetText("me01")} +
                                     ChangeDate("2026/10/01") + std::vector<json>{GetText("me01")} +
                                     ChangeDate("2026/10/02") + std::vector<json>{GetText("me01")};
    EXPECT_EQ((std::vector<std::string>{"dialog E;100453", "value 2026/09/30", "dialog E;100453", "value 2026/10/01",
                                        "value 2026/10/02"}),
              Trace(site.RunScript(script)))
        << site.Errors();
}

// What a click on the direct button shows: the window's answer where the
// button is enabled (a server in this process), the script's refusal of a
// disabled button over a socket.
std::string DirectButton(TServerKind kind, const std::string& answer)
{
    return kind == TServerKind::InProcess ? answer : "error";
}

TEST_P(AdjustmentWindowTest, ATickedCurrencyWithoutARateHoldsTheRunUntilUnticked)
{
    const TSite site(GetParam());
    const std::vector<json> script =
        Opened() + std::vector<json>{Click("btnQuery"), Click("btnOk"), ClickCell("MF001C", 4), GetCell("MF001C", 4),
                                     Click("btnQuery"), Click("btn04"), GetCell("MF001C", 1), Click("btn03"),
                                     GetCell("MF001C", 4)};
    const std::vector<std::string> trace = Trace(site.RunScript(script));
    ASSERT_GE(trace.size(), 3u) << site.Errors();
    // Over a socket the direct button is disabled: the script cannot click it.
    EXPECT_EQ((std::vector<std::string>{DirectButton(GetParam(), "dialog E;000037"), "dialog E;000037", "value N"}),
              std::vector<std::string>(trace.begin(), trace.begin() + 3));
    EXPECT_EQ(0, std::count(trace.begin() + 3, trace.end(), "dialog E;000037")) << "unticked, EUR no longer holds it";
    EXPECT_EQ((std::vector<std::string>{"value N", "value Y"}), std::vector<std::string>(trace.end() - 2, trace.end()))
        << "全不选 then 全选";
}

TEST_P(AdjustmentWindowTest, AnUnconfirmedAdjustmentDocumentRefusesBothRuns)
{
    const TSite site(GetParam(), "INSERT INTO ACRLD (LD001, LD002, LD012, DOC_DATE, JOB_NO) VALUES"
                                 " ('ADJ', '20261031001', 'N', '20261031', 'J1');");
    const std::vector<json> script = Opened() + std::vector<json>{ClickCell("MF001C", 4), Click("btnQuery"),
                                                                  Click("btnOk")};
    // EUR (no rate) unticked first, so only the documents hold the runs.
    EXPECT_EQ((std::vector<std::string>{DirectButton(GetParam(), "dialog B;200319"), "dialog B;200319"}),
              Trace(site.RunScript(script)))
        << site.Errors();
}

TEST_P(AdjustmentWindowTest, WithoutForeignCurrencyTheWindowSaysSoAndCloses)
{
    const TSite site(GetParam(), "", "('DEMO', 'N', 'ADJ')");
    const std::vector<json> events = site.RunScript({Create(), Cmd("process")});
    // The host reports the window that closed itself while starting.
    EXPECT_EQ((std::vector<std::string>{"dialog E;200589", "error"}), Trace(events)) << site.Errors();
    bool closed = false;
    for (const json& e : events) closed = closed || (e.value("event", "") == "notify" && e["code"] == 304);
    EXPECT_TRUE(closed);
}

TEST_P(AdjustmentWindowTest, WithoutTheAdjustmentDocumentTypeNothingIsSubmitted)
{
    for (const char* acrma : {"('DEMO', 'Y', NULL)", "('DEMO', 'Y', '  ')"}) {
        SCOPED_TRACE(acrma);
        const TSite site(GetParam(), "", acrma);
        const std::vector<json> events =
            site.RunScript(Opened() + std::vector<json>{ClickCell("MF001C", 4), Click("btnOk"), Click("btnCancel")});
        std::vector<std::string> dialogs;
        for (const json& e : events)
            if (e.value("event", "") == "dialog") dialogs.push_back(e.value("code", "") + " " + e["text"].get<std::string>());
        ASSERT_EQ(1u, dialogs.size()) << site.Errors();
        EXPECT_EQ("E;000003 尚未设置汇差调整单别，请先完成设置。", dialogs[0]);
        for (const json& e : events)
            if (e.value("event", "") == "result") { EXPECT_NE(1, e["code"]) << "no job number"; }
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, AdjustmentWindowTest, ::testing::Values(TServerKind::InProcess, TServerKind::Socket),
                         [](const auto& info) { return std::string(KindName(info.param)) == "socket" ? "Socket" : "InProcess"; });

} // namespace
