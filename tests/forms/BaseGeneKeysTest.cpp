// The generic option form at the keyboard, through real key events on the
// controls' widgets: page moves, Enter walking in edits, memos and grids,
// F1 help, the file properties key, the page shown with its first control,
// the system page's layout, and the host's window kept painted.
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FormHostSupport.h"
#include "forms/BaseGene.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/os/Shell.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Grids.h"
#include "../module/TestProgramForm.h"
#include "../platform/ui/WidgetAccess.h"

namespace {

// Drives the generic option form with real key and mouse events. SetUp builds the test program
// form with two system parameters, adds the page tsKeys after the system page, and places two
// edits on tsOption1. ShowOn shows the form on a page with a chosen control focused. Press sends a
// key to a control's widget and then processes messages, so queued work has run before the checks.
// Dialogs records every dialog of a test, and Manager stands in for the host, recording help calls
// and quick-pick requests. The tests without the fixture check ParseRequiredItem, ProgramHelpTopic
// and the flat quick-pick buttons directly.
class KeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application->Initialize();
        Form = NewForm<TfrmXYZR01>(nullptr);
        Form->SetModuleFileName("/opt/orvane/lib/XYZR01C.so");
        Form->Manager = Variant(IAutoObjectPtr(Manager));
        Form->SysParams.SetValue("Sys001", "1");
        Form->SysParams.SetValue("Sys002", "/");
        // A page of the test's own after the system page.
        tsKeys = new TTabSheet(Form);
        tsKeys->SetName("tsKeys");
        tsKeys->SetPageControl(Form->pgOption);
        tsKeys->SetCaption("Keys");
        // Created in this order, edFirst comes before edSecond in tab order, which the Enter test
        // relies on.
        edFirst = Edit("edFirst", Form->tsOption1);
        edSecond = Edit("edSecond", Form->tsOption1);
    }
    void TearDown() override
    {
        // EscapeClosesTheWindow frees its own form and puts a fresh one here, so this call always
        // has a form to free.
        Form->Free();
        Application->ProcessMessages();
    }

    TEdit* Edit(const char* name, TWinControl* parent)
    {
        // Owned by Form, so freeing the form frees it too. No position or size is set.
        auto* edit = new TEdit(Form);
        edit->SetName(name);
        edit->SetParent(parent);
        return edit;
    }
    void ShowOn(TTabSheet* page, TWinControl* focused)
    {
        // The form is shown only once. The page is switched before the control is focused, and the
        // ASSERT on the focus returns only from this helper.
        if (!Form->Visible()) Form->Show();
        Form->pgOption->SetActivePage(page);
        focused->SetFocus();
        ASSERT_EQ(focused, Form->ActiveControl());
    }
    static void Press(TControl* control, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // keyClick sends both the press and the release of the key.
        QTest::keyClick(WidgetOf(control), key, modifiers);
        Application->ProcessMessages();
    }

    std::shared_ptr<formtest::TFakeManager> Manager = std::make_shared<formtest::TFakeManager>();
    TDialogRecorder Dialogs;
    TfrmXYZR01* Form = nullptr;
    TTabSheet* tsKeys = nullptr;
    TEdit* edFirst = nullptr;
    TEdit* edSecond = nullptr;
};

