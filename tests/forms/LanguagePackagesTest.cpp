// The language packages shipped with the generic, option and batch windows:
// they apply cleanly to the real windows in each language, and every caption
// and hint the windows show has an entry.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <filesystem>

#include "../l10n/L10nTestSupport.h"
#include "controls/SelectPnl.h"
#include "forms/BaseBatchCF.h"
#include "forms/GeneConditionCF.h"
#include "forms/KvNotify.h"
#include "forms/PortalUser.h"
#include "forms/QTVB58CF.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "../platform/ui/WidgetAccess.h"
#include "platform/core/Properties.h"
#include "platform/core/SysUtils.h"
#include "platform/xml/XmlDocument.h"
#include "../platform/ui/UiTestSupport.h"
#include "CaptionFit.h"

using l10ntest::Installation;

namespace {

struct Language {
    const char* folder;
    const char* codePage;
};
// Each shipped language is paired with the interface code page that selects it. Chinese in
// simplified characters is not listed because the tests under 936 install no package.
const Language Languages[] = {{"ENG", "437"}, {"CHT", "950"}};

// Copies the shipped packages of a language into the installation.
void InstallPackages(const Installation& install, const std::string& language)
{
    // Each file in the language's shipped folder is written into the installation under its name
    // without extension.
    for (const auto& entry : std::filesystem::directory_iterator(std::string(FORMS_LANGUAGE_DIR) + language))
        install.WritePackage(language, entry.path().stem().string(), testsupport::ReadFile(entry.path().string()));
}

TEST(LanguagePackagesTest, ShippedPackagesApplyToTheBatchWindow)
{
    Application->Initialize();
    struct Expected {
        const char *ok, *query, *today, *option;
    };
    // The entries follow the order of Languages: English first, then Chinese in traditional
    // characters.
    const Expected expected[] = {{"Queue", "Run now", "Job date", "option texts"},
                                 {"背景處理", "直接處理", "作業日期", "選擇條件文字"}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(Languages[i].folder);
        Installation install(Languages[i].codePage);
        InstallPackages(install, Languages[i].folder);
        std::unique_ptr<TfrmBaseBatch> form(NewForm<TfrmBaseBatch>(nullptr));
        form->Show();
        EXPECT_EQ(expected[i].ok, form->btnOk->Caption());
        EXPECT_EQ(expected[i].query, form->btnQuery->Caption());
        EXPECT_EQ(expected[i].today, form->lblToday->Caption());
        std::string text;
        form->GetLangString("TfrmBaseGene", "sOption", text, true, "选择条件文字");
        EXPECT_EQ(expected[i].option, text);
        // An empty alert file means no entry of the shipped packages was rejected when the window
        // was shown.
        EXPECT_EQ(std::vector<std::string>{}, install.AlertLines()) << "every path names a property, every text fits";
    }
}

TEST(LanguagePackagesTest, TheBatchWindowInEachLanguageShowsItsCaptionsWhole)
{
    Application->Initialize();
    struct Case {
        const char *language, *codePage;
    };
    for (const Case& c : {Case{"CHS", "936"}, Case{"CHT", "950"}, Case{"ENG", "437"}}) {
        SCOPED_TRACE(c.language);
        Installation install(c.codePage);
        if (std::string(c.language) != "CHS") InstallPackages(install, c.language);
        std::unique_ptr<TfrmBaseBatch> form(NewForm<TfrmBaseBatch>(nullptr));
        form->Show();
        Application->ProcessMessages();
        // A non-positive Overflow means the caption fits its control.
        for (TButton* button : {static_cast<TButton*>(form->btnOk), form->btnCancel, static_cast<TButton*>(form->btnQuery)})
            EXPECT_LE(Overflow(*button, button->Caption(), 8), 0) << button->Name() << " \"" << button->Caption() << "\"";
        EXPECT_LE(Overflow(*form->lblToday, form->lblToday->Caption(), 0), 0) << form->lblToday->Caption();
        // The window as the user sees it, for a look by eye.
        const QImage shot = WidgetOf(form.get())->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QString::fromStdString(std::string(ORVANE_BUILD_DIR) + "/BatchWindow_" + c.language + ".png")));
    }
}

