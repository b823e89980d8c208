/*
 * Shows a TStringGrid's cells in a QTableWidget and turns the user's moves, edits, clicks and
 * tooltips back into grid calls. The grid keeps its own cell text, objects, sizes, fixed counts
 * and current cell. ShowCell, ShowAll and ShowCurrent copy that state into the widget. The
 * widget's signals and the commitData override call UserMovedTo, UserEdited and UserToggled, which
 * check the grid's rules and raise its events before anything is stored. TStringAlignGrid adds
 * per-column editor kinds, check-box columns stored as one of two strings, cell hints and row
 * deletion.
 */
#include "platform/ui/Grids.h"

#include <QComboBox>
#include <QPoint>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>
#include <optional>

#include "platform/ui/internal/ControlSignals.h"
#include "platform/ui/internal/QtBridge.h"

// The in-place editors by the column's kind: a line edit, a line edit with
// an ellipsis button beside it, or a drop-down list; check-box cells have
// none (a click toggles them). Cell hints come from the grid.
class TGridCellDelegate : public QStyledItemDelegate {
public:
    TGridCellDelegate(TStringGrid* grid, QObject* parent) : QStyledItemDelegate(parent), FGrid(grid) {}

    // Each editor is tagged with its own cell as QPoint(column, row), so x is the column and y the
    // row when commitData reads it back.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = MakeEditor(parent, option, index);
        // The cell an editor belongs to: Qt commits an editor after the
        // current cell has already moved on.
        if (editor) editor->setProperty(CellProperty, QPoint(index.column(), index.row()));
        return editor;
    }
    static constexpr const char* CellProperty = "orvaneCell";

    QWidget* MakeEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        // A null editor for check-box cells means Qt opens no editor there; the cellClicked
        // handler toggles them instead.
        switch (FGrid->EditorKind(index.column())) {
        case ceCheckBox: return nullptr;
        case cePickList: {
            auto* combo = new QComboBox(parent);
            // The list holds only the column's items. setEditorData later selects the entry
            // matching the cell text.
            for (const std::string& item : FGrid->PickItems(index.column())) combo->addItem(ToQString(item));
            return combo;
        }
        case ceEllipsis: {
            auto* frame = new QWidget(parent);
            frame->setAutoFillBackground(true);
            auto* layout = new QHBoxLayout(frame);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            auto* edit = new QLineEdit(frame);
            edit->setFrame(false);
            auto* button = new QToolButton(frame);
            button->setObjectName("EditButton");
            button->setText("...");
            button->setFocusPolicy(Qt::NoFocus);
            layout->addWidget(edit);
            layout->addWidget(button);
            // The focus proxy sends the frame's focus into the line edit. NoFocus on the button
            // lets a click on "..." leave focus in the edit.
            frame->setFocusProxy(edit);
            TStringGrid* grid = FGrid;
            // The lambda copies the grid pointer rather than capturing the delegate, and it asks
            // the grid for the button press. TStringAlignGrid raises OnEditButtonClick only when
            // the current column is ceEllipsis.
            QObject::connect(button, &QToolButton::clicked, button,
                             [grid] { RunFromWidget(grid, [grid] { grid->UserPressedEditButton(); }); });
            return frame;
        }
        default: return QStyledItemDelegate::createEditor(parent, option, index);
        }
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QString text = index.data(Qt::EditRole).toString();
        // findText gives -1 for text not in the list, and setCurrentIndex(-1) leaves the combo
        // with no selection.
        if (auto* combo = qobject_cast<QComboBox*>(editor)) combo->setCurrentIndex(combo->findText(text));
        else if (auto* edit = EditOf(editor)) edit->setText(text);
    }
    // Left empty so Qt never writes an edit into the table's items. TGridWidget::commitData
    // reports the text to the grid, and SetCells then redraws the cell.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        // Every tooltip event on a valid cell is handled here and returns true, so Qt's own item
        // tooltip never shows. An empty hint, or ShowHint off, hides any tooltip.
        if (event->type() != QEvent::ToolTip || !index.isValid()) return false;
        std::string hint;
        if (FGrid->ShowHint()) RunFromWidget(FGrid, [&] { hint = FGrid->CellHint(index.column(), index.row()); });
        if (hint.empty()) QToolTip::hideText();
        else QToolTip::showText(event->globalPos(), ToQString(hint), view);
        return true;
    }

    // The text an editor holds.
    static std::optional<std::string> EditorText(QWidget* editor)
    {
        // The combo is tried first. Otherwise the line edit is either the editor itself or, for
        // the ellipsis frame, its child. Any other widget yields nullopt, so nothing is committed.
        if (auto* combo = qobject_cast<QComboBox*>(editor)) return FromQString(combo->currentText());
        if (auto* edit = EditOf(editor)) return FromQString(edit->text());
        return std::nullopt;
    }

