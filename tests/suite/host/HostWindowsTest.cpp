// The quick-pick service's windows: the pick list over a table's rows and
// the date picker, run through the modal runner as a user would use them,
// answered by the host's automation mode, and recorded as script events.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "HostFixture.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/UiTestSupport.h"
#include "suite/host/HostSession.h"
#include "suite/host/HostWindows.h"

namespace {

using hosttest::HostFixture;
using json = nlohmann::json;

// The 19-element request of the forms' quick pick.
Variant PickRequest(const std::string& table, const std::string& kind, bool several, const std::string& defaultKey)
{
    // Bounds 0 to 18 give the 19 slots; the tests vary only the table (0), the kind (1), whether
    // several rows may be picked (3) and the key to select when the list opens (4), while the
    // "DEMO" texts and "U01" are the same ones the sessions in this file are given.
    Variant request = VarArrayCreate({0, 18});
    request[0] = Variant(table);
    request[1] = Variant(kind);
    request[2] = Variant(std::string());
    request[3] = Variant(several);
    request[4] = Variant(defaultKey);
    request[5] = Variant("DEMO");
    request[6] = Variant("DEMO");
    request[7] = Variant(0);
    request[8] = Variant(1);
    request[9] = Variant(false);
    request[10] = Variant(3);
    for (int i = 11; i <= 14; ++i) request[i] = Variant(std::string());
    request[15] = Variant(true);
    request[16] = Variant(true);
    request[18] = Variant("U01");
    return request;
}

// The events of a script run in a host session over the module, dialogs and
// the host's windows recorded; what the session wrote on its error stream
// goes to `errors`.
std::vector<json> ScriptEvents(const char* module, const std::string& script, std::string& errors)
{
    // `out` collects the session's events, one JSON object per line; `err` collects what the
    // session reports as errors.
    std::ostringstream out, err;
    {
        // The session lives in its own scope so it is destroyed before `out.str()` is read, and
        // anything it writes while ending is parsed too.
        THostSession session(out, err);
        // A module that does not load gives the caller an empty event list, with the session's
        // error text in `errors`.
        if (!session.Load(module)) {
            errors = err.str();
            return {};
        }
        // In record mode the session reports dialogs as events instead of waiting for a user.
        session.SetDialogMode(TDialogMode::Record);
        session.Manager()->SetSession("U01", "DEMO", "DEMO");
        // The script is JSON lines, one command each, run in order.
        std::istringstream in(script);
        session.RunScript(in);
    }
    errors = err.str();
    std::vector<json> events;
    std::istringstream lines(out.str());
    // `json::parse` throws on a line that is not JSON, so any stray output on `out` fails the
    // calling test.
    for (std::string line; std::getline(lines, line);) events.push_back(json::parse(line));
    return events;
}

// Both helpers reach the `Com_F2Window` service through OLE automation with the request array as
// the only argument: `F2GetData` opens the pick list, `ShowInputDay` the date picker.
class QuickPickTest : public HostFixture {
protected:
    Variant Pick(const Variant& request)
    {
        std::vector<Variant> args = {request};
        return OleInvoke(Service("Com_F2Window"), "F2GetData", args);
    }
    Variant Day(const Variant& request)
    {
        std::vector<Variant> args = {request};
        return OleInvoke(Service("Com_F2Window"), "ShowInputDay", args);
    }
};

TEST_F(QuickPickTest, ThePickListShowsTheTableAndGivesThePickedRowsOrNothingWhenCancelled)
{
    // One answer per window in the order they open: "1" takes row 1 of ADMIN, U01, U02, that is
    // U01; "Cancel" gives nothing; "OK" keeps the preselected U02; "1" takes USD from CNY, USD.
    std::vector<std::string> answers = {"1", "Cancel", "OK", "1"};
    std::size_t next = 0;
    std::vector<std::vector<std::string>> shown;
    // The runner stands in for showing the window: it records the list's key captions, checks the
    // columns and returns what `Answer` makes of the next scripted text.
    Manager->SetWindowRunner([&](TForm& form) {
        auto& pick = dynamic_cast<TPickListForm&>(form);
        std::vector<std::string> captions;
        for (int i = 0; i < pick.lvRows->Items()->Count(); ++i) captions.push_back(pick.lvRows->Items()->Item(i)->Caption());
        shown.push_back(captions);
        // Each row has three sub-items after its key caption, so a picked row carries four values,
        // indexed 0 to 3.
        EXPECT_EQ(3, pick.lvRows->Items()->Item(1)->SubItems()->Count()) << "the columns after the key";
        // `at` throws if a fifth window opens, which would make the final count check meaningless.
        return pick.Answer(answers.at(next++));
    });
    Variant picked = Pick(PickRequest("KVTMA", "04", false, ""));
    ASSERT_TRUE(VarIsArray(picked));
    // A high bound of 0 on the first dimension means exactly one row came back.
    ASSERT_EQ(0, VarArrayHighBound(picked, 1));
    EXPECT_EQ("U01", picked[0][0].AsString());
    EXPECT_EQ("张三", picked[0][1].AsString());
    EXPECT_EQ("13900000001", picked[0][2].AsString());
    EXPECT_EQ("u01@example.com", picked[0][3].AsString());
    EXPECT_EQ((std::vector<std::string>{"ADMIN", "U01", "U02"}), shown.at(0));

    // A cancelled list returns an empty variant, not an empty array.
    EXPECT_TRUE(Pick(PickRequest("KVTMA", "04", false, "")).IsEmpty());
    picked = Pick(PickRequest("KVTMA", "04", false, "U02"));
    ASSERT_TRUE(VarIsArray(picked));
    // "OK" with nothing chosen returns the row whose key was passed as the default.
    EXPECT_EQ("U02", picked[0][0].AsString()) << "the default key is selected when the list opens";
    picked = Pick(PickRequest("CMSMF", "01", false, ""));
    ASSERT_TRUE(VarIsArray(picked));
    EXPECT_EQ("USD", picked[0][0].AsString());
    EXPECT_EQ("US dollar", picked[0][3].AsString());
    // `shown` index 3 is the fourth window, the currency table's.
    EXPECT_EQ((std::vector<std::string>{"CNY", "USD"}), shown.at(3));
    // An unknown table raises an OLE error before any window opens, so `next` stays at 4.
    EXPECT_THROW(Pick(PickRequest("NOTABLE", "01", false, "")), EOleError);
    EXPECT_EQ(4u, next) << "no window for an unknown table";
}

TEST_F(QuickPickTest, SeveralRowsOnlyWhenTheCallerAllowsThem)
{
    // Comma-separated zero-based row numbers: "0,2" picks ADMIN and U02 of the three rows.
    std::string answer = "0,2";
    Manager->SetWindowRunner([&](TForm& form) { return dynamic_cast<TPickListForm&>(form).Answer(answer); });
    Variant picked = Pick(PickRequest("KVTMA", "04", true, ""));
    ASSERT_EQ(1, VarArrayHighBound(picked, 1));
    EXPECT_EQ("ADMIN", picked[0][0].AsString());
    EXPECT_EQ("U02", picked[1][0].AsString());
    // The same two-row answer is refused when the request does not allow several rows, and the
    // exception comes out of `Pick`.
    EXPECT_THROW(Pick(PickRequest("KVTMA", "04", false, "")), EInvalidOperation);
    // Row 7 does not exist among three rows, so it is refused even when several rows are allowed.
    answer = "7";
    EXPECT_THROW(Pick(PickRequest("KVTMA", "04", true, "")), EInvalidOperation);
}

TEST_F(QuickPickTest, TheDefaultRunnerShowsThePickListModally)
{
    // No window runner is set here, so the service's default runner shows the form modally; the
    // driver acts on it while it is shown, and clicking OK with item 2 selected ends the modal run
    // with U02.
    uitest::ModalDriver driver([](TForm& form) {
        auto& pick = dynamic_cast<TPickListForm&>(form);
        EXPECT_TRUE(pick.Visible());
        pick.lvRows->SetSelected(pick.lvRows->Items()->Item(2));
        pick.btnOK->Click();
    });
    const Variant picked = Pick(PickRequest("KVTMA", "04", false, ""));
    ASSERT_TRUE(VarIsArray(picked));
    EXPECT_EQ("U02", picked[0][0].AsString());
}

TEST_F(QuickPickTest, TheDatePickerIsACalendarThatGivesYyyymmddOrEmpty)
{
    struct Case {
        const char* Name;
        Variant Request;
        std::function<void(TDatePickForm&)> User;
        std::string Expected;
    };
    // Each request is [flag, start as yyyymmdd, "DEMO"]; the flag selects the year shown in the
    // label.
    const std::vector<Case> cases = {
        {"OK keeps the start, shown in the calendar", VarArrayOf({Variant(false), Variant("20240131"), Variant("DEMO")}),
         [](TDatePickForm& f) {
             EXPECT_EQ(EncodeDate(2024, 1, 31), f.calDate->Date());
             f.btnOK->Click();
         },
         "20240131"},
        {"a day picked in the calendar", VarArrayOf({Variant(false), Variant("20240131"), Variant("DEMO")}),
         [](TDatePickForm& f) {
             // Setting the calendar's date updates the label at once, in yyyy/mm/dd form.
             f.calDate->SetDate(EncodeDate(2023, 12, 25));
             EXPECT_EQ("2023/12/25", f.lblDate->Caption());
             f.btnOK->Click();
         },
         "20231225"},
        {"years from 1912", VarArrayOf({Variant(true), Variant("20240301"), Variant("DEMO")}),
         [](TDatePickForm& f) {
             // With the flag set the label also shows the year counted from 1912: 2024 − 1911 =
             // 113, so 20240301 shows " 113/03/01)".
             EXPECT_NE(std::string::npos, f.lblDate->Caption().find(" 113/03/01)")) << f.lblDate->Caption();
             f.btnOK->Click();
         },
         "20240301"},
        {"cancel", VarArrayOf({Variant(false), Variant("20240131"), Variant("DEMO")}),
         [](TDatePickForm& f) {
             // Cancel returns an empty text even though the calendar's date was changed.
             f.calDate->SetDate(EncodeDate(2023, 12, 25));
             f.btnCancel->Click();
         },
         ""},
        {"no usable start", VarArrayOf({Variant(false), Variant("2024"), Variant("DEMO")}),
         [](TDatePickForm& f) { f.btnOK->Click(); }, TodayText()},
        {"an empty start", VarArrayOf({Variant(false), Variant(""), Variant("DEMO")}),
         [](TDatePickForm& f) { f.btnOK->Click(); }, TodayText()},
    };
    // Each case gets its own driver for a single `Day` call; the trace names the case in any
    // failure. A start that is too short or empty opens on today and returns today's text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        uitest::ModalDriver driver([&](TForm& form) { c.User(dynamic_cast<TDatePickForm&>(form)); });
        EXPECT_EQ(c.Expected, Day(c.Request).AsString());
    }
}

