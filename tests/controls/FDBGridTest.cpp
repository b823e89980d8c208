// The data grid's record colours and check-box pictures.
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "CurrencyData.h"
#include "controls/FDBGrid.h"
#include "platform/data/DataSet.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MouseTestSupport.h"

TEST(FDBGridColors, DefaultsStripesFocusAndRepaints)
{
    int repaints = 0;
    // The callback is the colour set's repaint request; counting the calls shows which assignments
    // trigger one.
    TFDBGridColors colors([&] { ++repaints; });
    EXPECT_EQ(colors.OddRecColor(), 0xECFFFB);
    EXPECT_EQ(colors.EvenRecColor(), 0xE7F9CE);
    EXPECT_EQ(colors.FocusRecColor(), 0xF2DCB7);
    // The property system reports the same three colours as plain integers, for example 0xECFFFB
    // as 15532027.
    EXPECT_EQ(GetOrdProp(&colors, "OddRecColor"), 15532027);
    EXPECT_EQ(GetOrdProp(&colors, "EvenRecColor"), 15202766);
    EXPECT_EQ(GetOrdProp(&colors, "FocusRecColor"), 15916215);

    // RowColor takes a record number and a focus flag: odd numbers get the odd colour and even
    // numbers the even colour, and focus overrides both.
    EXPECT_EQ(colors.RowColor(1, false), colors.OddRecColor());
    EXPECT_EQ(colors.RowColor(2, false), colors.EvenRecColor());
    EXPECT_EQ(colors.RowColor(3, true), colors.FocusRecColor());
    // NextStripe alternates the two stripe colours and starts again with the odd one after the
    // focus colour.
    EXPECT_EQ(colors.NextStripe(colors.OddRecColor()), colors.EvenRecColor());
    EXPECT_EQ(colors.NextStripe(colors.EvenRecColor()), colors.OddRecColor());
    EXPECT_EQ(colors.NextStripe(colors.FocusRecColor()), colors.OddRecColor());

    // Assigning the colour already held asks for no repaint; a different colour asks for exactly
    // one.
    colors.SetOddRecColor(0xECFFFB);
    EXPECT_EQ(repaints, 0);
    colors.SetFocusRecColor(clYellow);
    EXPECT_EQ(repaints, 1);
}

TEST(FDBGridCheckImage, NineteenByFourteenAtTwelveThreeInAFortyByEighteenCell)
{
    Application->Initialize();
    const TBitmap& ticked = GridCheckImage(true);
    const TBitmap& empty = GridCheckImage(false);
    ASSERT_EQ(ticked.Width(), 19);
    ASSERT_EQ(ticked.Height(), 14);
    // Olive pixels of the picture are transparent, so the cell colour shows through there.
    EXPECT_EQ(ticked.TransparentColor(), clOlive);
    EXPECT_TRUE(ticked.Transparent());

    constexpr TColor cell = 0xE7F9CE;
    for (bool checked : {true, false}) {
        TBitmap b(60, 30);
        TCanvas& c = *b.Canvas();
        c.Brush()->SetColor(cell);
        // A 40 by 18 cell at (5, 6) inside a larger white bitmap, so any drawing outside the cell
        // would show on the pixels around it.
        const TRect r = Bounds(5, 6, 40, 18);
        DrawCheckImage(c, r, checked);
        const TBitmap& image = checked ? ticked : empty;
        // Every pixel of the cell: the image's own where it is not
        // transparent, the cell colour everywhere else.
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x) {
                // The picture sits 12 pixels in from the cell's left and 3 down from its top; cell
                // pixel (17, 9) maps to picture pixel (0, 0).
                const int ix = x - r.Left - 12, iy = y - r.Top - 3;
                const bool inImage = ix >= 0 && iy >= 0 && ix < 19 && iy < 14;
                const TColor own = inImage ? image.Pixel(ix, iy) : clOlive;
                ASSERT_EQ(b.Pixel(x, y), own == clOlive ? cell : own) << x << "," << y << " checked " << checked;
            }
        // r.Right is one past the cell's last column, so this pixel lies just outside the cell.
        EXPECT_EQ(b.Pixel(r.Right, r.Top), clWhite); // nothing outside the cell
    }
    // The tick is what tells them apart.
    int blue = 0;
    // Blue pixels of the ticked picture minus those of the empty one; more than ten means the tick
    // is drawn in blue.
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 19; ++x) blue += (ticked.Pixel(x, y) == clBlue) - (empty.Pixel(x, y) == clBlue);
    EXPECT_GT(blue, 10);
}