private:
    static QLineEdit* EditOf(QWidget* editor)
    {
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) return edit;
        // A null editor gives null rather than calling findChild.
        return editor ? editor->findChild<QLineEdit*>() : nullptr;
    }
    TStringGrid* FGrid;
};

// The grid's widget: a finished edit is reported to the layer instead of
// being written into the table.
class TGridWidget : public QTableWidget {
public:
    explicit TGridWidget(TStringGrid* grid) : FGrid(grid) { setItemDelegate(new TGridCellDelegate(grid, this)); }

protected:
    // Uses the cell stored on the editor, not the current cell, which may already have moved when
    // Qt commits.
    void commitData(QWidget* editor) override
    {
        const std::optional<std::string> text = TGridCellDelegate::EditorText(editor);
        const QVariant cell = editor ? editor->property(TGridCellDelegate::CellProperty) : QVariant();
        if (!text || !cell.isValid()) return;
        const QPoint at = cell.toPoint();
        // Only the upper bounds are tested because the stored indices come from a valid model
        // index.
        if (at.x() >= FGrid->ColCount() || at.y() >= FGrid->RowCount()) return; // its row was deleted meanwhile
        RunFromWidget(FGrid, [&] { FGrid->UserEdited(at.x(), at.y(), *text); });
    }

private:
    TStringGrid* FGrid;
};

const TClassInfo& TStringGrid::StaticClass()
{
    // Built once on first call. The list names the elements of the Options set.
    static const TClassInfo info =
        TClassBuilder<TStringGrid>("TStringGrid", TWinControl::StaticClass())
            .Prop<int>("ColCount", &TStringGrid::ColCount, &TStringGrid::SetColCount)
            .Prop<int>("DefaultColWidth", &TStringGrid::DefaultColWidth, &TStringGrid::SetDefaultColWidth)
            .Prop<int>("DefaultRowHeight", &TStringGrid::DefaultRowHeight, &TStringGrid::SetDefaultRowHeight)
            .Prop<TColor>("FixedColor", &TStringGrid::FixedColor, &TStringGrid::SetFixedColor)
            .Prop<int>("FixedCols", &TStringGrid::FixedCols, &TStringGrid::SetFixedCols)
            .Prop<int>("FixedRows", &TStringGrid::FixedRows, &TStringGrid::SetFixedRows)
            .SetProp<TGridOptions>("Options", &TStringGrid::Options, &TStringGrid::SetOptions,
                                   {"goFixedVertLine", "goFixedHorzLine", "goVertLine", "goHorzLine", "goRangeSelect",
                                    "goDrawFocusSelected", "goRowSizing", "goColSizing", "goRowMoving", "goColMoving",
                                    "goEditing", "goTabs", "goRowSelect", "goAlwaysShowEditor", "goThumbTracking"})
            .Prop<int>("RowCount", &TStringGrid::RowCount, &TStringGrid::SetRowCount)
            .Field("OnSelectCell", &TStringGrid::OnSelectCell)
            .Field("OnSetEditText", &TStringGrid::OnSetEditText)
            .Build();
    return info;
}

