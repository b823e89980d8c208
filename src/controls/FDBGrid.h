#pragma once
// Ledger-style amount cells of the data grid: chosen numeric columns are
// drawn the way paper account books print amounts, one digit per cell,
// right-aligned on the decimal places, with thin vertical lines between the
// cells; the line before the first decimal place and every third line
// before it (thousands) have colours of their own. The decimal point itself
// is not drawn.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbctrls/DBGrids.h"
#include "platform/ui/Graphics.h"

// The record colours of the data grid: records with odd and even numbers
// alternate, the current record's row has its own colour. A changed colour
// runs the grid's repaint.
class TFDBGridColors : public TObject {
    ORVANE_CLASS_INFO
public:
    explicit TFDBGridColors(std::function<void()> repaint = {}) : FRepaint(std::move(repaint)) {}

    TColor OddRecColor() const { return FOdd; }
    void SetOddRecColor(TColor value) { Set(FOdd, value); }
    TColor EvenRecColor() const { return FEven; }
    void SetEvenRecColor(TColor value) { Set(FEven, value); }
    TColor FocusRecColor() const { return FFocus; }
    void SetFocusRecColor(TColor value) { Set(FFocus, value); }

    // The background of a data row: the focus colour for the current
    // record's row, otherwise by the record number.
    TColor RowColor(int recNo, bool current) const { return current ? FFocus : recNo % 2 == 0 ? FEven : FOdd; }
    // The stripe after one of the colour `last`: even after odd, else odd.
    TColor NextStripe(TColor last) const { return last == FOdd ? FEven : FOdd; }

private:
    void Set(TColor& field, TColor value)
    {
        if (field == value) return;
        field = value;
        if (FRepaint) FRepaint();
    }
    std::function<void()> FRepaint;
    TColor FOdd = 0xECFFFB;
    TColor FEven = 0xE7F9CE;
    TColor FFocus = 0xF2DCB7;
};

// The grid's check-box pictures, 19 x 14 pixels: a sunken 12 x 12 box at the
// left, ticked in blue or empty; the rest is olive, the bitmap's bottom-left
// pixel and so its transparent colour.
const TBitmap& GridCheckImage(bool checked);
// Where a check image of the given size stands in a cell: centred, then 2
// pixels right and 1 down (integer halves).
TPoint CheckImageOrigin(const TRect& cell, int imageWidth, int imageHeight);
// Fills the cell with the canvas's brush and draws the check image in it.
void DrawCheckImage(TCanvas& canvas, const TRect& cell, bool checked);

// Where the digit cells of an amount lie in a cell rectangle.
struct TLedgerLayout {
    int Count = 0;     // digit cells (N)
    int Width = 0;     // width of one digit cell
    int Spare = 0;     // pixels left over, given to the first cell
    int Left = 0;      // left edge of the rectangle
    int LineWidth = 1; // width of the lines between the cells

    // Left edge of cell k; cell 0's background reaches from Left.
    int CellLeft(int k) const { return Left + Spare + k * (LineWidth + Width); }
    // The line before cell i (i = 1 ... Count - 1).
    int LineX(int i) const { return CellLeft(i) - LineWidth; }
    // Cell k's rectangle between top and bottom (cell 0 from Left).
    TRect Cell(int k, int top, int bottom) const
    {
        return Rect(k == 0 ? Left : CellLeft(k), top, CellLeft(k) + Width, bottom);
    }
};

// With fixed widths each cell is the digit "0" plus 1 pixel wide and their
// number follows the rectangle's width; otherwise `count` cells share it.
TLedgerLayout LedgerLayout(int left, int width, int lineWidth, int zeroWidth, bool fixedWidth, int count);

// The text one amount shows in `count` cells with `decimals` places: the
// value formatted with the format text ("0", or "0." and the places), the
// minus left out when `showSign` is off; "#" in every cell, the point kept,
// when it does not fit beside a symbol (`symbol`) or at all.
std::string LedgerText(double value, int decimals, int count, bool showSign, bool symbol);

// The format text: "0", then for decimals above 0 a point and that many "0".
std::string LedgerFormat(int decimals);

class TCurrencyStyle : public TObject {
    ORVANE_CLASS_INFO
public:
    // `repaint` (the owning grid's repaint, may be empty) runs on changes.
    explicit TCurrencyStyle(std::function<void()> repaint = {});
    ~TCurrencyStyle() override;
    TCurrencyStyle(const TCurrencyStyle&) = delete;
    TCurrencyStyle& operator=(const TCurrencyStyle&) = delete;

