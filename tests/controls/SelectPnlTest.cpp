// The range selection panel on a real form: its styles and sizes, putting a
// range in order, the list's rows, duplicates and sorting, its buttons and
// its saved value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlsTestSupport.h"
#include "controls/SelectPnl.h"
#include "platform/core/DateTime.h"

namespace {

// These one-character separators go into saved values: S3 follows the style name and comes between
// fields, C1 comes between the cells of a row, and R4 ends each row.
const std::string S3(1, '\x03'), R4(1, '\x04'), C1(1, '\x01');

class SelectPnlTest : public uitest::OnForm {
protected:
    // A counter gives each panel a unique name, so several panels can live on one form.
    TSelectPanel* Panel(TSelectStyle style = sp_Range)
    {
        auto* p = Make<TSelectPanel>("spTest" + std::to_string(++panels));
        p->SetStyle(style);
        return p;
    }
    int panels = 0;
    // Takes the first cell of each row, the caption that sorting and duplicate checks are judged
    // by.
    static std::vector<std::string> Captions(const TSelectPanel* p)
    {
        std::vector<std::string> captions;
        for (const TPanelRow& row : p->Rows()) captions.push_back(row.at(0));
        return captions;
    }
};

TEST_F(SelectPnlTest, ANewPanelAndItsSizesPerStyle)
{
    auto* p = Panel();
    EXPECT_EQ(353, p->Width());
    EXPECT_EQ(45, p->Height());
    EXPECT_EQ(sp_Range, p->Style());
    EXPECT_EQ("起", p->BeginLabel->Caption());
    EXPECT_EQ("止", p->EndLabel->Caption());
    EXPECT_TRUE(p->UserChoice());
    EXPECT_TRUE(p->CanOpenWin());
    EXPECT_EQ(8, p->GlyphIndex());
    EXPECT_EQ(200, p->OtherWidth);
    EXPECT_EQ(105, p->OtherHeight);
    EXPECT_EQ((std::vector<std::string>{"Data"}), p->ColumnCaptions());
    EXPECT_EQ("区间选择-起始信息", p->BeginEdit->Hint());
    EXPECT_TRUE(p->RangePanel->Visible());
    EXPECT_FALSE(p->ListPanel->Visible());
    // One row: label, edit, button, label, edit, button from left to right.
    EXPECT_LT(p->BeginEdit->Left() + p->BeginEdit->Width(), p->BeginButton->Left() + 1);
    EXPECT_LT(p->BeginButton->Left(), p->EndLabel->Left());
    EXPECT_LE(p->EndButton->Left() + p->EndButton->Width(), p->RangePanel->Width());
    EXPECT_EQ(p->BeginEdit->Width(), p->EndEdit->Width());

    // Switching to a list style swaps the sizes: the panel takes 200 x 105, and OtherWidth keeps
    // the range size of 353 for the way back.
    p->SetStyle(sp_Discrete);
    EXPECT_EQ(200, p->Width());
    EXPECT_EQ(105, p->Height());
    EXPECT_EQ(353, p->OtherWidth);
    EXPECT_TRUE(p->ListPanel->Visible());
    p->SetStyle(sp_UserChoice);
    EXPECT_EQ(200, p->Width()) << "between the list styles the size stays";
    EXPECT_TRUE(p->ChoiceCheckBox->Visible());
    // Vertical layout is refused outside sp_Range, so it reads false here.
    p->SetUseVertical(true);
    EXPECT_FALSE(p->UseVertical()) << "only in sp_Range";
    p->SetStyle(sp_Range);
    EXPECT_EQ(353, p->Width());
    EXPECT_EQ(45, p->Height());
}

// A refused change leaves the style and size at sp_Range. Redirecting sp_UserChoice to sp_Discrete
// is still accepted, since the refusal looked only at the first target. The log shows that
// OnStyleChange runs while Style() still reads the old value 0.
TEST_F(SelectPnlTest, StyleChangingMayRefuseOrRedirect)
{
    auto* p = Panel();
    std::vector<std::string> log;
    p->OnStyleChanging = [&](TObject*, TSelectStyle now, TSelectStyle& next, bool& accept) {
        if (next == sp_Discrete) accept = false;
        if (next == sp_UserChoice) next = sp_Discrete;
        log.push_back("changing " + std::to_string(now));
    };
    p->OnStyleChange = [&](TObject*, TSelectStyle old, TSelectStyle next) {
        log.push_back("change " + std::to_string(old) + ">" + std::to_string(next) + " reads " +
                      std::to_string(p->Style()));
    };
    p->SetStyle(sp_Discrete);
    EXPECT_EQ(sp_Range, p->Style());
    EXPECT_EQ(353, p->Width());
    p->SetStyle(sp_UserChoice);
    EXPECT_EQ(sp_Discrete, p->Style());
    EXPECT_EQ((std::vector<std::string>{"changing 0", "changing 0", "change 0>1 reads 0"}), log);
}

// Focus moving between the panel's own edits orders nothing; leaving for the other edit orders the
// range and fires OnExit once per case. The begin text gets a leading space, and the checks show
// that the text comes back trimmed.
TEST_F(SelectPnlTest, LeavingThePanelPutsTheRangeInOrder)
{
    const struct {
        TValueType type;
        TDateType dates;
        bool autoChange, discard;
        std::string begin, end;
        bool swapped;
    } cases[] = {
        {vt_Number, dt_NoneCare, true, false, "20", "3", true},
        {vt_String, dt_NoneCare, true, false, "20", "3", false},
        {vt_String, dt_NoneCare, true, false, "b", "a", true},
        {vt_Date, dt_YYYYMMDD, true, false, "2003/05/01", "2003/4", true},
        {vt_Date, dt_YYYYMMDD, false, false, "2003/05/01", "2003/04/01", false},
        {vt_String, dt_NoneCare, true, true, "*", "a", false},
        {vt_Float, dt_NoneCare, true, false, "10.5", "9.75", true},
        {vt_Float, dt_NoneCare, true, false, "x", "1", false},
        {vt_OtherMask, dt_NoneCare, true, false, "b", "a", false},
    };
    auto* p = Panel();
    auto* other = Make<TEdit>("edOther");
    form->Show();
    int exits = 0;
    p->OnExit = [&](TObject*) { ++exits; };
    for (const auto& c : cases) {
        p->ValueType = c.type;
        p->DateType = c.dates;
        p->AutoChangeDateSite = c.autoChange;
        p->UseDiscard = c.discard;
        p->Discard = "*";
        p->BeginEdit->SetText(" " + c.begin);
        p->EndEdit->SetText(c.end);
        p->BeginEdit->SetFocus();
        p->EndEdit->SetFocus(); // within the panel: nothing yet
        other->SetFocus();
        // Numbers compare by value, 20 > 3, but strings by text, where "20" < "3". "2003/4" reads
        // as April 1, so it swaps with May 1 only when AutoChangeDateSite is on. The discard mark,
        // an unparsable float and the other mask leave both texts in place.
        EXPECT_EQ(c.swapped ? c.end : c.begin, p->BeginEdit->Text()) << c.begin << " " << c.end;
        EXPECT_EQ(c.swapped ? c.begin : c.end, p->EndEdit->Text()) << c.begin << " " << c.end;
    }
    EXPECT_EQ(static_cast<int>(std::size(cases)), exits);
}

// ParseRangeDate reads fields in the order the date type gives. A two- or three-digit year 92 or
// 092 becomes 2003, which is 1911 more, and a missing day becomes 1. An impossible day, a year
// alone or a non-numeric field gives 0.
TEST_F(SelectPnlTest, DatesOfTheRangeReadInTheirFieldOrder)
{
    auto* p = Panel();
    const struct {
        TDateType type;
        std::string sign, text;
        int y, m, d;
    } cases[] = {
        {dt_YYMMDD, "/", "92/1/1", 2003, 1, 1},   {dt_YYYMMDD, "/", "092/12/31", 2003, 12, 31},
        {dt_MMDDYYYY, "-", "04-15-2003", 2003, 4, 15}, {dt_DDMMYYYY, ".", "15.04.2003", 2003, 4, 15},
        {dt_DDMMYYYY, ".", "04.2003", 2003, 4, 1},  {dt_YYYYMMDD, "/", "2003/4", 2003, 4, 1},
        {dt_YYYYMMDD, "/", "2003/02/30", 0, 0, 0},  {dt_YYYYMMDD, "/", "2003", 0, 0, 0},
        {dt_YYYYMMDD, "/", "2003/x/1", 0, 0, 0},
    };
    for (const auto& c : cases) {
        p->DateType = c.type;
        p->DateSign = c.sign;
        EXPECT_EQ(c.y ? EncodeDate(c.y, c.m, c.d) : 0, p->ParseRangeDate(c.text)) << c.text;
    }
}

// A longer row adds columns named Data2 and Data3, and shorter rows are padded with empty cells.
// An empty row is refused and returns false.
TEST_F(SelectPnlTest, RowsAddColumnsAndFillUp)
{
    auto* p = Panel(sp_Discrete);
    ASSERT_TRUE(p->ListView->AddRow({"A"}));
    ASSERT_TRUE(p->ListView->AddRow({"B", "2", "3"}));
    EXPECT_FALSE(p->ListView->AddRow({}));
    EXPECT_EQ((std::vector<std::string>{"Data", "Data2", "Data3"}), p->ColumnCaptions());
    EXPECT_EQ((std::vector<TPanelRow>{{"A", "", ""}, {"B", "2", "3"}}), p->Rows());
    EXPECT_GT(p->ListView->Columns()->Items(0)->Width(), 0);
    p->ListView->ClearRows();
    EXPECT_TRUE(p->Rows().empty());
}

TEST_F(SelectPnlTest, DuplicatesGoAndSortingFollowsTheHeaders)
{
    auto* p = Panel(sp_Discrete);
    // Case-insensitive checking drops "ABC" as a copy of "abc"; with cd_CheckCase the same text is
    // accepted as a new row.
    p->SetCheckDuplicate(cd_CaseInsensitive);
    EXPECT_TRUE(p->SortListBox());
    for (const char* row : {"abc", "ABC", "b"}) p->ListView->AddRow({row});
    EXPECT_EQ((std::vector<std::string>{"abc", "b"}), Captions(p));
    p->SetCheckDuplicate(cd_CheckCase);
    p->ListView->AddRow({"ABC"});
    EXPECT_EQ(3u, p->Rows().size());
    p->SetCheckDuplicate(cd_None);
    EXPECT_TRUE(p->SortListBox()) << "stays on";

    auto* q = Make<TSelectPanel>("spSorted");
    q->SetStyle(sp_Discrete);
    for (const TPanelRow& row : std::vector<TPanelRow>{{"c", "1", "x"}, {"a", "2", "x"}, {"b", "1", "y"}})
        q->ListView->AddRow(row);
    // Column 2 is the third cell, counted from zero. Ascending gives x, x, y, with the tie between
    // c and a broken by caption. A second click reverses both the order and the tie.
    q->ListView->ColumnClick(2);
    EXPECT_EQ((std::vector<std::string>{"a", "c", "b"}), Captions(q)) << "column 2, ties by the caption";
    q->ListView->ColumnClick(2);
    EXPECT_EQ((std::vector<std::string>{"b", "c", "a"}), Captions(q)) << "descending, ties too";
}

TEST_F(SelectPnlTest, SavedValuesOfEachStyleAndReadingThemBack)
{
    auto* list = Panel(sp_Discrete);
    list->ListView->AddRow({"A", "x"});
    list->ListView->AddRow({"B"});
    // Row "B" is saved with a trailing C1 because it was padded to two cells.
    EXPECT_EQ("sp_Discrete" + S3 + "A" + C1 + "x" + R4 + "B" + C1 + R4, list->spSaveValue());
    auto* back = Make<TSelectPanel>("spBack");
    back->SetStyle(sp_Discrete);
    back->spLoadValue(list->spSaveValue());
    EXPECT_EQ(list->Rows(), back->Rows());
    // A saved value with no rows empties the list.
    back->spLoadValue("sp_Discrete" + S3);
    EXPECT_TRUE(back->Rows().empty());

    auto* choice = Make<TSelectPanel>("spChoice");
    choice->SetStyle(sp_UserChoice);
    choice->SetUserChoice(false);
    // "True" checks the choice box and turns the range on, whatever UserChoice was before, and
    // saving gives the same string back.
    choice->spLoadValue("sp_UserChoice" + S3 + "True" + S3 + "1" + S3 + "9");
    EXPECT_TRUE(choice->ChoiceCheckBox->Checked());
    EXPECT_TRUE(choice->IsRangeActive());
    EXPECT_EQ("sp_UserChoice" + S3 + "True" + S3 + "1" + S3 + "9", choice->spSaveValue());
    auto* range = Panel();
    range->spLoadValue("sp_UserChoice" + S3 + "True" + S3 + "1" + S3 + "9");
    // A sp_Range panel saves its own style and the two values, and leaves the choice flag out.
    EXPECT_EQ("sp_Range" + S3 + "1" + S3 + "9", range->spSaveValue()) << "UserChoice has no effect in sp_Range";
}

TEST_F(SelectPnlTest, ButtonsDeleteClearAndAskTheFormToPick)
{
    auto* p = Panel(sp_Discrete);
    for (const char* row : {"A", "B", "C", "D"}) p->ListView->AddRow({row});
    form->Show();
    std::vector<std::string> log;
    // The handler accepts only the first delete but is still called on the refused one, so
    // "delete" is logged twice.
    p->OnDeleteClick = [&](TObject* sender, bool& accept) {
        accept = log.empty();
        log.push_back(sender == p->DeleteButton ? "delete" : "?");
    };
    p->OnClearClick = [&](TObject* sender) { log.push_back(sender == p->ClearButton ? "clear" : "?"); };
    p->OnOpenWinClick = [&](TObject* parent, TWinControl* target) {
        log.push_back(parent == p && target == p->ListView ? "picked" : "?");
    };
    TWinControl* picked = nullptr;
    form->SetMessageHandler(WM_QUICKPICK, [&](TMessage& m) { picked = QuickPickControl(m); });
    p->ListView->Items()->Item(1)->SetSelected(true);
    p->ListView->Items()->Item(2)->SetSelected(true);
    // Every selected row goes in one click, so B and C leave together.
    p->DeleteButton->Click();
    EXPECT_EQ((std::vector<std::string>{"A", "D"}), Captions(p));
    p->ListView->Items()->Item(0)->SetSelected(true);
    p->DeleteButton->Click();
    EXPECT_EQ(2u, p->Rows().size()) << "refused";
    // The list button focuses the list view, sends it in the quick-pick message and calls
    // OnOpenWinClick with the panel and the list view.
    p->ListButton->Click();
    EXPECT_EQ(p->ListView, picked);
    EXPECT_EQ(p->ListView, form->ActiveControl());
    p->ClearButton->Click();
    EXPECT_TRUE(p->Rows().empty());
    EXPECT_EQ((std::vector<std::string>{"delete", "delete", "picked", "clear"}), log);
}

TEST_F(SelectPnlTest, EnablingReachesEveryNestedControl)
{
    auto* p = Panel(sp_UserChoice);
    // Disabling the panel reaches controls nested inside its inner panels, not only its direct
    // children.
    p->SetEnabled(false);
    for (TControl* c : std::initializer_list<TControl*>{p->ChoiceCheckBox, p->RangePanel, p->BeginEdit, p->EndButton,
                                                        p->ListView, p->ClearButton})
        EXPECT_FALSE(c->Enabled());
    p->SetEnabled(true);
    EXPECT_TRUE(p->BeginEdit->Enabled());
}

} // namespace