// The widget is installed before the signals are connected and before Resize and ShowOptions.
// Those two call ShowAll, which does nothing while no widget is set.
TStringGrid::TStringGrid(TComponent* AOwner) : TWinControl(AOwner, TNoWidget{})
{
    auto* w = new TGridWidget(this);
    // Fixed rows and columns are drawn as ordinary cells in FFixedColor, so the table's own
    // headers are hidden.
    w->horizontalHeader()->hide(); // fixed rows and columns are ordinary cells here
    w->verticalHeader()->hide();
    w->setSelectionMode(QAbstractItemView::SingleSelection);
    SetColor(clWindow);
    SetWidget(w);
    SetTabStop(true);
    SetBounds(0, 0, 320, 120);
    QObject::connect(w, &QTableWidget::currentCellChanged, w, [this](int row, int col) {
        // Moves the grid makes itself run under TSyncGuard on FSyncing and are skipped here, so
        // setCurrentCell in ShowCurrent does not re-enter UserMovedTo.
        if (FSyncing) return;
        RunFromWidget(this, [&] { UserMovedTo(col, row); });
    });
    QObject::connect(w, &QTableWidget::cellClicked, w, [this](int row, int col) {
        // A negative CheckState marks a column that is not a check box. Clicks toggle only while
        // goEditing is set.
        if (CheckState(col, row) < 0 || !(FOptions & GridOption(goEditing))) return;
        RunFromWidget(this, [&] { UserToggled(col, row); });
    });
    Resize();
    ShowOptions();
}

TStringGrid::~TStringGrid()
{
    BeginDestroy();
    DestroyWidget();
}

// Throws for any index outside [0, count). It does not exclude fixed cells.
void TStringGrid::CheckCell(int col, int row) const
{
    if (col < 0 || col >= FColCount || row < 0 || row >= FRowCount)
        throw EInvalidGridOperation("Grid index out of range");
}

// The cell rows and columns grow with empty cells or shrink. New widths and heights take the
// current defaults, and existing sizes are kept.
void TStringGrid::Resize()
{
    FCells.resize(FRowCount);
    for (auto& r : FCells) r.resize(FColCount);
    FColWidths.resize(FColCount, FDefaultColWidth);
    FRowHeights.resize(FRowCount, FDefaultRowHeight);
    // The current cell stays inside the scrolling part.
    FCol = std::clamp(FCol, FFixedCols, FColCount - 1);
    FRow = std::clamp(FRow, FFixedRows, FRowCount - 1);
    ShowAll();
}

void TStringGrid::SetColCount(int v)
{
    // At least one column always remains. Example: ColCount 5, FixedCols 3, SetColCount(2) lowers
    // FixedCols to 1, so one scrolling column is left.
    v = std::max(v, 1);
    if (v <= FFixedCols) FFixedCols = v - 1;
    FColCount = v;
    Resize();
}

void TStringGrid::SetRowCount(int v)
{
    v = std::max(v, 1);
    if (v <= FFixedRows) FFixedRows = v - 1;
    FRowCount = v;
    Resize();
}

void TStringGrid::SetFixedCols(int v)
{
    // Unlike SetColCount, this throws rather than adjusting, because at least one non-fixed column
    // must remain.
    if (v < 0 || v >= FColCount) throw EInvalidGridOperation("Fixed column count must be less than column count");
    FFixedCols = v;
    Resize();
}

void TStringGrid::SetFixedRows(int v)
{
    if (v < 0 || v >= FRowCount) throw EInvalidGridOperation("Fixed row count must be less than row count");
    FFixedRows = v;
    Resize();
}

void TStringGrid::SetDefaultColWidth(int v)
{
    FDefaultColWidth = std::max(0, v);
    // Overwrites every width set through SetColWidths, not only new columns.
    std::fill(FColWidths.begin(), FColWidths.end(), FDefaultColWidth);
    ShowAll();
}

void TStringGrid::SetDefaultRowHeight(int v)
{
    FDefaultRowHeight = std::max(0, v);
    std::fill(FRowHeights.begin(), FRowHeights.end(), FDefaultRowHeight);
    ShowAll();
}

int TStringGrid::ColWidths(int col) const
{
    // Validates only the column; row 0 always exists because RowCount is at least 1.
    CheckCell(col, 0);
    return FColWidths[col];
}