    // Copies only CurrencyFont.
    void Assign(const TCurrencyStyle& other);

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    // Entries separated by ";" or line breaks: a field name, or a field name,
    // "=" and its number of decimal places ("MG007=4").
    const std::string& CurrencyNames() const { return FCurrencyNames; }
    void SetCurrencyNames(const std::string& value);
    // Accepted only from DecimalNumber to 18.
    int DigitalNumber() const { return FDigitalNumber; }
    void SetDigitalNumber(int value);
    // Accepted only from 0 to DigitalNumber - 1.
    int DecimalNumber() const { return FDecimalNumber; }
    void SetDecimalNumber(int value);
    bool FixColWidth() const { return FFixColWidth; }
    void SetFixColWidth(bool value);
    int GridLineWidth() const { return FGridLineWidth; }
    void SetGridLineWidth(int value);
    TColor GridLineColor() const { return FGridLineColor; }
    void SetGridLineColor(TColor value);
    TColor DecimalSeparatorColor() const { return FDecimalSeparatorColor; }
    void SetDecimalSeparatorColor(TColor value);
    TColor KilobitSeparatorColor() const { return FKilobitSeparatorColor; }
    void SetKilobitSeparatorColor(TColor value);
    // Background; replaced by the grid cell's colour on each paint while
    // ColorUseGridCellColor is on. Setting it repaints nothing.
    TColor Color() const { return FColor; }
    void SetColor(TColor value) { FColor = value; }
    bool ColorUseGridCellColor() const { return FColorUseGridCellColor; }
    void SetColorUseGridCellColor(bool value);
    // Assigning copies the font and clears its style.
    TFont* CurrencyFont() const { return FCurrencyFont.get(); }
    void SetCurrencyFont(const TFont* value);
    const std::string& CurrencySymbol() const { return FCurrencySymbol; }
    void SetCurrencySymbol(const std::string& value);
    bool CurrencySymbolAligned() const { return FCurrencySymbolAligned; }
    void SetCurrencySymbolAligned(bool value);
    // The negative-amount settings repaint only while Value is negative.
    bool ShowNegativeSign() const { return FShowNegativeSign; }
    void SetShowNegativeSign(bool value);
    bool ShowNegativeColor() const { return FShowNegativeColor; }
    void SetShowNegativeColor(bool value);
    TColor NegativeColor() const { return FNegativeColor; }
    void SetNegativeColor(TColor value);
    bool ShowNegativeFont() const { return FShowNegativeFont; }
    void SetShowNegativeFont(bool value);
    TFont* NegativeFont() const { return FNegativeFont.get(); }
    void SetNegativeFont(const TFont* value);
    TTextLayout TextLayout() const { return FTextLayout; }
    void SetTextLayout(TTextLayout value);
    bool ZeroEmpty() const { return FZeroEmpty; }
    void SetZeroEmpty(bool value);
    // Accepted only from 0 to 18; stored only.
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int value);
    // Stored as magnitude and sign; painting does not read it.
    double Value() const { return FNegative ? -FMagnitude : FMagnitude; }
    void SetValue(double value);

    // Font metrics of CurrencyFont.
    int CHNWidth() const { return FCHNWidth; }
    int CHNHeight() const { return FCHNHeight; }
    int ENGWidth() const { return FENGWidth; }
    int ENGHeight() const { return FENGHeight; }

    // The decimal places of a listed field (the entry's own number, else
    // DecimalNumber); -1 when the field is not listed.
    int DecimalsOf(std::string_view fieldName) const;

    // Paints the amount of a listed field over a grid cell r, when enabled:
    // the lines reach `extraHeight` above the cell; `empty` (the grid's rows
    // below the last record, value 0) shows only the empty digit cells.
    // False when the field is not painted this way.
    bool Paint(TCanvas& canvas, const TRect& r, std::string_view fieldName, double value, int extraHeight,
               bool empty);

    TNotifyEvent OnChange;

private:
    struct TEntry {
        std::string Field;
        int Decimals; // -1: DecimalNumber
    };
    void Changed();
    void NegativeChanged();
    void MeasureFont();
    void FontChanged(TObject* Sender);

    std::function<void()> FRepaint;
    bool FEnabled = false;
    std::string FCurrencyNames = ";;";
    std::vector<TEntry> FEntries;
    int FDigitalNumber = 10;
    int FDecimalNumber = 2;
    bool FFixColWidth = true;
    int FGridLineWidth = 1;
    TColor FGridLineColor = clSilver;
    TColor FDecimalSeparatorColor = clRed;
    TColor FKilobitSeparatorColor = clGreen;
    TColor FColor = clWhite;
    bool FColorUseGridCellColor = true;
    std::unique_ptr<TFont> FCurrencyFont;
    std::string FCurrencySymbol;
    bool FCurrencySymbolAligned = false;
    bool FShowNegativeSign = true;
    bool FShowNegativeColor = false;
    TColor FNegativeColor = clRed;
    bool FShowNegativeFont = false;
    std::unique_ptr<TFont> FNegativeFont;
    TTextLayout FTextLayout = tlCenter;
    bool FZeroEmpty = false;
    int FMaxLength = 18;
    double FMagnitude = 0;
    bool FNegative = false;
    int FCHNWidth = 0, FCHNHeight = 0, FENGWidth = 0, FENGHeight = 0;
    bool FAssigningFont = false;
};

