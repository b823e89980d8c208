// Condition schemes of the run-option form against the in-process
// application server: every kind of option control saved and restored into
// a fresh window, date rules, and stored texts that are damaged, older than
// the window or name controls that are no options.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FormHostSupport.h"
#include "RunOptionForm.h"
#include "controls/BtChkBox.h"
#include "controls/KvRadioButton.h"
#include "controls/KvSpin.h"
#include "controls/SelectPnl.h"
#include "forms/GeneConditionCF.h"
#include "runtime/LibStrs.h"
#include "suite/appserver/SystemDb.h"
#include "../platform/ui/UiTestSupport.h"

namespace {

using formtest::HostParams;

// The test program with one option control of every kind a scheme stores.
class TfrmSCHEME : public TfrmTEST {
public:
    // The controls are created in the order that SchemeFields later lists them, after edAction
    // from TfrmTEST.
    explicit TfrmSCHEME(TComponent* AOwner) : TfrmTEST(AOwner)
    {
        // The helper names, parents and positions a control of any type, keeping its own size. It
        // returns the same pointer typed as given, so each field gets its exact type.
        auto place = [this](auto* c, const char* name, int top) {
            c->SetName(name);
            c->SetParent(tsOption1);
            c->SetBounds(8, top, c->Width(), c->Height());
            return c;
        };
        meDate = place(new TMaskEdit(this), "meDate", 30);
        chkA = place(new TBitCheckBox(this), "chkA", 55);
        rdoA = place(new TKvRadioButton(this), "rdoA", 75);
        rdoB = place(new TKvRadioButton(this), "rdoB", 95);
        speN = place(new TKvSpinEdit(this), "speN", 115);
        // With a maximum of 99, the value 42 saved by the round-trip test stays in range.
        speN->SetMaxValue(99);
        cboKind = place(new TComboBox(this), "cboKind", 140);
        // The combo has three items, so the item index 2 saved by the round-trip test is the last
        // one.
        for (const char* item : {"全部", "应收", "应付"}) cboKind->Items()->Add(item);
        spDate = place(new TSelectPanel(this), "spDate", 165);
        spList = place(new TSelectPanel(this), "spList", 210);
        // spDate keeps the default style, which the scheme stores as sp_Range. spList stores
        // discrete rows and spChoice a user-choice flag with rows.
        spList->SetStyle(sp_Discrete);
        spChoice = place(new TSelectPanel(this), "spChoice", 320);
        spChoice->SetStyle(sp_UserChoice);
    }
    void DeclareProgram() override
    {
        TfrmTEST::DeclareProgram();
        // This runs after the base declaration; DateFields then starts with these two names,
        // followed by the four of the base forms.
        SetDateFields("meDate,spDate");
    }
    // Restored lists, in call order, the name of every control passed to AfterValueRestored.
    // Opened counts AfterSchemeOpened calls.
    std::vector<std::string> Restored;
    int Opened = 0;
    void AfterSchemeOpened() override { ++Opened; }
    void AfterValueRestored(TComponent* Control, const std::string&) override
    {
        Restored.push_back(Control->Name());
    }

    TMaskEdit* meDate = nullptr;
    TBitCheckBox* chkA = nullptr;
    TKvRadioButton *rdoA = nullptr, *rdoB = nullptr;
    TKvSpinEdit* speN = nullptr;
    TComboBox* cboKind = nullptr;
    TSelectPanel *spDate = nullptr, *spList = nullptr, *spChoice = nullptr;
};

// The forms are built against the in-process server of a temporary installation, and every dialog
// is recorded. The fixture frees every form it created.
class SchemeTest : public ::testing::Test {
protected:
    void SetUp() override { Application->Initialize(); }
    void TearDown() override
    {
        for (TfrmSCHEME* f : Forms) f->Free();
        Application->ProcessMessages();
    }
    TfrmSCHEME* NewSchemeForm(const std::string& user = "U01")
    {
        // The validator reports a scheme as existing when the user in key[1] already has a stored
        // scheme named key[0]. That lookup is how a second save under the same name is detected.
        Manager->Validator->Schemes = [this](const Variant& key) {
            for (const TSchemeRecord& r : Stored(VarToStr(key[1])))
                if (r.Name == VarToStr(key[0])) return true;
            return false;
        };
        auto* form = NewForm<TfrmSCHEME>(nullptr);
        // Forms are freed in TearDown, so tests never free them themselves.
        Forms.push_back(form);
        form->SetModuleFileName("/opt/orvane/lib/TESTC.so");
        form->Manager = Variant(IAutoObjectPtr(Manager));
        Variant params = HostParams();
        // Element 0 of the host parameters is the user; the tests pass U02 to show that schemes
        // belong to one user.
        params[0] = user;
        EXPECT_TRUE(form->Initialize(params)) << form->MessageText;
        return form;
    }
    std::vector<TSchemeRecord> Stored(const std::string& user = "U01")
    {
        // The schemes are read straight from the installation's system.db for the given user and
        // program TEST.
        TSystemDb db(Install.Install() + "data/system.db");
        return db.Schemes(user, "TEST");
    }

