// The notify dialog against the portal stand-in orvane-portal on loopback,
// through the web-service library: the request as the portal received it,
// the directory shown and one user picked, the portal's refusal, and a
// portal that cannot be reached.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RunOptionForm.h"
#include "../platform/ui/UiTestSupport.h"
#include "../suite/appserver/DaemonLauncher.h"
#include "forms/KvNotify.h"
#include "forms/PortalUser.h"
#include "platform/data/ADODB.h"
#include "platform/os/Library.h"
#include "platform/ui/Dialogs.h"
#include "platform/xml/XmlDom.h"

namespace {

// The receiver row put into row 1 of every dialog; the refusal and unreachable tests compare that
// row with all eight entries to show a failed lookup left it unchanged.
const std::string Picked[] = {"U01", "", "", "", "", "", "", ""};

// Each test gets an initialised run-option form as owner, a PORTAL_USER table in DEMO.db of the
// installation's data folder, and a running portal process that writes the request body it
// received to Captured().
class PortalTest : public runoptiontest::TRunFormTest {
protected:
    void SetUp() override
    {
        TRunFormTest::SetUp();
        // This runs before the form is initialised, so libraries loaded from here on are also
        // looked up in ORVANE_LIB_DIR.
        os::AddLibrarySearchPath(ORVANE_LIB_DIR);
        TKvADOConnection c;
        c.SetConnectionString("Provider=SQLITE;Data Source=" + Data() + "DEMO.db");
        c.Open();
        // The rows are inserted out of order, P001 has a NULL flag, P009 is flagged 'Y', and one
        // name holds an ampersand and quotes. The directory test expects exactly P001, P002 and
        // P003 in that order, with the name text unchanged.
        c.Engine().Execute("CREATE TABLE PORTAL_USER (USER_ID TEXT PRIMARY KEY, USER_NAME TEXT, DISABLED TEXT);"
                           "INSERT INTO PORTAL_USER VALUES ('P003', '门户三', 'N'), ('P001', '门户一', NULL),"
                           "  ('P002', 'Two & \"Co\"', 'N'), ('P009', 'gone', 'Y');",
                           {});
        // The portal is given the installation folder and the capture path; the test reads the
        // capture path back with CapturedRequest after the dialog has called the portal.
        Portal = std::make_unique<appservertest::TDaemon>(
            ORVANE_PORTAL_EXE, std::vector<std::string>{"--install", Install.Install(), "--capture", Captured()});
        const int port = Portal->Port();
        // A port of zero or less means the process did not come up. The ASSERT ends SetUp and
        // prints what the process wrote.
        ASSERT_GT(port, 0) << Portal->Output();
        // The URL keeps the port even after the process is gone, so the unreachable test calls a
        // loopback port with nothing listening.
        Url = "http://127.0.0.1:" + std::to_string(port) + "/portal/ws";
        InitializedForm();
    }
    std::string Captured() const { return Install.Install() + "request.xml"; }
    std::string CapturedRequest() const
    {
        // The file is read in binary and whole, so the request is compared byte for byte,
        // including the spaces between elements.
        std::ifstream in(Captured(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // A dialog in portal mode whose first row holds a receiver already.
    TfrmNotify* Dialog(const std::string& url)
    {
        // Form owns the dialog, but every test still deletes the dialog itself before its end.
        auto* d = new TfrmNotify(Form);
        d->PortalMode = "Y";
        d->PortalUrl = url;
        d->DoCreate();
        // Row 1 is the first row under the grid's header row, so a picked user has to overwrite
        // exactly this row.
        for (int c = 0; c < TfrmNotify::ColumnCount; ++c) d->grReceive->SetCells(c, 1, Picked[c]);
        // The edit-button click acts on the focused row, which is why the picked user lands in row
        // 1.
        d->grReceive->FocusCell(TfrmNotify::colID, 1);
        return d;
    }

    std::unique_ptr<appservertest::TDaemon> Portal;
    std::string Url;
};

TEST_F(PortalTest, TheDirectoryIsAskedForExactlyAndOneUserIsPicked)
{
    TfrmNotify* d = Dialog(Url);
    std::vector<std::vector<std::string>> shown;
    std::string caption;
    {
        // The driver answers the one modal list this block opens. It records the caption and every
        // row, header row 0 included, then selects row 2 (P002) and confirms with BitBtn1.
        uitest::ModalDriver driver([&](TForm& form) {
            auto& list = dynamic_cast<TfrmPortalUser&>(form);
            caption = list.Caption();
            for (int r = 0; r < list.grUser->RowCount(); ++r) shown.push_back(list.grUser->Rows(r));
            list.grUser->SetRow(2);
            list.BitBtn1->Click();
        });
        d->grReceiveEditButtonClick(d->grReceive);
    }
    // The request carries user U01 and company DEMO as attributes, with empty password and source
    // and locale zh_CN; the spacing between the elements is part of the expected text.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Request>   <Access>     <Authentication user=\"U01\" "
              "password=\"\"/>     <Connection application=\"ULVEK\" source=\"\"/>     <Organization name=\"DEMO\"/> "
              "    <Locale language=\"zh_CN\"/>   </Access>   <RequestContent/> </Request>",
              CapturedRequest());
    EXPECT_EQ("被通知人", caption);
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"用户编号", "用户名称"},
                                                     {"P001", "门户一"},
                                                     {"P002", "Two & \"Co\""},
                                                     {"P003", "门户三"}}),
              shown);
    // Besides the ID and name, the picked row gets "5.Portal用户" in column 4 and "Y" in column 5;
    // the remaining cells are cleared.
    EXPECT_EQ(d->grReceive->Rows(1),
              (std::vector<std::string>{"P002", "Two & \"Co\"", "", "", "5.Portal用户", "Y", "", ""}));
    // A successful lookup shows no message at all.
    EXPECT_TRUE(Dialogs.Records().empty());
    delete d;
}