// What the painting of the area below the last record needs of a grid.
struct TGridGeometry {
    std::vector<int> ColWidths;          // every column, indicator and fixed ones first
    std::vector<std::string> ColFields;  // the field shown in each column ("" for none)
    int IndicatorCols = 0;               // the indicator column (0 or 1), not a data column
    int FixedCols = 0;                   // indicator and fixed columns
    int LeftCol = 0;                     // first visible scrolling column
    std::vector<int> FixedRowHeights;    // the title rows
    int DataRows = 0;                    // the grid's rows after the titles
    int DataRowHeight = 18;              // the height of each of them
    int TopRow = 0;                      // first visible data row, from 0
    bool HasRecords = false;             // the data link is active and reports records
    int LineWidth = 1;
    bool RowLines = true, ColLines = true;
    int ClientHeight = 0;
    int FooterHeight = 0;
    int DefaultRowHeight = 18;
    TColor TitleColor = clBtnFace;

    int LineAfterCol() const { return ColLines ? LineWidth : 0; }
    int LineAfterRow() const { return RowLines ? LineWidth : 0; }
    // Where the area for rows ends: the client height less the footer and one line.
    int AreaBottom() const { return ClientHeight - FooterHeight - LineWidth; }
};

// The height the drawn rows cover: the title rows, plus, with records, the
// rows from the top visible one to the last, each with its line when row
// lines are on, less one line at the end.
int RowsBottom(const TGridGeometry& g);

// Paints the empty area below the last record as further stripes (starting
// after `lastRowColor`, which it updates) with their cell edges, and the
// empty digit grids of ledger columns. The canvas's pen and brush are kept.
void PaintBlankArea(TCanvas& canvas, const TGridGeometry& g, const TFDBGridColors& colors, TColor& lastRowColor,
                    TCurrencyStyle* ledger);

// True for a point in the empty area: right of the indicator and fixed
// columns, left of the columns' end, below the last record and above the
// area's bottom.
bool InBlankArea(const TGridGeometry& g, int x, int y);
// The column under x (an index into ColWidths), -1 right of every column.
int ColumnAt(const TGridGeometry& g, int x);

// What a press in the empty area does to the dataset, after the grid made
// sure the press is there (InBlankArea).
enum class TBlankPress {
    None,         // nothing
    SelectColumn, // the grid selects the column under the press
    Appended      // a record was appended; the grid hides its editor first and selects the column
};
// A record being inserted that nobody changed yet is kept when it is the
// last row (only the column is selected), otherwise cancelled. Then, when the
// dataset may be modified and the grid's editing and insert options are on,
// a record is appended. `beforeAppend` runs just before (the grid hides its
// cell editor there).
TBlankPress PressInBlankArea(TClientDataSet& dataSet, bool canModify, bool editingOption, bool insertOption,
                             const std::function<void()>& beforeAppend = {});

// The suite's data grid: striped records with a focus colour, check-box
// cells with the grid's own pictures, the empty area below the last record
// painted as further stripes (a press there appends when inserting is
// allowed), and ledger-style amount columns.
class TFDBGrid : public TDBGrid {
    ORVANE_CLASS_INFO
public:
    explicit TFDBGrid(TComponent* AOwner);
    ~TFDBGrid() override;

    TFDBGridColors* GridColors() const { return FGridColors.get(); }
    TCurrencyStyle* CHNCurrencyFields() const { return FCurrency.get(); }
    bool GrawGridInBlank() const { return FGrawGridInBlank; }
    void SetGrawGridInBlank(bool value);
    // The background last given to a data row; the blank rows continue from it.
    TColor LastRowColor() const { return FLastRowColor; }

    // The grid as the empty-area painting sees it.
    TGridGeometry Geometry() const;
    // A press of the mouse at (x, y) of the client area: in the empty area
    // it may append a record and select the column under it.
    void PressAt(int x, int y);

protected:
    void Paint() override;
    // A left press also goes to PressAt.
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void CalcCellColors(TField* field, TGridDrawState state, bool highlight, TFont* font, TBrush* brush) override;
    void DrawCheckBox(const TRect& rect, bool checked) override;
    void DrawDataCell(const TRect& rect, int column, TGridDrawState state) override;

private:
    std::unique_ptr<TFDBGridColors> FGridColors;
    std::unique_ptr<TCurrencyStyle> FCurrency;
    bool FGrawGridInBlank = true;
    TColor FLastRowColor = 0xECFFFB;
};
