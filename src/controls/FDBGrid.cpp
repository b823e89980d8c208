/*
 * Extends a data grid with striped record colours, drawn check boxes, ledger-style currency
 * columns and painting of the empty area below the last record. Free functions do the layout and
 * hit-testing on plain numbers or a TGridGeometry snapshot, so TFDBGrid only gathers its state in
 * Geometry and passes it on. TCurrencyStyle holds the ledger settings, parses the field list that
 * makes a column a ledger column, and paints a value as one digit per cell with coloured separator
 * lines. A left press in the blank area may append a record through PressInBlankArea and then
 * select the pressed column.
 */
#include "controls/FDBGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/core/SysUtils.h"
#include "platform/core/Guards.h"
#include "platform/data/DataSet.h"

namespace {

// Upper bound for DigitalNumber and MaxLength, and the exclusive bound for per-field decimal
// places parsed from CurrencyNames.
constexpr int MaxDigits = 18;

} // namespace

// Record colours and check images ---------------------------------------------

const TClassInfo& TFDBGridColors::StaticClass()
{
    using C = TFDBGridColors;
    static const TClassInfo info = TClassBuilder<C>("TFDBGridColors", TObject::StaticClass())
                                       .Prop<TColor>("OddRecColor", &C::OddRecColor, &C::SetOddRecColor)
                                       .Prop<TColor>("EvenRecColor", &C::EvenRecColor, &C::SetEvenRecColor)
                                       .Prop<TColor>("FocusRecColor", &C::FocusRecColor, &C::SetFocusRecColor)
                                       .Build();
    return info;
}

namespace {

// Draws a 19×14 image: an olive background, a sunken box in its left twelve columns and, when
// checked, a tick.
std::unique_ptr<TBitmap> MakeCheckImage(bool checked)
{
    auto image = std::make_unique<TBitmap>(19, 14);
    TCanvas& c = *image->Canvas();
    c.Brush()->SetColor(clOlive);
    c.FillRect(Rect(0, 0, 19, 14));
    // The box from (0, 1) to (12, 13): grey and black above and left, white
    // and silver below and right, white inside.
    c.Brush()->SetColor(clWhite);
    c.FillRect(Rect(0, 1, 12, 13));
    c.Brush()->SetColor(clSilver);
    c.FillRect(Rect(1, 2, 11, 12));
    c.Brush()->SetColor(clGray);
    c.FillRect(Rect(0, 1, 11, 2));
    c.FillRect(Rect(0, 1, 1, 12));
    c.Brush()->SetColor(clBlack);
    c.FillRect(Rect(1, 2, 10, 3));
    c.FillRect(Rect(1, 2, 2, 11));
    c.Brush()->SetColor(clWhite);
    c.FillRect(Rect(2, 3, 10, 11));
    if (checked) {
        // A tick three pixels thick: down from (3, 6) to (5, 8), up to (9, 4).
        for (int i = 0; i < 3; ++i) {
            // For i = 0 the first stroke sets (3,6), (4,7), (5,8) and the second (6,7) to (9,4); i
            // = 1 and 2 repeat both one pixel lower, thickening the tick downwards.
            for (int x = 3; x <= 5; ++x) c.SetPixel(x, 3 + x + i, clBlue);
            for (int x = 6; x <= 9; ++x) c.SetPixel(x, 13 - x + i, clBlue);
        }
    }
    image->SetTransparent(true);
    return image;
}

} // namespace

const TBitmap& GridCheckImage(bool checked)
{
    // Both images are built once, on the first call, and live until the program ends; callers only
    // get references.
    static const std::unique_ptr<TBitmap> ticked = MakeCheckImage(true);
    static const std::unique_ptr<TBitmap> empty = MakeCheckImage(false);
    return checked ? *ticked : *empty;
}

TPoint CheckImageOrigin(const TRect& cell, int imageWidth, int imageHeight)
{
    // Centres the image, then moves it 2 right and 1 down; e.g. a 40×20 cell at (100, 50) and the
    // 19×14 image give (100 + 10 + 2, 50 + 3 + 1) = (112, 54).
    return {cell.Left + (cell.Width() - imageWidth) / 2 + 2, cell.Top + (cell.Height() - imageHeight) / 2 + 1};
}

void DrawCheckImage(TCanvas& canvas, const TRect& cell, bool checked)
{
    const TBitmap& image = GridCheckImage(checked);
    // The cell is filled with the canvas's current brush first, covering whatever was drawn there.
    canvas.FillRect(cell);
    const TPoint at = CheckImageOrigin(cell, image.Width(), image.Height());
    canvas.Draw(at.X, at.Y, image);
}

