// The data-aware grid: columns from the fields, painting only the rows on
// screen without moving the cursor, keys, check boxes and the cell editor.
#include <gtest/gtest.h>

#include <QScrollBar>

#include "CurrencyData.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MouseTestSupport.h"
#include "platform/ui/UiTestSupport.h"

namespace {

class DBGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application->Initialize();
        Hidden = Cds->AddField("KEY", TFieldType::ftInteger);
        Hidden->Visible = false;
        Code->SetDisplayLabel("币别");
        Rate->DisplayWidth = 12;
        Rate->DisplayFormat = "0.00";
        Grid = new TDBGrid(&Owner);
        // A client area (inside the scroll bars) of a title and five rows of 18 + 1.
        Grid->SetBounds(0, 0, 300, 19 * 6 + BarHeight());
        Grid->SetDataSource(Source);
        Cds->AfterScroll = [this](TClientDataSet*) { ++Scrolls; };
    }

    // Counts the rate cells read for painting.
    void CountRateReads(int& reads)
    {
        Rate->OnGetText = [&reads](TField* f, std::string& text, bool) {
            ++reads;
            text = f->AsString();
        };
    }

    int BarHeight() const { return Grid->Height() - Grid->ClientHeight(); }
    int BarWidth() const { return Grid->Width() - Grid->ClientWidth(); }

    void Fill(int count)
    {
        Data.Fill(count);
        Scrolls = 0;
    }

    void Press(std::uint16_t key, TShiftState shift = 0) { Grid->KeyDown(key, shift); }
    void Type(const std::string& text)
    {
        for (char ch : text) Grid->KeyPress(ch);
    }

    QScrollBar* Bar(Qt::Orientation orientation) const
    {
        for (QScrollBar* b : WidgetOf(Grid)->findChildren<QScrollBar*>())
            if (b->orientation() == orientation) return b;
        return nullptr;
    }

    TComponent Owner{nullptr};
    testsupport::CurrencyData Data{&Owner};
    TClientDataSet* Cds = Data.DataSet;
    TDataSource* Source = Data.Source;
    TField *Sel = Data.Sel, *Code = Data.Code, *Rate = Data.Rate, *Hidden = nullptr;
    TDBGrid* Grid = nullptr;
    int Scrolls = 0;
};

} // namespace

TEST_F(DBGrid, ColumnsComeFromTheVisibleFields)
{
    Fill(1);
    ASSERT_EQ(Grid->ColumnCount(), 3);
    TCanvas probe;
    probe.SetFont(Grid->Font());
    const int digit = probe.TextWidth("0");
    EXPECT_EQ(Grid->Column(0).Title, "MF001C");
    EXPECT_TRUE(Grid->Column(0).CheckBox);
    EXPECT_EQ(Grid->Column(0).Checked + Grid->Column(0).Unchecked, "YN");
    EXPECT_EQ(Grid->Column(1).Title, "币别");
    EXPECT_TRUE(Grid->Column(1).ReadOnly);
    EXPECT_EQ(Grid->Column(1).Width, std::max(4 * digit, probe.TextWidth("币别")) + 4);
    EXPECT_EQ(Grid->Column(2).Width, 12 * digit + 4);
    EXPECT_EQ(Grid->ColumnOf("key"), -1);
    EXPECT_EQ(Grid->ColumnOf("mg007"), 2);
    EXPECT_EQ(GetSetProp(Grid, "Options"), "[dgEditing,dgTitles,dgIndicator,dgColLines,dgRowLines,dgAllowInsert]");

    // Closing empties the columns; the data source freed leaves the grid unbound.
    Cds->Close();
    EXPECT_EQ(Grid->ColumnCount(), 0);
    Cds->CreateDataSet();
    EXPECT_EQ(Grid->ColumnCount(), 3);
    Source->Free();
    EXPECT_EQ(Grid->DataSource(), nullptr);
    EXPECT_EQ(Grid->ColumnCount(), 0);
    TBitmap b;
    Grid->PaintTo(b);
}