void TStringGrid::SetColWidths(int col, int width)
{
    CheckCell(col, 0);
    FColWidths[col] = std::max(0, width);
    // The guard covers the widget call so any signal it causes is not taken as a user move.
    TSyncGuard guard(FSyncing);
    WidgetAs<QTableWidget>(Widget())->setColumnWidth(col, FColWidths[col]);
}

int TStringGrid::RowHeights(int row) const
{
    CheckCell(0, row);
    return FRowHeights[row];
}

void TStringGrid::SetRowHeights(int row, int height)
{
    CheckCell(0, row);
    FRowHeights[row] = std::max(0, height);
    TSyncGuard guard(FSyncing);
    WidgetAs<QTableWidget>(Widget())->setRowHeight(row, FRowHeights[row]);
}

void TStringGrid::SetOptions(TGridOptions v)
{
    FOptions = v;
    ShowOptions();
}

void TStringGrid::SetFixedColor(TColor v)
{
    FFixedColor = v;
    ShowAll();
}

std::string TStringGrid::Cells(int col, int row) const
{
    CheckCell(col, row);
    return FCells[row][col].Text;
}

void TStringGrid::SetCells(int col, int row, const std::string& v)
{
    CheckCell(col, row);
    FCells[row][col].Text = v;
    ShowCell(col, row);
}

TObject* TStringGrid::Objects(int col, int row) const
{
    CheckCell(col, row);
    return FCells[row][col].Object;
}

void TStringGrid::SetObjects(int col, int row, TObject* v)
{
    CheckCell(col, row);
    // Only stored; the widget shows nothing for objects.
    FCells[row][col].Object = v;
}

std::vector<std::string> TStringGrid::Cols(int col) const
{
    CheckCell(col, 0);
    std::vector<std::string> out;
    // One entry per row, fixed rows included.
    for (const auto& r : FCells) out.push_back(r[col].Text);
    return out;
}

std::vector<std::string> TStringGrid::Rows(int row) const
{
    CheckCell(0, row);
    std::vector<std::string> out;
    for (const auto& c : FCells[row]) out.push_back(c.Text);
    return out;
}

bool TStringGrid::FocusCell(int col, int row)
{
    // Fixed cells are refused by an exception, while UserMovedTo quietly ignores them.
    if (col < FFixedCols || col >= FColCount || row < FFixedRows || row >= FRowCount)
        throw EInvalidGridOperation("Grid index out of range");
    // Reselecting the current cell returns true without raising OnSelectCell.
    if (col == FCol && row == FRow) return true;
    bool canSelect = true;
    // The handler may set canSelect false to keep the current cell.
    OnSelectCell(this, col, row, canSelect);
    if (canSelect) {
        FCol = col;
        FRow = row;
    }
    // Runs whether or not the move was accepted, so after a refusal the widget returns to FCol,
    // FRow.
    ShowCurrent();
    return canSelect;
}

void TStringGrid::UserMovedTo(int col, int row)
{
    // A fixed cell or a refused cell: the widget goes back to the current one.
    if (col < FFixedCols || col >= FColCount || row < FFixedRows || row >= FRowCount) {
        ShowCurrent();
        return;
    }
    try {
        FocusCell(col, row);
    } catch (...) {
        ShowCurrent();
        throw;
    }
}

void TStringGrid::UserEdited(int col, int row, const std::string& text)
{
    // Edits are silently dropped without goEditing or on fixed cells; the index check below throws
    // only for cells past the end.
    if (!(FOptions & GridOption(goEditing)) || col < FFixedCols || row < FFixedRows) return;
    CheckCell(col, row);
    // Raised before storing, so a handler reading Cells still sees the old text; an exception from
    // it leaves the cell unchanged.
    OnSetEditText(this, col, row, text);
    SetCells(col, row, text);
}

