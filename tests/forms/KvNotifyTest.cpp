// The receiver dialog: the receiver list it writes and reads (format, gaps,
// escaping, the system code page), its column editors, hints and keys, the
// system-user pick through the host's quick pick, and the option form's
// notify button with the company's portal settings.
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunOptionForm.h"
#include "../platform/ui/UiTestSupport.h"
#include "forms/KvNotify.h"
#include "platform/data/ADODB.h"
#include "platform/os/CodePage.h"
#include "../platform/ui/WidgetAccess.h"

namespace {

// Every non-empty receiver list begins with this declaration; the expected lists in the tests are
// built as this prefix plus a Root element.
const std::string Declaration = "<?xml version=\"1.0\" encoding=\"GB2312\"?>";

// The fixture builds on the option-form test base. Form is the option window from InitializedForm,
// and every dialog made here is owned by it.
class KvNotifyTest : public runoptiontest::TRunFormTest {
protected:
    // The portal settings are set before DoCreate, so the type list and column editors are built
    // with them. The caller deletes the returned dialog.
    TfrmNotify* Dialog(const std::string& portalFlag = "", const std::string& portalUrl = "")
    {
        if (!Form) InitializedForm();
        auto* dialog = new TfrmNotify(Form);
        dialog->PortalMode = portalFlag;
        dialog->PortalUrl = portalUrl;
        dialog->DoCreate();
        return dialog;
    }
    // Row 0 is the header, so receivers start at row 1. The grid grows when the row lies past its
    // end, and columns beyond the given cells keep what they held.
    static void Row(TfrmNotify* d, int row, std::vector<std::string> cells)
    {
        if (d->grReceive->RowCount() <= row) d->grReceive->SetRowCount(row + 1);
        for (int c = 0; c < static_cast<int>(cells.size()); ++c) d->grReceive->SetCells(c, row, cells[c]);
    }
    static std::string Built(TfrmNotify* d)
    {
        std::string xml;
        d->BuildReceiverXml(xml);
        return xml;
    }
    // The key goes to the grid's Qt widget, and ProcessMessages lets the dialog act on it before
    // the test reads the grid.
    static void Press(TfrmNotify* d, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(WidgetOf(d->grReceive), key, modifiers);
        Application->ProcessMessages();
    }
    // The portal flag is stored in MA003 of the KVTINTMA row whose MA001 is 'StartupPortal', and
    // the portal address in the 'Portal WS' row of the demo database.
    void SetPortal(const std::string& flag, const std::string& url)
    {
        TKvADOConnection c;
        c.SetConnectionString("Provider=SQLITE;Data Source=" + Data() + "DEMO.db");
        c.Open();
        c.Engine().Execute("UPDATE KVTINTMA SET MA003 = '" + flag + "' WHERE MA001 = 'StartupPortal'", {});
        c.Engine().Execute("UPDATE KVTINTMA SET MA003 = '" + url + "' WHERE MA001 = 'Portal WS'", {});
    }
};

TEST_F(KvNotifyTest, WritesRowsWithACodeUnderTheirRowNumbersInTheSystemCodePage)
{
    TfrmNotify* d = Dialog();
    Row(d, 1, {"U01", "User1", "1234", "", "1.系统用户", "Y", "", ""});
    Row(d, 2, {"", "nobody", "555"});
    Row(d, 3, {"U07", "User7", "", "", "1.系统用户", "Y", "Y", "N"});
    // Row 2 has no code and is skipped, yet the third row is still written as R3, so an element is
    // named after its grid row, not a running count. Empty Mob and Mail are left out, "1.系统用户" is
    // written as Type="1", and Msg joins the three check cells with a blank read as N: "Y", "", ""
    // gives YNN and "Y", "Y", "N" gives YYN.
    const std::string example = Declaration +
                                "<Root><R1 ID=\"U01\" Name=\"User1\" Mob=\"1234\" Type=\"1\" Msg=\"YNN\"/>"
                                "<R3 ID=\"U07\" Name=\"User7\" Type=\"1\" Msg=\"YYN\"/></Root>";
    EXPECT_EQ(example, Built(d));

    // A name in Chinese, a mail address, no type: the bytes of code page 936.
    Row(d, 2, {"U02", "张三", "", "z@x.cn", "", "", "", "Y"});
    // With a code, row 2 now appears between R1 and R3. It has no type cell, so it has no Type
    // attribute, and the check cells "", "", "Y" give NNY. Encoded to 936, the result must match
    // the expected bytes, in line with the GB2312 declaration.
    const std::string xml = Built(d);
    const std::string expected =
        Declaration + "<Root><R1 ID=\"U01\" Name=\"User1\" Mob=\"1234\" Type=\"1\" Msg=\"YNN\"/>"
                      "<R2 ID=\"U02\" Name=\"\xD5\xC5\xC8\xFD\" Mail=\"z@x.cn\" Msg=\"NNY\"/>"
                      "<R3 ID=\"U07\" Name=\"User7\" Type=\"1\" Msg=\"YYN\"/></Root>";
    EXPECT_EQ(expected, os::EncodeToCodePage(xml, 936));
    delete d;
}

// Receivers need a code, so an empty grid and a grid whose only filled row lacks one both give the
// single string "N" instead of an empty Root.
TEST_F(KvNotifyTest, AGridWithoutCodesGivesN)
{
    TfrmNotify* d = Dialog();
    EXPECT_EQ("N", Built(d));
    Row(d, 1, {"", "Name only", "1234", "a@b.c", "1.系统用户", "Y", "Y", "Y"});
    Row(d, 2, {});
    EXPECT_EQ("N", Built(d));
    delete d;
}

// Quotes, angle brackets and the ampersand in a name must come back unchanged after writing and
// reading. R4 is loaded into the next free row, so the grid holds the header plus two receivers.
TEST_F(KvNotifyTest, ReadsBackEveryReceiverItWroteGapsAndQuotesIncluded)
{
    TfrmNotify* d = Dialog();
    Row(d, 1, {"U01", "A \"quoted\" <name> & co", "", "", "1.系统用户", "Y"});
    Row(d, 4, {"U09", "", "139", "u9@x.cn", "", "", "Y", "Y"});
    const std::string written = Built(d);
    delete d;

    TfrmNotify* again = Dialog();
    again->LoadReceiverXml(written);
    ASSERT_EQ(3, again->grReceive->RowCount()) << "both receivers, R4 included";
    EXPECT_EQ(again->grReceive->Rows(1),
              (std::vector<std::string>{"U01", "A \"quoted\" <name> & co", "", "", "1.系统用户", "Y", "", ""}));
    EXPECT_EQ(again->grReceive->Rows(2), (std::vector<std::string>{"U09", "", "139", "u9@x.cn", "", "", "Y", "Y"}));
    // Written again, the same receivers with the same attributes.
    const std::string rewritten = Built(again);
    // Up to the second receiver both texts match. That receiver is written as R2 the second time
    // because it now sits in row 2, and its Msg NYY comes from the blank, Y, Y check cells. An
    // empty Name is still written as Name="".
    EXPECT_EQ(written.substr(0, written.find("<R4")), rewritten.substr(0, rewritten.find("<R2")));
    EXPECT_NE(std::string::npos, rewritten.find("<R2 ID=\"U09\" Name=\"\" Mob=\"139\" Mail=\"u9@x.cn\" Msg=\"NYY\"/>"));
    delete again;
}

TEST_F(KvNotifyTest, LoadingTakesOnlyWhatTheDialogCanShow)
{
    struct Case {
        const char* Xml;
        std::vector<std::string> Row1;
        int Rows;
    };
    // A value of "N", an empty text, a cut-short tag or an empty Root all leave the header plus
    // one blank row. A Type of 5 is not among the types this dialog offers, so its type cell stays
    // blank. Elements not named R are skipped, and the loaded N letters show as blank cells, so
    // "NY" ticks only the second check column.
    const Case cases[] = {
        {"N", {"", "", "", "", "", "", "", ""}, 2},
        {"", {"", "", "", "", "", "", "", ""}, 2},
        {"<Root><R1 ID=\"U01\"", {"", "", "", "", "", "", "", ""}, 2},
        {"<Root/>", {"", "", "", "", "", "", "", ""}, 2},
        // A portal type while the dialog picks system users; no Msg.
        {"<Root><R1 ID=\"U05\" Name=\"\" Type=\"5\"/></Root>", {"U05", "", "", "", "", "", "", ""}, 2},
        {"<Root><X1 ID=\"X\"/><R2 ID=\"U02\" Type=\"1\" Msg=\"NY\"/></Root>",
         {"U02", "", "", "", "1.系统用户", "", "Y", ""}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Xml);
        TfrmNotify* d = Dialog();
        d->LoadReceiverXml(c.Xml);
        EXPECT_EQ(c.Rows, d->grReceive->RowCount());
        EXPECT_EQ(c.Row1, d->grReceive->Rows(1));
        // An untouched check box reads "not ticked".
        EXPECT_EQ("N", d->grReceive->CellValue(TfrmNotify::colMsg, 1));
        delete d;
    }
}

TEST_F(KvNotifyTest, ColumnsHaveTheirEditorsAndOneTypeIsLeft)
{
    struct Case {
        const char* Flag;
        const char* Url;
        const char* Type;
    };
    // The portal type is offered only when the flag is Y and the address is non-empty; a Y flag
    // with no address still gives the system-user type. In every case exactly one type is listed.
    for (const Case& c : {Case{"", "", "1.系统用户"}, Case{"Y", "http://portal/ws", "5.Portal用户"},
                          Case{"Y", "", "1.系统用户"}}) {
        SCOPED_TRACE(std::string(c.Flag) + c.Url);
        TfrmNotify* d = Dialog(c.Flag, c.Url);
        EXPECT_EQ(std::vector<std::string>{c.Type}, d->grReceive->ColItems(TfrmNotify::colType));
        EXPECT_EQ(1, d->me01->Lines()->Count());
        EXPECT_EQ(ceEllipsis, d->grReceive->ColEditor(TfrmNotify::colID));
        EXPECT_EQ(cePickList, d->grReceive->ColEditor(TfrmNotify::colType));
        for (int col : {TfrmNotify::colMsg, TfrmNotify::colSms, TfrmNotify::colMailFlag}) {
            EXPECT_EQ(ceCheckBox, d->grReceive->ColEditor(col));
            EXPECT_EQ((std::vector<std::string>{"Y", "N"}), d->grReceive->ColItems(col));
        }
        EXPECT_EQ((std::vector<std::string>{"收件人", "姓名", "手机号码", "邮箱地址", "类型", "消息", "短信", "邮件"}),
                  d->grReceive->Rows(0));
        EXPECT_EQ("被通知人", d->Caption());
        delete d;
    }
}

TEST_F(KvNotifyTest, TheReceiverColumnHintsAtF2WhileTheGridIsEditable)
{
    TfrmNotify* d = Dialog();
    std::string hint;
    // The F2 hint shows only for column 0 of a data row, and only while the grid has goEditing;
    // column 1 gives an empty hint.
    d->grReceiveShowHintCell(d->grReceive, 0, 1, hint);
    EXPECT_EQ("[F2]系统用户开窗", hint);
    d->grReceiveShowHintCell(d->grReceive, 1, 1, hint);
    EXPECT_EQ("", hint);
    d->grReceive->SetOptions(d->grReceive->Options() & ~GridOption(goEditing));
    d->grReceiveShowHintCell(d->grReceive, 0, 1, hint);
    EXPECT_EQ("", hint);
    delete d;
}

TEST_F(KvNotifyTest, KeysAddDeleteAndTickRows)
{
    TfrmNotify* d = Dialog();
    d->Show();
    d->grReceive->SetFocus();
    d->grReceive->FocusCell(TfrmNotify::colMsg, 1);
    // Space toggles the focused check cell between Y and N.
    Press(d, Qt::Key_Space);
    EXPECT_EQ("Y", d->grReceive->Cells(TfrmNotify::colMsg, 1));
    Press(d, Qt::Key_Space);
    EXPECT_EQ("N", d->grReceive->Cells(TfrmNotify::colMsg, 1));

    // The dialog starts with the header plus one row. Each Down from the last row appends a row,
    // so two presses go from row 1 to row 3 and leave four rows.
    Press(d, Qt::Key_Down);
    Press(d, Qt::Key_Down);
    EXPECT_EQ(4, d->grReceive->RowCount());
    EXPECT_EQ(3, d->grReceive->Row());
    d->grReceive->SetCells(0, 2, "U02");
    d->grReceive->SetCells(0, 3, "U03");
    d->grReceive->SetRow(2);
    // Ctrl+Delete removes the current row 2, and U03 moves up into its place.
    Press(d, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(3, d->grReceive->RowCount());
    EXPECT_EQ("U03", d->grReceive->Cells(0, 2));
    delete d;
}

TEST_F(KvNotifyTest, F2PicksASystemUserIntoTheCurrentRow)
{
    InitializedForm();
    // The host's quick-pick object is handed to the form as a variant. Picked is what it will
    // answer: a list of rows, each holding a code, a name, a mobile number and a mail address.
    Form->QuickPickService = Variant(IAutoObjectPtr(Manager->QuickPick));
    Manager->QuickPick->Picked =
        VarArrayOf({VarArrayOf({"U02", "李四", "13900000002", "u02@x.cn"}), VarArrayOf({"U03", "王五", "", ""})});
    TfrmNotify* d = Dialog();
    d->Show();
    d->grReceive->SetFocus();
    d->grReceive->FocusCell(TfrmNotify::colName, 1);
    // F2 on the name column neither fills the row nor sends a request.
    Press(d, Qt::Key_F2);
    EXPECT_EQ("", d->grReceive->Cells(0, 1)) << "only the receiver column picks";
    EXPECT_TRUE(Manager->QuickPick->Requests.empty());

    d->grReceive->FocusCell(TfrmNotify::colID, 1);
    // On the receiver column, one request goes out with "KVTMA" and "04". Row 1 takes the first
    // picked entry, with the system-user type and the message box ticked.
    Press(d, Qt::Key_F2);
    ASSERT_EQ(1u, Manager->QuickPick->Requests.size());
    const Variant request = Manager->QuickPick->Requests[0];
    EXPECT_EQ("KVTMA", VarToStr(request[0]));
    EXPECT_EQ("04", VarToStr(request[1]));
    EXPECT_EQ(d->grReceive->Rows(1),
              (std::vector<std::string>{"U02", "李四", "13900000002", "u02@x.cn", "1.系统用户", "Y", "", ""}));

    // An answer that is no list changes nothing.
    Manager->QuickPick->Picked = Variant("U09");
    d->grReceive->SetRowCount(3);
    d->grReceive->FocusCell(TfrmNotify::colID, 2);
    Press(d, Qt::Key_F2);
    EXPECT_EQ("", d->grReceive->Cells(0, 2));
    delete d;
}

TEST_F(KvNotifyTest, TheNotifyButtonReadsThePortalSettingsAndKeepsTheListOnCancel)
{
    InitializedForm();
    SetPortal("Y", "http://127.0.0.1:9/portal");
    Form->chkNotify->SetChecked(true);
    // Ticking chkNotify and running its click handler sets NotifyReceivers, which is kept in
    // before so it can be compared after the cancelled dialog.
    Form->chkNotifyClick(Form->chkNotify);
    const std::string before = Form->NotifyReceivers;
    std::string mode, url;
    std::vector<std::string> loaded;
    {
        // ModalDriver runs the lambda on the modal form that the click opens. Each driver sits in
        // its own block, so it ends before the next one is made.
        uitest::ModalDriver driver([&](TForm& form) {
            auto& d = dynamic_cast<TfrmNotify&>(form);
            mode = d.PortalMode;
            url = d.PortalUrl;
            loaded = d.grReceive->Rows(1);
            d.grReceive->SetCells(0, 1, "CHANGED");
            form.SetModalResult(mrCancel);
        });
        Form->btnNotify->Click();
    }
    // The dialog was given the flag and address stored in the database. Row 1 carries the portal
    // type because the flag is Y and an address is set.
    EXPECT_EQ("Y", mode);
    EXPECT_EQ("http://127.0.0.1:9/portal", url);
    EXPECT_EQ("U01", loaded.at(0)) << "the current list, the user alone";
    EXPECT_EQ("5.Portal用户", loaded.at(TfrmNotify::colType));
    EXPECT_EQ(before, Form->NotifyReceivers);

    // OK takes the edited list.
    SetPortal("N", "");
    {
        uitest::ModalDriver driver([&](TForm& form) {
            auto& d = dynamic_cast<TfrmNotify&>(form);
            mode = d.PortalMode;
            d.grReceive->SetCells(0, 1, "U02");
            d.BitBtn1->Click();
        });
        Form->btnNotify->Click();
    }
    EXPECT_EQ("N", mode);
    // With the flag now N, the stored portal type is not offered when the list loads, so no Type
    // is written. The receiver has no name, so it is written with Name="", and the message tick
    // gives YNN.
    EXPECT_EQ(Declaration + "<Root><R1 ID=\"U02\" Name=\"\" Msg=\"YNN\"/></Root>", Form->NotifyReceivers);
}

// The portal's answer, a text from another program: its status decides
// whether it is read, and a user is a Record holding both an Id and a Name.
TEST(PortalAnswer, StatusAndUsers)
{
    using TUsers = std::vector<std::pair<std::string, std::string>>;
    // Every case shares this response head; only the Status and Record elements differ.
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Response>";
    const struct {
        const char* Name;
        std::string Answer;
        bool Ok;
        const char* Reason;
        TUsers Users;
    } cases[] = {
        {"users", head + "<Status code=\"0\"/><Record><Field name=\"Id\" value=\"U01\"/><Field name=\"Name\" "
                         "value=\"张三\"/></Record><Record><Field name=\"Name\" value=\"x\"/><Field name=\"Id\" "
                         "value=\"&lt;q&quot;\"/></Record></Response>",
         true, "", {{"U01", "张三"}, {"<q\"", "x"}}},
        {"a record without a name names nobody",
         head + "<Status code=\"0\"/><Record><Field name=\"Id\" value=\"U02\"/></Record></Response>", true, "", {}},
        {"refused with its reason", head + "<Status code=\"12\" Description=\"no such organization\"/></Response>",
         false, "no such organization", {}},
        {"no status", head + "</Response>", false, "", {}},
    };
    // Field order inside a Record does not matter, and entities are decoded (&lt;q&quot; gives
    // <q"). A Record without a Name adds nobody. A non-zero code fails with its Description as the
    // reason, and a missing Status fails. reason starts as "old", so each case also shows it is
    // overwritten, with an empty text where there is no reason.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string reason = "old";
        EXPECT_EQ(c.Ok, PortalAnswerOk(c.Answer, reason));
        EXPECT_EQ(c.Reason, reason);
        EXPECT_EQ(c.Users, PortalAnswerUsers(c.Answer));
    }
    std::string reason;
    EXPECT_FALSE(PortalAnswerOk("<Response><Status code=\"0\"", reason)) << "cut short";
    EXPECT_TRUE(PortalAnswerUsers("<Response><Status code=\"0\"").empty());
}

} // namespace

