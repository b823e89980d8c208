// The adjustment window as users see it in each interface language, on
// Qt's offscreen platform with the host's real services and an in-process
// application server over the fixture's company database: captions, grid
// titles and buttons in the language, none of them clipped. The pictures
// are written into the build folder for a look by eye.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <filesystem>

#include "../forms/CaptionFit.h"
#include "../platform/ui/WidgetAccess.h"
#include "AdjustmentFixture.h"
#include "TestSupport.h"
#include "forms/QTVB58CF.h"
#include "platform/os/Library.h"
#include "suite/appserver/AppServer.h"
#include "suite/host/HostManager.h"

namespace {

struct Language {
    const char *folder, *codePage;
    const char *dateCaption, *selectAll, *rateTitle, *nameOfUSD;
};

// An installation for one language: registry, both configurations, the
// company database and the shipped packages of the language.
class TLanguageSite {
public:
    explicit TLanguageSite(const Language& language) : FRegistry("ORVANE_REGISTRY", FDir.Path() + "registry.ini")
    {
        const std::string dir = FDir.Path();
        testsupport::WriteFile(dir + "registry.ini", "[HKEY_LOCAL_MACHINE\\Software\\KVT\\Orvane]\nClientPath=" + dir +
                                                         "\nServerPath=" + dir + "\n");
        testsupport::WriteFile(dir + "OrvaneC.ini", "[Server Information]\nComputerName=127.0.0.1\n[CodePage]\n"
                                                    "UICodePage=" + std::string(language.codePage) + "\n");
        testsupport::WriteFile(dir + "OrvaneS.ini", "[DBE Setting]\nMainDBType=SQLITE\nMainDBName=data\n");
        adjustmenttest::MakeCompanyDatabase(dir + "data");
        const std::string shipped = std::string(FORMS_LANGUAGE_DIR) + language.folder;
        if (std::filesystem::exists(shipped))
            for (const auto& entry : std::filesystem::directory_iterator(shipped))
                testsupport::WriteFile(dir + "MultiLanguage/" + language.folder + "/" + entry.path().filename().string(),
                                       testsupport::ReadFile(entry.path().string()));
        TAppServer::SetLogHandler([](const std::string&) {});
        TAppServer::Shutdown();
    }
    ~TLanguageSite()
    {
        TAppServer::Shutdown();
        TAppServer::SetLogHandler(nullptr);
    }
    std::string Path() const { return FDir.Path(); }

private:
    testsupport::TempDir FDir;
    testsupport::ScopedEnv FRegistry;
};

TEST(AdjustmentWindowRenderTest, EachLanguageShowsItsTextsWholeAndTheCurrencies)
{
    Application->Initialize();
    os::AddLibrarySearchPath(ORVANE_LIB_DIR);
    const Language languages[] = {{"CHS", "936", "选择调汇日期", "全选", "调整汇率", "美元"},
                                  {"CHT", "950", "選擇調匯日期", "全選", "調整匯率", "美元"},
                                  {"ENG", "437", "Adjustment date", "Select all", "Adjusted rate", "美元"}};
    for (const Language& language : languages) {
        SCOPED_TRACE(language.folder);
        const TLanguageSite site(language);
        auto manager = std::make_shared<THostManager>();
        manager->SetSession("ADMIN", "DEMO", "DEMO");
        std::unique_ptr<TfrmQTVB58> form(NewForm<TfrmQTVB58>(nullptr));
        form->SetModuleFileName(site.Path() + "QTVB58C.so");
        form->Manager = Variant(IAutoObjectPtr(manager));
        ASSERT_TRUE(form->Initialize(VarArrayOf({"ADMIN", "DEMO", "DEMO", 0, "x"})));
        form->me01->SetText("2026/11/15");
        form->me01Exit(form->me01);
        form->Show();
        Application->ProcessMessages();

        EXPECT_EQ(language.dateCaption, form->lbl01->Caption());
        EXPECT_EQ(language.selectAll, form->btn03->Caption());
        ASSERT_EQ(4, form->gd02->ColumnCount());
        EXPECT_EQ(language.rateTitle, form->gd02->Column(3).Title);
        EXPECT_EQ("USD", form->gd02->CellText("MF001", 1));
        EXPECT_EQ("7.1000000", form->gd02->CellText("MG007", 1));
        for (TButton* button : {static_cast<TButton*>(form->btnOk), form->btnCancel, static_cast<TButton*>(form->btnQuery),
                                static_cast<TButton*>(form->btn03), static_cast<TButton*>(form->btn04)})
            EXPECT_LE(Overflow(*button, button->Caption(), 8), 0) << button->Name() << " \"" << button->Caption() << "\"";
        EXPECT_LE(Overflow(*form->lbl01, form->lbl01->Caption(), 0), 0);
        EXPECT_GE(form->lbl01->Left(), 0) << "the label left of the date stays inside the panel";
        EXPECT_EQ(form->lbl01->Left() + form->lbl01->Width() + 4, form->me01->Left()) << "and keeps its gap";
        for (int i = 0; i < form->gd02->ColumnCount(); ++i) {
            TBitmap probe(1, 1);
            probe.Canvas()->Font()->Assign(*form->gd02->TitleFont());
            EXPECT_LE(probe.Canvas()->TextWidth(form->gd02->Column(i).Title) + 4, form->gd02->Column(i).Width)
                << form->gd02->Column(i).Title;
        }
        const QImage shot = WidgetOf(form.get())->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(
            QString::fromStdString(std::string(ORVANE_BUILD_DIR) + "/AdjustmentWindow_" + language.folder + ".png")));
        form.reset();
    }
}

} // namespace