// The published texts of a window's components that a package must carry:
// (component, attribute) for every non-blank caption and hint, and
// "Items_N" / "Lines_N" for every line of a string list.
std::vector<std::pair<TComponent*, std::string>> TranslatableTexts(TForm& form)
{
    std::vector<std::pair<TComponent*, std::string>> texts;
    for (int i = 0; i < form.ComponentCount(); ++i) {
        TComponent* component = form.Components(i);
        // Only string properties with text left after trimming count, so a blank caption needs no
        // entry.
        for (const char* property : {"Caption", "Hint"}) {
            const TPropInfo* p = GetPropInfo(component, property);
            if (p && p->Kind == TTypeKind::tkString && !Trim(p->GetStr(*component)).empty())
                texts.emplace_back(component, property);
        }
        for (const char* property : {"Items", "Lines"}) {
            const TPropInfo* p = GetPropInfo(component, property);
            // Only class properties that are string lists count. Each non-blank line is listed
            // with its own index, so the lines "a", "", "b" give Items_0 and Items_2.
            auto* list = p && p->Kind == TTypeKind::tkClass ? dynamic_cast<TStrings*>(GetObjectProp(component, property))
                                                            : nullptr;
            for (int n = 0; list && n < list->Count(); ++n)
                if (!Trim(list->Strings(n)).empty()) texts.emplace_back(component, property + ("_" + std::to_string(n)));
        }
    }
    return texts;
}

TEST(LanguagePackagesTest, EveryCaptionHintAndListLineOfTheWindowsHasAnEntry)
{
    Application->Initialize();
    Installation install("936");
    std::vector<std::unique_ptr<TForm>> forms;
    forms.emplace_back(NewForm<TfrmBaseBatch>(nullptr));
    forms.emplace_back(NewForm<TfrmQTVB58>(nullptr));
    // The save dialog, owned by a window of its own (not one looked at).
    std::unique_ptr<TfrmBaseBatch> owner(NewForm<TfrmBaseBatch>(nullptr));
    // The save dialog is owned by a separate batch window, which frees it when that window's
    // pointer goes.
    auto* dialog = new TfrmGeneCondition(owner.get(), "", 0);
    dialog->DoCreate();
    std::vector<TForm*> windows{forms[0].get(), forms[1].get(), dialog};
    for (TForm* form : windows) {
        for (const Language& language : Languages) {
            SCOPED_TRACE(form->ClassName() + " " + language.folder);
            std::vector<std::unique_ptr<xml::TXmlDocument>> packages;
            // Packages are looked up for every class in the window's chain. A class with no file
            // is skipped, while a file that fails to load stops the test with the parser's error.
            for (const std::string& name : TKVForm::LanguagePackageNames(*form)) {
                const std::string file = std::string(FORMS_LANGUAGE_DIR) + language.folder + "/" + name + ".Lng";
                if (!std::filesystem::exists(file)) continue;
                packages.push_back(std::make_unique<xml::TXmlDocument>());
                ASSERT_TRUE(packages.back()->LoadFile(file)) << file << ": " << packages.back()->ErrorText();
            }
            for (const auto& [component, attribute] : TranslatableTexts(*form)) {
                bool found = false;
                for (const auto& package : packages) {
                    std::string value;
                    // A text counts as covered if any package has an element named after the
                    // component that carries the attribute; once it is found, later packages are
                    // not searched.
                    found = found || package->FindElement(component->Name()).Attribute(attribute, value);
                }
                EXPECT_TRUE(found) << component->Name() << "." << attribute << " has no entry";
            }
        }
    }
}

