// The adjustment window as users see it in each interface language, on
// Qt's offscreen platform with the host's real services and an in-process
// application server over the fixture's company database: captions, grid
// titles and buttons in the language, none of them clipped. The pictures
// are written into the build folder for a look by eye.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <filesystem>

#include "../forms/CaptionFit.h"
#include "../platform/ui/WidgetAccess.h"
#include "AdjustmentFixture.h"
#include "TestSupport.h"
#include "forms/QTVB58CF.h"
#include "platform/os/Library.h"
#include "platform/ui/Dialogs.h"
#include "suite/appserver/AppServer.h"
#include "suite/host/HostManager.h"

namespace {

// Each row holds a language's folder under the shipped language directory, the code page written
// as UICodePage, then the texts the window is expected to show in that language; the
// server-reasons test fills only the folder and code page and leaves the texts empty.
struct Language {
    const char *folder, *codePage;
    const char *dateCaption, *selectAll, *rateTitle, *nameOfUSD, *runMode, *periodic;
};

// Grabs the widget behind the control as an image. Tests compare two grabs to see a focus frame
// appear, or measure how dark a caption is.
QImage Shot(TControl* control) { return WidgetOf(control)->grab().toImage(); }

// The darkest grey level in the middle of a button, where its caption is.
int DarkestCaptionGrey(const QImage& image)
{
    // Starts at white so that any pixel can lower it; the scan covers the middle half of the
    // height and the middle three fifths of the width, e.g. y 5 to 14 and x 20 to 79 on a 100 by
    // 20 button.
    int darkest = 255;
    for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
        for (int x = image.width() / 5; x < image.width() * 4 / 5; ++x) darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

// Tab pressed on the control, as the keyboard sends it.
void PressTab(TControl* control)
{
    // Press and release go straight to the control's widget; the messages are then processed so
    // the focus has moved before the caller reads ActiveControl.
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent key(type, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(WidgetOf(control), &key);
    }
    Application->ProcessMessages();
}

bool Overlap(const TControl* a, const TControl* b)
{
    // Rectangles are compared half-open, so controls that only touch do not count: a at Left 0,
    // Width 10 and b at Left 10 give 10 < 10, false, so there is no overlap.
    return a->Left() < b->Left() + b->Width() && b->Left() < a->Left() + a->Width() && a->Top() < b->Top() + b->Height() &&
           b->Top() < a->Top() + a->Height();
}

// An installation for one language: registry, both configurations, the
// company database and the shipped packages of the language.
class TLanguageSite {
public:
    // extraSql runs on the company database after the fixture rows.
    explicit TLanguageSite(const Language& language, const std::string& extraSql = "")
        : FRegistry("ORVANE_REGISTRY", FDir.Path() + "registry.ini")
    {
        // FDir is declared before FRegistry and so is built first, which lets the initialiser list
        // point ORVANE_REGISTRY at a folder that already exists.
        const std::string dir = FDir.Path();
        testsupport::WriteFile(dir + "registry.ini", "[HKEY_LOCAL_MACHINE\\Software\\KVT\\Orvane]\nClientPath=" + dir +
                                                         "\nServerPath=" + dir + "\n");
        // UICodePage is what selects the interface language: 936, 950 or 437 for CHS, CHT and ENG.
        testsupport::WriteFile(dir + "OrvaneC.ini", "[Server Information]\nComputerName=127.0.0.1\n[CodePage]\n"
                                                    "UICodePage=" + std::string(language.codePage) + "\n");
        // Direct runs find the server library where the build put it.
        testsupport::WriteFile(dir + "OrvaneS.ini", "[DBE Setting]\nMainDBType=SQLITE\nMainDBName=data\n"
                                                    "[WorkDLLPath]\nBuild=" SERVER_LIBRARY_DIR "\n");
        adjustmenttest::MakeCompanyDatabase(dir + "data", "('DEMO', 'Y', 'ADJ')", extraSql);
        // When the build has no package folder for the language, nothing is copied and the window
        // keeps its built-in texts.
        const std::string shipped = std::string(FORMS_LANGUAGE_DIR) + language.folder;
        if (std::filesystem::exists(shipped))
            for (const auto& entry : std::filesystem::directory_iterator(shipped))
                testsupport::WriteFile(dir + "MultiLanguage/" + language.folder + "/" + entry.path().filename().string(),
                                       testsupport::ReadFile(entry.path().string()));
        // The server's log is silenced, and the in-process server is shut down both here and in
        // the destructor, so no site's server is carried into the next one.
        TAppServer::SetLogHandler([](const std::string&) {});
        TAppServer::Shutdown();
    }
    // The server is shut down before the log handler is cleared, so anything it logs while
    // stopping still goes to the silent handler.
    ~TLanguageSite()
    {
        TAppServer::Shutdown();
        TAppServer::SetLogHandler(nullptr);
    }
    std::string Path() const { return FDir.Path(); }
    // The window opened by the host's services on the date, shown; none
    // when it does not initialise.
    std::unique_ptr<TfrmQTVB58> OpenWindow(const std::string& date)
    {
        // A fresh host manager is made for each window and kept in the site, so the session it
        // carries lives as long as the site.
        FManager = std::make_shared<THostManager>();
        FManager->SetSession("ADMIN", "DEMO", "DEMO");
        std::unique_ptr<TfrmQTVB58> form(NewForm<TfrmQTVB58>(nullptr));
        form->SetModuleFileName(Path() + "QTVB58C.so");
        form->Manager = Variant(IAutoObjectPtr(FManager));
        // These are the same parameters the scripts' create command sends; a failed Initialize
        // gives null, which the tests stop on with ASSERT_TRUE.
        if (!form->Initialize(VarArrayOf({"ADMIN", "DEMO", "DEMO", 0, "x"}))) return nullptr;
        // me01Exit is called directly, as leaving the field would, so the grid has loaded the
        // rates of the date before the window is shown.
        form->me01->SetText(date);
        form->me01Exit(form->me01);
        form->Show();
        Application->ProcessMessages();
        return form;
    }
    // Each call opens its own connection to DEMO.db. This lets a test change the company's
    // parameters while a window is open on the same database.
    void Execute(const std::string& sql) const
    {
        TKvADOConnection c;
        c.SetConnectionString(suite::db::ConnectionStringFor(FDir.Path() + "data/DEMO.db"));
        c.Open();
        c.Engine().Execute(sql, {});
    }

private:
    testsupport::TempDir FDir;
    testsupport::ScopedEnv FRegistry;
    std::shared_ptr<THostManager> FManager;
};

TEST(AdjustmentWindowRenderTest, EachLanguageShowsItsTextsWholeAndTheCurrencies)
{
    // The search path lets the window find its libraries when it is opened in this process.
    Application->Initialize();
    os::AddLibrarySearchPath(ORVANE_LIB_DIR);
    const Language languages[] = {{"CHS", "936", "选择调汇日期", "全选", "调整汇率", "美元", "运行方式", "周期性设置"},
                                  {"CHT", "950", "選擇調匯日期", "全選", "調整匯率", "美元", "運行方式", "週期性設定"},
                                  {"ENG", "437", "Adjustment date", "Select all", "Adjusted rate", "美元", "Run mode", "Schedule"}};
    for (const Language& language : languages) {
        SCOPED_TRACE(language.folder);
        // Each language gets a site of its own in a new temporary folder, so no package or setting
        // leaks from the language before it.
        TLanguageSite site(language);
        std::unique_ptr<TfrmQTVB58> form = site.OpenWindow("2026/11/15");
        ASSERT_TRUE(form);

        EXPECT_EQ(language.dateCaption, form->lbl01->Caption());
        EXPECT_EQ(language.selectAll, form->btn03->Caption());
        // The fourth column, index 3, carries the adjusted-rate title, and record 1 is expected to
        // be the fixture's USD row.
        ASSERT_EQ(4, form->gd02->ColumnCount());
        EXPECT_EQ(language.rateTitle, form->gd02->Column(3).Title);
        EXPECT_EQ("USD", form->gd02->CellText("MF001", 1));
        EXPECT_EQ("7.1000000", form->gd02->CellText("MG007", 1));
        // A result of zero or below from Overflow is taken as the caption fitting; buttons get a
        // margin of 8, the date label a margin of 0.
        for (TButton* button : {static_cast<TButton*>(form->btnOk), form->btnCancel, static_cast<TButton*>(form->btnQuery),
                                static_cast<TButton*>(form->btn03), static_cast<TButton*>(form->btn04)})
            EXPECT_LE(Overflow(*button, button->Caption(), 8), 0) << button->Name() << " \"" << button->Caption() << "\"";
        EXPECT_LE(Overflow(*form->lbl01, form->lbl01->Caption(), 0), 0);
        EXPECT_GE(form->lbl01->Left(), 0) << "the label left of the date stays inside the panel";
        // The label must end exactly 4 pixels left of the date field, whatever the length of its
        // caption.
        EXPECT_EQ(form->lbl01->Left() + form->lbl01->Width() + 4, form->me01->Left()) << "and keeps its gap";
        for (int i = 0; i < form->gd02->ColumnCount(); ++i) {
            // A 1 by 1 bitmap serves only to measure a title in the grid's title font; the title
            // plus 4 pixels must fit within its column.
            TBitmap probe(1, 1);
            probe.Canvas()->Font()->Assign(*form->gd02->TitleFont());
            EXPECT_LE(probe.Canvas()->TextWidth(form->gd02->Column(i).Title) + 4, form->gd02->Column(i).Width)
                << form->gd02->Column(i).Title;
        }
        // The arrow beside OK keeps a gap to Cancel.
        EXPECT_LT(form->btnSpd->Left() + form->btnSpd->Width(), form->btnCancel->Left());
        // A disabled button looks disabled.
        const int enabledText = DarkestCaptionGrey(Shot(form->btnQuery));
        // The button is enabled again afterwards so that the Tab order and later shots see the
        // window as normal.
        form->btnQuery->SetEnabled(false);
        Application->ProcessMessages();
        const int disabledText = DarkestCaptionGrey(Shot(form->btnQuery));
        EXPECT_LT(enabledText, 64) << "an enabled caption is dark";
        EXPECT_GT(disabledText, 96) << "a disabled caption is grey, not " << disabledText;
        form->btnQuery->SetEnabled(true);
        // Tab shows where the focus went: on a button and on the grid.
        for (TWinControl* to : {static_cast<TWinControl*>(form->btn04), static_cast<TWinControl*>(form->gd02)}) {
            // Each target is reached from the date field, with at most 10 Tabs. The "before" shot
            // is taken while the target does not have focus.
            form->me01->SetFocus();
            Application->ProcessMessages();
            const QImage before = Shot(to);
            for (int i = 0; i < 10 && form->ActiveControl() != to; ++i) PressTab(form->ActiveControl());
            ASSERT_EQ(to, form->ActiveControl()) << "Tab never reached " << to->Name();
            EXPECT_NE(before, Shot(to)) << to->Name() << " shows no focus frame after Tab";
        }
        // The grid is focused before the full shot so the saved picture shows the window as it is
        // in use.
        form->gd02->SetFocus();
        Application->ProcessMessages();

        const QImage shot = WidgetOf(form.get())->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        // A picture that cannot be written fails the test.
        EXPECT_TRUE(shot.save(
            QString::fromStdString(std::string(ORVANE_BUILD_DIR) + "/AdjustmentWindow_" + language.folder + ".png")));

        // On the options page every pair of visible controls is checked once, j running from i +
        // 1, and hidden controls are skipped.
        form->pgOption->SetActivePage(form->tsOption2);
        Application->ProcessMessages();
        EXPECT_EQ(language.runMode, form->grpGenTime->Caption());
        EXPECT_LE(Overflow(*form->chkNotify, form->chkNotify->Caption(), 20), 0) << form->chkNotify->Caption();
        EXPECT_LE(Overflow(*form->chkLog, form->chkLog->Caption(), 20), 0) << form->chkLog->Caption();
        for (int i = 0; i < form->tsOption2->ControlCount(); ++i)
            for (int j = i + 1; j < form->tsOption2->ControlCount(); ++j) {
                TControl *a = form->tsOption2->Controls(i), *b = form->tsOption2->Controls(j);
                if (a->Visible() && b->Visible()) {
                    EXPECT_FALSE(Overlap(a, b)) << a->Name() << " and " << b->Name();
                }
            }
        const QImage options = WidgetOf(form.get())->grab().toImage();
        EXPECT_TRUE(options.save(
            QString::fromStdString(std::string(ORVANE_BUILD_DIR) + "/AdjustmentOptions_" + language.folder + ".png")));

        // The periodic page: every caption whole, nothing overlapping in a
        // group, both kinds of date rule shown once.
        form->btnPeriod->Click();
        Application->ProcessMessages();
        // A click on btnPeriod switches to the periodic page; the second click further down
        // switches it back.
        ASSERT_EQ(form->tsPeriodOption, form->pgOption->ActivePage());
        EXPECT_EQ(language.periodic, form->tsPeriodOption->Caption());
        EXPECT_FALSE(form->btnQuery->Enabled()) << "no direct run of a periodic job";
        EXPECT_LE(Overflow(*form->btnPeriod, form->btnPeriod->Caption(), 8), 0) << form->btnPeriod->Caption();
        // Within each group, every child's right edge must stay within the group's width. Label
        // and check-box captions must fit with no margin, and visible siblings must not overlap.
        for (TWinControl* group : std::initializer_list<TWinControl*>{
                 form->tsPeriodOption, form->gbCycleStyle, form->pnDay, form->pnWeek, form->pnMonth, form->pnEveryHour,
                 form->gbCycleRang, form->gbDynamicFields, form->pnEdit, form->pnSp}) {
            for (int i = 0; i < group->ControlCount(); ++i) {
                TControl* a = group->Controls(i);
                EXPECT_LE(a->Left() + a->Width(), group->Width()) << a->Name() << " sticks out of " << group->Name();
                std::string caption;
                if (auto* label = dynamic_cast<TLabel*>(a)) caption = label->Caption();
                if (auto* box = dynamic_cast<TBitCheckBox*>(a)) caption = box->Caption();
                if (!caption.empty()) { EXPECT_LE(Overflow(*a, caption, 0), 0) << a->Name() << " \"" << caption << "\""; }
                for (int j = i + 1; j < group->ControlCount(); ++j) {
                    TControl* b = group->Controls(j);
                    if (a->Visible() && b->Visible()) { EXPECT_FALSE(Overlap(a, b)) << a->Name() << " and " << b->Name(); }
                }
            }
        }
        // The monthly cycle by weekday, the longest row.
        form->rdoEveryMonth->SetChecked(true);
        // Monthly, by weekday, with the second range choice: the combination the comment above
        // calls the longest row, for the saved picture.
        form->rdomonth_2->SetChecked(true);
        form->rbCycleRang_2->SetChecked(true);
        Application->ProcessMessages();
        const QImage periodic = WidgetOf(form.get())->grab().toImage();
        EXPECT_TRUE(periodic.save(
            QString::fromStdString(std::string(ORVANE_BUILD_DIR) + "/PeriodOptions_" + language.folder + ".png")));
        form->btnPeriod->Click();
        Application->ProcessMessages();

        // Shrunk as far as it goes, the window keeps its buttons.
        form->SetBounds(form->Left(), form->Top(), 200, 150);
        // The window is asked for 200 by 150. It must keep a height of at least 320 and keep
        // Cancel inside Panel1.
        Application->ProcessMessages();
        EXPECT_LE(form->btnCancel->Left() + form->btnCancel->Width(), form->Panel1->Width());
        EXPECT_GE(form->Height(), 320);
        // The window is closed while its site, and the server the site shuts down, still exist.
        form.reset();
    }
}

// One dialog as the replaced dialog service saw it; Text stays empty for a dialog that is not a
// TMessageForm.
struct TShownDialog {
    std::string Caption, Text;
    QImage Image;
};

// The picture of a window as it is on the screen: its caption in a title
// strip above it (offscreen windows have no frame that would show it).
QImage Framed(const QImage& body, const std::string& caption, const QFont& font)
{
    // The picture is the body plus a 1-pixel border at the left, right and bottom and a 26-pixel
    // strip on top: a 400 by 300 body gives 402 by 327, drawn at (1, 26).
    constexpr int Strip = 26;
    QImage framed(body.width() + 2, body.height() + Strip + 1, QImage::Format_RGB32);
    framed.fill(QColor(96, 112, 144));
    QPainter painter(&framed);
    painter.drawImage(1, Strip, body);
    painter.setPen(Qt::white);
    painter.setFont(font);
    // The caption is inset 8 pixels from each side of the strip and centred in it vertically.
    painter.drawText(QRect(8, 0, framed.width() - 16, Strip), Qt::AlignVCenter | Qt::AlignLeft,
                     QString::fromStdString(caption));
    return framed;
}

// Reasons and reports of the server library come in the window's language,
// under a caption in that language: a run the server refuses (its open
// period moved on after the window was opened), then a run that books.
TEST(AdjustmentWindowRenderTest, ServerReasonsAndReportsComeInTheLanguageOfTheWindow)
{
    Application->Initialize();
    os::AddLibrarySearchPath(ORVANE_LIB_DIR);
    struct Case {
        const char *Folder, *CodePage, *Caption, *Refusal, *Report, *Figures;
    };
    const Case cases[] = {
        {"CHS", "936", "应收账款汇率调整[DEMO]", "调汇日期 20261215 早于第一个未结账月份 202701（Sys027）。",
         "汇差调整单 ADJ 20261215001，日期 20261215（作业 ", "USD 汇率 7.2000000：1 笔应收账款，本币金额 7100.00 → 7200.00 CNY"},
        {"CHT", "950", "應收賬款匯率調整[DEMO]", "調匯日期 20261215 早於第一個未結帳月份 202701（Sys027）。",
         "匯差調整單 ADJ 20261215001，日期 20261215（作業 ", "USD 匯率 7.2000000：1 筆應收帳款，本幣金額 7100.00 → 7200.00 CNY"},
        {"ENG", "437", "Exchange-rate adjustment[DEMO]",
         "The adjustment date 20261215 lies before the first open month 202701 (Sys027).",
         "Adjustment document ADJ 20261215001 of 20261215 (job ",
         "USD at 7.2000000: 1 receivables, home value 7100.00 -> 7200.00 CNY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Folder);
        // Only the folder and code page matter here. The extra rows give one USD customer and one
        // open USD invoice dated 20261130, for the second run to book.
        TLanguageSite site({c.Folder, c.CodePage, "", "", "", "", "", ""},
                           "INSERT INTO CUSTOMER (CUSTOMER_ID, CURRENCY) VALUES ('C1', 'USD');"
                           "INSERT INTO AR_INVOICE (INVOICE_NO, CUSTOMER_ID, CURRENCY, INVOICE_DATE, "
                           "AMOUNT, OPEN_AMOUNT, BOOKED_RATE, HOME_AMOUNT) VALUES "
                           "('U1', 'C1', 'USD', '20261130', 100000, 100000, 71000000, 710000);");
        // The date 2026/12/15 is the 20261215 that the expected refusal and report texts name.
        std::unique_ptr<TfrmQTVB58> form = site.OpenWindow("2026/12/15");
        ASSERT_TRUE(form);
        // With the completion message on, a run that books also shows a dialog; that is why two
        // dialogs are expected in all.
        form->ShowCompletionMessage = true;
        EXPECT_EQ(c.Caption, form->Caption());

        std::vector<TShownDialog> shown;
        // Each dialog is recorded and answered with mrOk without being shown. Its framed picture
        // is centred on the framed window, e.g. at ((window width minus box width) / 2, …).
        const TDialogService previous = SetDialogService([&](TForm& dialog) {
            auto* message = dynamic_cast<TMessageForm*>(&dialog);
            shown.push_back({dialog.Caption(), message ? message->Text() : std::string(), {}});
            const QImage window = Framed(WidgetOf(form.get())->grab().toImage(), form->Caption(), WidgetOf(form.get())->font());
            const QImage box = Framed(WidgetOf(&dialog)->grab().toImage(), dialog.Caption(), WidgetOf(form.get())->font());
            QImage both = window;
            QPainter painter(&both);
            painter.drawImage((window.width() - box.width()) / 2, (window.height() - box.height()) / 2, box);
            shown.back().Image = both;
            return mrOk;
        });
        // Another user moved the open period on after the window was opened.
        site.Execute("UPDATE SYSTEM_PARAMETER SET VALUE = '202701' WHERE NAME = 'Sys027'");
        // The first run finds the open period set to 202701, after the adjustment date 20261215,
        // and must be refused.
        form->btnQuery->Click();
        // With the period back at 202610, the second run can book the invoice.
        site.Execute("UPDATE SYSTEM_PARAMETER SET VALUE = '202610' WHERE NAME = 'Sys027'");
        form->btnQuery->Click();
        SetDialogService(previous);

        // The refusal text is required in both dialogs, so the report of the run that books must
        // also repeat the earlier reason.
        ASSERT_EQ(2u, shown.size());
        for (const TShownDialog& d : shown) {
            EXPECT_EQ(form->Caption(), d.Caption);
            // Neither dialog may show the raw " [E;" or " [I;" markers; only the translated text
            // is to reach the user.
            EXPECT_EQ(std::string::npos, d.Text.find(" [E;")) << d.Text;
            EXPECT_EQ(std::string::npos, d.Text.find(" [I;")) << d.Text;
            EXPECT_NE(std::string::npos, d.Text.find(c.Refusal)) << d.Text;
        }
        EXPECT_NE(std::string::npos, shown[1].Text.find(c.Report)) << shown[1].Text;
        EXPECT_NE(std::string::npos, shown[1].Text.find(c.Figures)) << shown[1].Text;
        // Reports in Chinese must not fall back to the English word for receivables.
        if (std::string(c.Folder) != "ENG") {
            EXPECT_EQ(std::string::npos, shown[1].Text.find("receivables")) << shown[1].Text;
        }
        EXPECT_TRUE(shown[1].Image.save(
            QString::fromStdString(std::string(ORVANE_BUILD_DIR) + "/AdjustmentReport_" + c.Folder + ".png")));
        // The window is closed before the loop ends and its site is destroyed.
        form.reset();
    }
}

} // namespace