// Ledger layout ---------------------------------------------------------------

TLedgerLayout LedgerLayout(int left, int width, int lineWidth, int zeroWidth, bool fixedWidth, int count)
{
    TLedgerLayout layout;
    layout.Left = left;
    layout.LineWidth = lineWidth;
    if (fixedWidth) {
        layout.Width = zeroWidth + 1;
        layout.Count = width / (lineWidth + layout.Width);
    } else {
        layout.Count = count;
        layout.Width = count > 0 ? (width - lineWidth * (count - 1)) / count : 0;
    }
    // Pixels left over by the integer division; in the examples above, 100 − 9 − 90 = 1 and 100 −
    // 11 − 84 = 5. Paint shifts an aligned symbol by half of it.
    layout.Spare = width - lineWidth * (layout.Count - 1) - layout.Count * layout.Width;
    return layout;
}

std::string LedgerFormat(int decimals)
{
    // e.g. 2 gives "0.00" and 0 gives "0"; FormatFloat then rounds the value to that many places.
    return decimals > 0 ? "0." + std::string(decimals, '0') : "0";
}

std::string LedgerText(double value, int decimals, int count, bool showSign, bool symbol)
{
    const int dot = decimals > 0 ? 1 : 0;
    const int c = symbol ? 1 : 0;
    std::string s;
    // A value with no decimal form (infinite, not a number) never fits.
    if (std::isfinite(value)) s = FormatFloat(LedgerFormat(decimals), value < 0 && !showSign ? -value : value);
    const int n = static_cast<int>(s.size());
    // The point takes no cell, hence + dot, and the symbol needs c cells; e.g. count 6, decimals
    // 2, symbol: "123.45" (n 6) leaves 6 + 1 − 6 = 1 and fits, "1234.50" leaves 0 and becomes
    // "###.##", three '#' from 6 − 2 − 1.
    if (s.empty() || count + dot - n < c)
        s = std::string(std::max(0, count - decimals - c), '#') + (dot ? "." : "") + std::string(decimals, '#');
    return s;
}

// TCurrencyStyle ---------------------------------------------------------------

TCurrencyStyle::TCurrencyStyle(std::function<void()> repaint)
    : FRepaint(std::move(repaint)), FCurrencyFont(std::make_unique<TFont>()), FNegativeFont(std::make_unique<TFont>())
{
    // Every item of ";;" is empty, so the entry list starts empty and no field is a ledger column
    // until names are assigned.
    SetCurrencyNames(";;");
    MeasureFont();
    // From here on, any edit of CurrencyFont re-measures the cells and repaints, through
    // FontChanged.
    FCurrencyFont->OnChange = TNotifyEvent(this, &TCurrencyStyle::FontChanged);
}

TCurrencyStyle::~TCurrencyStyle() = default;