TEST(HostDatePick, SpeaksTheInterfacesLanguage)
{
    struct Case {
        const char* Language;
        const char* Caption;
        const char* OK;
        const char* Cancel;
        const char* January;
        const char* Sunday;
    };
    for (const Case& c : {Case{"CHS", "选择日期", "确定", "取消", "一月", "周日"},
                          Case{"CHT", "選擇日期", "確定", "取消", "1月", "週日"},
                          Case{"ENG", "Pick a date", "OK", "Cancel", "January", "Sun"}}) {
        SCOPED_TRACE(c.Language);
        // The form is built directly, with no owner and start 20260105, and is never shown; only
        // its texts and starting date are checked.
        TDatePickForm form(nullptr, "20260105", false, c.Language);
        EXPECT_EQ(c.Caption, form.Caption());
        EXPECT_EQ(c.OK, form.btnOK->Caption());
        EXPECT_EQ(c.Cancel, form.btnCancel->Caption());
        // `MonthName` and `DayHead` are read at index 1, which the cases expect to be January and
        // Sunday.
        EXPECT_EQ(c.January, form.calDate->MonthName(1));
        EXPECT_EQ(c.Sunday, form.calDate->DayHead(1));
        EXPECT_EQ(EncodeDate(2026, 1, 5), form.calDate->Date());
    }
}