TEST_F(DBGrid, PaintsOnlyTheRowsOnScreenWithoutMovingTheCursor)
{
    Fill(50000);
    int reads = 0;
    CountRateReads(reads);
    const int visible = Grid->VisibleRowCount();
    ASSERT_EQ(visible, 5); // a title and five rows of 18 + 1
    TBitmap b;
    Grid->PaintTo(b);
    EXPECT_EQ(reads, visible);
    EXPECT_EQ(Scrolls, 0);
    EXPECT_EQ(Cds->RecNo(), 1);

    std::uint16_t end = VK_END;
    Grid->KeyDown(end, Shift(ssCtrl));
    EXPECT_EQ(Cds->RecNo(), 50000);
    EXPECT_EQ(Grid->TopRow(), 50000 - visible);
    reads = 0;
    Grid->PaintTo(b);
    EXPECT_EQ(reads, visible);

    // The current cell is highlighted; a form's colour handler has the last word.
    Cds->First();
    Grid->SetSelectedIndex(2);
    Grid->PaintTo(b);
    const TRect current = Grid->CellRect(2, 0), other = Grid->CellRect(2, 1);
    EXPECT_EQ(b.Pixel(current.Left + 1, current.Top + 1), ColorToRGB(clHighlight));
    EXPECT_EQ(b.Pixel(other.Left + 1, other.Top + 1), ColorToRGB(clWindow));
    Grid->OnCalcCellColors = [&](TObject*, TField* f, TGridDrawState state, bool, TFont*, TBrush* brush) {
        if (f == Rate && !(state & GridDrawState(gdFixed)) && Cds->RecNo() == 2) brush->SetColor(clYellow);
    };
    Grid->PaintTo(b);
    EXPECT_EQ(b.Pixel(other.Left + 1, other.Top + 1), clYellow);
    EXPECT_EQ(b.Pixel(current.Left + 1, current.Top + 1), ColorToRGB(clHighlight));
}

TEST_F(DBGrid, KeysMoveTheCursorAndAppendOnlyOnce)
{
    Fill(3);
    Press(VK_DOWN);
    EXPECT_EQ(Cds->RecNo(), 2);
    Press(VK_END, Shift(ssCtrl));
    EXPECT_EQ(Cds->RecNo(), 3);
    Press(VK_RIGHT);
    Press(VK_TAB);
    EXPECT_EQ(Grid->SelectedIndex(), 2);
    Press(VK_RIGHT);
    EXPECT_EQ(Grid->SelectedIndex(), 2);
    Press(VK_HOME);
    EXPECT_EQ(Grid->SelectedIndex(), 0);

    // Down below the last record appends; again, while untouched, does not.
    Press(VK_DOWN);
    EXPECT_EQ(Cds->State(), TDataSetState::dsInsert);
    Press(VK_DOWN);
    EXPECT_EQ(Cds->RowCount(), 4);
    // Up leaves the untouched record.
    Press(VK_UP);
    EXPECT_EQ(Cds->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Cds->RowCount(), 3);

    // Nor is it posted empty by paging or jumping away.
    for (std::uint16_t away : {VK_PRIOR, VK_HOME}) {
        Press(VK_DOWN);
        ASSERT_EQ(Cds->State(), TDataSetState::dsInsert);
        Press(away, away == VK_HOME ? Shift(ssCtrl) : 0);
        EXPECT_EQ(Cds->RecordCount(), 3);
        EXPECT_EQ(Cds->RecNo(), 1);
        Press(VK_END, Shift(ssCtrl));
    }

    Grid->SetOptions(Grid->Options() & ~DBGridOption(dgAllowInsert));
    Press(VK_DOWN);
    EXPECT_EQ(Cds->State(), TDataSetState::dsBrowse);
    Press(VK_PRIOR);
    EXPECT_EQ(Cds->RecNo(), 1);
}

TEST_F(DBGrid, SpaceTogglesACheckBoxUnlessTheFieldRefuses)
{
    Fill(2);
    Grid->SetSelectedIndex(0);
    Press(VK_SPACE);
    char space = ' ';
    Grid->KeyPress(space); // the typed space changes nothing more
    EXPECT_EQ(Sel->AsString(), "Y");
    Press(VK_SPACE);
    EXPECT_EQ(Sel->AsString(), "N");
    Sel->OnValidate = [](TField*) { throw EAbort("refused"); };
    EXPECT_THROW(Press(VK_SPACE), EAbort);
    EXPECT_EQ(Sel->AsString(), "N");
}

