/*
 * Tests popup menus, menu item trees and the string grid against their Qt widgets. PopupMenuTest
 * builds one menu with radio groups 1 and 2, a separator and a plain item; each item logs its
 * caption when clicked, and Checked reads back which items are checked. StringGridTest puts a
 * 3-by-4 grid on a shown form and reaches its QTableWidget through Table. That table's item and
 * setCurrentCell take the row first, while Cells and FocusCell take the column first.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTableWidget>
#include <memory>

#include "UiTestSupport.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"
#include "platform/ui/Menus.h"
#include "platform/ui/internal/QtBridge.h"

namespace {

using Log = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Popup menus

class PopupMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // All items are owned by owner while the menu only lists them, so resetting owner frees
        // the menu along with the items it owns.
        owner = std::make_unique<TComponent>(nullptr);
        menu = new TPopupMenu(owner.get());
        // Two radio groups, a separator and a plain item.
        for (const auto& [caption, group] : std::vector<std::pair<const char*, int>>{
                 {"Daily", 1}, {"Weekly", 1}, {"Monthly", 1}, {"-", 0}, {"Asc", 2}, {"Desc", 2}, {"Refresh", 0}}) {
            auto* item = new TMenuItem(owner.get());
            item->SetCaption(caption);
            item->SetGroupIndex(std::uint8_t(group));
            // Group 0 items are neither radio items nor auto-checked, so clicking them changes no
            // check mark. The separator is the item whose caption is "-".
            item->SetRadioItem(group != 0);
            item->SetAutoCheck(group != 0);
            item->OnClick = [this, item](TObject*) { log.push_back(item->Caption()); };
            menu->Items()->Add(item);
        }
    }
    // Find ignores case and the "&" marker, as the last check of the first test expects.
    TMenuItem* Item(const char* caption) const { return menu->Items()->Find(caption); }
    Log Checked() const
    {
        Log out;
        for (int i = 0; i < menu->Items()->Count(); ++i)
            if (menu->Items()->Items(i)->Checked()) out.push_back(menu->Items()->Items(i)->Caption());
        return out;
    }
    std::unique_ptr<TComponent> owner;
    TPopupMenu* menu = nullptr;
    Log log;
};

// SetChecked on a radio item unchecks only the others with the same GroupIndex. Click on an
// auto-checked radio item checks it and runs OnClick even when it is already checked. A disabled
// item does nothing on Click.
TEST_F(PopupMenuTest, CheckingARadioItemUnchecksItsGroupOnly)
{
    Item("Daily")->SetChecked(true);
    Item("Desc")->SetChecked(true);
    Item("Monthly")->SetChecked(true);
    EXPECT_EQ(Checked(), (Log{"Monthly", "Desc"}));
    Item("Weekly")->Click();
    Item("Asc")->Click();
    EXPECT_EQ(Checked(), (Log{"Weekly", "Asc"}));
    Item("Asc")->Click(); // clicking a checked radio item keeps it checked
    EXPECT_EQ(Checked(), (Log{"Weekly", "Asc"}));
    Item("Refresh")->SetEnabled(false);
    Item("Refresh")->Click(); // disabled: nothing
    EXPECT_EQ(log, (Log{"Weekly", "Asc", "Asc"}));
    EXPECT_EQ(Item("&Weekly"), Item("weekly"));
}

TEST_F(PopupMenuTest, PopupShowsTheVisibleItemsAndRunsTheChosenOne)
{
    int popups = 0;
    menu->OnPopup = [&](TObject*) {
        ++popups;
        Item("Daily")->SetVisible(false); // handlers adjust the items before they show
    };
    Item("Monthly")->SetChecked(true);
    // OnPopup runs before the QMenu is built, so hiding Daily leaves six actions: Weekly, Monthly,
    // the separator, Asc, Desc and Refresh, with Refresh at index 5.
    menu->Popup(10, 10);
    EXPECT_EQ(popups, 1);
    ASSERT_NE(MenuOf(*menu), nullptr);
    EXPECT_TRUE(menu->IsPoppedUp());
    const QList<QAction*> actions = MenuOf(*menu)->actions();
    ASSERT_EQ(actions.size(), 6);
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_TRUE(actions[1]->isChecked()); // Monthly
    // Triggering the QAction goes through the item's click, which also applies the radio check.
    actions[0]->trigger(); // the user chooses "Weekly"
    EXPECT_EQ(log, (Log{"Weekly"}));
    EXPECT_EQ(Checked(), (Log{"Weekly"}));

    // An item freed while the menu is open is not run.
    QAction* refresh = actions[5];
    // The QAction outlives the item it came from; triggering it after the item is deleted runs
    // nothing.
    delete Item("Refresh");
    refresh->trigger();
    EXPECT_EQ(log, (Log{"Weekly"}));
    menu->CloseMenu();
    EXPECT_FALSE(menu->IsPoppedUp());
}

TEST_F(PopupMenuTest, AControlsMenuPopsUpWhereTheUserAsksAndIsForgottenWhenFreed)
{
    TForm form(nullptr);
    form.SetBounds(40, 30, 300, 200);
    auto* panel = new TWinControl(&form);
    panel->SetParent(&form);
    panel->SetBounds(10, 20, 100, 50);
    form.Show();
    // ClientToScreen and ScreenToClient undo each other around the panel's screen origin. The form
    // maps that origin back to 10,20, the panel's position in its bounds.
    const TPoint origin = panel->ClientToScreen({0, 0});
    EXPECT_EQ(panel->ClientToScreen({5, 6}), (TPoint{origin.X + 5, origin.Y + 6}));
    EXPECT_EQ(panel->ScreenToClient({origin.X + 5, origin.Y + 6}), (TPoint{5, 6}));
    EXPECT_EQ(form.ScreenToClient(origin), (TPoint{10, 20})) << "the panel's place in the form";

    panel->SetPopupMenu(menu);
    int popups = 0;
    menu->OnPopup = [&](TObject*) { ++popups; };
    // A mouse context-menu event on the panel's widget pops up the panel's PopupMenu and runs
    // OnPopup.
    QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(5, 6), QPoint(origin.X + 5, origin.Y + 6));
    QApplication::sendEvent(WidgetOf(panel), &right);
    EXPECT_EQ(popups, 1);
    EXPECT_TRUE(menu->IsPoppedUp());
    menu->CloseMenu();

    owner.reset(); // frees the menu
    // Freeing the menu clears the panel's reference to it, so the second event has no menu to
    // show.
    EXPECT_EQ(panel->PopupMenu(), nullptr);
    QApplication::sendEvent(WidgetOf(panel), &right); // nothing to pop up
}

// Adding an ancestor under its own descendant throws. A deleted item removes itself from its
// parent, and deleting a parent also frees its children. The owner's count goes from 4 items to 3,
// and then to 1, with only root left.
TEST(MenuItem, TreeOwnershipAndRemoval)
{
    auto owner = std::make_unique<TComponent>(nullptr);
    auto* root = new TMenuItem(owner.get());
    auto* file = new TMenuItem(owner.get());
    auto* open = new TMenuItem(owner.get());
    root->Add(file);
    file->Add(open);
    EXPECT_THROW(open->Add(root), EInvalidOperation);
    EXPECT_EQ(open->Parent(), file);
    delete open; // freed by its owner's code: leaves the tree
    EXPECT_EQ(file->Count(), 0);
    auto* close = new TMenuItem(owner.get());
    file->Add(close);
    delete file; // a parent frees its children, which leave their owner
    EXPECT_EQ(root->Count(), 0);
    EXPECT_EQ(owner->ComponentCount(), 1);
}

// ---------------------------------------------------------------------------
// String grid

class StringGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<TForm>(nullptr);
        grid = new TStringGrid(form.get());
        grid->SetParent(form.get());
        grid->SetColCount(3);
        grid->SetRowCount(4);
        form->Show();
    }
    QTableWidget* Table() const { return WidgetAs<QTableWidget>(WidgetOf(grid)); }
    std::unique_ptr<TForm> form;
    TStringGrid* grid = nullptr;
};

TEST_F(StringGridTest, CellsKeepTheirTextsAcrossResizing)
{
    // Cells take the column, then the row, so Cells(2, 3) is item(3, 2) in the table. Growing the
    // grid keeps texts and Objects, and new columns get width 64. Shrinking to 2 columns makes
    // Cells(2, 3) invalid, and FixedCols 2 is refused with only 2 columns.
    grid->SetCells(0, 0, "币别");
    grid->SetCells(2, 3, "7.10");
    TObject marker;
    grid->SetObjects(1, 2, &marker);
    EXPECT_EQ(Table()->item(3, 2)->text().toStdString(), "7.10");
    grid->SetColCount(5);
    grid->SetRowCount(6);
    EXPECT_EQ(grid->Cells(2, 3), "7.10");
    EXPECT_EQ(grid->Objects(1, 2), &marker);
    EXPECT_EQ(grid->Rows(0), (std::vector<std::string>{"币别", "", "", "", ""}));
    grid->SetColWidths(1, 90);
    EXPECT_EQ(Table()->columnWidth(1), 90);
    EXPECT_EQ(grid->ColWidths(4), 64);
    grid->SetColCount(2);
    EXPECT_THROW(grid->Cells(2, 3), EInvalidGridOperation);
    EXPECT_THROW(grid->SetFixedCols(2), EInvalidGridOperation);
    // Options read back as a set string of the flags currently on.
    EXPECT_EQ(GetSetProp(grid, "Options"), "[goFixedVertLine,goFixedHorzLine,goVertLine,goHorzLine,goRangeSelect]");
}

TEST_F(StringGridTest, OnSelectCellCanRefuseMovesFromCodeAndUser)
{
    std::vector<std::pair<int, int>> asked;
    // OnSelectCell is asked before a move from FocusCell and before a current-cell change made in
    // the table; canSelect false leaves the cell where it was. Fixed cells are not asked, which is
    // why (0,0) never appears in asked.
    grid->OnSelectCell = [&](TObject*, int col, int row, bool& canSelect) {
        asked.emplace_back(col, row);
        canSelect = row != 2;
    };
    // The current cell starts at 1,1, the first cell past the fixed column and row.
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(grid->Row(), 1);
    struct Move {
        int col, row;
        bool moved;
    };
    const Move moves[] = {{2, 1, true}, {2, 2, false}, {1, 3, true}};
    for (const Move& m : moves) {
        EXPECT_EQ(grid->FocusCell(m.col, m.row), m.moved);
        EXPECT_EQ(grid->Col() == m.col && grid->Row() == m.row, m.moved);
    }
    EXPECT_THROW(grid->SetCol(0), EInvalidGridOperation); // a fixed column

    // The user: a refused cell and a fixed cell leave the current cell where it was.
    Table()->setCurrentCell(2, 2);
    Table()->setCurrentCell(0, 0);
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(grid->Row(), 3);
    EXPECT_EQ(Table()->currentRow(), 3);
    Table()->setCurrentCell(1, 2);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{2, 1}, {2, 2}, {1, 3}, {2, 2}, {2, 1}}));
}

// Without goEditing, UserEdited is ignored. With it, a non-fixed cell takes the text and
// OnSetEditText runs, while fixed cells are never edited. The Qt items reflect this through the
// ItemIsEditable flag.
TEST_F(StringGridTest, EditsNeedGoEditingAndPassOnSetEditText)
{
    Log log;
    grid->OnSetEditText = [&](TObject*, int col, int row, const std::string& v) {
        log.push_back(std::to_string(col) + "," + std::to_string(row) + "=" + v);
    };
    grid->UserEdited(1, 1, "ignored");
    EXPECT_EQ(grid->Cells(1, 1), "");
    // Setting Options replaces the whole set, so only goEditing and goVertLine remain.
    SetSetProp(grid, "Options", "[goEditing,goVertLine]");
    grid->UserEdited(1, 1, "7.8");
    grid->UserEdited(0, 1, "fixed"); // fixed cells are not edited
    EXPECT_EQ(grid->Cells(1, 1), "7.8");
    EXPECT_EQ(grid->Cells(0, 1), "");
    EXPECT_EQ(log, (Log{"1,1=7.8"}));
    EXPECT_TRUE(Table()->item(1, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(Table()->item(0, 1)->flags() & Qt::ItemIsEditable);
}

} // namespace