TEST(HostHelp, ShowsTheTopicOrSaysThereIsNone)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "orvane-host-help-test";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "help.txt").string();
    {
        std::ofstream out(file, std::ios::binary);
        // The file mixes CRLF and LF line ends, and bracketed lines start topics; the results show
        // CRLF read as LF, blank lines kept, and text running up to the next bracketed line or the
        // end of the file.
        out << "[QTV0000]\r\nAdjusts receivables.\r\n\r\n[QTV5800]\nRates of the date.\nSecond line.\n[XYZ]\n";
    }
    // `value_or("-")` tells a missing topic (no value) apart from a topic with empty text; the
    // lowercase name still finds QTV5800.
    EXPECT_EQ("Rates of the date.\nSecond line.\n", HelpTopicText(file, "qtv5800").value_or("-"));
    EXPECT_EQ("Adjusts receivables.\n\n", HelpTopicText(file, "QTV0000").value_or("-"));
    EXPECT_EQ("", HelpTopicText(file, "XYZ").value_or("-")) << "a topic without text is a topic";
    // An unknown topic, a missing file and an empty path all give no value.
    EXPECT_FALSE(HelpTopicText(file, "QTV9900"));
    EXPECT_FALSE(HelpTopicText((dir / "none.txt").string(), "QTV5800"));
    EXPECT_FALSE(HelpTopicText("", "QTV5800"));

    std::vector<std::string> shown;
    // The runner answers `mrOk` at once and records the caption, the whole text and the memo's
    // second line, which shows the text was split into lines.
    auto runner = [&](TForm& form) {
        auto& help = dynamic_cast<THelpForm&>(form);
        shown.push_back(help.Caption() + "|" + help.Text() + "|" + help.memText->Lines()->Strings(1));
        return mrOk;
    };
    ShowHostHelp("QTV", "QTV5800", file, "ENG", runner);
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ("Help - QTV QTV5800|Rates of the date.\nSecond line.\n|Second line.", shown[0]);

    // The recorder captures the message dialogs shown while it exists.
    TDialogRecorder dialogs;
    // With no help file the message says none is installed (Chinese for "CHS"); with an unknown
    // topic it names the file and the topic; in neither case is the help window run.
    ShowHostHelp("QTV", "QTV5800", "", "CHS", runner);
    ShowHostHelp("QTV", "QTV9900", file, "ENG", runner);
    EXPECT_EQ(1u, shown.size()) << "no help window without the topic";
    ASSERT_EQ(2u, dialogs.Records().size());
    EXPECT_EQ("没有安装说明文件，无法显示主题 QTV QTV5800 的说明。", dialogs.Records()[0].Text);
    EXPECT_EQ("The help file " + file + " holds no help for topic QTV QTV9900.", dialogs.Records()[1].Text);
    EXPECT_EQ(std::vector<std::string>{"OK"}, dialogs.Records()[0].Buttons);
    std::filesystem::remove_all(dir);
}

