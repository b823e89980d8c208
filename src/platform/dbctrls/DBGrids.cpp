/*
 * Shows the records of a dataset as rows and its visible fields as columns, kept in step by
 * TGridLink: activation and layout changes rebuild the columns and go back to the top, and other
 * notifications rescroll or repaint. The geometry comes from FTopRow, FLeftCol, the row height and
 * the line widths, and CellRect and CellAt convert between cells and pixels. Editing happens
 * inside the grid, in FEditText with a byte caret FEditPos: ShowEditor opens it, CommitEdit writes
 * it through the link, and every move to another row or column commits first and stays put on a
 * refusal. A record inserted that nobody changed is cancelled, not posted, when its row is left.
 * CellText, SetCellText and ClickCell drive the grid by field name and 1-based record number.
 */
#include "platform/dbctrls/DBGrids.h"

#include <algorithm>

#include "platform/core/SysUtils.h"
#include "platform/core/Guards.h"
#include "platform/ui/Messages.h"

// The grid's link to its data source --------------------------------------------

class TDBGrid::TGridLink : public TDataLink {
public:
    explicit TGridLink(TDBGrid& grid) : FGrid(grid) {}

protected:
    // Activation and layout changes rebuild the columns; the other notifications only rescroll.
    void ActiveChanged() override { FGrid.LinkChanged(true); }
    void LayoutChanged() override { FGrid.LinkChanged(true); }
    void DataSetChanged() override { FGrid.LinkChanged(false); }
    void DataSetScrolled(int) override
    {
        // Moving to another record drops the editor without writing its text.
        FGrid.FEditorMode = false;
        FGrid.LinkChanged(false);
    }
    void RecordChanged(TField*) override { FGrid.Invalidate(); }
    void EditingChanged() override
    {
        // The editor closes once the dataset leaves edit state.
        if (!Editing()) FGrid.FEditorMode = false;
        FGrid.Invalidate();
    }
    // Pending text of the cell editor goes into its field before a post.
    void UpdateData() override
    {
        if (!FGrid.FEditorMode) return;
        // The editor is always on the selected column, so that column's field gets the text.
        const int col = FGrid.FSelectedIndex;
        if (col < 0 || col >= FGrid.ColumnCount()) return;
        // A field with its own text handler parses what was typed itself.
        TField& field = *FGrid.FColumns[col].Field;
        if (field.OnSetText) field.SetText(FGrid.FEditText);
        else field.SetEditText(FGrid.FEditText);
        // Cleared only after the field has taken the text; a throwing setter leaves the editor
        // open.
        FGrid.FEditorMode = false;
    }

private:
    TDBGrid& FGrid;
};

namespace {

// The start of the UTF-8 character before / after a byte position.
std::size_t PrevChar(const std::string& text, std::size_t pos)
{
    // Steps back over UTF-8 continuation bytes (10xxxxxx). In "aé" (61 C3 A9), from 3 it passes A9
    // and stops at C3, giving 1; NextChar from 1 skips A9 and gives 3.
    if (pos == 0) return 0;
    --pos;
    while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) --pos;
    return pos;
}
std::size_t NextChar(const std::string& text, std::size_t pos)
{
    if (pos >= text.size()) return text.size();
    ++pos;
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
    return pos;
}

} // namespace

// TDBGrid ---------------------------------------------------------------------------

const TClassInfo& TDBGrid::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TDBGrid>("TDBGrid", TCustomControl::StaticClass())
            .Prop<TDataSource*>("DataSource", &TDBGrid::DataSource, &TDBGrid::SetDataSource)
            .Prop<TColor>("TitleColor", &TDBGrid::TitleColor, &TDBGrid::SetTitleColor)
            .Prop<TFont*>("TitleFont", &TDBGrid::TitleFont, &TDBGrid::SetTitleFont)
            .Prop<int>("DefaultRowHeight", &TDBGrid::DefaultRowHeight, &TDBGrid::SetDefaultRowHeight)
            .SetProp<TDBGridOptions>("Options", &TDBGrid::Options, &TDBGrid::SetOptions,
                                 {"dgEditing", "dgTitles", "dgIndicator", "dgColLines", "dgRowLines", "dgRowSelect",
                                  "dgAllowInsert"})
            .Field("OnCalcCellColors", &TDBGrid::OnCalcCellColors)
            .Build();
    return info;
}