namespace {

// A title row and three records of 18 pixels; the indicator and two data
// columns, the second a ledger column.
TGridGeometry ThreeRecords()
{
    TGridGeometry g;
    // The first column is the 11 pixel indicator with no field; the area checks below count each
    // width plus a 1 pixel line.
    g.ColWidths = {11, 40, 60};
    g.ColFields = {"", "MF001C", "MG007"};
    g.IndicatorCols = g.FixedCols = g.LeftCol = 1;
    g.FixedRowHeights = {18};
    g.DataRows = 3;
    g.HasRecords = true;
    g.ClientHeight = 200;
    return g;
}

} // namespace

TEST(FDBGridBlankArea, RowsBottomAndThePressArea)
{
    TGridGeometry g = ThreeRecords();
    // Each row takes its height plus a 1 pixel line: the title and three records give 4 × 19, less
    // 1 for the last line, so 75. TopRow 1 leaves two records visible (56), and with no records
    // only the title's 18 counts.
    EXPECT_EQ(RowsBottom(g), 4 * 19 - 1);
    g.TopRow = 1;
    EXPECT_EQ(RowsBottom(g), 3 * 19 - 1);
    g.HasRecords = false;
    EXPECT_EQ(RowsBottom(g), 18);
    g.RowLines = false;
    EXPECT_EQ(RowsBottom(g), 18);

    g = ThreeRecords();
    // The three widths plus one line each, 114, is the first x past the columns.
    const int columnsEnd = 11 + 40 + 60 + 3;
    struct Press {
        int x, y;
        bool blank;
    };
    // A press is blank only below the rows (y past 75), in a data column (not the indicator, x
    // below 114) and above y 199, the last line of the 200 high area.
    for (const Press& p : std::vector<Press>{{30, 100, true},
                                             {5, 100, false},  // indicator
                                             {30, 60, false},  // a record
                                             {columnsEnd, 100, false},
                                             {columnsEnd - 1, 100, true},
                                             {30, 199, false}, // the area's last line
                                             {30, 198, true}})
        EXPECT_EQ(InBlankArea(g, p.x, p.y), p.blank) << p.x << "," << p.y;
    // ColumnAt gives the column under x, with 0 for the indicator, and -1 past the last column.
    EXPECT_EQ(ColumnAt(g, 5), 0);
    EXPECT_EQ(ColumnAt(g, 30), 1);
    EXPECT_EQ(ColumnAt(g, 100), 2);
    EXPECT_EQ(ColumnAt(g, columnsEnd), -1);
}

TEST(FDBGridBlankArea, StripesContinueWithEdgesAndEmptyDigitCells)
{
    Application->Initialize();
    const TGridGeometry g = ThreeRecords();
    TFDBGridColors colors;
    TCurrencyStyle ledger;
    ledger.SetEnabled(true);
    ledger.SetCurrencyNames("MG007");
    TBitmap b(140, 200);
    TCanvas& c = *b.Canvas();
    c.Pen()->SetColor(clPurple);
    c.Brush()->SetColor(clAqua);
    // last brings in the stripe of the last painted record and carries out the stripe of the last
    // blank row.
    TColor last = colors.OddRecColor(); // record 3 was odd
    PaintBlankArea(c, g, colors, last, &ledger);
    // Painting leaves the canvas's pen and brush colours as they were.
    EXPECT_EQ(c.Pen()->Color(), clPurple);
    EXPECT_EQ(c.Brush()->Color(), clAqua);

    const int titleColor = ColorToRGB(clBtnFace), shadow = ColorToRGB(clBtnShadow);
    // Blank row k lies from 76 + 19k to 94 + 19k; seven fit above 199.
    for (int k = 0; k < 7; ++k) {
        // mid is five pixels into the row, clear of its edges.
        const int top = 76 + 19 * k, mid = top + 5;
        const TColor stripe = k % 2 == 0 ? colors.EvenRecColor() : colors.OddRecColor();
        EXPECT_EQ(b.Pixel(30, mid), stripe) << "row " << k;
        // In each blank row the indicator keeps the title colour with a black right edge; data
        // cells get a white left and top edge and a shadow right and bottom edge.
        EXPECT_EQ(b.Pixel(6, mid), titleColor) << "indicator, row " << k;
        EXPECT_EQ(b.Pixel(12, mid), clWhite) << "left edge, row " << k;
        EXPECT_EQ(b.Pixel(52, mid), shadow) << "right edge, row " << k;
        EXPECT_EQ(b.Pixel(11, mid), clBlack) << "indicator's right edge, row " << k;
        if (k < 6) {
            EXPECT_EQ(b.Pixel(30, top), clWhite) << "top edge, row " << k;
            EXPECT_EQ(b.Pixel(30, top + 18), shadow) << "bottom edge, row " << k;
        } else {
            // Cut at the area's bottom: open there, no line on top either.
            EXPECT_EQ(b.Pixel(30, top), stripe);
            EXPECT_EQ(b.Pixel(30, 198), stripe);
            EXPECT_EQ(b.Pixel(30, 199), clWhite); // untouched
        }
    }
    // Seven rows starting from even end on even: even, odd, even, odd, even, odd, even.
    EXPECT_EQ(last, colors.EvenRecColor()); // seven stripes from even

    // The ledger column shows its digit lines, silver, red before the decimals.
    int silver = 0, red = 0;
    // y 85 lies in the first blank row (76 to 94); across the ledger column exactly one digit line
    // is red and the rest silver.
    for (int x = 54; x < 114; ++x) {
        silver += b.Pixel(x, 85) == clSilver;
        red += b.Pixel(x, 85) == clRed;
    }
    EXPECT_GT(silver, 2);
    EXPECT_EQ(red, 1);
}