TEST_F(QuickPickTest, TheScriptAnswersTheHostsWindowsAndSeesThemAsEvents)
{
    std::ostringstream out, err;
    {
        THostSession session(out, err);
        ASSERT_TRUE(session.Load(MODULE_PATH));
        session.SetDialogMode(TDialogMode::Record);
        session.Manager()->SetSession("U01", "DEMO", "DEMO");
        // Four answers queue up after `create` and are taken by the windows in the order they
        // open.
        std::istringstream script(R"({"cmd":"create","params":["U01","DEMO","DEMO",0,"x"]}
{"cmd":"answer","button":"2"}
{"cmd":"answer","button":"9"}
{"cmd":"answer","value":"20240229"}
{"cmd":"answer","button":"Cancel"}
)");
        session.RunScript(script);
        // The service is fetched from the session's manager as an automation object instead of
        // through the fixture's `Service`.
        const Variant quick = OleInvoke(Variant(IAutoObjectPtr(session.Manager())), "Com_F2Window");
        std::vector<Variant> args = {PickRequest("KVTMA", "04", false, "")};
        const Variant picked = OleInvoke(quick, "F2GetData", args);
        ASSERT_TRUE(VarIsArray(picked));
        EXPECT_EQ("U02", picked[0][0].AsString());
        args = {PickRequest("KVTMA", "04", false, "")};
        // Button "9" names no row among three, so the list is cancelled and the event's answer
        // starts with "Cancel (".
        EXPECT_TRUE(OleInvoke(quick, "F2GetData", args).IsEmpty()) << "a row that does not exist cancels";
        args = {VarArrayOf({Variant(false), Variant("20240131"), Variant("DEMO")})};
        EXPECT_EQ("20240229", OleInvoke(quick, "ShowInputDay", args).AsString());
        args = {VarArrayOf({Variant(false), Variant("20240131"), Variant("DEMO")})};
        EXPECT_EQ("", OleInvoke(quick, "ShowInputDay", args).AsString());
        args = {VarArrayOf({Variant(false), Variant("20240131"), Variant("DEMO")})};
        // Once the queue is empty a window is answered as cancelled.
        EXPECT_EQ("", OleInvoke(quick, "ShowInputDay", args).AsString()) << "no answer left: cancelled";
        session.Finish();
    }
    std::vector<json> windows;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        const json e = json::parse(line);
        // Only pick and date events are kept; every other event the session writes is skipped.
        if (e["event"] == "pick" || e["event"] == "date") windows.push_back(e);
    }
    // Five windows: two pick lists and three date pickers.
    ASSERT_EQ(5u, windows.size()) << out.str();
    EXPECT_EQ("pick", windows[0]["event"]);
    EXPECT_EQ("KVTMA", windows[0]["table"]);
    EXPECT_EQ(3u, windows[0]["rows"].size());
    EXPECT_EQ("U02", windows[0]["rows"][2][0]);
    // `picked` holds zero-based row indices, here [2] for U02.
    EXPECT_EQ((std::vector<int>{2}), windows[0]["picked"].get<std::vector<int>>());
    EXPECT_EQ("2", windows[0]["answer"]);
    // `find` returning 0 means the answer text begins with "Cancel (".
    EXPECT_EQ(0u, windows[1]["answer"].get<std::string>().find("Cancel (")) << windows[1]["answer"];
    EXPECT_EQ("date", windows[2]["event"]);
    EXPECT_EQ("20240131", windows[2]["start"]);
    EXPECT_EQ("20240229", windows[2]["date"]);
    // The fourth window was cancelled by the script, the fifth because no answer was left.
    EXPECT_EQ("Cancel", windows[3]["answer"]);
    EXPECT_EQ("Cancel", windows[4]["answer"]);
}