// The default options are every option except dgRowSelect.
TDBGrid::TDBGrid(TComponent* AOwner)
    : TCustomControl(AOwner), FLink(std::make_unique<TGridLink>(*this)),
      FOptions(DBGridOption(dgEditing) | DBGridOption(dgTitles) | DBGridOption(dgIndicator) |
               DBGridOption(dgColLines) | DBGridOption(dgRowLines) | DBGridOption(dgAllowInsert)),
      FTitleFont(std::make_unique<TFont>())
{
    SetColor(clWindow);
    SetTabStop(true);
    SetScrollBars(ssBoth);
    // Keeps the position and sets a 320 by 120 default size; FLink already exists, so the override
    // also rescrolls.
    SetBounds(Left(), Top(), 320, 120);
}

TDBGrid::~TDBGrid()
{
    // Destroying() is set before the link is released.
    BeginDestroy();
    FLink.reset();
}

TDataSource* TDBGrid::DataSource() const { return FLink->DataSource(); }
void TDBGrid::SetDataSource(TDataSource* value) { FLink->SetDataSource(value); }
TClientDataSet* TDBGrid::DataSet() const { return FLink->DataSet(); }

void TDBGrid::SetOptions(TDBGridOptions value)
{
    FOptions = value;
    // Turning editing off closes an open editor without writing it.
    if (!HasOption(dgEditing)) FEditorMode = false;
    ScrollToCurrent();
}

void TDBGrid::SetTitleFont(TFont* value)
{
    if (value) FTitleFont->Assign(*value);
    Invalidate();
}

void TDBGrid::SetTitleColor(TColor value)
{
    FTitleColor = value;
    Invalidate();
}

void TDBGrid::SetDefaultRowHeight(int value)
{
    // A row height of at least 1 keeps the divisor in VisibleRowCount above zero.
    FDefaultRowHeight = std::max(1, value);
    ScrollToCurrent();
}

int TDBGrid::ColumnOf(std::string_view fieldName) const
{
    for (int i = 0; i < ColumnCount(); ++i)
        if (SameText(FColumns[i].Field->FieldName(), Trim(fieldName))) return i;
    return -1;
}

void TDBGrid::BuildColumns()
{
    // Cleared even when the link is inactive, so an inactive grid has no columns and no open
    // editor.
    FColumns.clear();
    FEditorMode = false;
    TClientDataSet* ds = DataSet();
    if (!FLink->Active() || !ds) return;
    TCanvas& c = *Canvas();
    c.SetFont(Font());
    const int digit = c.TextWidth("0");
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TField* f = ds->Fields(i);
        if (!f->Visible) continue;
        TDBGridColumn col;
        col.Field = f;
        col.Title = f->DisplayLabel();
        // The width in characters is DisplayWidth when set, otherwise a string field's size capped
        // at 30, otherwise 10. A 50-character string with a 7-pixel digit and a 40-pixel title
        // gives max(210, 40) + 4 = 214.
        const int chars = f->DisplayWidth > 0 ? f->DisplayWidth
                          : f->DataType() == TFieldType::ftString && f->Size() > 0 ? std::min(f->Size(), 30)
                                                                                     : 10;
        col.Width = std::max(chars * digit, c.TextWidth(col.Title)) + 4;
        col.ReadOnly = f->ReadOnly;
        // Fills the column's checked and unchecked values and reports whether the field shows as a
        // check box.
        col.CheckBox = ds->CheckBoxValues(f->FieldName(), col.Checked, col.Unchecked);
        FColumns.push_back(std::move(col));
    }
    // Keeps the selected and left columns inside the new column list; with no columns both become
    // 0.
    FSelectedIndex = std::clamp(FSelectedIndex, 0, std::max(0, ColumnCount() - 1));
    FLeftCol = std::clamp(FLeftCol, 0, std::max(0, ColumnCount() - 1));
}

void TDBGrid::LinkChanged(bool layout)
{
    if (layout) {
        BuildColumns();
        // A new layout starts again from the first row.
        FTopRow = 0;
    }
    ScrollToCurrent();
}