const TClassInfo& TCurrencyStyle::StaticClass()
{
    using C = TCurrencyStyle;
    // The CHN and ENG sizes have no setter; only MeasureFont refreshes them.
    static const TClassInfo info =
        TClassBuilder<C>("TCurrencyStyle", TObject::StaticClass())
            .Prop<bool>("_Enabled", &C::Enabled, &C::SetEnabled)
            .Prop<std::string>("CurrencyNames", &C::CurrencyNames, &C::SetCurrencyNames)
            .Prop<int>("DigitalNumber", &C::DigitalNumber, &C::SetDigitalNumber)
            .Prop<int>("DecimalNumber", &C::DecimalNumber, &C::SetDecimalNumber)
            .Prop<bool>("FixColWidth", &C::FixColWidth, &C::SetFixColWidth)
            .Prop<int>("GridLineWidth", &C::GridLineWidth, &C::SetGridLineWidth)
            .Prop<TColor>("GridLineColor", &C::GridLineColor, &C::SetGridLineColor)
            .Prop<TColor>("DecimalSeparatorColor", &C::DecimalSeparatorColor, &C::SetDecimalSeparatorColor)
            .Prop<TColor>("KilobitSeparatorColor", &C::KilobitSeparatorColor, &C::SetKilobitSeparatorColor)
            .Prop<TColor>("Color", &C::Color, &C::SetColor)
            .Prop<bool>("ColorUseGridCellColor", &C::ColorUseGridCellColor, &C::SetColorUseGridCellColor)
            .Prop<TFont*>("CurrencyFont", &C::CurrencyFont,
                          [](C& c, TFont* f) { c.SetCurrencyFont(f); })
            .Prop<std::string>("CurrencySymbol", &C::CurrencySymbol, &C::SetCurrencySymbol)
            .Prop<bool>("CurrencySymbolAligned", &C::CurrencySymbolAligned, &C::SetCurrencySymbolAligned)
            .Prop<bool>("ShowNegativeSign", &C::ShowNegativeSign, &C::SetShowNegativeSign)
            .Prop<bool>("ShowNegativeColor", &C::ShowNegativeColor, &C::SetShowNegativeColor)
            .Prop<TColor>("NegativeColor", &C::NegativeColor, &C::SetNegativeColor)
            .Prop<bool>("ShowNegativeFont", &C::ShowNegativeFont, &C::SetShowNegativeFont)
            .Prop<TFont*>("NegativeFont", &C::NegativeFont, [](C& c, TFont* f) { c.SetNegativeFont(f); })
            .Prop<TTextLayout>("TextLayout", &C::TextLayout, &C::SetTextLayout, {"tlTop", "tlCenter", "tlBottom"})
            .Prop<bool>("ZeroEmpty", &C::ZeroEmpty, &C::SetZeroEmpty)
            .Prop<int>("MaxLength", &C::MaxLength, &C::SetMaxLength)
            .Prop<double>("Value", &C::Value, &C::SetValue)
            .Prop<int>("CHNWidth", &C::CHNWidth, nullptr)
            .Prop<int>("CHNHeight", &C::CHNHeight, nullptr)
            .Prop<int>("ENGWidth", &C::ENGWidth, nullptr)
            .Prop<int>("ENGHeight", &C::ENGHeight, nullptr)
            .Field("OnChange", &C::OnChange)
            .Build();
    return info;
}

// Every setting change ends here: OnChange first, then the owner's repaint callback when one was
// given.
void TCurrencyStyle::Changed()
{
    OnChange(this);
    if (FRepaint) FRepaint();
}

void TCurrencyStyle::NegativeChanged()
{
    // Negative-display settings only matter while the last SetValue was negative, so only then do
    // they notify.
    if (FNegative) Changed();
}

void TCurrencyStyle::Assign(const TCurrencyStyle& other) { SetCurrencyFont(other.FCurrencyFont.get()); }

void TCurrencyStyle::SetEnabled(bool value)
{
    if (value == FEnabled) return;
    FEnabled = value;
    Changed();
}

void TCurrencyStyle::SetCurrencyNames(const std::string& value)
{
    // The list below is rebuilt even when the text is unchanged, but Changed fires only on a real
    // change.
    const bool changed = value != FCurrencyNames;
    FCurrencyNames = value;
    FEntries.clear();
    std::string text = value;
    std::replace(text.begin(), text.end(), '\r', ';');
    std::replace(text.begin(), text.end(), '\n', ';');
    // Items such as "Amount=2;Tax", separated by ';', CR or LF, each name a field and may give it
    // its own decimal places.
    for (const std::string& item : SplitTrimmed(text, ';', true)) {
        const std::size_t eq = item.find('=');
        TEntry entry{Trim(std::string_view(item).substr(0, eq)), -1};
        // An item with nothing before '=' is dropped.
        if (entry.Field.empty()) continue;
        if (eq != std::string::npos) {
            // Places beyond what a cell row can hold fall back too.
            const auto places = TryStrToInt(Trim(std::string_view(item).substr(eq + 1)));
            // A missing, non-numeric, negative or too large count leaves Decimals at -1, which
            // means the style-wide DecimalNumber; e.g. "Tax=20" falls back.
            if (places && *places >= 0 && *places < MaxDigits) entry.Decimals = *places;
        }
        FEntries.push_back(std::move(entry));
    }
    if (changed) Changed();
}

int TCurrencyStyle::DecimalsOf(std::string_view fieldName) const
{
    // Names are trimmed and compared case-insensitively; an empty or unlisted name gives -1, which
    // callers take as not a ledger column.
    const std::string name = Trim(fieldName);
    if (name.empty()) return -1;
    // With duplicate field names the first entry wins.
    for (const TEntry& e : FEntries)
        if (SameText(e.Field, name)) return e.Decimals >= 0 ? e.Decimals : FDecimalNumber;
    return -1;
}

void TCurrencyStyle::SetDigitalNumber(int value)
{
    // A value below DecimalNumber or above 18 is ignored without notice.
    if (value < FDecimalNumber || value > MaxDigits) return;
    FDigitalNumber = value;
    Changed();
}