// A program window with a range panel of each style; its package (written
// here as a program ships its own) translates the panels' words and hints.
class TfrmPanels : public TfrmBaseBatch {
public:
    // The class is registered with TfrmBaseBatch as its parent, adding TfrmPanels as one more
    // level of the chain, the name its own package is written under.
    static const TClassInfo& StaticClass()
    {
        static const TClassInfo info = TClassBuilder<TfrmPanels>("TfrmPanels", TfrmBaseBatch::StaticClass()).Build();
        return info;
    }
    const TClassInfo& ClassType() const override { return StaticClass(); }
    explicit TfrmPanels(TComponent* AOwner) : TfrmBaseBatch(AOwner)
    {
        SetName("frmPanels");
        const char* names[] = {"spRange", "spList", "spChoice"};
        const TSelectStyle styles[] = {sp_Range, sp_Discrete, sp_UserChoice};
        int top = 8;
        // The three panels are stacked 6 pixels apart starting at 8, and only the list and choice
        // panels get the two currency rows.
        for (int i = 0; i < 3; ++i) {
            auto* p = new TSelectPanel(this);
            p->SetName(names[i]);
            p->SetParent(tsOption1);
            p->SetCaption("期间");
            p->SetStyle(styles[i]);
            p->SetBounds(8, top, p->Width(), p->Height());
            top += p->Height() + 6;
            if (i > 0) {
                p->ListView->AddRow({"USD", "美元"});
                p->ListView->AddRow({"HKD", "港币"});
            }
        }
    }
};

// The English package translates words and child hints, with &#10; separating the lines of one
// attribute; the traditional one sets only captions and the hint word. Chinese in simplified
// characters has no entry and keeps the design texts.
const char* const PanelPackages[][2] = {
    {"ENG", R"(<TfrmPanels>
  <spRange Caption="Period" BeginWords="From&#10;From" FinalWords="To&#10;To"/>
  <spList Caption="Currencies"/>
  <spChoice Caption="Currencies" HintWord="Range" BeginWords="From&#10;From" FinalWords="To&#10;To"
    ChildHints="Type the range yourself&#10;Start of the range&#10;Pick the start&#10;End of the range&#10;Pick the end&#10;The values chosen&#10;Pick values&#10;Delete the chosen rows&#10;Clear the list"/>
</TfrmPanels>)"},
    {"CHT", R"(<TfrmPanels>
  <spRange Caption="期間"/>
  <spList Caption="幣別"/>
  <spChoice Caption="幣別" HintWord="區間選擇"/>
</TfrmPanels>)"},
};

TEST(LanguagePackagesTest, TheSaveDialogAndTheRangePanelsInEachLanguage)
{
    Application->Initialize();
    struct Case {
        const char *language, *codePage, *ok, *choice;
    };
    for (const Case& c : {Case{"CHS", "936", "确定", "区间选择"}, Case{"CHT", "950", "確定", "區間選擇"},
                          Case{"ENG", "437", "OK", "Range"}}) {
        SCOPED_TRACE(c.language);
        Installation install(c.codePage);
        if (std::string(c.language) != "CHS") {
            InstallPackages(install, c.language);
            for (const auto& [language, package] : PanelPackages)
                if (c.language == std::string(language)) install.WritePackage(language, "TfrmPanels", package);
        }
        std::unique_ptr<TfrmPanels> form(NewForm<TfrmPanels>(nullptr));
        form->SetBounds(0, 0, 620, 420);
        form->Show();
        Application->ProcessMessages();
        auto* choice = dynamic_cast<TSelectPanel*>(form->FindComponent("spChoice"));
        // The choice panel's hint word and its check box caption must both show the language's
        // word.
        EXPECT_EQ(c.choice, choice->HintWord());
        EXPECT_EQ(c.choice, choice->ChoiceCheckBox->Caption());
        EXPECT_LE(Overflow(*form->btnDelete, form->btnDelete->Caption(), 0), 0) << form->btnDelete->Caption();
        // The tool button's right edge must stay inside the condition panel.
        EXPECT_LE(form->ToolButton1->Left() + form->ToolButton1->Width(), form->pnlCondition->Width());
        const QImage panels = WidgetOf(form.get())->grab().toImage();
        EXPECT_TRUE(
            panels.save(QString::fromStdString(std::string(ORVANE_BUILD_DIR) + "/RangePanels_" + c.language + ".png")));

        // edPrintDate is made a date field first, so the save dialog opened for it offers exactly
        // one date condition.
        form->SetDateFields("edPrintDate");
        auto* dialog = new TfrmGeneCondition(form.get(), "edPrintDate", 0);
        dialog->DoCreate();
        dialog->Show();
        Application->ProcessMessages();
        EXPECT_EQ(c.ok, dialog->btnOk->Caption());
        EXPECT_EQ(1, dialog->cbodatecondition->Items()->Count());
        for (TControl* control : std::initializer_list<TControl*>{dialog->edSetDate, dialog->btnOk, dialog->btnCancel})
            EXPECT_LE(control->Left() + control->Width(), dialog->Width()) << control->Name();
        const QImage shot = WidgetOf(dialog)->grab().toImage();
        EXPECT_TRUE(
            shot.save(QString::fromStdString(std::string(ORVANE_BUILD_DIR) + "/SaveSchemeDialog_" + c.language + ".png")));
        // The dialog is deleted before the alert check, while its owning window lives until the
        // end of the pass.
        delete dialog;
        EXPECT_EQ(std::vector<std::string>{}, install.AlertLines()) << "every path names a property, every text fits";
    }
}