int TDBGrid::RowCount() const { return FLink->RecordCount(); }

bool TDBGrid::LinkReadOnly() const { return FLink->ReadOnly(); }

bool TDBGrid::AppendAllowed() const
{
    return HasOption(dgAllowInsert) && HasOption(dgEditing) && !FLink->ReadOnly();
}

int TDBGrid::CurrentRow() const { return FLink->Active() ? DataSet()->CurrentRow() : -1; }

int TDBGrid::VisibleRowCount() const
{
    const int lines = HasOption(dgRowLines) ? FLineWidth : 0;
    const int top = TitleHeight() + (HasOption(dgTitles) ? lines : 0);
    // Title height 20, line width 1, row height 18 and a client height of 120 give (120 - 21) / 19
    // = 5 whole rows.
    return std::max(0, (ClientHeight() - top) / (FDefaultRowHeight + lines));
}

void TDBGrid::ScrollToCurrent()
{
    // At least one row, so a grid too short for any row still keeps the current row at the top.
    const int visible = std::max(1, VisibleRowCount());
    const int current = CurrentRow();
    if (current >= 0) {
        if (current < FTopRow) FTopRow = current;
        // With 5 rows visible, top 0 and current row 7, the top becomes 3.
        if (current >= FTopRow + visible) FTopRow = current - visible + 1;
    }
    // The top never passes the last full page: 10 rows with 5 visible allow tops 0 to 5.
    FTopRow = std::clamp(FTopRow, 0, std::max(0, RowCount() - visible));
    UpdateScrollBars();
    Invalidate();
}

// The vertical bar runs over the rows with a page of the rows on screen,
// the horizontal one over the columns; their positions are TopRow and
// LeftCol.
void TDBGrid::UpdateScrollBars()
{
    // The page size is the number of rows visible, so the thumb covers the rows on screen.
    SetScrollRange(sbVertical, 0, std::max(0, RowCount() - 1), std::max(1, VisibleRowCount()));
    SetScrollPos(sbVertical, FTopRow);
    SetScrollRange(sbHorizontal, 0, std::max(0, ColumnCount() - 1), 1);
    SetScrollPos(sbHorizontal, FLeftCol);
}

// The user moved a bar. Vertically the rows follow and the current record
// is carried along to the nearest row on screen, so the keys go on from
// what is shown; a cell whose text is refused cannot be left, and the rows
// then return to it.
void TDBGrid::Scroll(TScrollBarKind kind, int pos)
{
    if (kind == sbHorizontal) {
        SetLeftCol(pos);
        return;
    }
    const int visible = std::max(1, VisibleRowCount());
    const int top = std::clamp(pos, 0, std::max(0, RowCount() - visible));
    FTopRow = top;
    const int current = CurrentRow();
    if (current >= 0 && FLink->Active()) {
        // Brings the current row inside the new page: with top 10 and 5 visible, current 3 goes to
        // 10 and current 20 to 14. The max() keeps the range valid when fewer rows than a page
        // remain.
        const int target = std::clamp(current, top, std::max(top, std::min(RowCount(), top + visible) - 1));
        // The move can rescroll through the link's notifications, so the chosen top is set again.
        // On a refusal, ScrollToCurrent below brings the rows back to the current record.
        if (target != current && MoveToRow(target)) FTopRow = top;
    }
    ScrollToCurrent();
}

void TDBGrid::SetBounds(int left, int top, int width, int height)
{
    TCustomControl::SetBounds(left, top, width, height);
    // FLink is null once the destructor has reset it, and nothing is scrolled then.
    if (FLink) ScrollToCurrent();
}

void TDBGrid::SetSelectedIndex(int value)
{
    if (ColumnCount() == 0) return;
    value = std::clamp(value, 0, ColumnCount() - 1);
    if (value == FSelectedIndex) return;
    // Leaving the column writes the editor; a refused text keeps the selection where it is.
    if (FEditorMode && !CommitEdit()) return;
    FSelectedIndex = value;
    if (FSelectedIndex < FLeftCol) FLeftCol = FSelectedIndex;
    // Scroll right until the selected column fits.
    while (FLeftCol < FSelectedIndex && CellRect(FSelectedIndex, CurrentRow()).Right > ClientWidth()) ++FLeftCol;
    UpdateScrollBars();
    Invalidate();
}