    formtest::TClientInstallation Install;
    std::shared_ptr<formtest::TFakeManager> Manager = std::make_shared<formtest::TFakeManager>();
    TDialogRecorder Dialogs;
    std::vector<TfrmSCHEME*> Forms;
};

// As the stored texts show, S3 separates a panel's style from its parts, C1 separates the cells of
// a row, and R4 ends each row.
const std::string S3(1, '\x03'), R4(1, '\x04'), C1(1, '\x01');

TEST_F(SchemeTest, EveryOptionControlComesBackInAFreshWindow)
{
    auto* form = NewSchemeForm();
    // There is one entry per option control, and its property depends on the control's kind: text,
    // checked, item index, or style for the panels.
    EXPECT_EQ("edAction.text;meDate.text;chkA.checked;rdoA.checked;rdoB.checked;speN.text;cboKind.itemindex;"
              "spDate.style;spList.style;spChoice.style;",
              form->SchemeFields);
    form->edAction->SetText("月底 USD");
    // The date mask must be set first; with it, "2003/01/15" is stored as 20030115.
    form->meDate->SetEditMask(form->GetDateEditMask());
    form->meDate->SetText("2003/01/15");
    form->chkA->SetChecked(true);
    form->rdoB->SetChecked(true);
    form->speN->SetText("42");
    form->cboKind->SetItemIndex(2);
    form->spDate->SetEditMask(form->GetDateEditMask());
    form->spDate->BeginEdit->SetText("2003/01/01");
    form->spDate->EndEdit->SetText("2003/12/31");
    form->spList->ListView->AddRow({"USD", "美元"});
    form->spList->ListView->AddRow({"HKD"});
    form->spChoice->SetUserChoice(false);
    form->spChoice->ListView->AddRow({"A01"});
    ASSERT_TRUE(form->SaveScheme(form->SchemeFields, "月底", false)) << form->SchemeError;

    const std::vector<TSchemeRecord> stored = Stored();
    ASSERT_EQ(1u, stored.size());
    EXPECT_EQ("月底", stored[0].Name);
    EXPECT_EQ(form->SchemeFields, stored[0].Fields);
    // Each value ends with CRLF. Booleans are stored as True/False and the combo as its index. HKD
    // has one cell, so its row is written as HKD, C1, an empty cell, then R4. The range panel
    // stores its begin and end, and the user-choice panel stores its flag before its rows.
    EXPECT_EQ("月底 USD\r\n20030115\r\nTrue\r\nFalse\r\nTrue\r\n42\r\n2\r\n"
              "sp_Range" + S3 + "20030101" + S3 + "20031231\r\n"
              "sp_Discrete" + S3 + "USD" + C1 + "美元" + R4 + "HKD" + C1 + R4 + "\r\n"
              "sp_UserChoice" + S3 + "False" + S3 + "A01" + R4 + "\r\n",
              stored[0].Values)
;

    // A fresh window of another date notation reads the same values.
    auto* fresh = NewSchemeForm();
    // With these two settings, the fresh window shows the stored 20030115 as 15-01-2003.
    fresh->SysParams.SetValue("Sys001", "3");
    fresh->SysParams.SetValue("Sys002", "-");
    ASSERT_TRUE(fresh->RestoreScheme(stored[0].Fields, stored[0].Values));
    EXPECT_EQ("月底 USD", fresh->edAction->Text());
    EXPECT_EQ("15-01-2003", fresh->meDate->Text());
    EXPECT_TRUE(fresh->chkA->Checked());
    EXPECT_FALSE(fresh->rdoA->Checked());
    EXPECT_TRUE(fresh->rdoB->Checked());
    EXPECT_EQ(42, fresh->speN->Value());
    EXPECT_EQ(2, fresh->cboKind->ItemIndex());
    EXPECT_EQ("01-01-2003", fresh->spDate->BeginEdit->Text());
    EXPECT_EQ("31-12-2003", fresh->spDate->EndEdit->Text());
    // The one-cell HKD row comes back with an empty second cell.
    EXPECT_EQ((std::vector<TPanelRow>{{"USD", "美元"}, {"HKD", ""}}), fresh->spList->Rows());
    EXPECT_FALSE(fresh->spChoice->UserChoice());
    // With the user choice off, the panel's range parts stay inactive.
    EXPECT_FALSE(fresh->spChoice->IsRangeActive());
    EXPECT_EQ((std::vector<TPanelRow>{{"A01"}}), fresh->spChoice->Rows());
    // Reports follow the SchemeFields order and stop before the three panels.
    EXPECT_EQ((std::vector<std::string>{"edAction", "meDate", "chkA", "rdoA", "rdoB", "speN", "cboKind"}),
              fresh->Restored)
        << "range panels are not reported to AfterValueRestored";
}

TEST_F(SchemeTest, DateFieldsAreStoredThroughTheirRules)
{
    auto* form = NewSchemeForm();
    form->meDate->SetEditMask(form->GetDateEditMask());
    form->meDate->SetText("2003/01/15");
    form->spDate->SetEditMask(form->GetDateEditMask());
    form->spDate->BeginEdit->SetText("2003/03/15");
    TDateRule single;
    single.Name = "meDate";
    single.Begin = {true, "1", "1", "2", "0"}; // a month on, its last day
    TDateRule range;
    range.Range = true;
    range.Name = "spDate";
    range.Begin = {true, "-1", "1", "1", "0"}; // a month back, its first day
    range.End = {true, "1", "0", "0", "0"};    // on, but the end is empty
    form->DateRules.Add(FormatDateRule(single));
    form->DateRules.Add(FormatDateRule(range));
    // Worked through: 2003/01/15 moved one month on is in February 2003, whose last day gives
    // 20030228. The range begin 2003/03/15 moved one month back gives February's first day,
    // 20030201.
    EXPECT_EQ("20030228", form->SchemeValueLine("meDate.text"));
    // The end rule is on but the end edit is empty, so nothing follows the second separator.
    EXPECT_EQ("sp_Range" + S3 + "20030201" + S3, form->SchemeValueLine("spDate.style"));
    single.Begin = {true, "0", "1", "0", "0"};
    form->DateRules.Clear();
    form->DateRules.Add(FormatDateRule(single));
    // A count of 0 leaves 2003/01/15 as typed.
    EXPECT_EQ("20030115", form->SchemeValueLine("meDate.text")) << "a rule that moves nothing";
}

TEST_F(SchemeTest, DamagedOrForeignTextsRestoreWhatTheyCanAndWriteNoOtherControl)
{
    auto* form = NewSchemeForm();
    form->btnOk->SetCaption("确定");
    form->edAction->SetText("before");

    // A scheme of an older window: a control that is gone, one the window
    // does not store, and fewer lines than entries.
    EXPECT_TRUE(form->RestoreScheme("edGone.text;btnOk.caption;edAction.text;chkA.checked;cboKind.itemindex;",
                                    "x\r\nhacked\r\nafter\r\nTrue"));
    // Entries and lines pair up by position. edGone has no control, so "x" is skipped.
    // btnOk.caption is not a scheme field, so "hacked" is ignored. cboKind has no line left.
    EXPECT_EQ("确定", form->btnOk->Caption());
    EXPECT_EQ("after", form->edAction->Text());
    EXPECT_TRUE(form->chkA->Checked());
    EXPECT_EQ(-1, form->cboKind->ItemIndex()) << "the text ended before its line: left alone";

    // A value of the wrong kind ends the restore; what came before stays.
    form->Restored.clear();
    // "maybe" is not a boolean, so the restore stops at chkA and returns false. chkA keeps True
    // from before, and speN is never reached.
    EXPECT_FALSE(form->RestoreScheme("edAction.text;chkA.checked;speN.text;", "first\r\nmaybe\r\n7\r\n"));
    EXPECT_EQ("first", form->edAction->Text());
    EXPECT_TRUE(form->chkA->Checked());
    EXPECT_EQ((std::vector<std::string>{"edAction"}), form->Restored);

    // Panels: an unknown style name changes nothing; separators out of place
    // read as far as they go.
    form->spList->ListView->AddRow({"KEEP"});
    // An unknown style leaves spList and its KEEP row alone. spChoice gets its flag True and begin
    // "5", but has no end part.
    EXPECT_TRUE(form->RestoreScheme("spList.style;spChoice.style;",
                                    "sp_Nothing" + S3 + "X" + R4 + "\r\nsp_UserChoice" + S3 + "True" + S3 + "5"));
    EXPECT_EQ((std::vector<TPanelRow>{{"KEEP"}}), form->spList->Rows());
    EXPECT_TRUE(form->spChoice->IsRangeActive());
    EXPECT_EQ("5", form->spChoice->BeginEdit->Text());
    EXPECT_EQ("", form->spChoice->EndEdit->Text());

    // Nothing at all, or garbage, restores nothing and does not fail.
    EXPECT_TRUE(form->RestoreScheme("", "\r\n\r\n"));
    EXPECT_TRUE(form->RestoreScheme(";;.;..;" + S3, std::string("\0\r\n", 3)));
}

TEST_F(SchemeTest, TheServerRefusalIsTheResult)
{
    auto* form = NewSchemeForm();
    ASSERT_TRUE(form->SaveScheme(form->SchemeFields, "A", false)) << form->SchemeError;
    // A second save under the same name without replace is refused, and the server's text is kept
    // in SchemeError.
    EXPECT_FALSE(form->SaveScheme(form->SchemeFields, "A", false));
    EXPECT_NE(std::string::npos, form->SchemeError.find("already exists")) << form->SchemeError;
    // With replace the save succeeds, the count stays at one, and U02 still has none.
    EXPECT_TRUE(form->SaveScheme(form->SchemeFields, "A", true)) << form->SchemeError;
    EXPECT_EQ(1u, Stored().size());
    EXPECT_TRUE(Stored("U02").empty());
}

TEST_F(SchemeTest, RangePanelsAreRequiredByTheirParts)
{
    auto* form = NewSchemeForm();
    form->Show();
    // The plain colour is read before SetRequiredFields, which saves the colours it will later put
    // back.
    const TColor plain = form->spDate->EndEdit->Color();
    // Per the checks below, part 1 of spDate colours only its begin edit, spList colours its list,
    // and spChoice is coloured but never checked.
    form->SetRequiredFields("spDate;;1,spList,spChoice;N");
    EXPECT_EQ(RequiredFieldColor, form->spDate->BeginEdit->Color());
    EXPECT_EQ(plain, form->spDate->EndEdit->Color()) << "part 1 only";
    EXPECT_EQ(RequiredFieldColor, form->spList->ListView->Color());
    EXPECT_EQ(RequiredFieldColor, form->spChoice->EndEdit->Color());

    form->spDate->SetEditMask(form->GetDateEditMask());
    form->spDate->BeginEdit->SetText("2003/01/01");
    // true means a required field was found missing. Focus goes to the begin edit even though only
    // the end is empty.
    EXPECT_TRUE(form->CheckRequiredFields(form->RequiredFields)) << "a missing end date is enough";
    EXPECT_EQ(form->spDate->BeginEdit, form->ActiveControl());
    form->spDate->EndEdit->SetText("2003/01/31");
    // Once both dates are set, the empty list is the next failure and receives focus.
    EXPECT_TRUE(form->CheckRequiredFields(form->RequiredFields)) << "the list has no rows";
    EXPECT_EQ(form->spList->ListView, form->ActiveControl());
    form->spList->ListView->AddRow({"USD"});
    EXPECT_FALSE(form->CheckRequiredFields(form->RequiredFields)) << "spChoice is only coloured";
    // Each failed check produced one E;000037 message, two in all.
    EXPECT_EQ(2, std::count_if(Dialogs.Records().begin(), Dialogs.Records().end(),
                               [](const TDialogRecord& r) { return r.Text.find("E;000037") == 0; }));

    // Replacing the required fields puts back the colours saved at the start.
    form->SetRequiredFields("edAction");
    EXPECT_EQ(plain, form->spDate->BeginEdit->Color()) << "the colours saved at the start come back";
    EXPECT_EQ(plain, form->spList->ListView->Color());
}

// Runs the save dialog with Name typed and OK clicked; a refused OK (the
// replace question answered Cancel) leaves it with Cancel.
struct TSaveDialogDriver {
    std::string Name;
    int Shown = 0;
    // A refused OK leaves the modal result at mrNone; setting Cancel then ends the modal loop
    // instead of leaving it waiting.
    void operator()(TForm& form)
    {
        ++Shown;
        auto& dialog = dynamic_cast<TfrmGeneCondition&>(form);
        dialog.edConName->SetText(Name);
        dialog.btnOk->Click();
        if (dialog.ModalResult() == mrNone) dialog.SetModalResult(mrCancel);
    }
};

std::vector<std::string> Captions(const TListView* list)
{
    std::vector<std::string> captions;
    for (int i = 0; i < list->Items()->Count(); ++i) captions.push_back(list->Items()->Item(i)->Caption());
    return captions;
}

// This returns the first item with that caption, or nullptr when none matches.
TListItem* ItemOf(const TListView* list, const std::string& caption)
{
    for (int i = 0; i < list->Items()->Count(); ++i)
        if (list->Items()->Item(i)->Caption() == caption) return list->Items()->Item(i);
    return nullptr;
}

TEST_F(SchemeTest, SaveReplaceOpenAndDeleteFromThePanel)
{
    auto* form = NewSchemeForm();
    form->Show();
    TSaveDialogDriver driver{"B"};
    uitest::ModalDriver modal([&driver](TForm& f) { driver(f); });
    form->edAction->SetText("first");
    form->btnInsert->Click();
    driver.Name = "A";
    form->btnInsert->Click();
    // B is saved before A, yet the list shows them sorted.
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), Captions(form->lstCondition)) << "sorted by name";
    EXPECT_EQ(2u, Stored().size());

    // The same name again: replaced only when the user agrees.
    form->edAction->SetText("second");
    // Answer sets the reply to the next question the form asks; with Cancel, the first stored
    // record keeps "first".
    Dialogs.Answer("Cancel");
    form->btnInsert->Click();
    EXPECT_EQ("first\r\n", Stored()[0].Values.substr(0, 7));
    Dialogs.Answer("OK");
    form->btnInsert->Click();
    EXPECT_EQ("second\r\n", Stored()[0].Values.substr(0, 8));
    EXPECT_EQ(2, form->lstCondition->Items()->Count());
    EXPECT_EQ("此方案名已存在！是否将原来的方案替换为此方案?", Trim(Dialogs.Records().back().Text));

    // Opening fills the controls and runs the program's hook.
    form->edAction->SetText("changed");
    // btnOpen and the menu item N2 both open the selected scheme, and each opening runs
    // AfterSchemeOpened once.
    form->lstCondition->SetSelected(ItemOf(form->lstCondition, "A"));
    form->btnOpen->Click();
    EXPECT_EQ("second", form->edAction->Text());
    EXPECT_EQ(1, form->Opened);
    form->lstCondition->SetSelected(ItemOf(form->lstCondition, "B"));
    form->N2->Click();
    EXPECT_EQ("first", form->edAction->Text());
    EXPECT_EQ(2, form->Opened);

    // Deleting asks first; No keeps it.
    const std::size_t before = Dialogs.Records().size();
    // The confirmation names the scheme B; answering No leaves both records stored.
    Dialogs.Answer("No");
    form->btnDelete->Click();
    EXPECT_EQ(2u, Stored().size());
    EXPECT_EQ("确实要删除此方案吗？B", Trim(Dialogs.Records().at(before).Text));
    Dialogs.Answer("Yes");
    // The menu item N3 deletes like btnDelete, and the deletion updates both the list and
    // system.db.
    form->N3->Click();
    EXPECT_EQ((std::vector<std::string>{"A"}), Captions(form->lstCondition));
    ASSERT_EQ(1u, Stored().size());
    EXPECT_EQ("A", Stored()[0].Name);

    // Another user sees none of them.
    auto* other = NewSchemeForm("U02");
    other->Show();
    EXPECT_EQ(0, other->lstCondition->Items()->Count());
}