TEST_F(DBGrid, ARefusedEditKeepsTheOldValueAndTheCellInEdit)
{
    Fill(2);
    Grid->SetSelectedIndex(2);
    Type("7.25");
    EXPECT_TRUE(Grid->EditorMode());
    Press(VK_RETURN);
    EXPECT_FALSE(Grid->EditorMode());
    EXPECT_DOUBLE_EQ(Rate->AsFloat(), 7.25);

    Rate->OnValidate = [](TField* f) {
        if (f->AsFloat() > 50) throw EAbort("too high");
    };
    Type("99");
    Press(VK_RETURN);
    EXPECT_TRUE(Grid->EditorMode());
    EXPECT_EQ(Grid->EditText(), "99");
    EXPECT_DOUBLE_EQ(Rate->AsFloat(), 7.25);
    // Nor can the row be left with the refused text.
    Press(VK_DOWN);
    EXPECT_EQ(Cds->RecNo(), 1);
    Press(VK_ESCAPE);
    EXPECT_FALSE(Grid->EditorMode());
    Press(VK_ESCAPE);
    EXPECT_EQ(Cds->State(), TDataSetState::dsBrowse);
    EXPECT_DOUBLE_EQ(Rate->AsFloat(), 1);

    // Read-only columns open no editor; text pending in the editor is
    // written when the dataset posts.
    Grid->SetSelectedIndex(1);
    EXPECT_FALSE(Grid->ShowEditor());
    Grid->SetSelectedIndex(2);
    Type("3");
    char back = '\b';
    Grid->KeyPress(back);
    Type("4");
    Cds->Edit();
    Cds->Post();
    EXPECT_DOUBLE_EQ(Rate->AsFloat(), 4);
    EXPECT_FALSE(Grid->EditorMode());
}

TEST_F(DBGrid, DriversReachCellsByFieldAndRecord)
{
    Fill(3);
    EXPECT_EQ(Grid->CellText("mf001", 2), "C2");
    EXPECT_EQ(Grid->CellText("MG007", 3), "3.00");
    EXPECT_EQ(Grid->CellText("MF001C", 2), "Y");
    EXPECT_EQ(Grid->CellText("KEY", 1), ""); // not shown
    EXPECT_EQ(Grid->CellText("MG007", 4), "");
    EXPECT_EQ(Cds->RecNo(), 1);
    EXPECT_EQ(Scrolls, 0);

    EXPECT_TRUE(Grid->ClickCell("MF001C", 3));
    EXPECT_EQ(Cds->RecNo(), 3);
    EXPECT_EQ(Grid->CellText("MF001C", 3), "Y");
    EXPECT_TRUE(Grid->SetCellText("MG007", 2, "8.5"));
    EXPECT_EQ(Grid->CellText("MG007", 2), "8.50");
    EXPECT_EQ(Grid->CellText("MF001C", 3), "Y"); // posted on the way
    EXPECT_FALSE(Grid->SetCellText("MF001", 2, "X")); // read only
    Rate->OnValidate = [](TField*) { throw EAbort("no"); };
    EXPECT_FALSE(Grid->SetCellText("MG007", 1, "9"));
    EXPECT_EQ(Grid->CellText("MG007", 1), "1.00");
    EXPECT_TRUE(Grid->EditorMode());

    // With a record being inserted in front, record numbers still name the
    // stored records.
    Grid->HideEditor();
    Rate->OnValidate = {};
    Cds->Cancel();
    Cds->First();
    Cds->Insert();
    EXPECT_EQ(Grid->CellText("MF001", 1), "C1");
    EXPECT_EQ(Grid->CellText("MF001", 3), "C3");
}