void TDBGrid::SetLeftCol(int value)
{
    FLeftCol = std::clamp(value, 0, std::max(0, ColumnCount() - 1));
    UpdateScrollBars();
    Invalidate();
}

int TDBGrid::ColumnLeft(int column) const
{
    const int colLine = HasOption(dgColLines) ? FLineWidth : 0;
    // A visible indicator is followed by a column line.
    int x = IndicatorWidth() + (IndicatorWidth() ? colLine : 0);
    // Sums the widths and lines of the columns shown before `column`.
    for (int c = FLeftCol; c < column; ++c) x += FColumns[c].Width + colLine;
    return x;
}

TRect TDBGrid::CellRect(int column, int row) const
{
    const int rowLine = HasOption(dgRowLines) ? FLineWidth : 0;
    // Cells scrolled out of view, or beyond the columns, give an empty rect.
    if (column < FLeftCol || column >= ColumnCount() || row < FTopRow || row >= FTopRow + VisibleRowCount())
        return TRect{};
    const int x = ColumnLeft(column);
    // Rows start below the titles and their line, each taking the row height plus a row line.
    const int y = TitleHeight() + (HasOption(dgTitles) ? rowLine : 0) + (row - FTopRow) * (FDefaultRowHeight + rowLine);
    return Rect(x, y, x + FColumns[column].Width, y + FDefaultRowHeight);
}

bool TDBGrid::CellAt(int x, int y, int& column, int& row) const
{
    column = row = -1;
    const int rowLine = HasOption(dgRowLines) ? FLineWidth : 0;
    const int top = TitleHeight() + (HasOption(dgTitles) ? rowLine : 0);
    if (x < 0 || y < top || x >= ClientWidth() || y >= ClientHeight()) return false;
    // With data starting at y 21 and 19-pixel rows, y 60 is (60 - 21) / 19 = 2 rows below the top
    // row.
    const int r = FTopRow + (y - top) / (FDefaultRowHeight + rowLine);
    // Points below the last record or past the visible rows hit no cell.
    if (r >= std::min(RowCount(), FTopRow + VisibleRowCount())) return false;
    row = r;
    const int colLine = HasOption(dgColLines) ? FLineWidth : 0;
    for (int c = FLeftCol; c < ColumnCount(); ++c) {
        const TRect cell = CellRect(c, row);
        // Left of the first cell is the indicator: the row is reported with column -1.
        if (x < cell.Left) break; // the indicator
        // A column's line on its right counts as part of that column.
        if (x < cell.Right + colLine) {
            column = c;
            break;
        }
    }
    return true;
}

// Painting ------------------------------------------------------------------------------

void TDBGrid::CalcCellColors(TField* field, TGridDrawState state, bool highlight, TFont* font, TBrush* brush)
{
    OnCalcCellColors(this, field, state, highlight, font, brush);
}

void TDBGrid::DrawCheckBox(const TRect& rect, bool checked)
{
    TCanvas& c = *Canvas();
    c.FillRect(rect);
    // The box is at most 12 pixels, 2 less than the cell's shorter side; at 2 pixels or less only
    // the fill is drawn.
    const int size = std::min(12, std::min(rect.Width(), rect.Height()) - 2);
    if (size <= 2) return;
    const TRect box = Bounds(rect.Left + (rect.Width() - size) / 2, rect.Top + (rect.Height() - size) / 2, size, size);
    // The brush is saved and restored, so the colors chosen for the cell stay in force.
    TBrush kept;
    kept.Assign(*c.Brush());
    c.Brush()->SetColor(clWindow);
    c.Pen()->SetColor(clBtnShadow);
    c.Rectangle(box);
    if (checked) {
        c.Brush()->SetColor(clWindowText);
        c.FillRect(Rect(box.Left + 3, box.Top + 3, box.Right - 3, box.Bottom - 3));
    }
    c.Brush()->Assign(kept);
}