// The receiver dialog and the portal's user list in each language: their
// captions, headers, type label and buttons, whole; screenshots kept.
TEST(LanguagePackagesTest, TheNotifyDialogsInEachLanguage)
{
    Application->Initialize();
    struct Case {
        const char *language, *codePage, *caption, *receiver, *type, *ok, *userCode;
    };
    for (const Case& c : {Case{"CHS", "936", "被通知人", "收件人", "1.系统用户", "确定", "用户编号"},
                          Case{"CHT", "950", "被通知人", "收件人", "1.系統用戶", "確定", "用戶編號"},
                          Case{"ENG", "437", "Receivers to notify", "Receiver", "1.System user", "OK", "User code"}}) {
        SCOPED_TRACE(c.language);
        Installation install(c.codePage);
        if (std::string(c.language) != "CHS") InstallPackages(install, c.language);
        std::unique_ptr<TfrmBaseBatch> owner(NewForm<TfrmBaseBatch>(nullptr));
        auto* notify = new TfrmNotify(owner.get());
        notify->DoCreate();
        // A Type of 1 makes the type cell show that language's label for system users.
        notify->LoadReceiverXml("<Root><R1 ID=\"U01\" Name=\"张伟\" Mail=\"zhang.wei@example.com\" Type=\"1\" "
                                "Msg=\"YNY\"/></Root>");
        notify->Show();
        Application->ProcessMessages();
        EXPECT_EQ(c.caption, notify->Caption());
        EXPECT_EQ(c.receiver, notify->grReceive->Cells(0, 0));
        EXPECT_EQ(c.type, notify->grReceive->Cells(TfrmNotify::colType, 1));
        EXPECT_EQ(c.ok, notify->BitBtn1->Caption());
        // Each header's overflow is allowed up to its column width minus the grid width.
        for (int col = 0; col < TfrmNotify::ColumnCount; ++col)
            EXPECT_LE(Overflow(*notify->grReceive, notify->grReceive->Cells(col, 0), 6),
                      notify->grReceive->ColWidths(col) - notify->grReceive->Width())
                << notify->grReceive->Cells(col, 0);
        for (TBitBtn* button : {notify->BitBtn1, notify->BitBtn2})
            EXPECT_LE(Overflow(*button, button->Caption(), 8), 0) << button->Caption();
        EXPECT_TRUE(WidgetOf(notify)->grab().toImage().save(
            QString::fromStdString(std::string(ORVANE_BUILD_DIR) + "/NotifyDialog_" + c.language + ".png")));

        // The portal user list is owned by the receiver dialog and takes its caption from it, so
        // it is deleted before that dialog.
        auto* users = NewForm<TfrmPortalUser>(notify);
        users->grUser->SetRowCount(3);
        users->grUser->SetCells(0, 1, "P001");
        users->grUser->SetCells(1, 1, "门户用户一");
        users->grUser->SetCells(0, 2, "P002");
        users->grUser->SetCells(1, 2, "门户用户二");
        users->Show();
        Application->ProcessMessages();
        EXPECT_EQ(c.caption, users->Caption()) << "the caller's caption";
        EXPECT_EQ(c.userCode, users->grUser->Cells(0, 0));
        EXPECT_EQ(c.ok, users->BitBtn1->Caption());
        EXPECT_TRUE(WidgetOf(users)->grab().toImage().save(
            QString::fromStdString(std::string(ORVANE_BUILD_DIR) + "/PortalUsers_" + c.language + ".png")));
        delete users;
        delete notify;
        EXPECT_EQ(std::vector<std::string>{}, install.AlertLines()) << "every path names a property, every text fits";
    }
}

} // namespace