TEST_F(DBGrid, TheEditorHasACaretThatTheArrowsHomeAndEndMove)
{
    Fill(2);
    Grid->SetSelectedIndex(2);
    Type("7.5");
    EXPECT_EQ(Grid->EditPos(), 3u);
    char back = '\b';
    struct Step {
        std::uint16_t key; // 0: type `text` instead (a backspace when it is "\b")
        const char* text;
        const char* expected;
        std::size_t pos;
    } steps[] = {
        {VK_LEFT, "", "7.5", 2},   {VK_LEFT, "", "7.5", 1},    {0, "1", "71.5", 2},    {VK_HOME, "", "71.5", 0},
        {VK_LEFT, "", "71.5", 0},  {0, "0", "071.5", 1},       {VK_DELETE, "", "01.5", 1}, {0, "\b", "1.5", 0},
        {VK_END, "", "1.5", 3},    {VK_RIGHT, "", "1.5", 3},   {0, "\b", "1.", 2},    {0, "25", "1.25", 4},
    };
    for (const Step& step : steps) {
        if (step.key) Press(step.key);
        else if (std::string(step.text) == "\b") Grid->KeyPress(back);
        else Type(step.text);
        EXPECT_EQ(Grid->EditText(), step.expected);
        EXPECT_EQ(Grid->EditPos(), step.pos) << step.expected;
        EXPECT_TRUE(Grid->EditorMode());
        EXPECT_EQ(Grid->SelectedIndex(), 2) << "the arrows move the caret, not the column";
    }
    Press(VK_RETURN);
    EXPECT_DOUBLE_EQ(Rate->AsFloat(), 1.25);
    // A character of several bytes is stepped over whole.
    Type("美元");
    Press(VK_LEFT);
    EXPECT_EQ(Grid->EditPos(), 3u);
    Press(VK_DELETE);
    EXPECT_EQ(Grid->EditText(), "美");
    Press(VK_ESCAPE);
    EXPECT_DOUBLE_EQ(Rate->AsFloat(), 1.25);
}

TEST_F(DBGrid, AFieldWithItsOwnTextHandlerParsesWhatIsTypedAndARefusalCanBeRetyped)
{
    Fill(2);
    // The handler sees the typed text itself, even text that is no number.
    std::vector<std::string> seen;
    Rate->OnSetText = [&seen](TField* f, const std::string& text) {
        seen.push_back(text);
        if (text == "abc") throw EAbort("not a number");
        f->SetAsFloat(text.empty() ? 0 : std::stod(text) * 10);
    };
    EXPECT_FALSE(Grid->SetCellText("MG007", 2, "abc"));
    EXPECT_TRUE(Grid->EditorMode());
    EXPECT_EQ(Grid->CellText("MG007", 2), "2.00");
    // The editor left open on the cell takes the next text in place of the refused one.
    EXPECT_TRUE(Grid->SetCellText("MG007", 2, "1.5"));
    EXPECT_EQ(Grid->CellText("MG007", 2), "15.00");
    EXPECT_EQ(seen, (std::vector<std::string>{"abc", "1.5"}));
    // Another cell still cannot be reached past a refused text.
    EXPECT_FALSE(Grid->SetCellText("MG007", 2, "abc"));
    EXPECT_FALSE(Grid->SetCellText("MG007", 1, "3"));
    EXPECT_EQ(Grid->CellText("MG007", 1), "1.00");
}

// Presses through the widget, each from the first record with the rate
// column selected: where it lands (a column, -1 the indicator; a row, -1
// the title) and what it leaves.
TEST_F(DBGrid, APressSelectsTheRecordAndColumnAndTogglesCheckBoxes)
{
    struct Case {
        const char* what;
        int column, row;
        Qt::MouseButton button;
        bool rowSelect;
        int recNo, selected;
        const char* checks; // MF001C of the three records afterwards
    };
    const Case cases[] = {
        {"a text cell", 1, 1, Qt::LeftButton, false, 2, 1, "NYN"},
        {"a check-box cell toggles", 0, 2, Qt::LeftButton, false, 3, 0, "NYY"},
        {"the current check-box cell toggles", 0, 0, Qt::LeftButton, false, 1, 0, "YYN"},
        {"the indicator selects the record only", -1, 1, Qt::LeftButton, false, 2, 2, "NYN"},
        {"the title row", 1, -1, Qt::LeftButton, false, 1, 2, "NYN"},
        {"below the last record", 1, 3, Qt::LeftButton, false, 1, 2, "NYN"},
        {"the right button", 0, 1, Qt::RightButton, false, 1, 2, "NYN"},
        {"row select keeps the column", 1, 1, Qt::LeftButton, true, 2, 2, "NYN"},
        {"row select still toggles", 0, 1, Qt::LeftButton, true, 2, 0, "NNN"},
    };
    Fill(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cds->CheckBrowseMode();
        Cds->First();
        for (int i = 1; i <= 3; ++i) {
            Cds->SetRecNo(i);
            Cds->Edit();
            Sel->SetAsString(i == 2 ? "Y" : "N");
            Cds->Post();
        }
        Cds->First();
        const TDBGridOptions plain = Grid->Options() & ~DBGridOption(dgRowSelect);
        Grid->SetOptions(plain);
        Grid->SetSelectedIndex(2);
        Grid->SetOptions(c.rowSelect ? plain | DBGridOption(dgRowSelect) : plain);

        const TRect cell = Grid->CellRect(std::max(c.column, 0), std::max(c.row, 0));
        const int x = c.column < 0 ? Grid->IndicatorWidth() / 2 : cell.Left + 3;
        const int y = c.row < 0 ? Grid->TitleHeight() / 2 : cell.Top + 3;
        uitest::ClickAt(Grid, x, y, c.button);

        EXPECT_EQ(Cds->RecNo(), c.recNo);
        EXPECT_EQ(Grid->SelectedIndex(), c.selected);
        std::string checks;
        for (int i = 1; i <= 3; ++i) checks += Grid->CellText("MF001C", i);
        EXPECT_EQ(checks, c.checks);
        EXPECT_FALSE(Grid->EditorMode());
    }
}

