#pragma once
// TDBGrid: a data-aware grid over a TDataSource. Its columns come from the
// dataset's visible fields; only the rows on screen are painted, each read
// through TClientDataSet::TRowReader, so painting never moves the cursor.
// Derived grids change the steps that are virtual: the cell colours, the
// check-box picture, the drawing of a data cell and the painting as a whole.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/DataSource.h"
#include "platform/ui/Controls.h"

enum TDBGridOption {
    dgEditing,     // cells may be edited
    dgTitles,      // a title row
    dgIndicator,   // an indicator column marking the current record
    dgColLines,    // lines between columns
    dgRowLines,    // lines between rows
    dgRowSelect,   // the whole row is selected, never a single cell
    dgAllowInsert  // keys and presses below the last record may append
};
using TDBGridOptions = std::uint16_t;
constexpr TDBGridOptions DBGridOption(TDBGridOption o) { return TDBGridOptions(1u << o); }

// The state of a cell being drawn: a title or indicator cell is fixed.
enum TGridDrawStateElement { gdSelected, gdFocused, gdFixed };
using TGridDrawState = std::uint8_t;
constexpr TGridDrawState GridDrawState(TGridDrawStateElement e) { return TGridDrawState(1u << e); }

using TCalcCellColorsEvent =
    TEvent<void(TObject* Sender, TField* Field, TGridDrawState State, bool Highlight, TFont* AFont, TBrush* ABrush)>;

struct TDBGridColumn {
    TField* Field = nullptr;
    std::string Title;
    int Width = 64;
    bool ReadOnly = false;
    bool CheckBox = false;
    std::string Checked, Unchecked; // the stored values of a check-box column
};

class TDBGrid : public TCustomControl {
    ORVANE_CLASS_INFO
public:
    explicit TDBGrid(TComponent* AOwner);
    ~TDBGrid() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* value);
    TClientDataSet* DataSet() const;

    TDBGridOptions Options() const { return FOptions; }
    void SetOptions(TDBGridOptions value);
    bool HasOption(TDBGridOption o) const { return FOptions & DBGridOption(o); }
    TFont* TitleFont() const { return FTitleFont.get(); }
    void SetTitleFont(TFont* value);
    TColor TitleColor() const { return FTitleColor; }
    void SetTitleColor(TColor value);
    int DefaultRowHeight() const { return FDefaultRowHeight; }
    void SetDefaultRowHeight(int value);
    int LineWidth() const { return FLineWidth; }

    // Columns, from the dataset's visible fields whenever it opens or its
    // fields change: display label, display width (in widths of "0") and
    // read-only; check boxes from the dataset's control-type list.
    int ColumnCount() const { return static_cast<int>(FColumns.size()); }
    const TDBGridColumn& Column(int index) const { return FColumns.at(index); }
    TDBGridColumn& Column(int index) { return FColumns.at(index); }
    int ColumnOf(std::string_view fieldName) const; // -1 when not shown
    int IndicatorWidth() const { return HasOption(dgIndicator) ? 11 : 0; }

    // The selected column (an index into the columns) and the first
    // visible one (the horizontal scroll position).
    int SelectedIndex() const { return FSelectedIndex; }
    void SetSelectedIndex(int value);
    int LeftCol() const { return FLeftCol; }
    void SetLeftCol(int value);
    // The first row on screen (from 0) and how many rows fit.
    int TopRow() const { return FTopRow; }
    int VisibleRowCount() const;
    int TitleHeight() const { return HasOption(dgTitles) ? FDefaultRowHeight : 0; }
    // The rectangle of a data cell on screen (empty when not visible).
    TRect CellRect(int column, int row) const;
    // The record row and column under a point of the client area: the row
    // is -1 outside the records on screen, the column -1 on the indicator
    // or right of the last column; false when the point is on no row.
    bool CellAt(int x, int y, int& column, int& row) const;

    // The cell editor: opens on the selected cell (dgEditing, not read-only),
    // holds the typed text and writes it through the field's OnSetText when
    // it has one, else through its edit-text parser (then OnValidate). A refusal (EAbort included) keeps the
    // old value and the editor open with the text; other exceptions then
    // propagate.
    bool EditorMode() const { return FEditorMode; }
    bool ShowEditor();
    void HideEditor();
    const std::string& EditText() const { return FEditText; }
    // The caret: a byte position in EditText at a character's start. Left
    // and Right move it by a character, Home and End to the ends; typing
    // inserts there, Backspace and Delete remove the character before and
    // after it. Opening the editor puts it at the end.
    std::size_t EditPos() const { return FEditPos; }
    void SetEditText(const std::string& text);
    // Writes the editor's text; false when it was refused.
    bool CommitEdit();
    // A check-box cell stores its other value.
    void ToggleCheckBox(int column);

    // Cells by field name and record number (from 1), for drivers that
    // script the grid. The text of a cell as shown (a check box's stored
    // value), read without moving the cursor; "" when there is no such cell.
    std::string CellText(std::string_view fieldName, int recNo) const;
    // Moves to the record and column and enters the text as the user would;
    // false when the cell cannot be edited or its field refused the text. An
    // editor left open on that cell by a refusal takes the new text instead.
    bool SetCellText(std::string_view fieldName, int recNo, const std::string& text);
    // Moves to the record and column; a check-box cell toggles.
    bool ClickCell(std::string_view fieldName, int recNo);

    // A new size keeps the current row on screen.
    void SetBounds(int left, int top, int width, int height) override;

    // Whether the user may append records here (dgAllowInsert and dgEditing,
    // over a dataset that may be written).
    bool AppendAllowed() const;

    // Keys as the user presses them (also for tests and drivers).
    void KeyDown(std::uint16_t& key, TShiftState shift) override;
    void KeyPress(char& key) override;

    TCalcCellColorsEvent OnCalcCellColors;