void TCurrencyStyle::SetDecimalNumber(int value)
{
    // DecimalNumber is kept within 0 … DigitalNumber − 1; other values are ignored.
    if (value < 0 || value >= FDigitalNumber) return;
    FDecimalNumber = value;
    Changed();
}

void TCurrencyStyle::SetFixColWidth(bool value)
{
    FFixColWidth = value;
    Changed();
}

void TCurrencyStyle::SetGridLineWidth(int value)
{
    FGridLineWidth = value;
    Changed();
}

void TCurrencyStyle::SetGridLineColor(TColor value)
{
    FGridLineColor = value;
    Changed();
}

void TCurrencyStyle::SetDecimalSeparatorColor(TColor value)
{
    FDecimalSeparatorColor = value;
    Changed();
}

void TCurrencyStyle::SetKilobitSeparatorColor(TColor value)
{
    FKilobitSeparatorColor = value;
    Changed();
}

void TCurrencyStyle::SetColorUseGridCellColor(bool value)
{
    FColorUseGridCellColor = value;
    Changed();
}

void TCurrencyStyle::SetCurrencyFont(const TFont* value)
{
    if (!value) return;
    {
        // The guard keeps FontChanged from reacting to each step of the copy, so the font is
        // measured and Changed fires once, afterwards.
        TRestoreGuard assigning(FAssigningFont, true);
        FCurrencyFont->Assign(*value);
        // Style is cleared, so bold or italic in the source font is dropped.
        FCurrencyFont->SetStyle(0);
    }
    FontChanged(FCurrencyFont.get());
}

void TCurrencyStyle::FontChanged(TObject*)
{
    if (FAssigningFont) return;
    MeasureFont();
    Changed();
}

void TCurrencyStyle::MeasureFont()
{
    TCanvas screen;
    screen.SetFont(FCurrencyFont.get());
    // The ENG sizes are one digit's width and the height of "09", measured in the currency font
    // itself.
    FENGWidth = screen.TextWidth("0");
    FENGHeight = screen.TextHeight("09");
    // The wide characters' cell: a font as high as "分" in the currency font.
    TFont wide;
    wide.Assign(*FCurrencyFont);
    // The CHN sizes come from a copy of the currency font set to the wide character's text height,
    // then measured again with that copy.
    wide.SetHeight(screen.TextHeight("分"));
    screen.SetFont(&wide);
    FCHNWidth = screen.TextWidth("分");
    FCHNHeight = screen.TextHeight("分");
}

void TCurrencyStyle::SetCurrencySymbol(const std::string& value)
{
    FCurrencySymbol = value;
    Changed();
}

void TCurrencyStyle::SetCurrencySymbolAligned(bool value)
{
    FCurrencySymbolAligned = value;
    Changed();
}

void TCurrencyStyle::SetShowNegativeSign(bool value)
{
    FShowNegativeSign = value;
    NegativeChanged();
}

void TCurrencyStyle::SetShowNegativeColor(bool value)
{
    FShowNegativeColor = value;
    NegativeChanged();
}

void TCurrencyStyle::SetNegativeColor(TColor value)
{
    FNegativeColor = value;
    NegativeChanged();
}

void TCurrencyStyle::SetShowNegativeFont(bool value)
{
    FShowNegativeFont = value;
    NegativeChanged();
}

void TCurrencyStyle::SetNegativeFont(const TFont* value)
{
    if (!value) return;
    FNegativeFont->Assign(*value);
    NegativeChanged();
}

void TCurrencyStyle::SetTextLayout(TTextLayout value)
{
    FTextLayout = value;
    Changed();
}

void TCurrencyStyle::SetZeroEmpty(bool value)
{
    FZeroEmpty = value;
    Changed();
}

void TCurrencyStyle::SetMaxLength(int value)
{
    // Values outside 0 … 18 are ignored; unlike the other setters this one does not call Changed.
    if (value >= 0 && value <= MaxDigits) FMaxLength = value;
}

void TCurrencyStyle::SetValue(double value)
{
    // Only the sign and magnitude are recorded; nothing repaints. The sign is what NegativeChanged
    // consults.
    FNegative = value < 0;
    FMagnitude = std::fabs(value);
}