void TStringGrid::ShowCell(int col, int row)
{
    auto* w = WidgetAs<QTableWidget>(Widget());
    if (!w) return;
    TSyncGuard guard(FSyncing);
    QTableWidgetItem* item = w->item(row, col);
    if (!item) {
        item = new QTableWidgetItem;
        w->setItem(row, col, item);
    }
    // Fixed cells never show a check box, even in a check-box column.
    const bool fixed = col < FFixedCols || row < FFixedRows;
    const int check = fixed ? -1 : CheckState(col, row);
    // A check-box cell shows only its tick, never its stored string.
    item->setText(check < 0 ? ToQString(FCells[row][col].Text) : QString());
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (!fixed) {
        flags |= Qt::ItemIsSelectable;
        // Check-box cells are never editable as text, which keeps the delegate from opening an
        // editor on them.
        if ((FOptions & GridOption(goEditing)) && check < 0) flags |= Qt::ItemIsEditable;
    }
    item->setFlags(flags);
    if (check >= 0) item->setCheckState(check ? Qt::Checked : Qt::Unchecked);
    else item->setData(Qt::CheckStateRole, QVariant());
    if (fixed) item->setBackground(ToQColor(FFixedColor));
    else item->setData(Qt::BackgroundRole, QVariant());
}

void TStringGrid::ShowAll()
{
    auto* w = WidgetAs<QTableWidget>(Widget());
    if (!w) return;
    {
        // ShowCell takes its own guard per cell.
        TSyncGuard guard(FSyncing);
        w->setColumnCount(FColCount);
        w->setRowCount(FRowCount);
        for (int c = 0; c < FColCount; ++c) w->setColumnWidth(c, FColWidths[c]);
        for (int r = 0; r < FRowCount; ++r) w->setRowHeight(r, FRowHeights[r]);
    }
    // Rows and columns are counted from FCells here, so Resize must size FCells before calling
    // this.
    for (int r = 0; r < FRowCount; ++r)
        for (int c = 0; c < FColCount; ++c) ShowCell(c, r);
    ShowCurrent();
}

void TStringGrid::ShowCurrent()
{
    auto* w = WidgetAs<QTableWidget>(Widget());
    if (!w) return;
    TSyncGuard guard(FSyncing);
    w->setCurrentCell(FRow, FCol);
}

void TStringGrid::ShowOptions()
{
    auto* w = WidgetAs<QTableWidget>(Widget());
    TSyncGuard guard(FSyncing);
    // Lines show if either vertical or horizontal lines are enabled; the two cannot be shown
    // separately.
    w->setShowGrid(FOptions & (GridOption(goVertLine) | GridOption(goHorzLine)));
    w->setSelectionBehavior(FOptions & GridOption(goRowSelect) ? QAbstractItemView::SelectRows
                                                              : QAbstractItemView::SelectItems);
    QAbstractItemView::EditTriggers triggers = QAbstractItemView::NoEditTriggers;
    if (FOptions & GridOption(goEditing)) {
        triggers = QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                   QAbstractItemView::AnyKeyPressed;
        // The editor opens on the cell the user moves to.
        if (FOptions & GridOption(goAlwaysShowEditor)) triggers |= QAbstractItemView::CurrentChanged;
    }
    w->setEditTriggers(triggers);
    w->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Redraws every cell, because goEditing changes which items are editable.
    ShowAll();
}

void TStringGrid::ApplyColor()
{
    if (!Widget()) return;
    QPalette p = Widget()->palette();
    // Only the Base role is set, which Qt uses for cell backgrounds; fixed cells keep FFixedColor
    // from ShowCell.
    p.setColor(QPalette::Base, ToQColor(Color()));
    Widget()->setPalette(p);
}

const TClassInfo& TStringAlignGrid::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TStringAlignGrid>("TStringAlignGrid", TStringGrid::StaticClass())
                                       .Field("OnEditButtonClick", &TStringAlignGrid::OnEditButtonClick)
                                       .Field("OnShowHintCell", &TStringAlignGrid::OnShowHintCell)
                                       .Build();
    return info;
}

TStringAlignGrid::TStringAlignGrid(TComponent* AOwner) : TStringGrid(AOwner) {}