TEST(FDBGridBlankArea, APressAppendsOneRecordOnlyWhenEditingAndInsertingAreOn)
{
    TClientDataSet ds;
    TField* rate = ds.AddField("MG007", TFieldType::ftFloat);
    ds.CreateDataSet();
    for (double v : {1.0, 2.0, 3.0}) {
        ds.Append();
        rate->SetAsFloat(v);
        ds.Post();
    }
    struct Case {
        bool canModify, editing, insert;
        TBlankPress result;
    };
    // If any one of the three flags is false, the press does nothing: no append and no change of
    // state.
    for (const Case& c : std::vector<Case>{{true, true, false, TBlankPress::None},
                                           {true, false, true, TBlankPress::None},
                                           {false, true, true, TBlankPress::None}}) {
        EXPECT_EQ(PressInBlankArea(ds, c.canModify, c.editing, c.insert), c.result);
        EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
        EXPECT_EQ(ds.RowCount(), 3);
    }

    int hidden = 0;
    // The callback runs once per append; CurrentRow counts from 0, so 3 is the new fourth row.
    EXPECT_EQ(PressInBlankArea(ds, true, true, true, [&] { ++hidden; }), TBlankPress::Appended);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(ds.RowCount(), 4);
    EXPECT_EQ(ds.CurrentRow(), 3);
    // Pressed again while the new record is untouched: no second one.
    EXPECT_EQ(PressInBlankArea(ds, true, true, true), TBlankPress::SelectColumn);
    EXPECT_EQ(ds.RowCount(), 4);
    // Once it has a value it is posted by the next append.
    rate->SetAsFloat(4);
    // The edited new record is posted before the next is appended: four records stored and five
    // rows, counting the new unposted one.
    EXPECT_EQ(PressInBlankArea(ds, true, true, true), TBlankPress::Appended);
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_EQ(ds.RowCount(), 5);
    // Cancel drops the unposted fifth row.
    ds.Cancel();

    // An untouched record inserted in the middle gives way to the appended one.
    ds.First();
    ds.Insert();
    // The untouched inserted record is dropped, not posted: still four stored, and the appended
    // one is the fifth row, index 4.
    EXPECT_EQ(PressInBlankArea(ds, true, true, true), TBlankPress::Appended);
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_EQ(ds.CurrentRow(), 4);
}

namespace {

// The adjustment form's currency grid with three records, a 40-pixel check
// column and rows of 18.
class FDBGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application->Initialize();
        Grid = new TFDBGrid(&Owner);
        // Eight rows of 19 pixels: room for the title, the three records and blank rows below
        // them.
        Grid->SetBounds(0, 0, 300, 19 * 8);
        Grid->SetDataSource(Data.Source);
        Data.Fill(3);
        // The first column is the check-box column; at 40 pixels it matches the cell used in the
        // DrawCheckImage test.
        Grid->Column(0).Width = 40;
    }

    // Reads the last painted picture at an offset inside a cell; CellRect takes column then row,
    // with row 0 being the first record.
    TColor At(int column, int row, int dx = 1, int dy = 1)
    {
        const TRect r = Grid->CellRect(column, row);
        return Picture.Pixel(r.Left + dx, r.Top + dy);
    }

    TComponent Owner{nullptr};
    testsupport::CurrencyData Data{&Owner};
    TClientDataSet* Cds = Data.DataSet;
    TField* Rate = Data.Rate;
    TFDBGrid* Grid = nullptr;
    TBitmap Picture;
};

} // namespace