bool TCurrencyStyle::Paint(TCanvas& canvas, const TRect& r, std::string_view fieldName, double value, int extraHeight,
                           bool empty)
{
    // Returns false, drawing nothing, when disabled or when the field is not a ledger column;
    // otherwise paints the whole cell and returns true.
    if (!FEnabled) return false;
    int d = DecimalsOf(fieldName);
    if (d < 0) return false;

    // The canvas font and brush colour are saved here and restored on both return paths below.
    TFont keptFont;
    keptFont.Assign(*canvas.Font());
    const TColor keptBrush = canvas.Brush()->Color();
    const int H = r.Height(), W = r.Width();
    const bool negative = value < 0;
    canvas.SetFont(negative && FShowNegativeFont ? FNegativeFont.get() : FCurrencyFont.get());

    const int zeroWidth = canvas.TextWidth("0");
    const TLedgerLayout layout = LedgerLayout(r.Left, W, FGridLineWidth, zeroWidth, FFixColWidth, FDigitalNumber);
    const int N = layout.Count;
    // With FixColWidth, the number of cells that fit becomes DigitalNumber directly, without
    // Changed.
    if (FFixColWidth) FDigitalNumber = N;
    auto cell = [&](int k) { return layout.Cell(k, r.Top, r.Bottom); };

    // The grid's brush colour is stored into Color, so Color keeps the last painted cell's colour
    // afterwards.
    if (FColorUseGridCellColor) FColor = keptBrush;
    canvas.Brush()->SetColor(negative && FShowNegativeColor ? FNegativeColor : FColor);
    canvas.FillRect(r);
    // A cell too narrow for one digit cell keeps only its background.
    if (N < 1 || layout.Width < 1) {
        canvas.SetFont(&keptFont);
        canvas.Brush()->SetColor(keptBrush);
        return true;
    }
    // More places than cells: every cell is a decimal place.
    d = std::min(d, N - 1);
    const int dot = d > 0 ? 1 : 0;

    TPen keptPen;
    keptPen.Assign(*canvas.Pen());
    const TPoint keptPos = canvas.PenPos();
    canvas.Pen()->SetWidth(FGridLineWidth);
    canvas.Pen()->SetStyle(psSolid);
    for (int i = 1; i < N; ++i) {
        // Line i sits left of cell i and k counts the integer cells to its right; e.g. N = 8, d =
        // 2: i = 1 … 7 give k = 5 … −1, so i = 3 (k 3) gets the thousands colour, i = 6 (k 0) the
        // point colour and i = 7 (k −1, −1 % 3 = −1) the plain one.
        const int k = N - d - i;
        canvas.Pen()->SetColor(k == 0 ? FDecimalSeparatorColor : k % 3 == 0 ? FKilobitSeparatorColor : FGridLineColor);
        // Lines start extraHeight above the cell, which callers set to the grid's line width, so
        // they run through the row line above.
        canvas.MoveTo(layout.LineX(i), r.Top - extraHeight);
        canvas.LineTo(layout.LineX(i), r.Bottom);
    }
    canvas.Pen()->Assign(keptPen);
    // Pen and pen position are restored before the digits are drawn.
    canvas.SetPenPos(keptPos);

    auto fillCells = [&](int from, int to) {
        for (int k = from; k <= to; ++k) canvas.FillRect(cell(k));
    };
    // A blank value, or a zero with ZeroEmpty, still shows the empty digit cells over the lines.
    if (empty || (FZeroEmpty && value == 0)) {
        fillCells(0, N - 1);
    } else {
        const bool symbol = !FCurrencySymbol.empty();
        const std::string s = LedgerText(value, d, N, FShowNegativeSign, symbol);
        const int n = static_cast<int>(s.size());
        // f is the first digit cell, the text's characters less the point being right-aligned;
        // e.g. N = 8 and "123.45" (n 6, dot 1) give f = 8 − 5 = 3, so cells 0 … 2 stay blank or
        // hold the symbol.
        const int f = N - (n - dot);
        const int zeroHeight = canvas.TextHeight("0");
        // Vertical offset of the text: top, middle with one pixel down, or bottom, measured by the
        // height of "0".
        const int v = FTextLayout == tlTop ? 0 : FTextLayout == tlCenter ? (H - zeroHeight) / 2 + 1 : H - zeroHeight;

        canvas.FillRect(cell(0));
        if (symbol) {
            const int sx = (layout.Width - canvas.TextWidth(FCurrencySymbol)) / 2;
            // An aligned symbol goes in cell 0; otherwise it sits in cell f − 1, just before the
            // first digit, with the cells before it blanked. LedgerText leaves f ≥ 1 whenever a
            // symbol is shown, so cell f − 1 exists.
            if (FCurrencySymbolAligned || f - 1 == 0) {
                canvas.TextOut(r.Left + sx, r.Top + v, FCurrencySymbol);
                canvas.TextRect(cell(0), r.Left + sx + layout.Spare / 2, r.Top + v, FCurrencySymbol);
                fillCells(1, f - 1);
            } else {
                fillCells(1, f - 2);
                canvas.TextRect(cell(f - 1), layout.CellLeft(f - 1) + sx, r.Top + v, FCurrencySymbol);
            }
        } else {
            fillCells(1, f - 1);
        }

        const int dx = (layout.Width - zeroWidth) / 2;
        int k = f;
        // Each character other than the point gets the next cell, outlined by Rectangle with the
        // current pen and brush and offset by dx to centre a '0'-wide glyph.
        for (char ch : s) {
            if (ch == '.') continue;
            const TRect rc = cell(k);
            canvas.Rectangle(rc);
            canvas.TextRect(rc, layout.CellLeft(k) + dx, r.Top + v, std::string(1, ch));
            ++k;
        }
    }
    canvas.SetFont(&keptFont);
    canvas.Brush()->SetColor(keptBrush);
    return true;
}