TEST_F(PortalTest, CodesWithQuotesOrBracketsKeepTheRequestsShapeAndTheRefusalIsShown)
{
    // The quote, angle bracket and ampersand must come back unchanged as attribute values.
    Form->UserID = "U\"1<&";
    Form->CompanyID = "X\" evil=\"1";
    TfrmNotify* d = Dialog(Url);
    // No modal driver is needed here, because the portal refuses the unknown company and the only
    // dialog is the recorded message.
    d->grReceiveEditButtonClick(d->grReceive);
    xml::TDomDocument sent;
    ASSERT_TRUE(sent.LoadText(CapturedRequest())) << CapturedRequest();
    std::string user, company, evil;
    sent.DocumentNode().SelectNode("/Request/Access/Authentication").GetAttribute("user", user);
    const xml::TDomNode organization = sent.DocumentNode().SelectNode("/Request/Access/Organization");
    organization.GetAttribute("name", company);
    EXPECT_EQ("U\"1<&", user);
    EXPECT_EQ("X\" evil=\"1", company);
    // GetAttribute returns false for an absent attribute, so the quotes inside the company name
    // did not close the name attribute early.
    EXPECT_FALSE(organization.GetAttribute("evil", evil));

    ASSERT_EQ(1u, Dialogs.Records().size());
    // The message is the fixed prefix, then "\n\r", then the portal's own reason, which quotes the
    // company exactly as it was sent.
    EXPECT_EQ("Call portal webservice error! \n\rUnknown company 'X\" evil=\"1'", Dialogs.Records()[0].Text);
    EXPECT_EQ(d->grReceive->Rows(1), std::vector<std::string>(std::begin(Picked), std::end(Picked)));
    delete d;
}

TEST_F(PortalTest, AnUnreachablePortalIsReportedAndTheListStays)
{
    // Destroying the daemon stops the process, so the connection to Url fails.
    Portal.reset(); // its port is free again
    TfrmNotify* d = Dialog(Url);
    d->grReceiveEditButtonClick(d->grReceive);
    ASSERT_EQ(1u, Dialogs.Records().size());
    const std::string text = Dialogs.Records()[0].Text;
    // A find result of 0 means the message starts with this text; the URL is the one the dialog
    // tried to reach.
    EXPECT_EQ(0u, text.find("Call portal webservice error! The web service at " + Url + " cannot be reached")) << text;
    EXPECT_NE(std::string::npos, text.find("\n\rResult:")) << text;
    EXPECT_EQ(d->grReceive->Rows(1), std::vector<std::string>(std::begin(Picked), std::end(Picked)));
    delete d;
}

TEST_F(PortalTest, TheRequestNamesTheLocaleOfTheSystemCodePage)
{
    TfrmNotify* d = Dialog(Url);
    for (const auto& [codePage, locale] : std::vector<std::pair<std::string, std::string>>{
             {"936", "zh_CN"}, {"950", "zh_TW"}, {"1252", "ch_US"}, {"437", "ch_US"}}) {
        d->KvConverter->SysCodePage = codePage;
        // PortalUsersRequest only builds the text. 936 gives zh_CN, 950 gives zh_TW, and both 1252
        // and 437 give ch_US.
        EXPECT_NE(std::string::npos, d->PortalUsersRequest().find("<Locale language=\"" + locale + "\"/>")) << codePage;
    }
    delete d;
}

TEST_F(PortalTest, TheListConfirmsOnlyAUser)
{
    TfrmNotify* d = Dialog(Url);
    Variant selected;
    {
        // Cancel: no user, although the closing filled SelectedUser.
        uitest::ModalDriver driver([&](TForm& form) { form.SetModalResult(mrCancel); });
        // ShowPortalUsers is called directly with one user. Cancel returns false and leaves
        // selected as an empty value.
        EXPECT_FALSE(ShowPortalUsers(d, VarArrayOf({VarArrayOf({"P1", "One"})}), selected));
        EXPECT_EQ("", VarToStr(selected));
    }
    {
        // An empty directory: OK confirms nobody, never the headers.
        uitest::ModalDriver driver([&](TForm& form) { form.SetModalResult(mrOk); });
        // An empty Variant stands for an empty directory: OK still returns false, and selected is
        // not an array, so no header row is passed back as a user.
        EXPECT_FALSE(ShowPortalUsers(d, Variant(), selected));
        EXPECT_FALSE(VarIsArray(selected));
    }
    delete d;
}

} // namespace