TEST_F(DBGrid, ADoubleClickOpensTheEditorAndAPressElsewhereWritesIt)
{
    Fill(3);
    const TRect rate = Grid->CellRect(2, 1);
    uitest::DoubleClickAt(Grid, rate.Left + 3, rate.Top + 3);
    EXPECT_EQ(Cds->RecNo(), 2);
    ASSERT_TRUE(Grid->EditorMode());
    EXPECT_EQ(Grid->EditText(), "2");
    Type("5");
    const TRect code = Grid->CellRect(1, 2);
    uitest::ClickAt(Grid, code.Left + 3, code.Top + 3);
    EXPECT_FALSE(Grid->EditorMode());
    EXPECT_EQ(Cds->RecNo(), 3);
    EXPECT_EQ(Grid->CellText("MG007", 2), "25.00");

    // A refused text keeps the press from leaving the cell.
    Rate->OnValidate = [](TField*) { throw EAbort("no"); };
    const TRect third = Grid->CellRect(2, 2);
    uitest::DoubleClickAt(Grid, third.Left + 3, third.Top + 3);
    Type("9");
    uitest::ClickAt(Grid, code.Left + 3, Grid->CellRect(1, 0).Top + 3);
    EXPECT_TRUE(Grid->EditorMode());
    EXPECT_EQ(Cds->RecNo(), 3);
    EXPECT_EQ(Grid->CellText("MG007", 3), "3.00");

    // Read-only and check-box cells open no editor.
    Grid->HideEditor();
    Cds->Cancel();
    uitest::DoubleClickAt(Grid, code.Left + 3, code.Top + 3);
    EXPECT_FALSE(Grid->EditorMode());
}

TEST_F(DBGrid, APressOnAnotherRowDropsAnUntouchedInsert)
{
    Fill(3);
    Cds->SetRecNo(2);
    Cds->Insert(); // shown as row 1, the records after it one further on
    ASSERT_EQ(Grid->CellText("MF001", 2), "C2");
    const TRect last = Grid->CellRect(1, 3);
    uitest::ClickAt(Grid, last.Left + 3, last.Top + 3);
    EXPECT_EQ(Cds->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Cds->RecordCount(), 3);
    EXPECT_EQ(Code->AsString(), "C3");
}

