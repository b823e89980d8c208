// Ledger-style amount cells: the digit cells, their coloured lines and the
// characters in them, checked by the pixels of a painted cell. Positions come
// from the font metrics read here.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ControlsTestSupport.h"
#include "controls/FDBGrid.h"
#include "platform/ui/Forms.h"

namespace {

constexpr TColor CellColor = 0xECFFFB;
constexpr int Top = 4, Height = 20;

class CurrencyStyle : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application->Initialize();
        Style = std::make_unique<TCurrencyStyle>([this] { ++Repaints; });
        Style->SetEnabled(true);
        Style->SetCurrencyNames("MG007;MG008=4\r\nMG009=x");
        TCanvas probe;
        probe.SetFont(Style->CurrencyFont());
        ZeroWidth = probe.TextWidth("0");
        ZeroHeight = probe.TextHeight("0");
        CellWidth = ZeroWidth + 1;
        // Ten digit cells of fixed width with three pixels to spare.
        Width = 10 * CellWidth + 9 + 3;
        Bitmap.SetSize(Width + 4, Top + Height + 4);
    }

    int CellLeft(int k) const { return 3 + k * (CellWidth + 1); }

    // Paints `value` of `field` into the cell rectangle (0, Top)-(Width, Top + Height).
    bool PaintCell(const std::string& field, double value, bool empty = false)
    {
        TCanvas& c = *Bitmap.Canvas();
        c.Brush()->SetColor(clWhite);
        c.FillRect(Rect(0, 0, Bitmap.Width(), Bitmap.Height()));
        c.Brush()->SetColor(CellColor);
        c.Pen()->SetColor(clBlack);
        return Style->Paint(c, Rect(0, Top, Width, Top + Height), field, value, 1, empty);
    }

    std::vector<TColor> Pixels(const TBitmap& b, int k) const
    {
        std::vector<TColor> out;
        for (int y = Top; y < Top + Height; ++y)
            for (int x = k == 0 ? 0 : CellLeft(k); x < CellLeft(k) + CellWidth; ++x) out.push_back(b.Pixel(x, y));
        return out;
    }

    // What cell k shows: "" when it is all background, the character whose
    // rendering it equals, or "?" for anything else.
    std::string CellText(int k, TColor back = CellColor, const std::string& symbol = "")
    {
        const auto painted = Pixels(Bitmap, k);
        if (std::all_of(painted.begin(), painted.end(), [&](TColor c) { return c == back; })) return "";
        std::vector<std::string> candidates = {"0", "1", "2", "3", "4", "5", "-", "#"};
        if (!symbol.empty()) candidates.push_back(symbol);
        for (const std::string& ch : candidates) {
            TBitmap ref(Bitmap.Width(), Bitmap.Height());
            TCanvas& c = *ref.Canvas();
            c.SetFont(Style->CurrencyFont());
            c.Brush()->SetColor(back);
            c.FillRect(Rect(0, Top, CellLeft(k), Top + Height));
            const TRect cell = Rect(CellLeft(k), Top, CellLeft(k) + CellWidth, Top + Height);
            // Every character stands where a "0" would; a symbol is centred.
            const int dx = (CellWidth - c.TextWidth(ch == symbol ? ch : "0")) / 2;
            c.TextRect(cell, CellLeft(k) + dx, Top + (Height - ZeroHeight) / 2 + 1, ch);
            if (Pixels(ref, k) == painted) return ch;
        }
        return "?";
    }

    std::vector<std::string> Cells(TColor back = CellColor, const std::string& symbol = "")
    {
        std::vector<std::string> out;
        for (int k = 0; k < 10; ++k) out.push_back(CellText(k, back, symbol));
        return out;
    }

    TColor LineColor(int i, int dy = 1) const { return Bitmap.Pixel(CellLeft(i) - 1, Top + dy); }

    std::unique_ptr<TCurrencyStyle> Style;
    TBitmap Bitmap;
    int ZeroWidth = 0, ZeroHeight = 0, CellWidth = 0, Width = 0;
    int Repaints = 0;
};

using Texts = std::vector<std::string>;

} // namespace