// The empty area below the last record -----------------------------------------

int RowsBottom(const TGridGeometry& g)
{
    // Sums the fixed row heights and the data rows from TopRow on, each with the line after it,
    // then drops the last line; e.g. a 20-pixel title, five 18-pixel rows from TopRow 0 and a line
    // of 1 give 21 + 95 − 1 = 115.
    int y = 0;
    int rows = 0;
    for (int h : g.FixedRowHeights) {
        y += h + g.LineAfterRow();
        ++rows;
    }
    if (g.HasRecords && g.DataRows > g.TopRow) {
        // A negative TopRow counts from row 0.
        const int count = g.DataRows - std::max(g.TopRow, 0);
        y += count * (g.DataRowHeight + g.LineAfterRow());
        rows += count;
    }
    return rows > 0 ? y - g.LineAfterRow() : y;
}

namespace {

// One blank cell: filled, its edges drawn, and a ledger column's empty digits.
void PaintBlankCell(TCanvas& canvas, const TGridGeometry& g, int col, int x, int y, int height, TColor color,
                    TColor dark, TCurrencyStyle* ledger)
{
    // Cells start below the row line and are clipped at AreaBottom; a clipped cell gets no
    // horizontal edges, and one with no height left is skipped.
    const int top = y + g.LineAfterRow();
    int bottom = top + height;
    const bool cut = bottom > g.AreaBottom();
    if (cut) bottom = g.AreaBottom();
    const int left = x, right = x + g.ColWidths[col];
    if (bottom <= top) return;
    canvas.Brush()->SetColor(color);
    canvas.FillRect(Rect(left, top, right, bottom));
    canvas.Pen()->SetWidth(1);
    canvas.Pen()->SetStyle(psSolid);
    auto line = [&](TColor c, int x1, int y1, int x2, int y2) {
        canvas.Pen()->SetColor(c);
        canvas.MoveTo(x1, y1);
        canvas.LineTo(x2, y2);
    };
    // White top and left edges and darker bottom and right ones give the raised look; the dark
    // lines start one pixel before the cell so the corners meet.
    if (g.RowLines && !cut) {
        line(clWhite, left, top, right, top);
        line(dark, left - 1, bottom, right, bottom);
    }
    if (g.ColLines) {
        line(clWhite, left, top, left, bottom);
        line(dark, right, top - 1, right, bottom);
    }
    // Only data columns with a field entry go to the ledger, with empty set, so just its cell grid
    // shows.
    if (ledger && col >= g.IndicatorCols && col < static_cast<int>(g.ColFields.size()))
        ledger->Paint(canvas, Rect(left, top, right, bottom), g.ColFields[col], 0, g.LineWidth, true);
}

} // namespace