void TDBGrid::DrawDataCell(const TRect& rect, int column, TGridDrawState state)
{
    TCanvas& c = *Canvas();
    const TDBGridColumn& col = FColumns[column];
    if (col.CheckBox) {
        // Checked only when the field's text equals the checked value; any other value draws
        // unchecked.
        DrawCheckBox(rect, col.Field->AsString() == col.Checked);
        return;
    }
    // The editor's text shows only in the selected cell of the current row.
    const bool editing = FEditorMode && column == FSelectedIndex && (state & GridDrawState(gdSelected));
    const std::string text = editing ? FEditText : col.Field->DisplayText();
    // Numbers are right-aligned, except while being edited.
    const int x = col.Field->IsNumeric() && !editing ? rect.Right - 2 - c.TextWidth(text) : rect.Left + 2;
    c.TextRect(rect, x, rect.Top + (rect.Height() - c.TextHeight(text)) / 2, text);
    if (editing) {
        // The caret: a line before the character at the edit position.
        const int caret = std::min(rect.Right - 2, x + c.TextWidth(FEditText.substr(0, FEditPos)));
        c.Pen()->SetColor(c.Font()->Color());
        c.MoveTo(caret, rect.Top + 2);
        c.LineTo(caret, rect.Bottom - 2);
    }
}

void TDBGrid::PaintTitles()
{
    TCanvas& c = *Canvas();
    const int h = TitleHeight();
    // Title cells get the title font and color, and OnCalcCellColors may then change them with the
    // gdFixed state.
    auto titleCell = [&](const TRect& r, TField* field, const std::string& text) {
        c.SetFont(FTitleFont.get());
        c.Brush()->SetColor(FTitleColor);
        CalcCellColors(field, GridDrawState(gdFixed), false, c.Font(), c.Brush());
        c.TextRect(r, r.Left + 2, r.Top + (r.Height() - c.TextHeight(text)) / 2, text);
    };
    if (IndicatorWidth()) titleCell(Rect(0, 0, IndicatorWidth(), h), nullptr, "");
    for (int col = FLeftCol; col < ColumnCount(); ++col) {
        TRect r = CellRect(col, FTopRow);
        if (r.Width() == 0) {
            // No visible row: place the title by the columns alone.
            const int x = ColumnLeft(col);
            r = Rect(x, 0, x + FColumns[col].Width, h);
        }
        // Columns beyond the right edge are not drawn.
        if (r.Left >= ClientWidth()) break;
        titleCell(Rect(r.Left, 0, r.Right, h), FColumns[col].Field, FColumns[col].Title);
    }
}

void TDBGrid::Paint()
{
    TCanvas& c = *Canvas();
    c.Brush()->SetColor(Color());
    c.FillRect(Rect(0, 0, Width(), Height()));
    if (HasOption(dgTitles)) PaintTitles();
    TClientDataSet* ds = DataSet();
    if (!FLink->Active() || !ds) return;

    const int current = CurrentRow();
    const int last = std::min(RowCount(), FTopRow + VisibleRowCount());
    const int colLine = HasOption(dgColLines) ? FLineWidth : 0;
    const int rowLine = HasOption(dgRowLines) ? FLineWidth : 0;
    for (int row = FTopRow; row < last; ++row) {
        // Fields read this row; the cursor stays where it is.
        TClientDataSet::TRowReader reader(*ds, row);
        // FPaintingRow holds the row being painted and is restored after each row.
        TRestoreGuard painting(FPaintingRow, row);
        const TRect first = CellRect(FLeftCol, row);
        if (IndicatorWidth()) {
            const TRect r = Rect(0, first.Top, IndicatorWidth(), first.Bottom);
            c.Brush()->SetColor(FTitleColor);
            c.FillRect(r);
            if (row == current) {
                // A small black triangle pointing at the record.
                c.Pen()->SetColor(clBlack);
                const int mid = (r.Top + r.Bottom) / 2;
                // Four vertical lines, each one pixel shorter at both ends (7 pixels down to 1),
                // form a right-pointing triangle.
                for (int i = 0; i < 4; ++i) {
                    c.MoveTo(3 + i, mid - 3 + i);
                    c.LineTo(3 + i, mid + 4 - i);
                }
            }
        }
        for (int col = FLeftCol; col < ColumnCount(); ++col) {
            const TRect r = CellRect(col, row);
            if (r.Left >= ClientWidth()) break;
            TGridDrawState state = 0;
            // With dgRowSelect, every cell of the current row is drawn as selected.
            if (row == current && (HasOption(dgRowSelect) || col == FSelectedIndex)) {
                state |= GridDrawState(gdSelected);
                if (Focused()) state |= GridDrawState(gdFocused);
            }
            const bool highlight = state & GridDrawState(gdSelected);
            c.SetFont(Font());
            c.Brush()->SetColor(highlight ? clHighlight : Color());
            if (highlight) c.Font()->SetColor(clHighlightText);
            // The handler sees the default font and brush and may override them.
            CalcCellColors(FColumns[col].Field, state, highlight, c.Font(), c.Brush());
            DrawDataCell(r, col, state);
            // The focused grid frames its current cell (the editor has its caret).
            if ((state & GridDrawState(gdFocused)) && !FEditorMode) c.DrawFocusRect(r);
            if (colLine) {
                c.Brush()->SetColor(clSilver);
                // The column line runs down through the row line, so the crossing is filled.
                c.FillRect(Rect(r.Right, r.Top, r.Right + colLine, r.Bottom + rowLine));
            }
        }
        if (rowLine) {
            c.Brush()->SetColor(clSilver);
            c.FillRect(Rect(0, first.Bottom, ClientWidth(), first.Bottom + rowLine));
        }
    }
}