TEST_F(CurrencyStyle, LinesBeforeTheDecimalsAndTheThousandsHaveTheirColours)
{
    ASSERT_TRUE(PaintCell("MG007", 1234.5));
    EXPECT_EQ(Style->DigitalNumber(), 10);
    for (int i = 1; i < 10; ++i) {
        const TColor expected = i == 8 ? clRed : i == 5 || i == 2 ? clGreen : clSilver;
        EXPECT_EQ(LineColor(i), expected) << "line before cell " << i;
        EXPECT_EQ(LineColor(i, -1), expected) << "reaching above the cell, line " << i;
        EXPECT_EQ(LineColor(i, -2), clWhite) << "line " << i;
    }
    // The spare pixels belong to cell 0, which has no line before it.
    EXPECT_EQ(Bitmap.Pixel(0, Top + 1), CellColor);
    EXPECT_EQ(Cells(), (Texts{"", "", "", "", "1", "2", "3", "4", "5", "0"}));

    // Four places asked by the entry: the decimal line moves, thousands lines
    // follow it on both sides.
    ASSERT_TRUE(PaintCell("mg008", 1.5));
    for (int i = 1; i < 10; ++i) {
        const TColor expected = i == 6 ? clRed : i == 3 || i == 9 ? clGreen : clSilver;
        EXPECT_EQ(LineColor(i), expected) << "four places, line " << i;
    }
    EXPECT_EQ(Cells(), (Texts{"", "", "", "", "", "1", "5", "0", "0", "0"}));
    // An entry whose places are no number uses DecimalNumber.
    ASSERT_TRUE(PaintCell("MG009", 1.5));
    EXPECT_EQ(Cells(), (Texts{"", "", "", "", "", "", "", "1", "5", "0"}));
}

TEST_F(CurrencyStyle, AmountsSymbolsOverflowSignsAndEmptyCells)
{
    struct Case {
        const char* what;
        std::function<void()> setup;
        double value;
        Texts cells;
        TColor back = CellColor;
    };
    const std::vector<Case> cases = {
        {"symbol before the amount", [&] { Style->SetCurrencySymbol("$"); }, 1234.5,
         {"", "", "", "$", "1", "2", "3", "4", "5", "0"}},
        {"no room: hashes in every cell", [] {}, 123456789012.0, Texts(10, "#")},
        {"negative with its sign", [] {}, -12.5, {"", "", "", "", "", "-", "1", "2", "5", "0"}},
        {"negative without sign", [&] { Style->SetShowNegativeSign(false); }, -12.5,
         {"", "", "", "", "", "", "1", "2", "5", "0"}},
        {"negative on its colour", [&] { Style->SetShowNegativeColor(true); }, -12.5,
         {"", "", "", "", "", "-", "1", "2", "5", "0"}, clRed},
        {"zero", [] {}, 0, {"", "", "", "", "", "", "", "0", "0", "0"}},
        {"zero left empty", [&] { Style->SetZeroEmpty(true); }, 0, Texts(10, "")},
    };
    for (const Case& c : cases) {
        SetUp();
        c.setup();
        ASSERT_TRUE(PaintCell("MG007", c.value)) << c.what;
        EXPECT_EQ(Cells(c.back, Style->CurrencySymbol()), c.cells) << c.what;
    }

    // The symbol aligned stands in cell 0, the cells up to the amount stay
    // empty; with too many digits it stands there too and hashes fill the rest.
    SetUp();
    Style->SetCurrencySymbol("$");
    Style->SetCurrencySymbolAligned(true);
    PaintCell("MG007", 1234.5);
    Texts cells = Cells(CellColor, "$");
    EXPECT_NE(cells[0], "");
    EXPECT_EQ(Texts(cells.begin() + 1, cells.end()), (Texts{"", "", "", "1", "2", "3", "4", "5", "0"}));
    Style->SetCurrencySymbolAligned(false);
    PaintCell("MG007", 123456789012.0);
    cells = Cells(CellColor, "$");
    EXPECT_NE(cells[0], "");
    EXPECT_EQ(Texts(cells.begin() + 1, cells.end()), Texts(9, "#"));

    // The grid's blank rows: only the empty digit cells, lines kept.
    PaintCell("MG007", 0, true);
    EXPECT_EQ(Cells(), Texts(10, ""));
    EXPECT_EQ(LineColor(8), clRed);
}

TEST_F(CurrencyStyle, UnlistedFieldsAndADisabledStylePaintNothing)
{
    EXPECT_FALSE(PaintCell("MF002", 1));
    EXPECT_FALSE(PaintCell("", 1));
    Style->SetEnabled(false);
    EXPECT_FALSE(PaintCell("MG007", 1));
    EXPECT_EQ(Bitmap.Pixel(CellLeft(9), Top + Height / 2), clWhite);
}