TEST_F(DBGrid, TheScrollBarsMoveTheRowsTheRecordAndTheColumns)
{
    Fill(50000);
    int reads = 0;
    CountRateReads(reads);
    QScrollBar* vertical = Bar(Qt::Vertical);
    QScrollBar* horizontal = Bar(Qt::Horizontal);
    ASSERT_TRUE(vertical && horizontal);
    const int visible = Grid->VisibleRowCount();
    ASSERT_EQ(visible, 5);
    EXPECT_EQ(vertical->maximum(), 50000 - visible);
    EXPECT_EQ(vertical->pageStep(), visible);
    EXPECT_EQ(horizontal->maximum(), 2);

    // The user drags to the end: the last page is shown and the record is
    // carried to its first row with one scroll; painting reads only it.
    vertical->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(Grid->TopRow(), 50000 - visible);
    EXPECT_EQ(Cds->RecNo(), 50000 - visible + 1);
    EXPECT_EQ(Scrolls, 1);
    TBitmap b;
    Grid->PaintTo(b);
    EXPECT_EQ(reads, visible);
    vertical->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(Grid->TopRow(), 50000 - 2 * visible);
    EXPECT_EQ(Cds->RecNo(), 50000 - visible) << "the nearest row on screen";

    // Moves of the cursor show on the bar.
    Press(VK_HOME, Shift(ssCtrl));
    EXPECT_EQ(vertical->value(), 0);
    Press(VK_END, Shift(ssCtrl));
    EXPECT_EQ(vertical->value(), 50000 - visible);

    // A cell whose text is refused cannot be left: the rows come back to it.
    Rate->OnValidate = [](TField*) { throw EAbort("no"); };
    Grid->SetSelectedIndex(2);
    Type("9");
    vertical->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(Cds->RecNo(), 50000);
    EXPECT_EQ(Grid->TopRow(), 50000 - visible);
    EXPECT_EQ(vertical->value(), 50000 - visible);
    EXPECT_TRUE(Grid->EditorMode());
    Grid->HideEditor();

    // The horizontal bar moves the first column shown, and follows the
    // selected column.
    horizontal->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(Grid->LeftCol(), 1);
    EXPECT_EQ(Grid->CellRect(0, Grid->TopRow()), TRect{});
    Grid->SetSelectedIndex(0);
    EXPECT_EQ(horizontal->value(), 0);
}

TEST_F(DBGrid, OptionsTitlesAndTheCurrentRowOnScreen)
{
    Fill(3);
    Grid->SetTitleColor(clTeal);
    Grid->SetSelectedIndex(1);
    TBitmap b;
    Grid->PaintTo(b);
    EXPECT_EQ(b.Pixel(Grid->CellRect(1, 0).Left + 1, 1), clTeal); // the title row
    EXPECT_EQ(b.Pixel(1, Grid->CellRect(1, 0).Top + 1), clTeal);  // the indicator
    EXPECT_EQ(Grid->CellRect(0, 0).Left, Grid->IndicatorWidth() + 1);
    EXPECT_EQ(Grid->CellRect(0, 0).Top, Grid->DefaultRowHeight() + 1);

    // Without titles and indicator the cells start at the corner; with whole
    // rows selected every cell of the current row is highlighted.
    Grid->SetOptions(DBGridOption(dgRowSelect) | DBGridOption(dgRowLines) | DBGridOption(dgColLines));
    EXPECT_EQ(Grid->CellRect(0, 0).Left, 0);
    EXPECT_EQ(Grid->CellRect(0, 0).Top, 0);
    Grid->PaintTo(b);
    for (int col : {1, 2}) EXPECT_EQ(b.Pixel(Grid->CellRect(col, 0).Left + 1, 1), ColorToRGB(clHighlight)) << col;
    EXPECT_EQ(b.Pixel(Grid->CellRect(1, 1).Left + 1, Grid->CellRect(1, 1).Top + 1), ColorToRGB(clWindow));
    // Column keys do nothing with whole rows; no editing without dgEditing.
    Press(VK_RIGHT);
    EXPECT_EQ(Grid->SelectedIndex(), 1);
    EXPECT_FALSE(Grid->ShowEditor());

    // The current row stays on screen; the first row shown follows it.
    Press(VK_END, Shift(ssCtrl));
    EXPECT_EQ(Grid->TopRow(), 0);
    Grid->SetHeight(2 * 19 + BarHeight());
    EXPECT_EQ(Grid->VisibleRowCount(), 2);
    EXPECT_EQ(Grid->TopRow(), 1);
    EXPECT_EQ(Grid->CellRect(2, 2).Top, 19);
    EXPECT_EQ(Grid->CellRect(2, 0), TRect{}); // scrolled off
    Press(VK_HOME, Shift(ssCtrl));
    EXPECT_EQ(Grid->TopRow(), 0);

    // A narrow grid scrolls right to show the selected column.
    Grid->SetOptions(Grid->Options() & ~DBGridOption(dgRowSelect));
    Grid->SetWidth(Grid->Column(0).Width + Grid->Column(1).Width / 2 + BarWidth());
    Grid->SetSelectedIndex(2);
    EXPECT_EQ(Grid->LeftCol(), 2);
    Grid->SetSelectedIndex(0);
    EXPECT_EQ(Grid->LeftCol(), 0);
}