TEST_F(KeysTest, CtrlKeysMoveBetweenPagesAndPlainKeysReachTheControl)
{
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int page;              // shown afterwards: 0 tsOption1, 1 tsOption2 (the start), 2 tsKeys
        std::uint16_t reaches; // the key the control sees; 0 when it sees none
    };
    const Case cases[] = {
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, 2, 0},
        {"Ctrl+PageDown", Qt::Key_PageDown, Qt::ControlModifier, 2, 0},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 0, 0},
        {"Ctrl+PageUp", Qt::Key_PageUp, Qt::ControlModifier, 0, 0},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, 1, VK_TAB},
        {"PageDown", Qt::Key_PageDown, Qt::NoModifier, 1, VK_NEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowOn(Form->tsOption2, Form->edPrintDate);
        std::vector<std::uint16_t> seen;
        // Records each key the edit receives, leaving out the Ctrl and Shift keys that the clicks
        // with modifiers also deliver.
        Form->edPrintDate->OnKeyDown = [&seen](TObject*, std::uint16_t& key, TShiftState) {
            if (key != VK_CONTROL && key != VK_SHIFT) seen.push_back(key);
        };
        Press(Form->edPrintDate, c.key, c.modifiers);
        // The run-option form's periodic page in between has no tab.
        const TTabSheet* pages[] = {Form->tsOption1, Form->tsOption2, tsKeys};
        EXPECT_EQ(pages[c.page], Form->pgOption->ActivePage());
        if (c.reaches) {
            EXPECT_EQ(std::vector<std::uint16_t>{c.reaches}, seen);
        } else {
            EXPECT_TRUE(seen.empty()) << "the page key is not passed on";
        }
        // The handler captures this iteration's vector by reference, so it is removed before the
        // vector goes away.
        Form->edPrintDate->OnKeyDown = nullptr;
    }
    EXPECT_TRUE(Dialogs.Records().empty());
}

TEST_F(KeysTest, APageShowsItsFirstEnabledControlInTabOrder)
{
    TEdit* edA = Edit("edA", tsKeys);
    TEdit* edB = Edit("edB", tsKeys);
    TEdit* edC = Edit("edC", tsKeys);
    edC->SetTabOrder(0);
    edA->SetTabOrder(1);
    edB->SetTabOrder(2);
    // edC comes first in tab order but is disabled, so showing the page must pass over it to edA.
    edC->SetEnabled(false);
    ShowOn(Form->tsOption2, Form->edPrintDate);
    Press(Form->edPrintDate, Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(tsKeys, Form->pgOption->ActivePage());
    EXPECT_EQ(edA, Form->ActiveControl()) << "tab order 0 is disabled: tab order 1";
}

TEST_F(KeysTest, AnInvalidDateKeepsThePage)
{
    // Marks edPrintDate as a date field, which is checked before the page may change.
    Form->SetDateFields("edPrintDate");
    ShowOn(Form->tsOption2, Form->edPrintDate);
    Form->edPrintDate->SetText("2003/02/30");
    // Both Ctrl+Tab and Ctrl+PageUp are refused for 30 February, with one E;000005 dialog each,
    // and page and focus stay put.
    for (Qt::Key key : {Qt::Key_Tab, Qt::Key_PageUp}) {
        TDialogRecorder dialogs;
        Press(Form->edPrintDate, key, Qt::ControlModifier);
        EXPECT_EQ(Form->tsOption2, Form->pgOption->ActivePage());
        EXPECT_EQ(Form->edPrintDate, Form->ActiveControl());
        ASSERT_EQ(1u, dialogs.Records().size());
        EXPECT_EQ("E;000005:||", dialogs.Records()[0].Text);
    }
    Form->edPrintDate->SetText("2003/02/28");
    Press(Form->edPrintDate, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tsKeys, Form->pgOption->ActivePage()) << "a good date lets the page go";
}

TEST_F(KeysTest, TheSystemPageIsArrangedWhenFirstShown)
{
    ShowOn(Form->tsOption1, edFirst);
    EXPECT_FALSE(Form->SystemPageArranged);
    Press(edFirst, Qt::Key_PageDown, Qt::ControlModifier);
    ASSERT_EQ(Form->tsOption2, Form->pgOption->ActivePage());
    EXPECT_TRUE(Form->SystemPageArranged);
    EXPECT_EQ(9, Form->tsOption2->Font()->Size());
    // After arranging, the button's left edge is 60 + 85 + 2 = 147, at the same top as the edit.
    EXPECT_EQ(60, Form->edPrintDate->Left());
    EXPECT_EQ(85, Form->edPrintDate->Width());
    EXPECT_EQ(Form->edPrintDate->Left() + Form->edPrintDate->Width() + 2, Form->btnPrintDate->Left())
        << "the quick-pick button beside its edit";
    EXPECT_EQ(Form->edPrintDate->Top(), Form->btnPrintDate->Top());
    EXPECT_GE(Form->Width(), 315);
    EXPECT_GE(Form->Height(), 110);
}

TEST_F(KeysTest, EnterWalksToTheNextControl)
{
    ShowOn(Form->tsOption1, edFirst);
    edFirst->SetText("abc");
    Press(edFirst, Qt::Key_Return);
    EXPECT_EQ(edSecond, Form->ActiveControl());
    EXPECT_EQ("abc", edFirst->Text());
    // Submitted counts OK actions; Enter only moves the focus.
    EXPECT_EQ(0, Form->Submitted) << "Enter is not OK";
}

TEST_F(KeysTest, EnterInAMemoBreaksItsFirstTwoLinesOnly)
{
    auto* memo = new TMemo(Form);
    memo->SetName("meNote");
    memo->SetParent(Form->tsOption1);
    TEdit* edAfter = Edit("edAfter", Form->tsOption1);
    struct Case {
        int line;
        bool breaks;
    };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{3, false}}) {
        SCOPED_TRACE(c.line);
        // Reset in every case, because a line break adds a line.
        memo->SetText("one\r\ntwo\r\nthree\r\nfour");
        ShowOn(Form->tsOption1, memo);
        memo->SetCaretPos(TPoint{1, c.line});
        ASSERT_EQ(c.line, memo->CaretPos().Y);
        Press(memo, Qt::Key_Return);
        EXPECT_EQ(c.breaks ? 5 : 4, memo->Lines()->Count());
        EXPECT_EQ(c.breaks ? static_cast<TWinControl*>(memo) : edAfter, Form->ActiveControl());
    }
}