TEST_F(CurrencyStyle, DefaultsLimitsAndWhatRepaints)
{
    TCurrencyStyle fresh;
    EXPECT_FALSE(fresh.Enabled());
    EXPECT_EQ(fresh.CurrencyNames(), ";;");
    EXPECT_EQ(fresh.DigitalNumber(), 10);
    EXPECT_EQ(fresh.DecimalNumber(), 2);
    EXPECT_EQ(fresh.GridLineColor(), clSilver);
    EXPECT_EQ(fresh.DecimalSeparatorColor(), clRed);
    EXPECT_EQ(fresh.KilobitSeparatorColor(), clGreen);
    EXPECT_EQ(fresh.Color(), clWhite);
    EXPECT_EQ(fresh.TextLayout(), tlCenter);
    EXPECT_EQ(fresh.MaxLength(), 18);
    EXPECT_EQ(GetEnumProp(&fresh, "_Enabled"), "False");
    EXPECT_EQ(GetEnumProp(&fresh, "TextLayout"), "tlCenter");
    EXPECT_EQ(fresh.ENGWidth(), ZeroWidth);

    // Limits: the setter leaves the value when it is out of range.
    fresh.SetDecimalNumber(10);
    fresh.SetDigitalNumber(19);
    fresh.SetDigitalNumber(1);
    fresh.SetMaxLength(19);
    EXPECT_EQ(fresh.DecimalNumber(), 2);
    EXPECT_EQ(fresh.DigitalNumber(), 10);
    EXPECT_EQ(fresh.MaxLength(), 18);
    fresh.SetDigitalNumber(18);
    fresh.SetDecimalNumber(17);
    EXPECT_EQ(fresh.DecimalNumber(), 17);

    struct Change {
        const char* what;
        std::function<void()> run;
        int repaints;
    };
    const std::vector<Change> changes = {
        {"background colour", [&] { Style->SetColor(clYellow); }, 0},
        {"max length", [&] { Style->SetMaxLength(5); }, 0},
        {"value", [&] { Style->SetValue(-3); }, 0},
        {"negative colour while negative", [&] { Style->SetNegativeColor(clBlue); }, 1},
        {"value", [&] { Style->SetValue(3); }, 0},
        {"negative colour while positive", [&] { Style->SetNegativeColor(clRed); }, 0},
        {"negative sign while positive", [&] { Style->SetShowNegativeSign(false); }, 0},
        {"enabled unchanged", [&] { Style->SetEnabled(true); }, 0},
        {"enabled", [&] { Style->SetEnabled(false); }, 1},
        {"names unchanged", [&] { Style->SetCurrencyNames(Style->CurrencyNames()); }, 0},
        {"names", [&] { Style->SetCurrencyNames("MG007"); }, 1},
        {"line colour", [&] { Style->SetGridLineColor(clGray); }, 1},
        {"places", [&] { Style->SetDecimalNumber(3); }, 1},
    };
    for (const Change& c : changes) {
        Repaints = 0;
        c.run();
        EXPECT_EQ(Repaints, c.repaints) << c.what;
    }
    EXPECT_DOUBLE_EQ(Style->Value(), 3);

    // A font assigned loses its style and is measured again; assigning
    // another style copies only its font.
    TFont big;
    big.SetHeight(-24);
    big.SetStyle(FontStyle(fsBold));
    Repaints = 0;
    Style->SetCurrencyFont(&big);
    EXPECT_EQ(Repaints, 1);
    EXPECT_EQ(Style->CurrencyFont()->Style(), 0);
    EXPECT_GT(Style->ENGWidth(), ZeroWidth);
    EXPECT_GT(Style->CHNHeight(), 0);
    fresh.Assign(*Style);
    EXPECT_EQ(fresh.CurrencyFont()->Height(), -24);
    EXPECT_EQ(fresh.DecimalNumber(), 17);
}

TEST_F(CurrencyStyle, FixedWidthCellsFollowTheColumnWidth)
{
    PaintCell("MG007", 1);
    EXPECT_EQ(Style->DigitalNumber(), 10);
    Width += 3 * (CellWidth + 1);
    Bitmap.SetSize(Width + 4, Bitmap.Height());
    PaintCell("MG007", 1);
    EXPECT_EQ(Style->DigitalNumber(), 13);

    // Without fixed widths the cells share the width; a cell too narrow for
    // any digit cell keeps just its background.
    Style->SetFixColWidth(false);
    Style->SetDigitalNumber(4);
    PaintCell("MG007", 1);
    EXPECT_EQ(Style->DigitalNumber(), 4);
    TCanvas& c = *Bitmap.Canvas();
    c.Brush()->SetColor(CellColor);
    EXPECT_TRUE(Style->Paint(c, Rect(0, Top, 2, Top + Height), "MG007", 1, 0, false));
}