void PaintBlankArea(TCanvas& canvas, const TGridGeometry& g, const TFDBGridColors& colors, TColor& lastRowColor,
                    TCurrencyStyle* ledger)
{
    TPen keptPen;
    keptPen.Assign(*canvas.Pen());
    TBrush keptBrush;
    keptBrush.Assign(*canvas.Brush());
    const TPoint keptPos = canvas.PenPos();

    int y = RowsBottom(g);
    const int n = (g.ClientHeight - y - g.LineWidth - g.FooterHeight) / (g.DataRowHeight + g.LineWidth) + 1;
    // Blank rows are numbered on after the data rows, so an index still inside DataRows uses the
    // data row height.
    const int r0 = g.HasRecords ? g.DataRows : g.TopRow;
    const int cols = static_cast<int>(g.ColWidths.size());
    for (int k = 0; k < n; ++k) {
        const int row = r0 + k;
        const int height = row < g.DataRows ? g.DataRowHeight : g.DefaultRowHeight;
        int x = 0;
        for (int col = 0; col < std::min(g.FixedCols, cols); ++col) {
            PaintBlankCell(canvas, g, col, x, y, height, g.TitleColor, clBlack, ledger);
            x += g.ColWidths[col] + g.LineAfterCol();
        }
        // lastRowColor carries the stripes across paints: each blank row takes NextStripe of the
        // colour before it, starting from the last record's colour.
        lastRowColor = colors.NextStripe(lastRowColor);
        // Columns scrolled out between FixedCols and LeftCol are skipped, so x stays in step with
        // what the grid shows.
        for (int col = std::max(g.LeftCol, g.FixedCols); col < cols; ++col) {
            PaintBlankCell(canvas, g, col, x, y, height, lastRowColor, clBtnShadow, ledger);
            x += g.ColWidths[col] + g.LineAfterCol();
        }
        y += g.DefaultRowHeight + g.LineAfterRow();
    }

    canvas.Pen()->Assign(keptPen);
    canvas.Brush()->Assign(keptBrush);
    // Pen, brush and pen position are restored so the base grid's later drawing is unaffected.
    canvas.SetPenPos(keptPos);
}

int ColumnAt(const TGridGeometry& g, int x)
{
    // Walks the shown columns left to right, adding right edges, and returns -1 beyond the last;
    // e.g. widths 11, 64, 64, lines of 1 and LeftCol 1: x = 70 falls before 77 and gives column 1.
    int right = 0;
    const int cols = static_cast<int>(g.ColWidths.size());
    for (int col = 0; col < cols; ++col) {
        if (col >= g.FixedCols && col < g.LeftCol) continue;
        right += g.ColWidths[col] + g.LineAfterCol();
        if (x < right) return col;
    }
    return -1;
}

bool InBlankArea(const TGridGeometry& g, int x, int y)
{
    int fixedWidth = 0, width = 0;
    const int cols = static_cast<int>(g.ColWidths.size());
    for (int col = 0; col < cols; ++col) {
        const int w = g.ColWidths[col] + g.LineAfterCol();
        if (col < g.FixedCols) fixedWidth += w;
        width += w;
    }
    // True strictly inside the band right of the fixed columns, left of the total width of all
    // columns, below the last row and above AreaBottom.
    return fixedWidth < x && x < width && RowsBottom(g) < y && y < g.AreaBottom();
}

TBlankPress PressInBlankArea(TClientDataSet& dataSet, bool canModify, bool editingOption, bool insertOption,
                             const std::function<void()>& beforeAppend)
{
    if (!dataSet.Active()) return TBlankPress::None;
    // An untouched inserted record on the last row means the new row is already there, so the
    // press only selects a column; one anywhere else is cancelled first.
    if (dataSet.State() == TDataSetState::dsInsert && !dataSet.Modified()) {
        if (dataSet.CurrentRow() == dataSet.RowCount() - 1) return TBlankPress::SelectColumn;
        dataSet.Cancel();
    }
    // Appending needs a writable link and both the editing and insert options; otherwise nothing
    // else happens after any cancel above.
    if (!canModify || !editingOption || !insertOption) return TBlankPress::None;
    if (beforeAppend) beforeAppend();
    dataSet.Append();
    return TBlankPress::Appended;
}

// TFDBGrid ----------------------------------------------------------------------

const TClassInfo& TFDBGrid::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TFDBGrid>("TFDBGrid", TDBGrid::StaticClass())
            .Prop<TFDBGridColors*>("GridColors", &TFDBGrid::GridColors, nullptr)
            .Prop<TCurrencyStyle*>("CHNCurrencyFields", &TFDBGrid::CHNCurrencyFields, nullptr)
            .Prop<bool>("GrawGridInBlank", &TFDBGrid::GrawGridInBlank, &TFDBGrid::SetGrawGridInBlank)
            .Build();
    return info;
}

TFDBGrid::TFDBGrid(TComponent* AOwner)
    : TDBGrid(AOwner), FGridColors(std::make_unique<TFDBGridColors>([this] { Invalidate(); })),
      FCurrency(std::make_unique<TCurrencyStyle>([this] { Invalidate(); }))
{
    // Both helper objects repaint the grid through Invalidate on every change; the stripe starts
    // at the odd colour.
    FLastRowColor = FGridColors->OddRecColor();
}