TEST_F(SchemeTest, AnUnreadableSchemeIsReportedAndStillOpened)
{
    auto* form = NewSchemeForm();
    TSystemDb db(Install.Install() + "data/system.db");
    // InsertScheme returns an empty text on success. The value "perhaps" is not a boolean.
    ASSERT_EQ("", db.InsertScheme({"坏", "U01", "TEST", "20030101", "edAction.text;chkA.checked;",
                                   "restored\r\nperhaps\r\n"},
                                  false));
    form->Show();
    form->lstCondition->SetSelected(ItemOf(form->lstCondition, "坏"));
    form->btnOpen->Click();
    // edAction is restored before the bad line, and the hook still runs, so an unreadable scheme
    // opens partly and reports R;200235.
    EXPECT_EQ("restored", form->edAction->Text());
    EXPECT_EQ(1, form->Opened);
    ASSERT_FALSE(Dialogs.Records().empty());
    EXPECT_EQ("R;200235", Dialogs.Records().back().Text.substr(0, 8));
}

TEST_F(SchemeTest, RenamingInPlaceChecksTheNameFirst)
{
    auto* form = NewSchemeForm();
    for (const char* name : {"A", "B"}) ASSERT_TRUE(form->SaveScheme(form->SchemeFields, name, false));
    form->Show();
    const struct {
        std::string typed;
        std::string message; // "" when accepted
    } cases[] = {
        {"  ", "方案名不可空白!"},
        {std::string(21, 'x'), "方案名长度不可大于20!"},
        {"一二三四五六七八九十壹", "方案名长度不可大于20!"},
        {"B", "此方案名称已经存在！"},
        {"A", ""},
        {std::string(20, 'y'), ""},
        {"一二三四五六七八九十", ""},
    };
    // Twenty and twenty-one ASCII letters mark the limit, while ten of these wide characters pass
    // and eleven do not. B is refused because it exists, and A, the item's own name, is accepted.
    for (const auto& c : cases) {
        TListItem* item = form->lstCondition->Items()->Item(0);
        const std::string old = item->Caption();
        const std::size_t before = Dialogs.Records().size();
        std::string s = c.typed;
        // The handler takes the caption by reference: a refusal sets it back to the old caption
        // and shows one message, and an acceptance renames the stored scheme.
        form->lstConditionEdited(form->lstCondition, item, s);
        if (c.message.empty()) {
            EXPECT_EQ(before, Dialogs.Records().size()) << c.typed;
            EXPECT_EQ(c.typed, s);
            // The test sets the caption itself, so the next case starts from the accepted name.
            item->SetCaption(s);
            bool stored = false;
            for (const TSchemeRecord& r : Stored()) stored = stored || r.Name == c.typed;
            EXPECT_TRUE(stored) << c.typed;
        } else {
            ASSERT_EQ(before + 1, Dialogs.Records().size()) << c.typed;
            EXPECT_EQ(c.message, Trim(Dialogs.Records().back().Text));
            EXPECT_EQ(old, s) << "the caption stays";
        }
    }
    // Renaming never adds records.
    EXPECT_EQ(2u, Stored().size());
}