// Editing and keys ------------------------------------------------------------------------

bool TDBGrid::ShowEditor()
{
    if (FEditorMode) return true;
    // FSelectedIndex >= ColumnCount also covers a grid with no columns.
    if (!HasOption(dgEditing) || !FLink->Active() || FSelectedIndex >= ColumnCount()) return false;
    const TDBGridColumn& col = FColumns[FSelectedIndex];
    // Read-only columns, fields and links, and check-box columns, open no editor.
    if (col.ReadOnly || col.Field->ReadOnly || col.CheckBox || FLink->ReadOnly()) return false;
    FEditText = col.Field->Text();
    // The caret starts after the last byte.
    FEditPos = FEditText.size();
    FEditorMode = true;
    Invalidate();
    return true;
}

void TDBGrid::HideEditor()
{
    FEditorMode = false;
    Invalidate();
}

void TDBGrid::SetEditText(const std::string& text)
{
    // Opens the editor when needed and stops when it cannot be opened.
    if (!FEditorMode && !ShowEditor()) return;
    FEditText = text;
    FEditPos = FEditText.size();
    Invalidate();
}

bool TDBGrid::CommitEdit()
{
    if (!FEditorMode) return true;
    // The dataset must go into edit first; a refusal keeps the editor and its text.
    if (!FLink->Edit()) return false;
    try {
        FLink->UpdateRecord();
    } catch (const EAbort&) {
        // Refused quietly: the old value stays, the editor keeps the text.
        return false;
    }
    FEditorMode = false;
    Invalidate();
    return true;
}

void TDBGrid::ToggleCheckBox(int column)
{
    if (!HasOption(dgEditing) || column < 0 || column >= ColumnCount()) return;
    const TDBGridColumn& col = FColumns[column];
    if (!col.CheckBox || col.ReadOnly || col.Field->ReadOnly || !FLink->Edit()) return;
    // A checked value becomes the unchecked value; any other value, empty included, becomes the
    // checked value.
    col.Field->SetAsString(col.Field->AsString() == col.Checked ? col.Unchecked : col.Checked);
}

std::string TDBGrid::CellText(std::string_view fieldName, int recNo) const
{
    const int col = ColumnOf(fieldName);
    TClientDataSet* ds = DataSet();
    if (col < 0 || !ds || recNo < 1 || recNo > ds->RecordCount()) return std::string();
    // Rows after a record being inserted in front of it are one further on.
    int row = recNo - 1;
    // Inserting at row 1, record number 3 gives row 2, which moves on to row 3.
    if (ds->State() == TDataSetState::dsInsert && ds->CurrentRow() <= row) ++row;
    TClientDataSet::TRowReader reader(*ds, row);
    const TDBGridColumn& c = FColumns[col];
    // Check-box cells give the raw value, not the display text.
    return c.CheckBox ? c.Field->AsString() : c.Field->DisplayText();
}