TFDBGrid::~TFDBGrid() = default;

void TFDBGrid::SetGrawGridInBlank(bool value)
{
    FGrawGridInBlank = value;
    Invalidate();
}

void TFDBGrid::CalcCellColors(TField* field, TGridDrawState state, bool highlight, TFont* font, TBrush* brush)
{
    if (TClientDataSet* ds = DataSet()) {
        // Title and indicator cells keep their own colours.
        if (state == GridDrawState(gdFixed)) return;
        brush->SetColor(FGridColors->RowColor(ds->RecNo(), false));
        // The stripe colour comes from the record number and is remembered so the blank area can
        // continue the stripes.
        FLastRowColor = brush->Color();
        // The focused row overrides the stripe with FocusRecColor and the grid's own font colour.
        if (PaintingRow() >= 0 && PaintingRow() == CurrentRow()) {
            brush->SetColor(FGridColors->FocusRecColor());
            font->SetColor(Font()->Color());
        }
    }
    TDBGrid::CalcCellColors(field, state, highlight, font, brush);
}

void TFDBGrid::DrawCheckBox(const TRect& rect, bool checked) { DrawCheckImage(*Canvas(), rect, checked); }

void TFDBGrid::DrawDataCell(const TRect& rect, int column, TGridDrawState state)
{
    TDBGrid::DrawDataCell(rect, column, state);
    TField* field = Column(column).Field;
    // Columns not named in CHNCurrencyFields keep the base drawing; others are painted over as
    // ledger cells, text that does not parse counting as 0.
    if (FCurrency->DecimalsOf(field->FieldName()) < 0) return;
    double value = 0;
    if (!TryParseEditNumber(field->Text(), value)) value = 0;
    FCurrency->Paint(*Canvas(), rect, field->FieldName(), value, LineWidth(), false);
}

TGridGeometry TFDBGrid::Geometry() const
{
    TGridGeometry g;
    // The column lists start with the indicator column, whose field name is empty, so their
    // indices match the grid's, and LeftCol is shifted by it.
    g.IndicatorCols = IndicatorWidth() > 0 ? 1 : 0;
    if (g.IndicatorCols) {
        g.ColWidths.push_back(IndicatorWidth());
        g.ColFields.emplace_back();
    }
    for (int i = 0; i < ColumnCount(); ++i) {
        g.ColWidths.push_back(Column(i).Width);
        g.ColFields.push_back(Column(i).Field->FieldName());
    }
    g.FixedCols = g.IndicatorCols;
    g.LeftCol = g.IndicatorCols + LeftCol();
    if (HasOption(dgTitles)) g.FixedRowHeights.push_back(TitleHeight());
    g.DataRows = RowCount();
    g.DataRowHeight = DefaultRowHeight();
    g.TopRow = TopRow();
    g.HasRecords = RowCount() > 0;
    g.LineWidth = LineWidth();
    g.RowLines = HasOption(dgRowLines);
    g.ColLines = HasOption(dgColLines);
    g.ClientHeight = ClientHeight();
    g.DefaultRowHeight = DefaultRowHeight();
    g.TitleColor = TitleColor();
    return g;
}

void TFDBGrid::Paint()
{
    TDBGrid::Paint();
    // The blank area is painted after the base grid, over whatever it left below the last record.
    if (FGrawGridInBlank) PaintBlankArea(*Canvas(), Geometry(), *FGridColors, FLastRowColor, FCurrency.get());
}

void TFDBGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TDBGrid::MouseDown(button, shift, x, y);
    // Only a left press can append a record or select a column.
    if (button == mbLeft) PressAt(x, y);
}

void TFDBGrid::PressAt(int x, int y)
{
    TClientDataSet* ds = DataSet();
    if (!ds) return;
    const TGridGeometry g = Geometry();
    if (!InBlankArea(g, x, y)) return;
    const TBlankPress result = PressInBlankArea(*ds, !LinkReadOnly(), HasOption(dgEditing), HasOption(dgAllowInsert),
                                                [this] { HideEditor(); });
    // With row select, or when nothing happened, no column is selected.
    if (result == TBlankPress::None || HasOption(dgRowSelect)) return;
    const int col = ColumnAt(g, x);
    // ColumnAt counts the indicator column, so it is subtracted; presses on fixed columns select
    // nothing.
    if (col >= g.FixedCols) SetSelectedIndex(col - g.IndicatorCols);
}
