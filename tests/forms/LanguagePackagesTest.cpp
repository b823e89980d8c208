// The language packages shipped with the generic, option and batch windows:
// they apply cleanly to the real windows in each language, and every caption
// and hint the windows show has an entry.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <filesystem>

#include "../l10n/L10nTestSupport.h"
#include "forms/BaseBatchCF.h"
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
const Language Languages[] = {{"ENG", "437"}, {"CHT", "950"}};

// Copies the shipped packages of a language into the installation.
void InstallPackages(const Installation& install, const std::string& language)
{
    for (const auto& entry : std::filesystem::directory_iterator(std::string(FORMS_LANGUAGE_DIR) + language))
        install.WritePackage(language, entry.path().stem().string(), testsupport::ReadFile(entry.path().string()));
}

TEST(LanguagePackagesTest, ShippedPackagesApplyToTheBatchWindow)
{
    Application->Initialize();
    struct Expected {
        const char *ok, *query, *today, *option;
    };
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
        for (const char* property : {"Caption", "Hint"}) {
            const TPropInfo* p = GetPropInfo(component, property);
            if (p && p->Kind == TTypeKind::tkString && !Trim(p->GetStr(*component)).empty())
                texts.emplace_back(component, property);
        }
        for (const char* property : {"Items", "Lines"}) {
            const TPropInfo* p = GetPropInfo(component, property);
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
    for (const auto& form : forms) {
        for (const Language& language : Languages) {
            SCOPED_TRACE(form->ClassName() + " " + language.folder);
            std::vector<std::unique_ptr<xml::TXmlDocument>> packages;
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
                    found = found || package->FindElement(component->Name()).Attribute(attribute, value);
                }
                EXPECT_TRUE(found) << component->Name() << "." << attribute << " has no entry";
            }
        }
    }
}

} // namespace