namespace {

// The notify button opens the dialog for a click at its centre on the
// system page, as the user makes it.
TEST_F(KvNotifyTest, AClickOnTheNotifyButtonOpensTheDialog)
{
    InitializedForm();
    Form->Show();
    // The notify button is on the second option page, which must be the active page for a click to
    // reach it.
    Form->pgOption->SetActivePage(Form->tsOption2);
    Form->chkNotify->SetChecked(true);
    Form->chkNotifyClick(Form->chkNotify);
    Application->ProcessMessages();
    QWidget* page = WidgetOf(Form->tsOption2);
    // The button's Left and Top are used as coordinates within the page; the point is carried to
    // the window through global coordinates.
    const QPoint centre(Form->btnNotify->Left() + Form->btnNotify->Width() / 2,
                        Form->btnNotify->Top() + Form->btnNotify->Height() / 2);
    // The widget a click there reaches, looked for from the window down.
    QWidget* window = page->window();
    // childAt finds the visible widget that actually receives a click at that point.
    QWidget* hit = window->childAt(window->mapFromGlobal(page->mapToGlobal(centre)));
    ASSERT_NE(nullptr, hit);
    std::string path;
    // The chain of widgets from the hit up to the window, with class, name and geometry, is
    // printed only if the hit is not the button, showing what covers it.
    for (QWidget* w = hit; w; w = w->parentWidget())
        path += std::string(w->metaObject()->className()) + "(" + w->objectName().toStdString() + ")" +
                std::to_string(w->geometry().x()) + "," + std::to_string(w->geometry().y()) + "," +
                std::to_string(w->width()) + "x" + std::to_string(w->height()) + " < ";
    ASSERT_EQ(WidgetOf(Form->btnNotify), hit) << path;
    int opened = 0;
    uitest::ModalDriver driver([&](TForm& form) {
        opened += dynamic_cast<TfrmNotify*>(&form) != nullptr;
        form.SetModalResult(mrCancel);
    });
    // The click lands at the same point in the hit widget's coordinates. opened counts only
    // receiver dialogs, and exactly one is expected.
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFromGlobal(page->mapToGlobal(centre)));
    Application->ProcessMessages();
    EXPECT_EQ(1, opened);
}

} // namespace
