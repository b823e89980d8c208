#pragma once
// TStringGrid: a grid of texts with fixed (heading) rows and columns. The
// cells, sizes and the current cell are kept here; Qt's table shows them and
// reports clicks, cursor moves and edits.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/StdCtrls.h"

ORVANE_EXCEPTION_CLASS(EInvalidGridOperation, EPlatformError);

enum TGridOption {
    goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goDrawFocusSelected, goRowSizing,
    goColSizing, goRowMoving, goColMoving, goEditing, goTabs, goRowSelect, goAlwaysShowEditor, goThumbTracking
};
using TGridOptions = std::uint16_t;
constexpr TGridOptions GridOption(TGridOption o) { return TGridOptions(1u << o); }

using TSelectCellEvent = TEvent<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)>;
using TSetEditEvent = TEvent<void(TObject* Sender, int ACol, int ARow, const std::string& Value)>;

class TGridWidget;

class TStringGrid : public TWinControl {
    ORVANE_CLASS_INFO
public:
    explicit TStringGrid(TComponent* AOwner);
    ~TStringGrid() override;

    int ColCount() const { return FColCount; }
    void SetColCount(int v);
    int RowCount() const { return FRowCount; }
    void SetRowCount(int v);
    // Fixed columns and rows must leave at least one scrolling column or row.
    int FixedCols() const { return FFixedCols; }
    void SetFixedCols(int v);
    int FixedRows() const { return FFixedRows; }
    void SetFixedRows(int v);
    int DefaultColWidth() const { return FDefaultColWidth; }
    void SetDefaultColWidth(int v);
    int DefaultRowHeight() const { return FDefaultRowHeight; }
    void SetDefaultRowHeight(int v);
    int ColWidths(int col) const;
    void SetColWidths(int col, int width);
    int RowHeights(int row) const;
    void SetRowHeights(int row, int height);
    TGridOptions Options() const { return FOptions; }
    void SetOptions(TGridOptions v);
    TColor FixedColor() const { return FFixedColor; }
    void SetFixedColor(TColor v);

    // Cells by column, then row; out of range raises EInvalidGridOperation.
    std::string Cells(int col, int row) const;
    void SetCells(int col, int row, const std::string& v);
    TObject* Objects(int col, int row) const;
    void SetObjects(int col, int row, TObject* v);
    // All texts of a column or a row.
    std::vector<std::string> Cols(int col) const;
    std::vector<std::string> Rows(int row) const;

    // The current cell. Moving it, from code or by the user, asks
    // OnSelectCell first; a refused move keeps the current cell.
    int Col() const { return FCol; }
    void SetCol(int v) { FocusCell(v, FRow); }
    int Row() const { return FRow; }
    void SetRow(int v) { FocusCell(FCol, v); }
    bool FocusCell(int col, int row);

    // An edit the user finished (with goEditing): OnSetEditText, then the cell.
    void UserEdited(int col, int row, const std::string& text);

    TSelectCellEvent OnSelectCell;
    TSetEditEvent OnSetEditText;

protected:
    bool ClicksFromMouse() const override { return false; }
    void ApplyColor() override;

    // The in-place editor of a column (TStringAlignGrid gives columns
    // others): 0 text, and the kinds of TCellEditor.
    virtual int EditorKind(int col) const { return 0; }
    virtual std::vector<std::string> PickItems(int col) const { return {}; }
    // A check-box cell: 1 ticked, 0 not ticked; -1 for other cells.
    virtual int CheckState(int col, int row) const { return -1; }
    virtual void UserToggled(int col, int row) {}
    virtual void UserPressedEditButton() {}
    virtual std::string CellHint(int col, int row) { return {}; }

private:
    friend class TGridWidget;
    friend class TGridCellDelegate;
    void CheckCell(int col, int row) const;
    void Resize();
    void ShowAll();
    void ShowCell(int col, int row);
    void ShowCurrent();
    void ShowOptions();
    void UserMovedTo(int col, int row);

    int FColCount = 5, FRowCount = 5, FFixedCols = 1, FFixedRows = 1;
    int FDefaultColWidth = 64, FDefaultRowHeight = 24;
    std::vector<int> FColWidths, FRowHeights;
    struct TCell {
        std::string Text;
        TObject* Object = nullptr;
    };
    std::vector<std::vector<TCell>> FCells; // [row][col]
    int FCol = 1, FRow = 1;
    TGridOptions FOptions = GridOption(goFixedVertLine) | GridOption(goFixedHorzLine) | GridOption(goVertLine) |
                            GridOption(goHorzLine) | GridOption(goRangeSelect);
    TColor FFixedColor = clBtnFace;
    int FSyncing = 0;
};

// The in-place editors a column of a TStringAlignGrid can have.
enum TCellEditor { ceText, ceEllipsis, cePickList, ceCheckBox };

using TShowHintCellEvent = TEvent<void(TObject* Sender, int ACol, int ARow, std::string& Hint)>;

// TStringAlignGrid: a string grid whose columns have their own in-place
// editors: a text edit with an ellipsis button (the button, OnEditButtonClick,
// is the column's pick), a drop-down list of fixed items, or a check box
// that shows and stores one of two values (clicking it or Space toggles it).
// Each cell can have its own hint (OnShowHintCell).
class TStringAlignGrid : public TStringGrid {
    ORVANE_CLASS_INFO
public:
    explicit TStringAlignGrid(TComponent* AOwner);

    TCellEditor ColEditor(int col) const;
    // Items: the drop-down's lines, or for a check box "ticked;not ticked".
    void SetColEditor(int col, TCellEditor editor, const std::vector<std::string>& items = {});
    std::vector<std::string> ColItems(int col) const;
    // A cell as its editor reads it: a check-box cell gives its ticked value
    // when it holds it and the other value otherwise (also when untouched).
    std::string CellValue(int col, int row) const;
    // Whether the grid can be edited now (goEditing).
    bool Editable() const { return Options() & GridOption(goEditing); }

    // Removes a data row; the last data row is emptied instead.
    void DeleteRow(int row);

    TNotifyEvent OnEditButtonClick;
    TShowHintCellEvent OnShowHintCell;

    // The user toggles a check-box cell / presses the ellipsis button of the
    // current cell (the widget reports them; tests call them).
    void UserToggled(int col, int row) override;
    void UserPressedEditButton() override;

protected:
    int EditorKind(int col) const override { return ColEditor(col); }
    std::vector<std::string> PickItems(int col) const override { return ColItems(col); }
    int CheckState(int col, int row) const override;
    std::string CellHint(int col, int row) override;
    void KeyDown(std::uint16_t& key, TShiftState shift) override;

private:
    struct TColumnEditor {
        TCellEditor Kind = ceText;
        std::vector<std::string> Items;
    };
    std::vector<TColumnEditor> FEditors;
};