// Ctrl+Alt+V in a program window asks the shell for the module file's
// properties; the host shows them in its own window, which a script sees as
// an event.
TEST_F(HostFixture, CtrlAltVShowsTheModuleFilesProperties)
{
    std::string errors;
    // The first Ctrl+Alt+V finds no answer queued and is cancelled; Ctrl+Alt+Shift+V opens no
    // window; the queued "OK" answers the last Ctrl+Alt+V.
    const std::vector<json> events = ScriptEvents(MODULE_PATH, R"({"cmd":"create","params":["U01","DEMO","DEMO",0,"x"]}
{"cmd":"show"}
{"cmd":"key","key":"V","shift":["Ctrl","Alt"]}
{"cmd":"key","key":"V","shift":["Ctrl","Alt","Shift"]}
{"cmd":"answer","button":"OK"}
{"cmd":"key","key":"V","shift":["Ctrl","Alt"]}
{"cmd":"free"}
)", errors);
    std::vector<json> shown;
    for (const json& e : events)
        if (e["event"] == "properties") shown.push_back(e);
    // Two properties events show that the keystroke with Shift added opened nothing.
    ASSERT_EQ(2u, shown.size()) << errors;
    const json& p = shown[0]["properties"];
    EXPECT_EQ("XYZR01C.so", p["Name"]);
    EXPECT_EQ(std::filesystem::path(MODULE_PATH).parent_path().string(), p["Folder"]);
    EXPECT_EQ(std::to_string(std::filesystem::file_size(MODULE_PATH)) + " bytes", p["Size"]);
    // Only the length of the modified time is checked, since its value depends on the file.
    EXPECT_EQ(19u, p["Modified"].get<std::string>().size()) << p["Modified"];
    EXPECT_EQ("870401-0.00.00", p["Version"]);
    EXPECT_EQ("Cancel", shown[0]["answer"]);
    EXPECT_EQ("OK", shown[1]["answer"]);

    // The properties form refuses a file that does not exist when it is constructed.
    EXPECT_THROW(TFilePropertiesForm(nullptr, std::string(MODULE_PATH) + ".missing", ""), EInvalidOperation);
}