TEST_F(SchemeTest, TheViewButtonCyclesTheFourViews)
{
    auto* form = NewSchemeForm();
    form->Show();
    const struct {
        TViewStyle style;
        TMenuItem* item;
    } expected[] = {{vsSmallIcon, form->N8}, {vsList, form->N9}, {vsReport, form->N10}, {vsIcon, form->N7}};
    for (const auto& e : expected) {
        // Each click moves to the next view in the order SmallIcon, List, Report, Icon, and
        // exactly one of N7 to N10 is checked to match.
        form->ToolButton1->Click();
        EXPECT_EQ(e.style, form->lstCondition->ViewStyle());
        for (TMenuItem* item : {form->N7, form->N8, form->N9, form->N10}) EXPECT_EQ(item == e.item, item->Checked());
    }
    EXPECT_EQ(taRightJustify, form->lstCondition->Columns()->Items(0)->Alignment());
    EXPECT_EQ(taLeftJustify, form->lstCondition->Columns()->Items(1)->Alignment());
}

TEST_F(SchemeTest, TheToolBarShowsItsButtonsWholeInEveryLanguage)
{
    for (const char* captions : {"保存(&S)|开启(&O)|删除(&D)", "Save(&S)|Open(&O)|Delete(&D)"}) {
        auto* form = NewSchemeForm();
        // GetField counts from 1, so the three captions go to the three buttons in order.
        form->btnInsert->SetCaption(GetField(captions, "|", 1));
        form->btnOpen->SetCaption(GetField(captions, "|", 2));
        form->btnDelete->SetCaption(GetField(captions, "|", 3));
        form->Show();
        const TToolButton* last = form->ToolButton1;
        // The last button's right edge must lie within the panel in both caption sets.
        EXPECT_LE(last->Left() + last->Width(), form->pnlCondition->Width()) << captions;
    }
}