TCellEditor TStringAlignGrid::ColEditor(int col) const
{
    // FEditors may be shorter than the column count; columns past its end are plain text.
    return col >= 0 && col < static_cast<int>(FEditors.size()) ? FEditors[col].Kind : ceText;
}

std::vector<std::string> TStringAlignGrid::ColItems(int col) const
{
    return col >= 0 && col < static_cast<int>(FEditors.size()) ? FEditors[col].Items : std::vector<std::string>{};
}

void TStringAlignGrid::SetColEditor(int col, TCellEditor editor, const std::vector<std::string>& items)
{
    if (col < 0 || col >= ColCount()) throw EInvalidGridOperation("Grid index out of range");
    // Items[0] is the ticked value and Items[1] the unticked value, as CheckState and UserToggled
    // use them.
    if (editor == ceCheckBox && items.size() != 2)
        throw EInvalidGridOperation("A check-box column needs its ticked and unticked values");
    // Grows only, so columns removed by SetColCount keep their entries.
    if (static_cast<int>(FEditors.size()) <= col) FEditors.resize(col + 1);
    FEditors[col] = {editor, items};
    // Writing each non-fixed cell its own text makes ShowCell redraw it under the new editor kind.
    for (int r = FixedRows(); r < RowCount(); ++r) SetCells(col, r, Cells(col, r)); // shown anew
}

std::string TStringAlignGrid::CellValue(int col, int row) const
{
    const std::string text = Cells(col, row);
    if (ColEditor(col) != ceCheckBox) return text;
    const std::vector<std::string> values = ColItems(col);
    // Any text other than the ticked value reads as unticked. Example: items {"Y", "N"}, cell ""
    // gives "N".
    return text == values[0] ? values[0] : values[1];
}

int TStringAlignGrid::CheckState(int col, int row) const
{
    if (ColEditor(col) != ceCheckBox) return -1;
    // Returns 1 only for an exact match of Items[0], so empty or unknown text shows unticked.
    return Cells(col, row) == FEditors[col].Items[0] ? 1 : 0;
}

void TStringAlignGrid::UserToggled(int col, int row)
{
    if (!Editable() || ColEditor(col) != ceCheckBox || row < FixedRows()) return;
    const std::vector<std::string>& values = FEditors[col].Items;
    // Goes through UserEdited, so goEditing is checked again and OnSetEditText fires. A ticked
    // cell gets Items[1] and an unticked one Items[0].
    UserEdited(col, row, CheckState(col, row) ? values[1] : values[0]);
}

void TStringAlignGrid::UserPressedEditButton()
{
    if (ColEditor(Col()) == ceEllipsis) OnEditButtonClick(this);
}

std::string TStringAlignGrid::CellHint(int col, int row)
{
    std::string hint;
    OnShowHintCell(this, col, row, hint);
    return hint;
}

void TStringAlignGrid::KeyDown(std::uint16_t& key, TShiftState shift)
{
    TStringGrid::KeyDown(key, shift);
    // Space on a check-box column toggles the current cell after the base handling. Setting key to
    // 0 marks it as consumed.
    if (key == VK_SPACE && ColEditor(Col()) == ceCheckBox) {
        UserToggled(Col(), Row());
        key = 0;
    }
}

void TStringAlignGrid::DeleteRow(int row)
{
    if (row < FixedRows() || row >= RowCount()) throw EInvalidGridOperation("Grid index out of range");
    // The last non-fixed row is cleared rather than removed, so one scrolling row always remains.
    if (RowCount() - FixedRows() <= 1) {
        for (int c = 0; c < ColCount(); ++c) SetCells(c, row, "");
        return;
    }
    // Moves text up one row through SetCells, then drops the last row. Example: RowCount 4,
    // FixedRows 1, DeleteRow(1) copies rows 2 and 3 into 1 and 2, and RowCount becomes 3.
    for (int r = row; r + 1 < RowCount(); ++r)
        for (int c = 0; c < ColCount(); ++c) SetCells(c, r, Cells(c, r + 1));
    SetRowCount(RowCount() - 1);
}