// Scripts reach a data grid's cells by field name and record number: a
// value is entered as the user types it, a check-box cell toggles on a
// click, and what cannot be done is reported as an error event.
TEST_F(HostFixture, ScriptsSetGetAndClickGridCellsByFieldAndRecord)
{
    std::string errors;
    // `set` and `click` leave no value event, so `seen` lists the gets and the errors; field names
    // match regardless of case and are echoed as written, and numbers come back with two decimals
    // whether sent as text or as a number.
    const std::vector<json> events = ScriptEvents(GRID_MODULE_PATH, R"({"cmd":"create","params":["U01","DEMO","DEMO",0,"x"]}
{"cmd":"get","control":"grdCurrency","field":"MF001","record":2}
{"cmd":"set","control":"grdCurrency","field":"MG007","record":2,"value":"8.5"}
{"cmd":"set","control":"grdCurrency","field":"MG007","record":3,"value":12}
{"cmd":"get","control":"grdCurrency","field":"mg007","record":2}
{"cmd":"get","control":"grdCurrency","field":"MG007","record":3}
{"cmd":"click","control":"grdCurrency","field":"MF001C","record":1}
{"cmd":"get","control":"grdCurrency","field":"MF001C","record":1}
{"cmd":"set","control":"grdCurrency","field":"MF001","record":1,"value":"X"}
{"cmd":"get","control":"grdCurrency","field":"MF001","record":4}
{"cmd":"get","control":"grdCurrency","field":"NOPE","record":1}
{"cmd":"click","control":"grdCurrency","field":"MF001C","record":"1"}
{"cmd":"get","control":"grdCurrency","field":"MF001","record":99999999999}
{"cmd":"get","field":"MF001","record":1}
{"cmd":"free"}
)", errors);
    // Only value and error events are collected; anything else the session writes is ignored.
    std::vector<std::string> seen;
    for (const json& e : events) {
        if (e["event"] == "value") seen.push_back(e["field"].get<std::string>() + "@" + std::to_string(e["record"].get<int>()) + "=" + e["value"].get<std::string>());
        else if (e["event"] == "error") seen.push_back("error");
    }
    // The errors, in order: the read-only MF001 cell, the unknown field NOPE, the record given as
    // text, the record number out of range and the command without a control; record 4 reads as an
    // empty value rather than an error.
    EXPECT_EQ(seen, (std::vector<std::string>{"MF001@2=C2", "mg007@2=8.50", "MG007@3=12.00", "MF001C@1=Y",
                                              "error", // read only
                                              "MF001@4=", "error", "error", "error", "error"}))
        << errors;
}

} // namespace
