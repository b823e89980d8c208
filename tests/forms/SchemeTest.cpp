// Condition schemes of the run-option form against the in-process
// application server: every kind of option control saved and restored into
// a fresh window, date rules, and stored texts that are damaged, older than
// the window or name controls that are no options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FormHostSupport.h"
#include "RunOptionForm.h"
#include "controls/BtChkBox.h"
#include "controls/KvRadioButton.h"
#include "controls/KvSpin.h"
#include "controls/SelectPnl.h"
#include "suite/appserver/SystemDb.h"
#include "../platform/ui/UiTestSupport.h"

namespace {

using formtest::HostParams;

// The test program with one option control of every kind a scheme stores.
class TfrmSCHEME : public TfrmTEST {
public:
    explicit TfrmSCHEME(TComponent* AOwner) : TfrmTEST(AOwner)
    {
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
        speN->SetMaxValue(99);
        cboKind = place(new TComboBox(this), "cboKind", 140);
        for (const char* item : {"全部", "应收", "应付"}) cboKind->Items()->Add(item);
        spDate = place(new TSelectPanel(this), "spDate", 165);
        spList = place(new TSelectPanel(this), "spList", 210);
        spList->SetStyle(sp_Discrete);
        spChoice = place(new TSelectPanel(this), "spChoice", 320);
        spChoice->SetStyle(sp_UserChoice);
    }
    void DeclareProgram() override
    {
        TfrmTEST::DeclareProgram();
        SetDateFields("meDate,spDate");
    }
    std::vector<std::string> Restored;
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
        auto* form = NewForm<TfrmSCHEME>(nullptr);
        Forms.push_back(form);
        form->SetModuleFileName("/opt/orvane/lib/TESTC.so");
        form->Manager = Variant(IAutoObjectPtr(Manager));
        Variant params = HostParams();
        params[0] = user;
        EXPECT_TRUE(form->Initialize(params)) << form->MessageText;
        return form;
    }
    std::vector<TSchemeRecord> Stored(const std::string& user = "U01")
    {
        TSystemDb db(Install.Install() + "data/system.db");
        return db.Schemes(user, "TEST");
    }

    formtest::TClientInstallation Install;
    std::shared_ptr<formtest::TFakeManager> Manager = std::make_shared<formtest::TFakeManager>();
    TDialogRecorder Dialogs;
    std::vector<TfrmSCHEME*> Forms;
};

const std::string S3(1, '\x03'), R4(1, '\x04'), C1(1, '\x01');

TEST_F(SchemeTest, EveryOptionControlComesBackInAFreshWindow)
{
    auto* form = NewSchemeForm();
    EXPECT_EQ("edAction.text;meDate.text;chkA.checked;rdoA.checked;rdoB.checked;speN.text;cboKind.itemindex;"
              "spDate.style;spList.style;spChoice.style;",
              form->SchemeFields);
    form->edAction->SetText("月底 USD");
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
    EXPECT_EQ("月底 USD\r\n20030115\r\nTrue\r\nFalse\r\nTrue\r\n42\r\n2\r\n"
              "sp_Range" + S3 + "20030101" + S3 + "20031231\r\n"
              "sp_Discrete" + S3 + "USD" + C1 + "美元" + R4 + "HKD" + C1 + R4 + "\r\n"
              "sp_UserChoice" + S3 + "False" + S3 + "A01" + R4 + "\r\n",
              stored[0].Values)
;

    // A fresh window of another date notation reads the same values.
    auto* fresh = NewSchemeForm();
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
    EXPECT_EQ((std::vector<TPanelRow>{{"USD", "美元"}, {"HKD", ""}}), fresh->spList->Rows());
    EXPECT_FALSE(fresh->spChoice->UserChoice());
    EXPECT_FALSE(fresh->spChoice->IsRangeActive());
    EXPECT_EQ((std::vector<TPanelRow>{{"A01"}}), fresh->spChoice->Rows());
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
    EXPECT_EQ("20030228", form->SchemeValueLine("meDate.text"));
    EXPECT_EQ("sp_Range" + S3 + "20030201" + S3, form->SchemeValueLine("spDate.style"));
    single.Begin = {true, "0", "1", "0", "0"};
    form->DateRules.Clear();
    form->DateRules.Add(FormatDateRule(single));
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
    EXPECT_EQ("确定", form->btnOk->Caption());
    EXPECT_EQ("after", form->edAction->Text());
    EXPECT_TRUE(form->chkA->Checked());
    EXPECT_EQ(-1, form->cboKind->ItemIndex()) << "the text ended before its line: left alone";

    // A value of the wrong kind ends the restore; what came before stays.
    form->Restored.clear();
    EXPECT_FALSE(form->RestoreScheme("edAction.text;chkA.checked;speN.text;", "first\r\nmaybe\r\n7\r\n"));
    EXPECT_EQ("first", form->edAction->Text());
    EXPECT_TRUE(form->chkA->Checked());
    EXPECT_EQ((std::vector<std::string>{"edAction"}), form->Restored);

    // Panels: an unknown style name changes nothing; separators out of place
    // read as far as they go.
    form->spList->ListView->AddRow({"KEEP"});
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
    EXPECT_FALSE(form->SaveScheme(form->SchemeFields, "A", false));
    EXPECT_NE(std::string::npos, form->SchemeError.find("already exists")) << form->SchemeError;
    EXPECT_TRUE(form->SaveScheme(form->SchemeFields, "A", true)) << form->SchemeError;
    EXPECT_EQ(1u, Stored().size());
    EXPECT_TRUE(Stored("U02").empty());
}

} // namespace