bool TDBGrid::SetCellText(std::string_view fieldName, int recNo, const std::string& text)
{
    // An editor still open on this cell (its text refused) takes the new
    // text in place of the old, as a user retyping it.
    TClientDataSet* ds = DataSet();
    // Skipping ClickCell on the same cell avoids a CommitEdit that would refuse the old text
    // again.
    const bool sameCell = FEditorMode && ds && ds->RecNo() == recNo && FSelectedIndex == ColumnOf(fieldName);
    if (!sameCell && !ClickCell(fieldName, recNo)) return false;
    // Check-box cells take no text.
    if (FColumns[FSelectedIndex].CheckBox || !ShowEditor()) return false;
    FEditText = text;
    FEditPos = FEditText.size();
    return CommitEdit();
}

bool TDBGrid::ClickCell(std::string_view fieldName, int recNo)
{
    const int col = ColumnOf(fieldName);
    TClientDataSet* ds = DataSet();
    if (col < 0 || !ds || recNo < 1 || recNo > ds->RecordCount()) return false;
    if (!CommitEdit()) return false;
    // Clicking away from an untouched insert drops it before moving.
    if (ds->State() == TDataSetState::dsInsert && !ds->Modified()) ds->Cancel();
    if (ds->RecNo() != recNo) ds->SetRecNo(recNo);
    return SelectColumn(col);
}

// Makes the record shown in `row` current. Leaving the current row writes
// the editor first (a refusal stays) and drops a record inserted that
// nobody changed rather than posting it empty.
bool TDBGrid::MoveToRow(int row)
{
    TClientDataSet* ds = DataSet();
    const int current = CurrentRow();
    if (row == current) return true;
    if (!CommitEdit()) return false;
    if (ds->State() == TDataSetState::dsInsert && !ds->Modified()) {
        ds->Cancel();
        // With an insert at row 2 and target 5, the old row 5 becomes row 4 after the cancel.
        if (row > current) --row; // the rows after it move up
    }
    ds->SetRecNo(row + 1);
    // Succeeds only when the dataset ended up on the wanted row.
    return CurrentRow() == row;
}

// Selects a column of the current record as a click does: a check-box cell
// toggles.
bool TDBGrid::SelectColumn(int column)
{
    SetSelectedIndex(column);
    // SetSelectedIndex leaves the selection as it was when the commit is refused.
    if (FSelectedIndex != column) return false;
    if (FColumns[column].CheckBox) ToggleCheckBox(column);
    return true;
}

void TDBGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TCustomControl::MouseDown(button, shift, x, y);
    int column = -1, row = -1;
    // Only a left click on a data row does anything.
    if (button != mbLeft || !FLink->Active() || !CellAt(x, y, column, row)) return;
    if (!MoveToRow(row)) return;
    // With dgRowSelect, only check-box cells take the column, so that they toggle.
    if (column >= 0 && (!HasOption(dgRowSelect) || FColumns[column].CheckBox)) SelectColumn(column);
}

void TDBGrid::DblClick()
{
    TCustomControl::DblClick();
    ShowEditor();
}

void TDBGrid::MoveColumn(int delta)
{
    if (HasOption(dgRowSelect)) return;
    SetSelectedIndex(FSelectedIndex + delta);
}