TEST_F(SchemeTest, TheSaveDialogKeepsARulePerDateField)
{
    auto* form = NewSchemeForm();
    EXPECT_EQ("meDate,spDate,edDate,meStartDate,meEndDate,edPrintDate", form->DateFields);
    // The dialog is given the form's DateFields but lists only meDate and spDate.
    auto* dialog = new TfrmGeneCondition(form, form->DateFields, 4);
    dialog->DoCreate();
    ASSERT_EQ(2, dialog->cbodatecondition->Items()->Count()) << "the base forms' four are left out";
    // Creating the dialog already leaves one rule per listed field in DateRules.
    EXPECT_EQ(2, form->DateRules.Count());
    EXPECT_TRUE(dialog->pnEdit->Visible());
    EXPECT_FALSE(dialog->seSetDay1->Enabled());
    // Ticking edSetDate enables the single field's day controls.
    dialog->edSetDate->Click();
    EXPECT_TRUE(dialog->seSetDay1->Enabled());
    EXPECT_TRUE(dialog->cboSetDay1->Enabled());
    EXPECT_TRUE(dialog->seSetDay2->Enabled());
    dialog->seSetDay1->SetFocus();
    dialog->seSetDay1->SetText("1");
    dialog->cboSetDay1->SetItemIndex(1);
    dialog->cboSetDay2->SetItemIndex(2);
    // The change handler is run directly after the index is set. Choosing the last day disables
    // the days.
    dialog->cboSetDay2->OnChange(dialog->cboSetDay2);
    EXPECT_FALSE(dialog->seSetDay2->Enabled()) << "last day: no days";
    TDateRule rule;
    // The edits reach DateRules at once: the count from seSetDay1, unit 1 from cboSetDay1's index,
    // and mode 2 from cboSetDay2's.
    ASSERT_TRUE(ParseDateRule(form->DateRules[0], rule));
    EXPECT_EQ("meDate", rule.Name);
    EXPECT_TRUE(rule.Begin.On);
    EXPECT_EQ("1", rule.Begin.Count);
    EXPECT_EQ("1", rule.Begin.Unit);
    EXPECT_EQ("2", rule.Begin.Mode);

    // The range field has its own two rows; back on the date its rule is there.
    dialog->cbodatecondition->SetItemIndex(1);
    // The range field swaps pnEdit for pnSp, and its begin check starts unticked.
    dialog->cbodateconditionChange(dialog->cbodatecondition);
    EXPECT_TRUE(dialog->pnSp->Visible());
    EXPECT_FALSE(dialog->pnEdit->Visible());
    EXPECT_FALSE(dialog->spDate_B->Checked());
    dialog->seSetDay_B1->SetText("");
    // A spin edit left empty reads 0 once it loses focus.
    dialog->seSetDay_B1->OnExit(dialog->seSetDay_B1);
    EXPECT_EQ("0", dialog->seSetDay_B1->Text());
    dialog->cbodatecondition->SetItemIndex(0);
    dialog->cbodateconditionChange(dialog->cbodatecondition);
    // Back on meDate, the dialog shows that field's rule again.
    EXPECT_TRUE(dialog->edSetDate->Checked());
    EXPECT_EQ("1", dialog->seSetDay1->Text());
    EXPECT_EQ(2, dialog->cboSetDay2->ItemIndex());
    dialog->Free();

    // Cancel gives three empty texts and saves nothing.
    uitest::ModalDriver modal([](TForm& f) { f.SetModalResult(mrCancel); });
    // Cancel returns three empty texts, and nothing is written to system.db.
    const Variant none = ShowSaveSchemeDialog(form->DateFields, form, 4);
    for (int i = 0; i < 3; ++i) EXPECT_EQ("", VarToStr(none[i]));
    EXPECT_TRUE(Stored().empty());
}

} // namespace