TEST_F(FDBGrid, StripesFocusBlankRowsAndTheFormsColourEvent)
{
    EXPECT_TRUE(Grid->GrawGridInBlank());
    const TFDBGridColors& colors = *Grid->GridColors();
    // Record 3 is current, so its row takes the focus colour in place of the odd stripe.
    Cds->SetRecNo(3);
    Grid->PaintTo(Picture);
    EXPECT_EQ(At(1, 0), colors.OddRecColor());
    EXPECT_EQ(At(1, 1), colors.EvenRecColor());
    EXPECT_EQ(At(1, 2), colors.FocusRecColor());
    // Blank rows below record 3 go on: even, then odd.
    const TRect last = Grid->CellRect(1, 2);
    // last.Bottom + 1 skips the grid line, so this sample is 5 pixels into the first blank row; 19
    // further on lands in the second one.
    EXPECT_EQ(Picture.Pixel(last.Left + 5, last.Bottom + 1 + 5), colors.EvenRecColor());
    EXPECT_EQ(Picture.Pixel(last.Left + 5, last.Bottom + 20 + 5), colors.OddRecColor());

    // The form's handler runs after the grid's colours.
    Grid->OnCalcCellColors = [&](TObject*, TField* f, TGridDrawState, bool, TFont*, TBrush* brush) {
        // Colours record 2's rate cell yellow; because the handler runs after the stripe is set,
        // the yellow is what gets painted.
        if (f == Rate && Cds->RecNo() == 2) brush->SetColor(clYellow);
    };
    Grid->PaintTo(Picture);
    EXPECT_EQ(At(2, 1), clYellow);

    // Without the blank area the grid leaves its background there.
    Grid->SetGrawGridInBlank(false);
    // With blank-area drawing off, the rows below the records show the grid's own colour, not
    // stripes.
    Grid->PaintTo(Picture);
    EXPECT_EQ(Picture.Pixel(last.Left + 5, last.Bottom + 1 + 5), ColorToRGB(Grid->Color()));
}

TEST_F(FDBGrid, CheckBoxCellsShowTheGridsPicturesAtTwelveThree)
{
    Grid->PaintTo(Picture);
    for (int row = 0; row < 3; ++row) {
        // Only row 1 is expected to show the ticked picture; the other rows show the empty one.
        const TBitmap& image = GridCheckImage(row == 1);
        const TRect r = Grid->CellRect(0, row);
        ASSERT_EQ(r.Width(), 40);
        ASSERT_EQ(r.Height(), 18);
        // Only the picture's non-olive pixels are compared, since transparent ones show the row's
        // stripe.
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 19; ++x)
                if (image.Pixel(x, y) != clOlive) {
                    ASSERT_EQ(Picture.Pixel(r.Left + 12 + x, r.Top + 3 + y), image.Pixel(x, y));
                }
    }
}

TEST_F(FDBGrid, APressBelowTheLastRecordAppendsOnceWhenAllowed)
{
    // Presses through the widget, as the user makes them.
    const TRect last = Grid->CellRect(2, 2);
    // A point 10 pixels below the last record, in the rate column, inside the blank area.
    const int x = last.Left + 5, y = last.Bottom + 10;
    Grid->SetSelectedIndex(0);
    // With inserting off, a press in the blank area changes neither the dataset nor the selected
    // column.
    Grid->SetOptions(Grid->Options() & ~DBGridOption(dgAllowInsert));
    uitest::ClickAt(Grid, x, y);
    EXPECT_EQ(Cds->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Cds->RowCount(), 3);
    EXPECT_EQ(Grid->SelectedIndex(), 0);

    Grid->SetOptions(Grid->Options() | DBGridOption(dgAllowInsert));
    const TRect code = Grid->CellRect(1, 2);
    // A press on a record moves to that record and selects the column pressed.
    uitest::ClickAt(Grid, code.Left + 5, code.Top + 5); // on a record: selects it
    EXPECT_EQ(Cds->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Cds->RecNo(), 3);
    EXPECT_EQ(Grid->SelectedIndex(), 1);
    // Only the left button appends; after a right press there are still three rows.
    uitest::ClickAt(Grid, x, y, Qt::RightButton);
    EXPECT_EQ(Cds->RowCount(), 3);
    // The left press appends a record in insert state and selects the column under the press.
    uitest::ClickAt(Grid, x, y);
    EXPECT_EQ(Cds->State(), TDataSetState::dsInsert);
    EXPECT_EQ(Cds->RowCount(), 4);
    EXPECT_EQ(Grid->SelectedIndex(), 2);
    // A press below the new, still untouched row does not append a second one.
    uitest::ClickAt(Grid, x, Grid->CellRect(2, 3).Bottom + 10);
    EXPECT_EQ(Cds->RowCount(), 4);
}

TEST_F(FDBGrid, LedgerColumnsDrawTheirDigitCells)
{
    // Ledger drawing is turned on for the rate field by name; each of its cells then shows one red
    // digit line, checked 2 pixels below the cell's top.
    Grid->CHNCurrencyFields()->SetEnabled(true);
    Grid->CHNCurrencyFields()->SetCurrencyNames("MG007");
    Grid->PaintTo(Picture);
    const TRect r = Grid->CellRect(2, 0);
    int red = 0;
    for (int x = r.Left; x < r.Right; ++x) red += Picture.Pixel(x, r.Top + 2) == clRed;
    EXPECT_EQ(red, 1);
}