void TDBGrid::KeyDown(std::uint16_t& key, TShiftState shift)
{
    TCustomControl::KeyDown(key, shift);
    TClientDataSet* ds = DataSet();
    if (key == 0 || !FLink->Active() || !ds) return;
    const bool ctrl = shift & Shift(ssCtrl);
    // Leaving the cell writes the editor first; a refusal stays. Leaving the
    // row also drops a record inserted that nobody changed, rather than
    // posting it empty.
    auto leaveCell = [&] { return CommitEdit(); };
    // Taken before any action, because leaveRow's Cancel changes the state.
    const bool untouchedInsert = ds->State() == TDataSetState::dsInsert && !ds->Modified();
    auto leaveRow = [&] {
        if (!leaveCell()) return false;
        if (untouchedInsert) ds->Cancel();
        return true;
    };
    switch (key) {
    case VK_UP:
        if (!leaveRow()) break;
        // Cancelling an untouched insert counts as the move up.
        if (!untouchedInsert) ds->Prior();
        break;
    case VK_DOWN:
        if (!leaveCell()) break;
        // Down from an untouched insert goes no further, so no second blank record is appended.
        if (untouchedInsert) break;
        // On the last row, Down appends a record when AppendAllowed.
        if (ds->CurrentRow() >= ds->RowCount() - 1) {
            if (AppendAllowed()) ds->Append();
        } else {
            ds->Next();
        }
        break;
    case VK_PRIOR:
    case VK_NEXT:
        if (!leaveRow()) break;
        if (!ds->IsEmpty()) {
            const int page = std::max(1, VisibleRowCount());
            ds->SetRecNo(std::max(1, ds->RecNo()) + (key == VK_NEXT ? page : -page));
        }
        break;
    case VK_HOME:
    case VK_END:
        // Home and End move the caret in an open editor, go to the first or last record with Ctrl,
        // and otherwise select the first or last column.
        if (FEditorMode && !ctrl) {
            FEditPos = key == VK_HOME ? 0 : FEditText.size();
            Invalidate();
        } else if (ctrl) {
            if (leaveRow()) key == VK_HOME ? ds->First() : ds->Last();
        } else {
            SetSelectedIndex(key == VK_HOME ? 0 : ColumnCount() - 1);
        }
        break;
    case VK_LEFT:
    case VK_RIGHT:
        if (!FEditorMode) {
            MoveColumn(key == VK_LEFT ? -1 : 1);
        } else {
            FEditPos = key == VK_LEFT ? PrevChar(FEditText, FEditPos) : NextChar(FEditText, FEditPos);
            Invalidate();
        }
        break;
    case VK_DELETE:
        if (FEditorMode && FEditPos < FEditText.size()) {
            FEditText.erase(FEditPos, NextChar(FEditText, FEditPos) - FEditPos);
            Invalidate();
        }
        break;
    case VK_TAB:
        MoveColumn(shift & Shift(ssShift) ? -1 : 1);
        break;
    case VK_RETURN:
        if (FEditorMode) CommitEdit();
        else ShowEditor();
        break;
    case VK_F1 + 1: // F2
        ShowEditor();
        break;
    case VK_ESCAPE:
        if (FEditorMode) HideEditor();
        else if (ds->State() != TDataSetState::dsBrowse) ds->Cancel();
        break;
    case VK_SPACE:
        if (!FEditorMode && FSelectedIndex < ColumnCount() && FColumns[FSelectedIndex].CheckBox) {
            ToggleCheckBox(FSelectedIndex);
            // Clearing the key marks the space as handled.
            key = 0;
        }
        break;
    case VK_INSERT:
        if (AppendAllowed() && leaveCell()) ds->Insert();
        break;
    default:
        break;
    }
}

void TDBGrid::KeyPress(char& key)
{
    TCustomControl::KeyPress(key);
    if (key == 0 || !FLink->Active()) return;
    const bool checkColumn = FSelectedIndex < ColumnCount() && FColumns[FSelectedIndex].CheckBox;
    if (key == '\b') {
        if (FEditorMode && FEditPos > 0) {
            // Back over one whole UTF-8 character before the caret.
            const std::size_t n = PrevChar(FEditText, FEditPos);
            FEditText.erase(n, FEditPos - n);
            FEditPos = n;
            Invalidate();
        }
        return;
    }
    // Control characters are ignored, and so is a space on a check-box column, which KeyDown
    // toggles.
    if (static_cast<unsigned char>(key) < 32 || (key == ' ' && checkColumn && !FEditorMode)) return;
    // Typing into a closed cell replaces its text.
    if (!FEditorMode) {
        if (!ShowEditor()) return;
        // The first character typed into a closed cell replaces its text.
        FEditText.clear();
        FEditPos = 0;
    }
    // Each char arrives as one byte and goes in at the caret.
    FEditText.insert(FEditPos, 1, key);
    ++FEditPos;
    Invalidate();
}