protected:
    void Paint() override;
    // A left press selects the record and column under it and toggles a
    // check-box cell; a double click opens the editor.
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void DblClick() override;
    // The colours of a cell about to be drawn; the default raises
    // OnCalcCellColors.
    virtual void CalcCellColors(TField* field, TGridDrawState state, bool highlight, TFont* font, TBrush* brush);
    // A check-box cell: the default fills it and draws a plain box.
    virtual void DrawCheckBox(const TRect& rect, bool checked);
    // A data cell, read through the row being painted.
    virtual void DrawDataCell(const TRect& rect, int column, TGridDrawState state);
    // Rows of the dataset as the grid shows them, and the current one.
    int RowCount() const;
    int CurrentRow() const;
    // The row being painted, -1 outside painting.
    int PaintingRow() const { return FPaintingRow; }
    // Whether the link may write to the dataset.
    bool LinkReadOnly() const;
    // Makes the current row visible and repaints.
    void ScrollToCurrent();
    // The grid's rows changed: columns are rebuilt when `layout`.
    virtual void LinkChanged(bool layout);
    // The bars: vertical over the rows (TopRow), horizontal over the columns
    // (LeftCol).
    void Scroll(TScrollBarKind kind, int pos) override;

private:
    // Left edge of a column in the client area, counted from LeftCol.
    int ColumnLeft(int column) const;
    class TGridLink;
    friend class TGridLink;
    void BuildColumns();
    void PaintTitles();
    void MoveColumn(int delta);
    bool MoveToRow(int row);
    bool SelectColumn(int column);
    void UpdateScrollBars();

    std::unique_ptr<TGridLink> FLink;
    TDBGridOptions FOptions;
    std::unique_ptr<TFont> FTitleFont;
    TColor FTitleColor = clBtnFace;
    int FDefaultRowHeight = 18;
    int FLineWidth = 1;
    std::vector<TDBGridColumn> FColumns;
    int FSelectedIndex = 0;
    int FLeftCol = 0;
    int FTopRow = 0;
    bool FEditorMode = false;
    std::string FEditText;
    std::size_t FEditPos = 0;
    int FPaintingRow = -1;
};