TEST_F(KeysTest, EnterInAStringGridWalksTheCellsAndAppendsARow)
{
    auto* grid = new TStringGrid(Form);
    grid->SetName("sgRates");
    grid->SetParent(Form->tsOption1);
    grid->SetColCount(3);
    grid->SetRowCount(2);
    ShowOn(Form->tsOption1, grid);
    ASSERT_TRUE(grid->FocusCell(1, 1));
    struct Step {
        int col, row, rows;
    };
    // Enter moves right up to the last column, then to column 1 of the next row. Moving past the
    // last row appends a row, so the row count goes 2, 3, 3, 4.
    const Step steps[] = {{2, 1, 2}, {1, 2, 3}, {2, 2, 3}, {1, 3, 4}};
    for (const Step& s : steps) {
        Press(grid, Qt::Key_Return);
        EXPECT_EQ(s.col, grid->Col());
        EXPECT_EQ(s.row, grid->Row());
        EXPECT_EQ(s.rows, grid->RowCount());
        EXPECT_EQ(grid, Form->ActiveControl()) << "the focus stays in the grid";
    }
}

TEST_F(KeysTest, EnterInADataGridWritesTheCellAndMovesToTheNextControl)
{
    auto* data = new TClientDataSet(Form);
    TField* code = data->AddField("CODE", TFieldType::ftString, 4);
    TField* rate = data->AddField("RATE", TFieldType::ftFloat);
    // A rate must be positive: the check says so in a dialog and refuses.
    rate->OnValidate = [this](TField* field) {
        if (!field->IsNull() && field->AsFloat() <= 0) {
            Form->ShowMessageCode("E", "100006", 0, {field->DisplayLabel()});
            throw EAbort();
        }
    };
    data->CreateDataSet();
    for (const char* c : {"USD", "EUR"}) {
        data->Append();
        code->SetAsString(c);
        data->Post();
    }
    auto* source = new TDataSource(Form);
    source->SetDataSet(data);
    auto* grid = new TDBGrid(Form);
    grid->SetName("grdRates");
    grid->SetParent(Form->tsOption1);
    grid->SetDataSource(source);
    // Inserting is allowed, yet the Enter key still must not append or walk records.
    grid->SetOptions(grid->Options() | DBGridOption(dgAllowInsert));
    TEdit* edAfter = Edit("edAfter", Form->tsOption1);

    struct Case {
        const char* name;
        std::vector<Qt::Key> typed; // in the rate cell before Enter
        TWinControl* focused;       // after Enter
        const char* rate;           // the first record's rate afterwards
        std::size_t dialogs;
    };
    const Case cases[] = {
        {"nothing typed", {}, edAfter, "", 0},
        {"a rate typed", {Qt::Key_7}, edAfter, "7", 0},
        {"a refused rate: one dialog, the cell kept", {Qt::Key_0}, grid, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = Dialogs.Records().size();
        // Each case starts with the first record's rate cleared and posted, so no case sees
        // another's value.
        data->First();
        data->Edit();
        rate->Clear();
        data->Post();
        ShowOn(Form->tsOption1, grid);
        grid->HideEditor();
        // Column index 1 is the RATE field, where any typed keys go.
        grid->SetSelectedIndex(1);
        for (Qt::Key k : c.typed) Press(grid, k);
        Press(grid, Qt::Key_Return);
        EXPECT_EQ(c.focused, Form->ActiveControl());
        EXPECT_EQ(c.rate, grid->CellText("RATE", 1));
        EXPECT_EQ(1, data->RecNo()) << "Enter walks neither rows nor cells";
        EXPECT_EQ(1, grid->SelectedIndex());
        EXPECT_EQ(c.dialogs, Dialogs.Records().size() - before);
        EXPECT_EQ(c.dialogs > 0, grid->EditorMode()) << "only a refused text keeps its editor";
        // A refused value can leave the dataset editing. It is cancelled so the next case's Edit
        // starts from browse.
        if (data->State() != TDataSetState::dsBrowse) data->Cancel();
    }
}

TEST(RequiredItemTest, NameFlagAndPart)
{
    struct Case {
        const char* item;
        const char* name;
        bool tested;
        int part;
    };
    // Items read as name;flag;part, with spaces trimmed. A missing or empty flag, Y or -1 count as
    // tested; N in either case, 0 and 5 do not. Parts 1 to 3 are kept, while 4, -1, text or a
    // missing part give 0.
    const Case cases[] = {
        {" edCustomer ", "edCustomer", true, 0},
        {"edCustomer; n", "edCustomer", false, 0},
        {"edCustomer;N;2", "edCustomer", false, 2},
        {"spRange;-1;1", "spRange", true, 1},
        {"spRange;0;3", "spRange", false, 3},
        {"spRange;5", "spRange", false, 0},
        {"spRange;Y;4", "spRange", true, 0},
        {"spRange;;x", "spRange", true, 0},
        {"spRange;; -1", "spRange", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const TRequiredItem r = ParseRequiredItem(c.item);
        EXPECT_EQ(c.name, r.Name);
        EXPECT_EQ(c.tested, r.Tested);
        EXPECT_EQ(c.part, r.Part);
    }
}

TEST_F(KeysTest, WhatCountsAsAnEmptyRequiredControl)
{
    auto* masked = new TMaskEdit(Form);
    masked->SetParent(Form->tsOption1);
    auto* memo = new TMemo(Form);
    memo->SetParent(Form->tsOption1);
    auto* check = new TCheckBox(Form);
    check->SetParent(Form->tsOption1);
    struct Case {
        const char* name;
        TControl* control;
        const char* mask; // for the masked edit
        const char* text;
        bool empty;
    };
    // A plain edit holding only spaces is empty. A masked edit is empty when nothing but its
    // literals and blanks remain, whether or not the mask saves literals. A check box has no Text
    // to judge and is never empty.
    const Case cases[] = {
        {"blank edit", edFirst, nullptr, "  ", true},
        {"filled edit", edFirst, nullptr, "x", false},
        {"blank date mask keeping literals", masked, "9999/99/99;1; ", "", true},
        {"date in the mask", masked, "9999/99/99;1; ", "2003/01/15", false},
        {"blank mask without literals", masked, "9999/99/99;0; ", "", true},
        {"empty memo", memo, nullptr, "", true},
        {"a check box has no text", check, nullptr, nullptr, false}, // never empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mask) masked->SetEditMask(c.mask);
        if (!c.text) {
            EXPECT_FALSE(Form->IsEmptyControl(c.control));
            continue;
        }
        // Set and read through the published Text property, so edit, masked edit and memo are
        // handled the same way.
        SetStrProp(c.control, "Text", c.text);
        const std::string shown = GetStrProp(c.control, "Text");
        EXPECT_EQ(c.empty, Form->IsEmptyControl(c.control));
        // The text read after the check must equal the text read before it, so the check leaves
        // the control as it found it.
        EXPECT_EQ(shown, GetStrProp(c.control, "Text")) << "the text is put back";
    }
}

TEST_F(KeysTest, OkShowsTheEmptyRequiredFieldOnItsPage)
{
    TEdit* edRequired = Edit("edRequired", tsKeys);
    // The required edit is on tsKeys, away from the page where OK is pressed.
    Form->SetRequiredFields("edRequired");
    ShowOn(Form->tsOption1, edFirst);
    Press(edFirst, Qt::Key_Return);
    EXPECT_EQ(0, Form->Submitted) << "Enter walks, it does not submit";
    // With edRequired empty, OK shows E;000037, switches to tsKeys and focuses the empty field
    // instead of submitting.
    QTest::mouseClick(WidgetOf(Form->btnOk), Qt::LeftButton);
    Application->ProcessMessages();
    ASSERT_EQ(1u, Dialogs.Records().size());
    EXPECT_EQ("E;000037:||", Dialogs.Records()[0].Text);
    EXPECT_EQ(tsKeys, Form->pgOption->ActivePage());
    EXPECT_EQ(edRequired, Form->ActiveControl());
    EXPECT_EQ(0, Form->Submitted);

    // Types the text key by key into the widget.
    QTest::keyClicks(WidgetOf(edRequired), "C001");
    QTest::mouseClick(WidgetOf(Form->btnOk), Qt::LeftButton);
    Application->ProcessMessages();
    EXPECT_EQ(1, Form->Submitted);
}

// Direct processing (btnQuery) and a periodic run (btnPeriod, a button that
// stays down) wait for the required fields too; on a window with btnPeriod a
// refusal releases it and takes the last page's tab away.
TEST_F(KeysTest, DirectAndPeriodicRunsWaitForTheRequiredFields)
{
    TSpeedButton* btnPeriod = Form->btnPeriod;
    TTabSheet* last = Form->pgOption->Pages(Form->pgOption->PageCount() - 1);
    int periodRuns = 0;
    // Replaces the button's handler, so a periodic run that goes ahead only counts here.
    btnPeriod->OnClick = [&periodRuns](TObject*) { ++periodRuns; };
    Form->SetRequiredFields("edFirst");
    ShowOn(Form->tsOption1, edSecond);

    struct Case {
        const char* name;
        TControl* button;
        const char* customer;
        bool refused;
        int periodRuns, directRuns;
    };
    // periodRuns and directRuns are running totals across the cases: each filled case adds one run
    // of its own kind.
    const Case cases[] = {
        {"direct, empty", Form->btnQuery, "", true, 0, 0},
        {"periodic, empty", btnPeriod, "", true, 0, 0},
        {"periodic, filled", btnPeriod, "C001", false, 1, 0},
        {"direct, filled", Form->btnQuery, "C001", false, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDialogRecorder dialogs;
        edFirst->SetText(c.customer);
        // Tab and button state are reset in each case so that each refusal or success shows on its
        // own.
        last->SetTabVisible(true);
        btnPeriod->SetDown(false);
        c.button->Click(); // a press puts btnPeriod down before its click runs
        // A refusal is the one E;000037 dialog; a run that goes ahead may
        // report its own outcome (the direct run of this unconnected form
        // finds nothing to run), but never the required-field message.
        const auto& records = dialogs.Records();
        // A refusal is recognised only by its first dialog being exactly the required-field
        // message.
        const bool refused = !records.empty() && records[0].Text == "E;000037:||";
        EXPECT_EQ(c.refused, refused);
        if (refused) { EXPECT_EQ(1u, records.size()); }
        EXPECT_EQ(c.periodRuns, periodRuns);
        EXPECT_EQ(c.directRuns, Form->DirectRuns);
        EXPECT_EQ(!refused, last->TabVisible()) << "the last page's tab goes with any refusal";
        EXPECT_EQ(c.button == btnPeriod && !refused, btnPeriod->Down()) << "a refused periodic run is released";
    }
}

TEST(ProgramHelpTopicTest, FromTheProgramID)
{
    struct Case {
        const char* id;
        const char* system; // nullptr: no help
        const char* topic;
    };
    // The system is the ID's first three characters, keeping their case. The topic is eight
    // characters: its third and fourth repeat the ID's last two, followed by 0000. IDs that are
    // too short, and the A and Q forms shown here, have no topic.
    const Case cases[] = {
        {"XYZB12", "XYZ", "13120000"}, {"XYZR05", "XYZ", "12050000"}, {"XYZAB5", "XYZ", "63B50000"},
        {"XYZMR7", "XYZ", "82R70000"}, {"xyzr05", "xyz", "12050000"}, {"XYZA05", nullptr, nullptr},
        {"XYZQ05", nullptr, nullptr},  {"XYZ", nullptr, nullptr},     {"XYZA", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Preset to "-" so that a value left from an earlier case cannot pass the check.
        std::string system = "-", topic = "-";
        EXPECT_EQ(c.system != nullptr, ProgramHelpTopic(c.id, system, topic));
        if (c.system) {
            EXPECT_EQ(c.system, system);
            EXPECT_EQ(c.topic, topic);
        }
    }
}

TEST_F(KeysTest, F1CallsTheHostsHelp)
{
    ShowOn(Form->tsOption1, edFirst);
    Form->ProgramID = "XYZR05";
    Press(edFirst, Qt::Key_F1);
    Form->ProgramID = "XYZA05";
    Press(edFirst, Qt::Key_F1);
    Form->ProgramID = "XYZAB5";
    Press(edFirst, Qt::Key_F1);
    // XYZA05 has no help topic, so the host was called only twice, each time with the system and
    // the topic.
    ASSERT_EQ(2u, Manager->HelpCalls.size());
    EXPECT_EQ(VarArrayOf({"XYZ", "12050000"}), Manager->HelpCalls[0]);
    EXPECT_EQ(VarArrayOf({"XYZ", "63B50000"}), Manager->HelpCalls[1]);
    EXPECT_TRUE(Dialogs.Records().empty());
}

TEST_F(KeysTest, CtrlAltVShowsTheModuleFilesProperties)
{
    std::vector<std::string> shown;
    // Replaces the shell's properties action with a recorder that reports success.
    os::SetShellVerbHandler("properties", [&shown](const std::string& file) {
        shown.push_back(file);
        return true;
    });
    ShowOn(Form->tsOption1, edFirst);
    Press(edFirst, Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
    Press(edFirst, Qt::Key_V, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    Press(edFirst, Qt::Key_V, Qt::ControlModifier);
    os::SetShellVerbHandler("properties", nullptr);
    // Only Ctrl+Alt+V asks for the properties; adding Shift or leaving out Alt does nothing.
    EXPECT_EQ(std::vector<std::string>{"/opt/orvane/lib/XYZR01C.so"}, shown);
    // With the handler removed, the properties action fails.
    EXPECT_FALSE(os::ShellExecute("properties", "/x")) << "no one shows properties";
}

TEST_F(KeysTest, EscapeClosesTheWindow)
{
    ShowOn(Form->tsOption1, edFirst);
    const HWND handle = Form->Handle();
    Press(edFirst, Qt::Key_Escape);
    EXPECT_EQ(nullptr, Application->FindControl(handle)) << "closed and freed";
    // The old form is already freed; the new one exists only for TearDown to free.
    Form = NewForm<TfrmXYZR01>(nullptr); // for TearDown
}

TEST_F(KeysTest, F2PicksForTheFocusedControl)
{
    ShowOn(Form->tsOption2, Form->edPrintDate);
    Form->edPrintDate->SetText("2003/01/10");
    Press(Form->edPrintDate, Qt::Key_F2);
    // Without a quick-pick service, F2 leaves the text unchanged.
    EXPECT_EQ("2003/01/10", Form->edPrintDate->Text()) << "no date picker: the date stays";

    Form->QuickPickService = Variant(IAutoObjectPtr(Manager->QuickPick));
    Manager->QuickPick->Reply = "20030115";
    Press(Form->edPrintDate, Qt::Key_F2);
    EXPECT_EQ("2003/01/15", Form->edPrintDate->Text());
    ASSERT_EQ(1u, Manager->QuickPick->Requests.size());
    // The request carries the shown date in yyyymmdd form as its second element, and the reply in
    // that same form is shown with slashes.
    EXPECT_EQ("20030110", Manager->QuickPick->Requests[0][1].AsString()) << "started from the date shown";
    Manager->QuickPick->Requests.clear();
}

// Counts the paint events of a widget.
class TPaintCounter : public QObject {
public:
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Returning false lets every event, paint events included, go on to the widget.
        if (event->type() == QEvent::Paint) ++Paints;
        return false;
    }
};

TEST_F(KeysTest, TheHostsWindowIsRepaintedWhenTheFormMovesOrIsResized)
{
    auto* host = new TForm(nullptr);
    host->SetBounds(0, 0, 200, 200);
    host->Show();
    Application->ProcessMessages();
    TPaintCounter counter;
    WidgetOf(host)->installEventFilter(&counter);
    Form->Show();
    Application->ProcessMessages();

    struct Case {
        const char* name;
        HWND hostWindow;
        int dx, dw;
        bool painted;
    };
    const Case cases[] = {
        {"moved", host->Handle(), 15, 0, true},
        {"resized", host->Handle(), 0, 20, true},
        {"no host window", 0, 5, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A host window of 0 means there is no host to repaint.
        Form->HostWindow = c.hostWindow;
        const int before = counter.Paints;
        Form->SetBounds(Form->Left() + c.dx, Form->Top(), Form->Width() + c.dw, Form->Height());
        // A resize must repaint the host before any message is processed; a move is checked only
        // after the message round below.
        if (c.dw) {
            EXPECT_EQ(c.painted, counter.Paints > before) << "at once";
        }
        Application->ProcessMessages();
        EXPECT_EQ(c.painted, counter.Paints > before);
    }
    WidgetOf(host)->removeEventFilter(&counter);
    host->Free();
}

// Only the quick-pick buttons of a window are made flat.
class TfrmWithSpeedButton : public TfrmXYZR01 {
public:
    // sbPlain is an ordinary speed button on tsOption1, next to the form's own quick-pick button
    // btnPrintDate.
    explicit TfrmWithSpeedButton(TComponent* AOwner) : TfrmXYZR01(AOwner)
    {
        sbPlain = new TSpeedButton(this);
        sbPlain->SetName("sbPlain");
        sbPlain->SetParent(tsOption1);
    }
    TSpeedButton* sbPlain = nullptr;
};

TEST(QuickPickButtonsTest, OnlyQuickPickButtonsAreFlat)
{
    // Without the fixture, this test initialises the application itself.
    Application->Initialize();
    auto* form = NewForm<TfrmWithSpeedButton>(nullptr);
    EXPECT_TRUE(form->btnPrintDate->Flat());
    EXPECT_FALSE(form->sbPlain->Flat());
    form->Free();
    Application->ProcessMessages();
}

} // namespace
