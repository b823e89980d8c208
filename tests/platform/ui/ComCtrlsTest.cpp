/*
 * Tests the list view, page control, tool bar and month calendar wrappers over Qt widgets. Each
 * test drives them both through their own methods and through the native widgets reached with
 * WidgetOf. Events are recorded in a string log to check which ones fire and in what order. OnForm
 * gives each test a 400x300 form; ListViewTest and PageControlTest add a filled control and show
 * the form, so the Qt widgets exist, are laid out and can be painted.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabBar>
#include <QToolButton>
#include <algorithm>
#include <QTreeWidget>
#include <memory>

#include "UiTestSupport.h"
#include "platform/core/SysUtils.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/internal/QtBridge.h"

namespace {

using Log = std::vector<std::string>;
using Texts = std::vector<std::string>;

// A key to an item editor; the editor's delegate finishes the edit from the
// event loop.
void Key(QWidget* w, int key, const QString& text = {})
{
    // Only a press is sent, with no release; ProcessMessages lets queued work finish before the
    // test looks.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    Application->ProcessMessages();
}

class OnForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh form for each test; log collects event lines in order.
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 400, 300);
    }
    std::unique_ptr<TForm> form;
    Log log;
};

// ---------------------------------------------------------------------------
// List view

class ListViewTest : public OnForm {
protected:
    void SetUp() override
    {
        OnForm::SetUp();
        view = new TListView(form.get());
        view->SetParent(form.get());
        // Report style shows columns and sub-items as tree columns.
        view->SetViewStyle(vsReport);
        for (const char* caption : {"Code", "Name", "Rate"}) view->Columns()->Add()->SetCaption(caption);
        view->Columns()->Items(1)->SetWidth(120);
        // The JPY row has no rate, so its third column stays empty.
        const Texts rows[] = {{"USD", "美元", "7.10"}, {"EUR", "欧元", "7.80"}, {"JPY", "日元"}};
        for (const Texts& r : rows) {
            TListItem* item = view->Items()->Add();
            item->SetCaption(r[0]);
            for (size_t i = 1; i < r.size(); ++i) item->SubItems()->Add(r[i]);
        }
        // Logs each selection change with the item's caption.
        view->OnSelectItem = [this](TObject*, TListItem* item, bool selected) {
            log.push_back((selected ? "select " : "unselect ") + item->Caption());
        };
        form->Show();
    }
    QTreeWidget* Tree() const { return WidgetAs<QTreeWidget>(WidgetOf(view)); }
    Texts Row(int i) const
    {
        Texts out;
        // Reads every column of a row, so missing sub-items come back as "".
        for (int c = 0; c < Tree()->columnCount(); ++c) out.push_back(Tree()->topLevelItem(i)->text(c).toStdString());
        return out;
    }
    // The open in-place editor of a row (closed editors linger until deleted).
    QLineEdit* EditorOf(int row) const
    {
        // Looks at column 0 of the row; gives null when no line edit is there.
        return qobject_cast<QLineEdit*>(Tree()->indexWidget(Tree()->model()->index(row, 0)));
    }
    TListView* view = nullptr;
};

TEST_F(ListViewTest, ReportRowsShowCaptionsAndSubItems)
{
    EXPECT_EQ(Row(0), (Texts{"USD", "美元", "7.10"}));
    EXPECT_EQ(Row(2), (Texts{"JPY", "日元", ""}));
    EXPECT_EQ(Tree()->headerItem()->text(1), "Name");
    EXPECT_EQ(Tree()->columnWidth(1), 120);

    // Changes made after creation reach the tree rows straight away.
    view->Items()->Item(2)->SubItems()->Add("0.05");
    view->Items()->Item(0)->SetCaption("US$");
    EXPECT_EQ(Row(2), (Texts{"JPY", "日元", "0.05"}));
    EXPECT_EQ(Row(0)[0], "US$");

    int marker = 7;
    // Insert(1) pushes EUR down to index 2.
    TListItem* inserted = view->Items()->Insert(1);
    inserted->SetCaption("HKD");
    // Data keeps the raw pointer it is given.
    inserted->SetData(&marker);
    EXPECT_EQ(Row(1)[0], "HKD");
    EXPECT_EQ(view->Items()->Item(2)->Caption(), "EUR");
    EXPECT_EQ(view->Items()->Item(1)->Data(), &marker);
    // Deleting an item also removes its tree row.
    view->Items()->Item(0)->Delete();
    EXPECT_EQ(Tree()->topLevelItemCount(), 3);
    EXPECT_EQ(Row(0)[0], "HKD");
    // An out-of-range index throws EListError rather than returning null.
    EXPECT_THROW(view->Items()->Item(3), EListError);
}

TEST_F(ListViewTest, SelectionFromCodeAndUserIsReported)
{
    TListItem* usd = view->Items()->Item(0);
    TListItem* eur = view->Items()->Item(1);
    view->SetSelected(usd);
    // In single-select mode, USD is unselected before EUR is selected, and both changes are
    // logged.
    eur->SetSelected(true); // single-select: USD leaves first
    EXPECT_EQ(log, (Log{"select USD", "unselect USD", "select EUR"}));
    EXPECT_EQ(view->Selected(), eur);
    EXPECT_TRUE(Tree()->topLevelItem(1)->isSelected());

    log.clear();
    // Changing the current tree item reports the same events and moves both Selected and
    // ItemFocused.
    Tree()->setCurrentItem(Tree()->topLevelItem(2)); // as a click does
    EXPECT_EQ(log, (Log{"unselect EUR", "select JPY"}));
    EXPECT_EQ(view->Selected(), view->Items()->Item(2));
    EXPECT_EQ(view->ItemFocused(), view->Items()->Item(2));

    view->SetMultiSelect(true);
    // JPY is still selected, so multi-select now has two items.
    usd->SetSelected(true);
    EXPECT_EQ(view->SelCount(), 2);
    log.clear();
    // A null selection clears every item and logs one unselect for each.
    view->SetSelected(nullptr);
    EXPECT_EQ(view->SelCount(), 0);
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(ListViewTest, CaptionEditingGoesThroughOnEditingAndOnEdited)
{
    TListItem* eur = view->Items()->Item(1);
    bool allow = false;
    view->OnEditing = [&](TObject*, TListItem* item, bool& allowEdit) {
        log.push_back("editing " + item->Caption());
        allowEdit = allow;
    };
    view->OnEdited = [&](TObject*, TListItem* item, std::string& s) {
        log.push_back("edited " + item->Caption() + " -> " + s);
        s = Trim(s) + "!";
    };
    // A refusal from OnEditing makes EditCaption return false and opens no editor.
    EXPECT_FALSE(eur->EditCaption());
    EXPECT_FALSE(view->IsEditing());

    // The user types into the editor and presses Enter.
    allow = true;
    ASSERT_TRUE(eur->EditCaption());
    EXPECT_TRUE(view->IsEditing());
    QLineEdit* editor = EditorOf(1);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "EUR");
    editor->setText("  Euro ");
    Key(editor, Qt::Key_Return, "\r");
    EXPECT_EQ(eur->Caption(), "Euro!");
    EXPECT_EQ(Tree()->topLevelItem(1)->text(0).toStdString(), "Euro!");
    EXPECT_FALSE(view->IsEditing());
    // The first "editing EUR" comes from the refused attempt. OnEdited sees the raw text, and its
    // change to s ("  Euro " trimmed plus "!") becomes the caption.
    EXPECT_EQ(log, (Log{"editing EUR", "editing EUR", "edited EUR ->   Euro "}));

    // Escape keeps the caption and runs no OnEdited.
    log.clear();
    ASSERT_TRUE(eur->EditCaption());
    editor = EditorOf(1);
    ASSERT_NE(editor, nullptr);
    editor->setText("dropped");
    Key(editor, Qt::Key_Escape, "\x1b");
    EXPECT_EQ(eur->Caption(), "Euro!");
    EXPECT_EQ(log, (Log{"editing Euro!"}));
    EXPECT_FALSE(view->IsEditing());
    // Escape also removes the editor.
    EXPECT_EQ(EditorOf(1), nullptr);

    // The layer's own end of an edit, and read-only lists.
    ASSERT_TRUE(eur->EditCaption());
    // Ending the edit from code still passes the text through OnEdited, giving "EUR!".
    view->EndEditCaption("EUR");
    EXPECT_EQ(eur->Caption(), "EUR!");
    EXPECT_EQ(EditorOf(1), nullptr);
    view->SetReadOnly(true);
    EXPECT_FALSE(eur->EditCaption());
}

// ---------------------------------------------------------------------------
// Page control

class PageControlTest : public OnForm {
protected:
    void SetUp() override
    {
        OnForm::SetUp();
        pages = new TPageControl(form.get());
        pages->SetParent(form.get());
        pages->SetAlign(alClient);
        // Four sheets whose names equal their captions, added in this order.
        for (const char* name : {"Basic", "System", "Periodic", "Extra"}) {
            auto* sheet = new TTabSheet(form.get());
            sheet->SetName(name);
            sheet->SetCaption(name);
            sheet->SetPageControl(pages);
        }
        // Logs the page being left; refuse turns OnChanging into a veto.
        pages->OnChanging = [this](TObject*, bool& allow) {
            log.push_back("changing from " + pages->ActivePage()->Name());
            allow = !refuse;
        };
        pages->OnChange = [this](TObject*) { log.push_back("change to " + pages->ActivePage()->Name()); };
        form->Show();
    }
    TTabSheet* Page(const char* name) const { return dynamic_cast<TTabSheet*>(form->FindComponent(name)); }
    // The tab bar is a child of the control's widget.
    QTabBar* Bar() const { return WidgetOf(pages)->findChild<QTabBar*>(); }
    void ClickTab(int index)
    {
        // A press alone at the tab's centre is enough to switch tabs.
        const QPoint at = Bar()->tabRect(index).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, Bar()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(Bar(), &press);
    }
    TPageControl* pages = nullptr;
    bool refuse = false;
};

TEST_F(PageControlTest, FirstPageIsActiveAndOnlyTheActivePageIsVisible)
{
    EXPECT_EQ(pages->PageCount(), 4);
    EXPECT_EQ(pages->ActivePage(), Page("Basic"));
    // Changing page from code fires neither OnChanging nor OnChange.
    pages->SetActivePageIndex(2); // from code: no events
    EXPECT_TRUE(log.empty());
    // Only the active page, index 2, is visible.
    for (int i = 0; i < pages->PageCount(); ++i) EXPECT_EQ(pages->Pages(i)->Visible(), i == 2);
    EXPECT_EQ(Bar()->currentIndex(), 2);
    // A page fills the control's width.
    EXPECT_EQ(Page("System")->Width(), pages->Width());
}

TEST_F(PageControlTest, APageToldWhenItComesIntoSightAndGoes)
{
    for (const char* name : {"Basic", "System"}) {
        Page(name)->OnShow = [this, name](TObject*) { log.push_back(std::string("show ") + name); };
        Page(name)->OnHide = [this, name](TObject*) { log.push_back(std::string("hide ") + name); };
    }
    pages->SetActivePage(Page("System")); // from code
    pages->SelectNextPage(false);         // by the user
    // From code only hide and show fire. A user step adds OnChanging before the switch and
    // OnChange after it.
    EXPECT_EQ(log, (Log{"hide Basic", "show System", "changing from System", "hide System", "show Basic",
                        "change to Basic"}));
}

TEST_F(PageControlTest, OwnerDrawnTabsArePaintedByOnDrawTab)
{
    pages->SetActivePageIndex(1);
    pages->SetOwnerDraw(true);
    pages->OnDrawTab = [this](TPageControl* control, int tab, const TRect& r, bool active) {
        log.push_back(std::to_string(tab) + (active ? " active" : ""));
        control->Canvas()->Brush()->SetColor(active ? clNavy : clWhite);
        control->Canvas()->FillRect(r);
        TRect text = r;
        control->Canvas()->DrawText(control->Pages(tab)->Caption(), text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    };
    // Grabbing forces a paint, which runs OnDrawTab once for each of the four tabs.
    const QImage shown = Bar()->grab().toImage(); // the screen's painting goes through OnDrawTab
    EXPECT_EQ(log, (Log{"0", "1 active", "2", "3"}));
    const TRect second = pages->TabRect(1);
    // The on-screen tab and PaintTabsTo below must both show the navy fill.
    EXPECT_EQ(shown.pixelColor(second.Left + 2, second.Top + 2), QColor(0, 0, 0x80));
    TBitmap row;
    pages->PaintTabsTo(row);
    EXPECT_EQ(ColorToRGB(row.Pixel(second.Left + 2, second.Top + 2)), ColorToRGB(clNavy));
    EXPECT_EQ(ColorToRGB(row.Pixel(pages->TabRect(0).Left + 2, 2)), ColorToRGB(clWhite));
}

TEST_F(PageControlTest, OnChangingCanRefuseATabClick)
{
    refuse = true;
    // A refused click leaves both the active page and the bar's tab unchanged.
    ClickTab(1);
    EXPECT_EQ(pages->ActivePage(), Page("Basic"));
    EXPECT_EQ(Bar()->currentIndex(), 0);
    refuse = false;
    ClickTab(1);
    EXPECT_EQ(pages->ActivePage(), Page("System"));
    // OnChanging fires for each click; OnChange only for the accepted one.
    EXPECT_EQ(log, (Log{"changing from Basic", "changing from Basic", "change to System"}));
}

TEST_F(PageControlTest, SelectNextPageSkipsHiddenTabsAndWraps)
{
    // Hiding a tab removes it from the bar but not from the pages, so tab 2 is Extra while page 2
    // is still Periodic.
    Page("Periodic")->SetTabVisible(false);
    EXPECT_EQ(Bar()->count(), 3);
    EXPECT_EQ(pages->TabSheetOfTab(2), Page("Extra"));
    EXPECT_EQ(Page("Periodic")->PageIndex(), 2); // still a page
    struct Step {
        bool forward;
        const char* to;
    };
    // Starting at Basic: forward skips Periodic and wraps from Extra to Basic; backward wraps to
    // Extra.
    const Step steps[] = {{true, "System"}, {true, "Extra"}, {true, "Basic"}, {false, "Extra"}, {false, "System"}};
    for (const Step& s : steps) {
        pages->SelectNextPage(s.forward);
        EXPECT_EQ(pages->ActivePage()->Name(), s.to) << s.forward;
    }
    // Each of the five steps logs one changing line and one change line.
    EXPECT_EQ(log.size(), 10u);

    refuse = true;
    pages->SelectNextPage(true);
    EXPECT_EQ(pages->ActivePage(), Page("System"));
    // With its last argument false, FindNextPage returns Periodic, the hidden-tab page that
    // SelectNextPage skips.
    EXPECT_EQ(pages->FindNextPage(Page("System"), true, false), Page("Periodic"));
    // Code may activate a page that has no tab.
    pages->SetActivePage(Page("Periodic")); // code may show a page without a tab
    EXPECT_TRUE(Page("Periodic")->Visible());
}

TEST_F(PageControlTest, FreeingTheActivePageActivatesItsNeighbourAndFocusLeavesHiddenPages)
{
    auto* edit = new TEdit(form.get());
    edit->SetParent(Page("Basic"));
    edit->SetFocus();
    // Hiding Basic moves focus out of its edit and onto the page control.
    pages->SetActivePage(Page("System"));
    EXPECT_EQ(form->ActiveControl(), pages);
    // Freeing the active page activates the next one and fires neither event.
    delete Page("System");
    EXPECT_EQ(pages->ActivePage(), Page("Periodic"));
    EXPECT_EQ(pages->PageCount(), 3);
    EXPECT_TRUE(log.empty());
}

TEST(PageControlFreeing, ContainersFreedBeforeTheirPagesAndButtons)
{
    // Pages and buttons made before their container: the container goes first
    // when the form frees its components newest first.
    auto form = std::make_unique<TForm>(nullptr);
    // Created in this order, so freeing newest first removes the bar and the page control while
    // the sheet and the button still exist.
    auto* sheet = new TTabSheet(form.get());
    auto* button = new TToolButton(form.get());
    auto* pages = new TPageControl(form.get());
    auto* bar = new TToolBar(form.get());
    pages->SetParent(form.get());
    bar->SetParent(form.get());
    // Parenting the sheet to the control makes it a page, and the first page becomes active.
    sheet->SetParent(pages); // the parent makes it a page
    button->SetParent(bar);
    EXPECT_EQ(pages->ActivePage(), sheet);
    EXPECT_EQ(bar->Buttons(0), button);
    form->Show();
    // The test passes if freeing finishes without a crash.
    form.reset();
    SUCCEED();
}

// ---------------------------------------------------------------------------
// Tool bar

TEST(ToolBar, CheckButtonsAndGroups)
{
    TForm form(nullptr);
    auto* bar = new TToolBar(&form);
    bar->SetParent(&form);
    Log log;
    // The parent is set last, after style and grouping are set.
    auto add = [&](const char* caption, TToolButtonStyle style, bool grouped) {
        auto* b = new TToolButton(&form);
        b->SetCaption(caption);
        b->SetStyle(style);
        b->SetGrouped(grouped);
        b->SetParent(bar);
        b->OnClick = [&log, b](TObject*) { log.push_back(b->Caption()); };
        return b;
    };
    TToolButton* run = add("Run", tbsButton, false);
    TToolButton* sep = add("", tbsSeparator, false);
    TToolButton* day = add("Day", tbsCheck, true);
    TToolButton* month = add("Month", tbsCheck, true);
    TToolButton* bold = add("Bold", tbsCheck, false);
    form.Show();
    EXPECT_EQ(bar->ButtonCount(), 5);
    // Left to right without overlap: a button is at least ButtonWidth wide and
    // wide enough for its caption; a separator takes 8 pixels.
    EXPECT_EQ(run->Left(), 0);
    // 23 is the button-width floor that the layout applies.
    EXPECT_EQ(run->Width(), std::max(23, WidgetOf(run)->sizeHint().width()));
    EXPECT_EQ(sep->Left(), run->Width());
    // The separator takes 8 pixels.
    EXPECT_EQ(day->Left(), run->Width() + 8);
    EXPECT_EQ(month->Left(), day->Left() + day->Width());
    EXPECT_GE(month->Width(), WidgetOf(month)->sizeHint().width());
    EXPECT_GE(bold->Left(), month->Left() + month->Width());
    // The bar aligns to the top and spans the form.
    EXPECT_EQ(bar->Align(), alTop);
    EXPECT_EQ(bar->Width(), form.Width());

    // Clicks through QToolButton, so the Qt signal path is tested.
    auto click = [](TToolButton* b) { WidgetAs<QToolButton>(WidgetOf(b))->click(); };
    click(run);
    click(day);
    click(month);
    click(month); // the last one down of a group stays down
    click(bold);
    // An ungrouped check button toggles: down, then up again.
    click(bold);
    EXPECT_EQ(log, (Log{"Run", "Day", "Month", "Month", "Bold", "Bold"}));
    // A plain button never stays down.
    EXPECT_FALSE(run->Down());
    EXPECT_FALSE(day->Down());
    EXPECT_TRUE(month->Down());
    EXPECT_FALSE(bold->Down());
    day->SetDown(true);
    // Setting day down from code releases month.
    EXPECT_FALSE(month->Down());
    month->SetAllowAllUp(true);
    day->SetAllowAllUp(true);
    // With AllowAllUp on both group members, clicking the down button releases it.
    click(day);
    EXPECT_FALSE(day->Down() || month->Down());
    delete month;
    // Deleting a button removes it from the bar and lays the rest out again.
    EXPECT_EQ(bar->ButtonCount(), 4);
    EXPECT_EQ(bold->Left(), day->Left() + day->Width()); // closes the gap
    // A longer caption set later widens its button and moves the ones after it.
    day->SetCaption("Every single day");
    EXPECT_GE(day->Width(), WidgetOf(day)->sizeHint().width());
    // The wider day button pushes bold to its new right edge.
    EXPECT_EQ(bold->Left(), day->Left() + day->Width());
}

// ---------------------------------------------------------------------------
// Month calendar

TEST_F(OnForm, MonthCalendarMovesWithKeysAndReportsThePickedDay)
{
    auto* calendar = new TMonthCalendar(form.get());
    calendar->SetParent(form.get());
    calendar->OnClick = [&](TObject*) { log.push_back("click " + FormatDateTime("yyyymmdd", calendar->Date())); };
    calendar->OnDblClick = [&](TObject*) { log.push_back("pick " + FormatDateTime("yyyymmdd", calendar->Date())); };
    // Setting a date from code fires OnClick, which gives the first log line.
    calendar->SetDate(EncodeDate(2024, 2, 28));
    calendar->SetDate(EncodeDate(1700, 1, 1)); // before the calendar's first day: ignored
    auto* days = WidgetOf(calendar)->findChild<QAbstractItemView*>();
    ASSERT_NE(nullptr, days);
    Key(days, Qt::Key_Right);
    Key(days, Qt::Key_Right);
    Key(days, Qt::Key_Return);
    // Each Right moves one day, crossing 29 February into March. Return fires OnDblClick for the
    // picked day. The ignored 1700 date logged nothing.
    EXPECT_EQ((Log{"click 20240228", "click 20240229", "click 20240301", "pick 20240301"}), log);
}

} // namespace
