// The dialog base: the caller's caption, Enter walking (not in memos and
// grids), F2/F3/F4 and their messages, and the look-up combo boxes' texts
// after a conversion.
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../l10n/L10nTestSupport.h"
#include "controls/F2Button.h"
#include "forms/KVDialogCF.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/ui/Grids.h"
#include "platform/ui/StdCtrls.h"
#include "../platform/ui/WidgetAccess.h"

namespace {

// A dialog with two edits, a memo, a grid and a look-up combo box; its
// picks are logged.
class TfrmPickDialog : public TfrmKVDialog {
public:
    explicit TfrmPickDialog(TComponent* AOwner) : TfrmKVDialog(AOwner)
    {
        SetCaption("设计标题");
        edFirst = Make<TEdit>("edFirst");
        edSecond = Make<TEdit>("edSecond");
        meNote = Make<TMemo>("meNote");
        grList = Make<TStringGrid>("grList");
        // goEditing makes the grid editable, the case in which Enter must stay in the grid.
        grList->SetOptions(grList->Options() | GridOption(goEditing));
        cboKind = Make<TDBComboBox>("cboKind");
        // Each item is a code and a text split by a tab; the conversion test reads which of the
        // two the combo shows.
        cboKind->Items()->Add("A01\t现金");
        cboKind->Items()->Add("B02\t银行");
    }
    template <class T>
    T* Make(const char* name)
    {
        auto* c = new T(this);
        c->SetName(name);
        c->SetParent(this);
        // Top is 30 times the number of controls already on the dialog, so each new control sits
        // below the one before.
        c->SetTop(30 * ControlCount());
        return c;
    }
    // F2 and F4 picks are logged as key code and control name instead of opening a picker; F3
    // keeps the base behaviour.
    void QuickPickF2(std::uint16_t& Key, TWinControl* Control) override { Log(Key, Control); }
    void QuickPickF4(std::uint16_t& Key, TWinControl* Control) override { Log(Key, Control); }
    void Log(std::uint16_t Key, TWinControl* Control)
    {
        // "-" stands for a null control.
        Picks.push_back(std::to_string(Key) + ":" + (Control ? Control->Name() : "-"));
    }

    TEdit *edFirst, *edSecond;
    TMemo* meNote;
    TStringGrid* grList;
    TDBComboBox* cboKind;
    std::vector<std::string> Picks;
};

class KVDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application->Initialize();
        Caller = NewForm<TKVForm>(nullptr);
        // The caption that the dialog is expected to show in place of its own.
        Caller->SetCaption("被通知人");
    }
    void TearDown() override
    {
        delete Caller;
        Application->ProcessMessages();
    }
    static void Press(TControl* control, Qt::Key key)
    {
        // The key goes through Qt's test events to the control's widget, and the queue is then
        // drained so the dialog's handlers have run before anything is checked.
        QTest::keyClick(WidgetOf(control), key);
        Application->ProcessMessages();
    }

    l10ntest::Installation Install{"936"};
    TKVForm* Caller = nullptr;
};

TEST_F(KVDialogTest, ShowsTheCallersCaptionAndConvertsOnce)
{
    // The caption set in the constructor gives way to the caller's, and the conversion has already
    // run when the constructor returns.
    auto* dialog = NewForm<TfrmPickDialog>(Caller);
    EXPECT_EQ("被通知人", dialog->Caption());
    EXPECT_TRUE(dialog->Converted);
    EXPECT_TRUE(dialog->KeyPreview);
    EXPECT_FALSE(dialog->BorderIcons() & BorderIcon(biMaximize));
    EXPECT_EQ("宋体", dialog->Font()->Name());
}

TEST_F(KVDialogTest, EnterWalksButReachesMemosAndGridsUnchanged)
{
    auto* dialog = NewForm<TfrmPickDialog>(Caller);
    dialog->Show();
    dialog->edFirst->SetFocus();
    Press(dialog->edFirst, Qt::Key_Return);
    EXPECT_EQ(dialog->edSecond, dialog->ActiveControl());

    dialog->meNote->SetFocus();
    Press(dialog->meNote, Qt::Key_Return);
    EXPECT_EQ(dialog->meNote, dialog->ActiveControl());
    // The memo keeps the focus and takes the line break itself.
    EXPECT_NE(std::string::npos, dialog->meNote->Text().find('\n')) << "the memo got its line break: " << dialog->meNote->Text();

    dialog->grList->SetFocus();
    Press(dialog->grList, Qt::Key_Return);
    EXPECT_EQ(dialog->grList, dialog->ActiveControl());
}

TEST_F(KVDialogTest, FunctionKeysAndPickMessagesRunThePicks)
{
    auto* dialog = NewForm<TfrmPickDialog>(Caller);
    dialog->Show();
    dialog->edSecond->SetFocus();
    Press(dialog->edSecond, Qt::Key_F2);
    Press(dialog->edSecond, Qt::Key_F4);
    // 113 and 115 are the key codes of F2 and F4.
    EXPECT_EQ((std::vector<std::string>{"113:edSecond", "115:edSecond"}), dialog->Picks);

    // F3 is not overridden: the default gives the control the focus.
    Press(dialog->edSecond, Qt::Key_F3);
    // WM_USER + 11 is F3's message, whose default focuses edFirst. WM_QUICKPICK and WM_USER + 12
    // run the F2 and F4 picks for the control that QuickPickParam packs.
    Application->SendMessage(dialog, WM_USER + 11, 0, QuickPickParam(dialog->edFirst));
    EXPECT_EQ(dialog->edFirst, dialog->ActiveControl());
    Application->SendMessage(dialog, WM_QUICKPICK, 0, QuickPickParam(dialog->edFirst));
    Application->SendMessage(dialog, WM_USER + 12, 0, QuickPickParam(dialog->meNote));
    EXPECT_EQ((std::vector<std::string>{"113:edSecond", "115:edSecond", "113:edFirst", "115:meNote"}), dialog->Picks);
}

TEST_F(KVDialogTest, LookupCombosShowTheirCodeAgainOnlyAfterAConversion)
{
    // Kind 0 shows a bound combo's whole item; kind 1 shows only its code, e.g. "B02". cboLoose
    // has no data field and keeps "C03\t…" either way.
    for (const int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        TComponent owner(nullptr);
        auto* data = new TClientDataSet(&owner);
        TField* code = data->AddField("KIND", TFieldType::ftString, 4);
        data->CreateDataSet();
        data->Append();
        code->SetAsString("B02");
        data->Post();
        auto* source = new TDataSource(&owner);
        source->SetDataSet(data);

        auto* dialog = NewForm<TfrmPickDialog>(Caller);
        dialog->cboKind->SetDataSource(source);
        dialog->cboKind->SetDataField("KIND");
        // Bound to the record's B02, the combo selects item 1 before any conversion.
        ASSERT_EQ(1, dialog->cboKind->ItemIndex());
        // The unbound twin: no data field, left alone.
        auto* loose = dialog->Make<TDBComboBox>("cboLoose");
        loose->Items()->Add("C03\t票据");
        loose->SetItemIndex(0);
        dialog->KvConverter->UIConvertType = kind;
        dialog->Show();
        EXPECT_EQ(kind ? "B02" : "B02\t银行", dialog->cboKind->Text());
        EXPECT_EQ("C03\t票据", loose->Text());
        // Deleted on each pass, so each kind starts from a fresh dialog.
        delete dialog;
    }
}

} // namespace
