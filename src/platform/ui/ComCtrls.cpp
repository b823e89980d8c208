/*
 * Builds a list view, a page control and a tool bar on Qt widgets, while the state stays in layer
 * objects: items, columns, pages and buttons. The Show and Layout methods push layer changes into
 * the widgets under a TSyncGuard, so the widget signals they provoke are ignored. User input comes
 * back through event filters and signal handlers wrapped in RunFromWidget, which update that state
 * and raise events. The tab bar never switches pages by itself; presses go through UserSelectTab
 * and ChangeByUser. Pages and tool buttons join their container when their parent is set.
 */
#include "platform/ui/ComCtrls.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>

#include "platform/ui/Menus.h"
#include "platform/ui/internal/ControlSignals.h"
#include "platform/ui/internal/GraphicsQt.h"
#include "platform/ui/internal/QtBridge.h"

namespace {

Qt::Alignment QtAlignment(TAlignment a)
{
    // Vertical centring is added to every alignment.
    const Qt::Alignment h = a == taRightJustify ? Qt::AlignRight : a == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    return h | Qt::AlignVCenter;
}

[[noreturn]] void IndexError(int index)
{
    // Every index check in this file raises this, for example "List index out of bounds (5)".
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

} // namespace

// ---------------------------------------------------------------------------
// Widgets

// The list view's widget. Its in-place editor reports the typed caption to
// the layer instead of writing it into the item; the layer decides.
class TListViewWidget : public QTreeWidget {
public:
    explicit TListViewWidget(TListView* view) : FView(view) {}

    void CloseEditorOf(QTreeWidgetItem* item)
    {
        // The editor lives as the index widget of column 0, the only column that is edited.
        if (QWidget* editor = indexWidget(indexFromItem(item, 0))) closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    QLineEdit* EditorOf(QTreeWidgetItem* item) const
    {
        return qobject_cast<QLineEdit*>(indexWidget(indexFromItem(item, 0)));
    }

protected:
    void commitData(QWidget* editor) override
    {
        // The base class is not called, so Qt never writes the typed text into the row.
        // EditCommitted decides, and an accepted caption comes back through SetCaption and
        // ShowItem.
        auto* edit = qobject_cast<QLineEdit*>(editor);
        if (!edit) return;
        const std::string text = FromQString(edit->text());
        RunFromWidget(FView, [&] { FView->EditCommitted(text); });
    }
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        // After Qt closes the editor, the view forgets the item being edited, unless the view is
        // being destroyed.
        QTreeWidget::closeEditor(editor, hint);
        if (!FView->Destroying()) FView->FEditing = nullptr;
    }

private:
    TListView* FView;
};

// Clicks on the list's viewport (where Qt delivers them) become the
// control's OnClick and OnDblClick.
class TListViewportFilter : public QObject {
public:
    explicit TListViewportFilter(TListView* view) : FView(view) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        // A left release becomes OnClick and any double click becomes OnDblClick; returning false
        // lets Qt still handle the event, for example to change the selection.
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            RunFromWidget(FView, [this] { FView->Click(); });
        else if (event->type() == QEvent::MouseButtonDblClick)
            RunFromWidget(FView, [this] { FView->OnDblClick(FView); });
        return false;
    }

private:
    TListView* FView;
};

// The tab row: Qt's own painting, or the page control's OnDrawTab.
class TOwnerTabBar : public QTabBar {
public:
    TOwnerTabBar(TPageControl* control, QWidget* parent) : QTabBar(parent), FControl(control) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // Qt paints the row itself when owner drawing is off, when DrawsTabs says no, or during
        // destruction.
        if (!FControl->FOwnerDraw || !FControl->DrawsTabs() || FControl->Destroying()) {
            QTabBar::paintEvent(event);
            return;
        }
        TBitmap row;
        // The layer draws the tabs into an off-screen bitmap, which is then copied in one piece;
        // an empty bitmap leaves the row unpainted.
        RunFromWidget(FControl, [&] { FControl->PaintTabsTo(row); });
        if (row.Empty()) return;
        QPainter p(this);
        p.drawImage(0, 0, ImageOf(row));
    }

private:
    TPageControl* FControl;
};

// A press on a tab is reported to the page control, which decides whether
// the page changes; the tab bar never changes its current tab by itself.
class TTabBarFilter : public QObject {
public:
    explicit TTabBarFilter(TPageControl* control) : FControl(control) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            // Presses of other mouse buttons are swallowed too.
            if (me->button() != Qt::LeftButton) return true;
            const int tab = WidgetAs<QTabBar>(FControl->FTabBar)->tabAt(me->position().toPoint());
            // A press outside every tab (tabAt gives −1) does nothing; returning true keeps
            // QTabBar from switching tabs by itself.
            if (tab >= 0) RunFromWidget(FControl, [&] { FControl->UserSelectTab(tab); });
            return true;
        }
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        // These events are swallowed as well, so the tab bar cannot act on them and move its
        // current tab on its own.
        case QEvent::KeyPress: return true;
        default: return false;
        }
    }

private:
    TPageControl* FControl;
};

// ---------------------------------------------------------------------------
// TListColumn, TListColumns

const TClassInfo& TListColumn::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TListColumn>("TListColumn", TObject::StaticClass())
                                       .Prop<std::string>("Caption", &TListColumn::Caption, &TListColumn::SetCaption)
                                       .Prop<int>("Width", &TListColumn::Width, &TListColumn::SetWidth)
                                       .Prop<TAlignment>("Alignment", &TListColumn::Alignment,
                                                         &TListColumn::SetAlignment,
                                                         {"taLeftJustify", "taRightJustify", "taCenter"})
                                       .Build();
    return info;
}

void TListColumn::SetCaption(const std::string& v)
{
    FCaption = v;
    // Every column change rebuilds the headers, the widths and all rows.
    FView->ShowColumns();
}

void TListColumn::SetWidth(int v)
{
    // -1 sizes the column to its texts, -2 to its header (both automatic here).
    FWidth = std::max(-2, v);
    // FWidth is now at least -2, so -5 is stored as -2; ShowColumns sizes any negative width to
    // the contents.
    FView->ShowColumns();
}

void TListColumn::SetAlignment(TAlignment v)
{
    FAlignment = v;
    FView->ShowColumns();
}

int TListColumn::Index() const
{
    // A linear search of the view's column list; it gives −1 when the column is no longer there.
    const auto& list = FView->FColumns->FItems;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return int(i);
    return -1;
}

const TClassInfo& TListColumns::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TListColumns>("TListColumns", TObject::StaticClass()).Build();
    return info;
}

TListColumn* TListColumns::Items(int index) const
{
    if (index < 0 || index >= Count()) IndexError(index);
    return FItems[index].get();
}

TListColumn* TListColumns::Add()
{
    // Each column keeps a pointer to the view, which it uses to redisplay itself.
    FItems.push_back(std::unique_ptr<TListColumn>(new TListColumn(FView)));
    FView->ShowColumns();
    return FItems.back().get();
}

void TListColumns::Delete(int index)
{
    if (index < 0 || index >= Count()) IndexError(index);
    // The columns after it move one index down.
    FItems.erase(FItems.begin() + index);
    FView->ShowColumns();
}

void TListColumns::Clear()
{
    FItems.clear();
    FView->ShowColumns();
}

// ---------------------------------------------------------------------------
// TListItem, TListItems

const TClassInfo& TListItem::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TListItem>("TListItem", TObject::StaticClass())
                                       .Prop<std::string>("Caption", &TListItem::Caption, &TListItem::SetCaption)
                                       .Prop<int>("ImageIndex", &TListItem::ImageIndex, &TListItem::SetImageIndex)
                                       .Prop<bool>("Selected", &TListItem::Selected, &TListItem::SetSelected)
                                       .Prop<TStrings*>("SubItems", &TListItem::SubItems, nullptr)
                                       .Build();
    return info;
}

TListItem::TListItem(TListItems* owner) : FOwner(owner)
{
    // Any change of the sub-items rewrites the item's row and raises OnChange with ctText; unlike
    // a caption change, it does not re-sort.
    FSubItems = std::make_unique<TStrings>([this](TStrings::TChange, int) {
        if (TListView* view = ListView()) {
            view->ShowItem(Index());
            view->OnChange(view, this, ctText);
        }
    });
}

TListItem::~TListItem() = default;

// An item without an owner has no view, so its setters only change its fields.
TListView* TListItem::ListView() const { return FOwner ? FOwner->FView : nullptr; }

int TListItem::Index() const { return FOwner ? FOwner->IndexOf(this) : -1; }

void TListItem::SetCaption(const std::string& v)
{
    if (v == FCaption) return;
    FCaption = v;
    if (TListView* view = ListView()) {
        view->ShowItem(Index());
        view->OnChange(view, this, ctText);
        // With any SortType other than stNone the item may move, so its Index can differ after
        // this call.
        view->KeepSorted();
    }
}

void TListItem::SetImageIndex(int v)
{
    if (v == FImageIndex) return;
    FImageIndex = v;
    // Only OnChange is raised: ShowItem writes no images, so there is nothing to redisplay.
    if (TListView* view = ListView()) view->OnChange(view, this, ctImage);
}

void TListItem::SetSelected(bool v)
{
    if (v == FSelected) return;
    TListView* view = ListView();
    // In single selection the other items are put off first, each with its own events, so items
    // leaving the selection are reported before this one joins it.
    if (view && v && !view->FMultiSelect)
        for (auto& other : FOwner->FItems)
            if (other.get() != this) other->SetSelected(false);
    FSelected = v;
    if (!view) return;
    // The whole selection is pushed to the widget under the sync guard, so the widget's selection
    // signal is ignored.
    view->ShowSelection();
    view->SelectionChanged(this, v);
}

bool TListItem::Focused() const
{
    const TListView* view = ListView();
    return view && view->FItemFocused == this;
}

void TListItem::SetFocused(bool v)
{
    TListView* view = ListView();
    if (!view) return;
    // Unfocusing clears the focus only when this item holds it.
    if (v) view->SetItemFocused(this);
    else if (view->FItemFocused == this) view->SetItemFocused(nullptr);
}

// The item is destroyed inside this call and must not be used afterwards.
void TListItem::Delete() { FOwner->Delete(Index()); }

bool TListItem::EditCaption()
{
    TListView* view = ListView();
    return view && view->BeginEdit(this);
}

const TClassInfo& TListItems::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TListItems>("TListItems", TObject::StaticClass()).Build();
    return info;
}

TListItem* TListItems::Item(int index) const
{
    if (index < 0 || index >= Count()) IndexError(index);
    return FItems[index].get();
}

TListItem* TListItems::Add() { return Insert(Count()); }

TListItem* TListItems::Insert(int index)
{
    // index may equal Count, which appends the item.
    if (index < 0 || index > Count()) IndexError(index);
    FItems.insert(FItems.begin() + index, std::unique_ptr<TListItem>(new TListItem(this)));
    // The widget row is created and filled at the same index before any sorting.
    FView->ItemInserted(index);
    // The pointer is taken before KeepSorted, which may move the item to another index.
    TListItem* item = FItems[index].get();
    FView->KeepSorted();
    return item;
}

void TListItems::Delete(int index)
{
    if (index < 0 || index >= Count()) IndexError(index);
    // The widget row goes first, while the item is still in the list and its Index still names
    // that row.
    FView->ItemRemoving(FItems[index].get());
    // The item is moved out, so it is already off the list when its destructor runs at the end of
    // this function.
    std::unique_ptr<TListItem> gone = std::move(FItems[index]);
    FItems.erase(FItems.begin() + index);
}

// Deletes from the end, so the indexes of the remaining items stay valid.
void TListItems::Clear()
{
    while (!FItems.empty()) Delete(Count() - 1);
}

int TListItems::IndexOf(const TListItem* item) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == item) return int(i);
    return -1;
}

void TListItems::BeginUpdate()
{
    // Updates nest: only the outermost BeginUpdate turns widget painting off.
    if (FView->FUpdateCount++ == 0) WidgetOf(FView)->setUpdatesEnabled(false);
}

void TListItems::EndUpdate()
{
    // Only the EndUpdate matching the outermost BeginUpdate turns painting back on; an EndUpdate
    // without a BeginUpdate is ignored.
    if (FView->FUpdateCount > 0 && --FView->FUpdateCount == 0) WidgetOf(FView)->setUpdatesEnabled(true);
}

// ---------------------------------------------------------------------------
// TListView

const TClassInfo& TListView::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TListView>("TListView", TWinControl::StaticClass())
            .Prop<TListColumns*>("Columns", &TListView::Columns, nullptr)
            .Prop<TListItems*>("Items", &TListView::Items, nullptr)
            .Prop<int>("ItemIndex", &TListView::ItemIndex, &TListView::SetItemIndex)
            .Prop<TCustomImageList*>("LargeImages", &TListView::LargeImages, &TListView::SetLargeImages)
            .Prop<bool>("MultiSelect", &TListView::MultiSelect, &TListView::SetMultiSelect)
            .Prop<bool>("ReadOnly", &TListView::ReadOnly, &TListView::SetReadOnly)
            .Prop<bool>("RowSelect", &TListView::RowSelect, &TListView::SetRowSelect)
            .Prop<bool>("ShowColumnHeaders", &TListView::ShowColumnHeaders, &TListView::SetShowColumnHeaders)
            .Prop<bool>("HideSelection", &TListView::HideSelection, &TListView::SetHideSelection)
            .Prop<TSortType>("SortType", &TListView::SortType, &TListView::SetSortType,
                             {"stNone", "stData", "stText", "stBoth"})
            .Prop<TCustomImageList*>("SmallImages", &TListView::SmallImages, &TListView::SetSmallImages)
            .Prop<TViewStyle>("ViewStyle", &TListView::ViewStyle, &TListView::SetViewStyle,
                              {"vsIcon", "vsSmallIcon", "vsList", "vsReport"})
            .Field("OnChange", &TListView::OnChange)
            .Field("OnEdited", &TListView::OnEdited)
            .Field("OnEditing", &TListView::OnEditing)
            .Field("OnSelectItem", &TListView::OnSelectItem)
            .Field("OnColumnClick", &TListView::OnColumnClick)
            .Field("OnCompare", &TListView::OnCompare)
            .Build();
    return info;
}

TListView::TListView(TComponent* AOwner)
    : TWinControl(AOwner, TNoWidget{}), FColumns(new TListColumns(this)), FItems(new TListItems(this)),
      FViewportFilter(std::make_unique<TListViewportFilter>(this))
{
    auto* w = new TListViewWidget(this);
    w->setRootIsDecorated(false);
    w->setItemsExpandable(false);
    w->setUniformRowHeights(true);
    w->setEditTriggers(QAbstractItemView::NoEditTriggers); // editing starts from the layer
    // The view uses single selection until MultiSelect is set.
    w->setSelectionMode(QAbstractItemView::SingleSelection);
    w->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Clicks arrive on the viewport, not on the tree widget itself.
    w->viewport()->installEventFilter(FViewportFilter.get());
    SetColor(clWindow);
    SetWidget(w);
    SetTabStop(true);
    SetBounds(0, 0, 250, 150);
    QObject::connect(w, &QTreeWidget::itemSelectionChanged, w, [this] {
        // Selection changes that the layer pushes into the widget are ignored; only the user's
        // changes reach UserSelectionChanged.
        if (FSyncing) return;
        RunFromWidget(this, [this] { UserSelectionChanged(); });
    });
    QObject::connect(w->header(), &QHeaderView::sectionClicked, w, [this](int section) {
        RunFromWidget(this, [this, section] { ColumnClick(section); });
    });
    QObject::connect(w, &QTreeWidget::currentItemChanged, w, [this, w](QTreeWidgetItem* current) {
        if (FSyncing || Destroying()) return;
        // The current row only records the focused item, without events; a row with no matching
        // item gives none.
        const int index = current ? w->indexOfTopLevelItem(current) : -1;
        FItemFocused = index >= 0 && index < FItems->Count() ? FItems->Item(index) : nullptr;
    });
    // Sets up the single column used before any column is added.
    ShowColumns();
}

TListView::~TListView()
{
    BeginDestroy();
    DestroyWidget(); // before the items its signals refer to
}

void TListView::SetViewStyle(TViewStyle v)
{
    FViewStyle = v;
    ShowColumns();
}

void TListView::ShowColumns()
{
    auto* w = WidgetAs<QTreeWidget>(Widget());
    if (!w) return;
    {
        TSyncGuard guard(FSyncing);
        const bool report = FViewStyle == vsReport;
        // There is always at least one column, so captions show even when no column is defined.
        const int count = std::max(1, FColumns->Count());
        w->setColumnCount(count);
        QStringList labels;
        for (int i = 0; i < FColumns->Count(); ++i) labels << ToQString(FColumns->Items(i)->Caption());
        w->setHeaderLabels(labels);
        // Headers show only in vsReport with ShowColumnHeaders on.
        w->setHeaderHidden(!report || !FShowColumnHeaders);
        w->header()->setSectionsClickable(true);
        for (int i = 0; i < count; ++i) {
            if (i < FColumns->Count()) {
                // A negative width (-1 or -2) sizes the column to its present contents.
                if (FColumns->Items(i)->Width() < 0) w->resizeColumnToContents(i);
                else w->setColumnWidth(i, FColumns->Items(i)->Width());
                w->headerItem()->setTextAlignment(i, QtAlignment(FColumns->Items(i)->Alignment()));
            }
            // Outside vsReport only column 0, the caption, stays visible: with three columns in
            // vsList, columns 1 and 2 are hidden.
            w->setColumnHidden(i, !report && i > 0);
        }
    }
    // The column count may have changed, so every row is rewritten.
    ShowAll();
}

void TListView::ShowItem(int index)
{
    auto* w = WidgetAs<QTreeWidget>(Widget());
    QTreeWidgetItem* qi = w ? w->topLevelItem(index) : nullptr;
    // A row that has not been created yet is skipped.
    if (!qi) return;
    TSyncGuard guard(FSyncing);
    const TListItem* item = FItems->Item(index);
    qi->setText(0, ToQString(item->FCaption));
    // Column c shows sub-item c − 1: with three columns and one sub-item, column 1 shows that
    // sub-item and column 2 stays empty.
    for (int c = 1; c < w->columnCount(); ++c)
        qi->setText(c, c - 1 < item->FSubItems->Count() ? ToQString((*item->FSubItems)[c - 1]) : QString());
    // Alignment applies only to defined columns; the placeholder column keeps its default
    // alignment.
    for (int c = 0; c < w->columnCount() && c < FColumns->Count(); ++c)
        qi->setTextAlignment(c, QtAlignment(FColumns->Items(c)->Alignment()));
    qi->setSelected(item->FSelected);
}

void TListView::ShowAll()
{
    for (int i = 0; i < FItems->Count(); ++i) ShowItem(i);
}

void TListView::ShowSelection()
{
    auto* w = WidgetAs<QTreeWidget>(Widget());
    TSyncGuard guard(FSyncing);
    // Every row takes its item's FSelected, and the guard keeps the widget's selection signal from
    // echoing back.
    for (int i = 0; i < FItems->Count(); ++i)
        if (QTreeWidgetItem* qi = w->topLevelItem(i)) qi->setSelected(FItems->Item(i)->FSelected);
}

void TListView::ItemInserted(int index)
{
    auto* w = WidgetAs<QTreeWidget>(Widget());
    {
        TSyncGuard guard(FSyncing);
        // The row is created empty under the guard, and ShowItem then fills in its text and
        // selection.
        auto* qi = new QTreeWidgetItem;
        // Rows are editable so that BeginEdit can open an editor; NoEditTriggers keeps the user
        // from opening one directly.
        qi->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
        w->insertTopLevelItem(index, qi);
    }
    ShowItem(index);
}

void TListView::ItemRemoving(TListItem* item)
{
    // Pointers to the item are cleared first, so neither the focus nor an open edit refers to it
    // once it is destroyed.
    if (FItemFocused == item) FItemFocused = nullptr;
    if (FEditing == item) FEditing = nullptr;
    auto* w = WidgetAs<QTreeWidget>(Widget());
    TSyncGuard guard(FSyncing);
    // Called while the item is still in the list, so its Index is the row to take.
    delete w->takeTopLevelItem(item->Index());
}

void TListView::SelectionChanged(TListItem* item, bool selected)
{
    // OnChange with ctState comes before OnSelectItem for the same item.
    OnChange(this, item, ctState);
    OnSelectItem(this, item, selected);
}

void TListView::UserSelectionChanged()
{
    auto* w = WidgetAs<QTreeWidget>(Widget());
    std::vector<TListItem*> off, on;
    // Differences between the widget's rows and the items' FSelected are collected first, so the
    // events raised below cannot change what is being compared.
    for (int i = 0; i < FItems->Count(); ++i) {
        TListItem* item = FItems->Item(i);
        const QTreeWidgetItem* qi = w->topLevelItem(i);
        const bool selected = qi && qi->isSelected();
        if (selected != item->FSelected) (selected ? on : off).push_back(item);
    }
    // Items leaving the selection are reported before those joining it.
    for (TListItem* item : off) {
        item->FSelected = false;
        SelectionChanged(item, false);
    }
    for (TListItem* item : on) {
        item->FSelected = true;
        SelectionChanged(item, true);
    }
}

TListItem* TListView::Selected() const
{
    // Returns the first selected item in list order, or null.
    for (int i = 0; i < FItems->Count(); ++i)
        if (FItems->Item(i)->FSelected) return FItems->Item(i);
    return nullptr;
}

void TListView::SetSelected(TListItem* item)
{
    // Null clears the whole selection, and an item of another view is ignored. In multiselect an
    // item is added without putting the others off.
    if (!item) ClearSelection();
    else if (item->ListView() == this) item->SetSelected(true);
}

int TListView::ItemIndex() const
{
    const TListItem* item = Selected();
    return item ? item->Index() : -1;
}

void TListView::SetItemIndex(int index)
{
    if (index < 0) {
        ClearSelection();
        return;
    }
    // An index past the end raises EListError here, before the selection is touched.
    TListItem* item = FItems->Item(index);
    ClearSelection();
    item->SetSelected(true);
    // ClearSelection has already raised the events for the items put off; the new item is now both
    // selected and focused.
    SetItemFocused(item);
}

int TListView::SelCount() const
{
    int n = 0;
    for (int i = 0; i < FItems->Count(); ++i) n += FItems->Item(i)->FSelected ? 1 : 0;
    return n;
}

void TListView::ClearSelection()
{
    // Each selected item is put off through SetSelected, with its events; unselected items return
    // at once.
    for (int i = 0; i < FItems->Count(); ++i) FItems->Item(i)->SetSelected(false);
}

void TListView::SetItemFocused(TListItem* item)
{
    // Items of another view are ignored, and null removes the focus.
    if (item && item->ListView() != this) return;
    FItemFocused = item;
    auto* w = WidgetAs<QTreeWidget>(Widget());
    TSyncGuard guard(FSyncing);
    // NoUpdate moves the current row without changing the selection; the guard keeps
    // currentItemChanged from touching FItemFocused.
    w->setCurrentItem(item ? w->topLevelItem(item->Index()) : nullptr, 0, QItemSelectionModel::NoUpdate);
}

void TListView::SetMultiSelect(bool v)
{
    if (v == FMultiSelect) return;
    FMultiSelect = v;
    {
        TSyncGuard guard(FSyncing);
        WidgetAs<QTreeWidget>(Widget())->setSelectionMode(v ? QAbstractItemView::ExtendedSelection
                                                                : QAbstractItemView::SingleSelection);
    }
    if (!v) // one selected item at most: the first stays
        if (TListItem* first = Selected())
            for (int i = first->Index() + 1; i < FItems->Count(); ++i) FItems->Item(i)->SetSelected(false);
    // The mode change may have altered the widget's selection, so the layer's selection is pushed
    // back.
    ShowSelection();
}

void TListView::SetRowSelect(bool v)
{
    FRowSelect = v;
    // Row select draws the focus across all columns.
    WidgetAs<QTreeWidget>(Widget())->setAllColumnsShowFocus(v);
}

void TListView::SetLargeImages(TCustomImageList* v)
{
    // A list still held by the other property keeps its free notification.
    if (FLargeImages && FLargeImages != FSmallImages) RemoveFreeNotification(FLargeImages);
    FLargeImages = v;
    if (v) FreeNotification(v);
}

void TListView::SetSmallImages(TCustomImageList* v)
{
    if (FSmallImages && FSmallImages != FLargeImages) RemoveFreeNotification(FSmallImages);
    FSmallImages = v;
    if (v) FreeNotification(v);
}

void TListView::Notification(TComponent* component, TOperation operation)
{
    TWinControl::Notification(component, operation);
    if (operation != opRemove) return;
    // The same list may be held by both properties, so both pointers are checked.
    if (component == FLargeImages) FLargeImages = nullptr;
    if (component == FSmallImages) FSmallImages = nullptr;
}

bool TListView::BeginEdit(TListItem* item)
{
    // ReadOnly views, null items and items of another view never edit; otherwise OnEditing may
    // still veto.
    if (FReadOnly || !item || item->ListView() != this) return false;
    bool allow = true;
    OnEditing(this, item, allow);
    if (!allow) return false;
    auto* w = static_cast<TListViewWidget*>(Widget());
    QTreeWidgetItem* qi = w->topLevelItem(item->Index());
    if (!qi) return false;
    // Set before editItem, so the commit that follows knows its item.
    FEditing = item;
    w->editItem(qi, 0);
    if (w->EditorOf(qi)) return true;
    FEditing = nullptr; // the widget could not open an editor (not shown)
    return false;
}

void TListView::EditCommitted(const std::string& text)
{
    TListItem* item = FEditing;
    // Cleared before OnEdited, so a second commit during the handler finds nothing to commit.
    FEditing = nullptr;
    if (!item) return;
    std::string s = text;
    // OnEdited may change the text that becomes the caption.
    OnEdited(this, item, s);
    if (FItems->IndexOf(item) >= 0) item->SetCaption(s); // OnEdited may have deleted it
}

void TListView::EndEditCaption(const std::string& text, bool cancel)
{
    TListItem* item = FEditing;
    if (!item) return;
    auto* w = static_cast<TListViewWidget*>(Widget());
    // The row is taken before committing: the new caption may re-sort, after which the item's
    // Index would name another row, while the row holding the editor stays where it is.
    QTreeWidgetItem* qi = w->topLevelItem(item->Index());
    // Cancelling closes the editor without OnEdited and leaves the caption unchanged.
    if (!cancel) EditCommitted(text);
    FEditing = nullptr;
    if (qi) w->CloseEditorOf(qi);
}

void TListView::SetShowColumnHeaders(bool v)
{
    FShowColumnHeaders = v;
    ShowColumns();
}

void TListView::SetSortType(TSortType v)
{
    FSortType = v;
    KeepSorted();
}

void TListView::KeepSorted()
{
    // Every SortType other than stNone sorts through AlphaSort; a change made during a sort does
    // not start another sort.
    if (FSortType != stNone && !FSorting) AlphaSort();
}

void TListView::AlphaSort()
{
    CustomSort([this](TListItem* a, TListItem* b) {
        int compare = 0;
        // OnCompare decides when it is assigned, with 0 as its fourth argument; otherwise captions
        // compare without regard to case, so "apple" comes before "Banana".
        if (OnCompare) OnCompare(this, a, b, 0, compare);
        else compare = QString::compare(ToQString(a->Caption()), ToQString(b->Caption()), Qt::CaseInsensitive);
        return compare;
    });
}

void TListView::CustomSort(const std::function<int(TListItem*, TListItem*)>& Compare)
{
    // Re-entry during a sort, for example from a comparison handler that changes a caption, is
    // ignored.
    if (FSorting) return;
    TSyncGuard sorting(FSorting);
    auto& items = FItems->FItems;
    // The sort is stable, so items that compare equal keep their order.
    std::stable_sort(items.begin(), items.end(), [&](const std::unique_ptr<TListItem>& a,
                                                      const std::unique_ptr<TListItem>& b) {
        return Compare(a.get(), b.get()) < 0;
    });
    // Widget rows stay in place; ShowAll rewrites their text and selection in the new order.
    ShowAll();
    // The focused item may now be on another row, so the current row follows it.
    if (FItemFocused) SetItemFocused(FItemFocused);
}

void TListView::ColumnClick(int Index)
{
    // Clicks on the placeholder column, shown when no column is defined, raise no event.
    if (Index >= 0 && Index < FColumns->Count()) OnColumnClick(this, FColumns->Items(Index));
}

void TListView::KeyDown(std::uint16_t& key, TShiftState shift)
{
    TWinControl::KeyDown(key, shift);
    // F2 (the key after VK_F1) without modifiers edits the focused item's caption; the key is
    // cleared only when the editor opened, so nothing else acts on it.
    if (key == VK_F1 + 1 && shift == 0 && FItemFocused) {
        if (FItemFocused->EditCaption()) key = 0;
    }
}

void TListView::ApplyColor()
{
    if (!Widget()) return;
    QPalette p = Widget()->palette();
    // Base is the background role of Qt's item views.
    p.setColor(QPalette::Base, ToQColor(Color()));
    Widget()->setPalette(p);
}

// ---------------------------------------------------------------------------
// TTabSheet

const TClassInfo& TTabSheet::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TTabSheet>("TTabSheet", TWinControl::StaticClass())
            .Prop<std::string>("Caption", &TTabSheet::Caption, &TTabSheet::SetCaption)
            .Prop<int>("ImageIndex", &TTabSheet::ImageIndex, &TTabSheet::SetImageIndex)
            .Prop<TPageControl*>("PageControl", &TTabSheet::PageControl, &TTabSheet::SetPageControl)
            .Prop<int>("PageIndex", &TTabSheet::PageIndex, &TTabSheet::SetPageIndex)
            .Prop<bool>("TabVisible", &TTabSheet::TabVisible, &TTabSheet::SetTabVisible)
            .Field("OnShow", &TTabSheet::OnShow)
            .Field("OnHide", &TTabSheet::OnHide)
            .Build();
    return info;
}

void TTabSheet::VisibleChanged()
{
    // Pages shuffled while the window is taken down tell no one.
    for (const TComponent* c : {static_cast<const TComponent*>(this), static_cast<const TComponent*>(Owner()),
                                static_cast<const TComponent*>(GetParentForm())})
        if (c && c->Destroying()) return;
    // OnShow or OnHide follows the new visibility, which LayoutPages sets as the active page
    // changes.
    if (Visible()) OnShow(this);
    else OnHide(this);
}

// A page starts hidden; the page control shows only its active page.
TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) { SetVisible(false); }

TTabSheet::~TTabSheet()
{
    BeginDestroy();
    // A page control that is being destroyed is not asked to remove the page.
    if (FPageControl && !FPageControl->Destroying()) FPageControl->RemovePage(this);
    FPageControl = nullptr;
    DestroyChildren();
}

void TTabSheet::SetCaption(const std::string& v)
{
    FCaption = v;
    // The tab row is rebuilt to show the new caption.
    if (FPageControl) FPageControl->ShowTabs();
}

void TTabSheet::SetPageControl(TPageControl* v)
{
    if (v == FPageControl) return;
    // The page leaves its old control first, which may pick another active page there.
    if (FPageControl) FPageControl->RemovePage(this);
    TWinControl::SetParent(v);
    // The page joins at the end of the new control's pages.
    if (v) v->InsertPage(this);
}

void TTabSheet::SetParent(TWinControl* parent)
{
    // A page-control parent goes through SetPageControl; any other parent takes the page out of
    // its page control.
    if (auto* pc = dynamic_cast<TPageControl*>(parent)) {
        SetPageControl(pc);
        return;
    }
    if (FPageControl) FPageControl->RemovePage(this);
    TWinControl::SetParent(parent);
}

int TTabSheet::PageIndex() const
{
    if (!FPageControl) return -1;
    const auto& pages = FPageControl->FPages;
    // Pages with hidden tabs count too, so this can differ from the index of the page's tab.
    return int(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int v)
{
    if (!FPageControl) return;
    auto& pages = FPageControl->FPages;
    const int current = PageIndex();
    // An index out of range is clamped: with five pages, 9 becomes 4 and −3 becomes 0.
    v = std::clamp(v, 0, int(pages.size()) - 1);
    if (v == current) return;
    pages.erase(pages.begin() + current);
    pages.insert(pages.begin() + v, this);
    // Only the tab order changes; sizes and visibility stay as they are.
    FPageControl->ShowTabs();
}

void TTabSheet::SetTabVisible(bool v)
{
    if (v == FTabVisible) return;
    FTabVisible = v;
    if (FPageControl) {
        FPageControl->ShowTabs();
        // Hiding the last visible tab drops the tab height to 0, so the pages are laid out again.
        FPageControl->LayoutPages();
    }
}

// ---------------------------------------------------------------------------
// TPageControl

const TClassInfo& TPageControl::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TPageControl>("TPageControl", TWinControl::StaticClass())
            .Prop<TTabSheet*>("ActivePage", &TPageControl::ActivePage, &TPageControl::SetActivePage)
            .Prop<int>("ActivePageIndex", &TPageControl::ActivePageIndex, &TPageControl::SetActivePageIndex)
            .Prop<bool>("OwnerDraw", &TPageControl::OwnerDraw, &TPageControl::SetOwnerDraw)
            .Field("OnChange", &TPageControl::OnChange)
            .Field("OnChanging", &TPageControl::OnChanging)
            .Field("OnDrawTab", &TPageControl::OnDrawTab)
            .Build();
    return info;
}

TPageControl::TPageControl(TComponent* AOwner)
    : TWinControl(AOwner, TNoWidget{}), FTabFilter(std::make_unique<TTabBarFilter>(this))
{
    auto* w = new QWidget;
    auto* bar = new TOwnerTabBar(this, w);
    // The tab bar never takes the focus, which stays with the page control.
    bar->setFocusPolicy(Qt::NoFocus);
    bar->setDrawBase(true);
    // The filter turns presses into UserSelectTab and keeps every other input away from the bar.
    bar->installEventFilter(FTabFilter.get());
    FTabBar = bar;
    SetWidget(w);
    SetTabStop(true);
    SetBounds(0, 0, 289, 193);
}

void TPageControl::SetOwnerDraw(bool v)
{
    FOwnerDraw = v;
    // Repaints so the new mode shows at once.
    if (FTabBar) FTabBar->update();
}

TRect TPageControl::TabRect(int tabIndex) const
{
    // tabIndex counts visible tabs, not pages.
    const QRect r = WidgetAs<QTabBar>(FTabBar)->tabRect(tabIndex);
    return Bounds(r.x(), r.y(), r.width(), r.height());
}

void TPageControl::PaintTabsTo(TBitmap& bitmap)
{
    bitmap.SetSize(FTabBar->width(), FTabBar->height());
    // The canvas is made once and reused for every paint.
    if (!FCanvas) FCanvas = std::make_unique<TCanvas>();
    FCanvas->SetTarget(&bitmap);
    FCanvas->Font()->Assign(*Font());
    FCanvas->Brush()->SetColor(clBtnFace);
    FCanvas->Brush()->SetStyle(bsSolid);
    FCanvas->FillRect(Rect(0, 0, bitmap.Width(), bitmap.Height()));
    const int current = WidgetAs<QTabBar>(FTabBar)->currentIndex();
    try {
        // Each visible tab gets its rectangle and a flag saying whether it is the bar's current
        // tab.
        for (int i = 0; i < TabCount(); ++i) DrawTab(i, TabRect(i), i == current);
    } catch (...) {
        // The canvas is detached from the bitmap on both paths, since the bitmap belongs to the
        // caller and goes away after the paint.
        FCanvas->SetTarget(nullptr);
        throw;
    }
    FCanvas->SetTarget(nullptr);
}

TPageControl::~TPageControl()
{
    BeginDestroy();
    // The pages are destroyed first; since this control is being destroyed, they do not call
    // RemovePage.
    DestroyChildren();
    FPages.clear();
    FActivePage = nullptr;
    DestroyWidget();
    FTabBar = nullptr;
}

TTabSheet* TPageControl::Pages(int index) const
{
    if (index < 0 || index >= PageCount()) IndexError(index);
    return FPages[index];
}

int TPageControl::ActivePageIndex() const
{
    auto it = std::find(FPages.begin(), FPages.end(), FActivePage);
    // Gives −1 when no page is active.
    return it == FPages.end() ? -1 : int(it - FPages.begin());
}

// An index out of range leaves no page active.
void TPageControl::SetActivePageIndex(int v) { SetActivePage(v >= 0 && v < PageCount() ? FPages[v] : nullptr); }

void TPageControl::SetActivePage(TTabSheet* page)
{
    // A page of another control is ignored; null is accepted and hides every page.
    if (page && page->FPageControl != this) return;
    if (page == FActivePage) return;
    // The focus must not stay on a control of a page going out of sight; if
    // it cannot leave (OnExit raised or kept the focus), the page stays.
    auto onActivePage = [this](TForm* form) {
        for (TControl* c = form->ActiveControl(); c; c = c->Parent())
            if (c == FActivePage) return true;
        return false;
    };
    if (TForm* form = GetParentForm(); form && FActivePage && onActivePage(form)) {
        // The focus moves to the page control itself before the page is hidden.
        form->SetFocusedControl(this);
        if (onActivePage(form)) {
            ShowTabs(); // the tab row keeps showing the current page
            return;
        }
    }
    // No OnChanging or OnChange is raised here; ChangeByUser adds those.
    FActivePage = page;
    ShowTabs();
    LayoutPages();
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const
{
    const int n = PageCount();
    if (n == 0) return nullptr;
    auto it = std::find(FPages.begin(), FPages.end(), current);
    // Without a current page, going forward starts as if at the last page, so the first step lands
    // on page 0; going backward starts as if at page 0, so it lands on the last page.
    int start = it == FPages.end() ? (goForward ? n - 1 : 0) : int(it - FPages.begin());
    for (int step = 1; step <= n; ++step) {
        // The index wraps both ways: with three pages, going back from 0 gives ((0 − 1) % 3 + 3) %
        // 3 = 2.
        const int i = ((goForward ? start + step : start - step) % n + n) % n;
        // After a full circle the current page itself may be returned, when it is the only page
        // allowed.
        if (!checkTabVisible || FPages[i]->TabVisible()) return FPages[i];
    }
    return nullptr;
}

void TPageControl::SelectNextPage(bool goForward, bool checkTabVisible)
{
    TTabSheet* next = FindNextPage(FActivePage, goForward, checkTabVisible);
    // Nothing happens when no other page is found.
    if (next && next != FActivePage) ChangeByUser(next);
}

bool TPageControl::ChangeByUser(TTabSheet* page)
{
    if (!page || page == FActivePage) return false;
    bool allow = true;
    // OnChanging may veto the change.
    OnChanging(this, allow);
    if (!allow) {
        ShowTabs(); // the tab row keeps showing the current page
        return false;
    }
    SetActivePage(page);
    // SetActivePage may refuse when the focus cannot leave the old page; then OnChange is not
    // raised.
    if (FActivePage != page) return false;
    OnChange(this);
    return true;
}

int TPageControl::TabCount() const
{
    // Pages with hidden tabs have no tab.
    return int(std::count_if(FPages.begin(), FPages.end(), [](const TTabSheet* p) { return p->TabVisible(); }));
}

TTabSheet* TPageControl::TabSheetOfTab(int tabIndex) const
{
    // Maps a tab index to its page, skipping pages with hidden tabs: with A, a hidden B and C, tab
    // 1 is C.
    for (TTabSheet* p : FPages)
        if (p->TabVisible() && tabIndex-- == 0) return p;
    return nullptr;
}

void TPageControl::UserSelectTab(int tabIndex)
{
    TTabSheet* page = TabSheetOfTab(tabIndex);
    if (!page) return;
    try {
        ChangeByUser(page);
    } catch (...) {
        // If an event raised an exception, the tab row is reset to the active page before the
        // exception goes on.
        ShowTabs();
        throw;
    }
}

void TPageControl::ShowTabs()
{
    auto* bar = WidgetAs<QTabBar>(FTabBar);
    if (!bar) return;
    // The tabs are rebuilt from scratch under the guard; whatever the bar does to its current
    // index meanwhile is overwritten below.
    TSyncGuard guard(FSyncing);
    while (bar->count() > 0) bar->removeTab(bar->count() - 1);
    int current = -1;
    for (TTabSheet* p : FPages) {
        if (!p->TabVisible()) continue;
        if (p == FActivePage) current = bar->count();
        bar->addTab(ToQString(p->Caption()));
    }
    // The active page's tab becomes current; when the active page has no visible tab, no current
    // index is set here.
    if (current >= 0) bar->setCurrentIndex(current);
}

int TPageControl::TabHeight() const
{
    auto* bar = WidgetAs<QTabBar>(FTabBar);
    // Gives 0 when no tab shows, so the pages use the whole control.
    return bar && bar->count() > 0 ? bar->sizeHint().height() : 0;
}

void TPageControl::LayoutPages()
{
    if (!FTabBar) return;
    const int th = TabHeight();
    // The tab row spans the whole width and is hidden when there are no tabs.
    FTabBar->setGeometry(0, 0, Width(), th);
    FTabBar->setVisible(th > 0);
    // The pages leaving sight go first, so the one coming into sight is
    // told last.
    for (TTabSheet* p : FPages) {
        // Every page fills the area under the tabs, never with a negative height: a height of 193
        // and a tab height of 24 put pages at y 24, 169 high.
        p->SetBounds(0, th, Width(), std::max(0, Height() - th));
        if (p != FActivePage) p->SetVisible(false);
    }
    if (FActivePage) FActivePage->SetVisible(true);
}

void TPageControl::SetBounds(int left, int top, int width, int height)
{
    TWinControl::SetBounds(left, top, width, height);
    // Resizing lays the pages out again.
    LayoutPages();
}

void TPageControl::AdjustClientRect(int& left, int& top, int& width, int& height) const
{
    // The client area starts below the tab row.
    const int th = TabHeight();
    top += th;
    height -= th;
}

void TPageControl::InsertPage(TTabSheet* page)
{
    // Pages join at the end.
    FPages.push_back(page);
    page->FPageControl = this;
    ShowTabs();
    // The first page added becomes active; later pages are only sized and kept hidden.
    if (!FActivePage) SetActivePage(page);
    else LayoutPages();
}

void TPageControl::RemovePage(TTabSheet* page)
{
    auto it = std::find(FPages.begin(), FPages.end(), page);
    if (it == FPages.end()) return;
    const int index = int(it - FPages.begin());
    FPages.erase(it);
    page->FPageControl = nullptr;
    if (FActivePage == page) {
        // The page next to it takes its place, without events.
        FActivePage = nullptr;
        const int n = PageCount();
        // With A, B and C and the active B removed, C (now at index 1) becomes active; removing C
        // while it is the last page and active gives B.
        if (n > 0) SetActivePage(FPages[std::min(index, n - 1)]);
    }
    ShowTabs();
    LayoutPages();
}

// ---------------------------------------------------------------------------
// TToolButton

const TClassInfo& TToolButton::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TToolButton>("TToolButton", TControl::StaticClass())
            .Prop<bool>("AllowAllUp", &TToolButton::AllowAllUp, &TToolButton::SetAllowAllUp)
            .Prop<std::string>("Caption", &TToolButton::Caption, &TToolButton::SetCaption)
            .Prop<bool>("Down", &TToolButton::Down, &TToolButton::SetDown)
            .Prop<bool>("Grouped", &TToolButton::Grouped, &TToolButton::SetGrouped)
            .Prop<int>("ImageIndex", &TToolButton::ImageIndex, &TToolButton::SetImageIndex)
            .Prop<TToolButtonStyle>("Style", &TToolButton::Style, &TToolButton::SetStyle,
                                    {"tbsButton", "tbsCheck", "tbsDropDown", "tbsSeparator", "tbsDivider"})
            .Build();
    return info;
}

TToolButton::TToolButton(TComponent* AOwner) : TControl(AOwner)
{
    auto* w = new QToolButton;
    // Auto-raise draws the button flat until the mouse is over it.
    w->setAutoRaise(true);
    // Only the text is shown.
    w->setToolButtonStyle(Qt::ToolButtonTextOnly);
    w->setFocusPolicy(Qt::NoFocus);
    SetWidget(w);
    SetBounds(0, 0, 23, 22);
    // A click from Qt goes through UserClick, which applies the check-style rules before OnClick.
    QObject::connect(w, &QToolButton::clicked, w, [this] { RunFromWidget(this, [this] { UserClick(); }); });
}

TToolButton::~TToolButton()
{
    BeginDestroy();
    // A tool bar that is being destroyed is not asked to remove the button.
    if (FToolBar && !FToolBar->Destroying()) FToolBar->RemoveButton(this);
    FToolBar = nullptr;
    DestroyWidget();
}

void TToolButton::SetParent(TWinControl* parent)
{
    // The button leaves its old tool bar first; joining a new tool bar appends it there.
    if (FToolBar && parent != FToolBar) FToolBar->RemoveButton(this);
    TControl::SetParent(parent);
    if (auto* bar = dynamic_cast<TToolBar*>(parent); bar && bar != FToolBar) bar->InsertButton(this);
}

void TToolButton::SetDropdownMenu(TPopupMenu* menu)
{
    if (FDropdownMenu) RemoveFreeNotification(FDropdownMenu);
    FDropdownMenu = menu;
    if (menu) FreeNotification(menu);
    auto* w = WidgetAs<QToolButton>(Widget());
    // The menu opens from the button's arrow part; the tool bar lays out again because the width
    // may change.
    w->setMenu(menu ? MenuOf(*menu) : nullptr);
    w->setPopupMode(QToolButton::MenuButtonPopup);
    if (FToolBar) FToolBar->LayoutButtons();
}

void TToolButton::Notification(TComponent* component, TOperation operation)
{
    TControl::Notification(component, operation);
    if (operation != opRemove || component != FDropdownMenu) return;
    FDropdownMenu = nullptr;
    // The widget drops its menu too, unless the widget is already gone.
    if (Widget()) WidgetAs<QToolButton>(Widget())->setMenu(nullptr);
}

void TToolButton::SetCaption(const std::string& v)
{
    FCaption = v;
    // Separators and dividers keep the caption but show no text.
    const bool gap = FStyle == tbsSeparator || FStyle == tbsDivider;
    WidgetAs<QToolButton>(Widget())->setText(gap ? QString() : ToQString(v));
    if (FToolBar) FToolBar->LayoutButtons();
}

void TToolButton::SetStyle(TToolButtonStyle v)
{
    FStyle = v;
    // Re-applies the caption and the checked state for the new style.
    SetCaption(FCaption);
    ShowState();
    if (FToolBar) FToolBar->LayoutButtons();
}

int TToolButton::Index() const
{
    if (!FToolBar) return -1;
    const auto& list = FToolBar->FButtons;
    return int(std::find(list.begin(), list.end(), this) - list.begin());
}

std::vector<TToolButton*> TToolButton::Group()
{
    std::vector<TToolButton*> group;
    // The group is empty without a tool bar or when the button is not a grouped check button.
    if (!FToolBar || !FGrouped || FStyle != tbsCheck) return group;
    const auto& list = FToolBar->FButtons;
    const int at = Index();
    auto member = [](const TToolButton* b) { return b->FGrouped && b->FStyle == tbsCheck; };
    // The group is the unbroken run of grouped check buttons around this one: with A and B as
    // grouped checks, C plain and D a grouped check, A's group is A and B, and D stands alone.
    int first = at, last = at;
    while (first > 0 && member(list[first - 1])) --first;
    while (last + 1 < int(list.size()) && member(list[last + 1])) ++last;
    for (int i = first; i <= last; ++i) group.push_back(list[i]);
    return group;
}

void TToolButton::SetDown(bool v)
{
    if (v == FDown) return;
    FDown = v;
    // Going down puts every other down member of the run up, writing their FDown directly.
    if (v)
        for (TToolButton* other : Group())
            if (other != this && other->FDown) {
                other->FDown = false;
                other->ShowState();
            }
    ShowState();
}

void TToolButton::ShowState()
{
    auto* w = WidgetAs<QToolButton>(Widget());
    // The check style uses Qt's checked state; other styles use only the pressed look.
    w->setCheckable(FStyle == tbsCheck);
    if (FStyle == tbsCheck) w->setChecked(FDown);
    else w->setDown(FDown);
    // Separators and dividers are always disabled widgets.
    w->setEnabled(Enabled() && FStyle != tbsSeparator && FStyle != tbsDivider);
}

void TToolButton::UserClick()
{
    // Clicks on separators and dividers raise no OnClick.
    if (FStyle == tbsSeparator || FStyle == tbsDivider) return;
    if (FStyle == tbsCheck) {
        // The last button down of a group stays down unless all may be up.
        if (!(FDown && FGrouped && !FAllowAllUp)) SetDown(!FDown);
        // Qt toggled its checkable widget on the click, so the widget is set back to FDown; this
        // matters when the button stayed down.
        ShowState();
    }
    Click();
}

// ---------------------------------------------------------------------------
// TToolBar

const TClassInfo& TToolBar::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TToolBar>("TToolBar", TWinControl::StaticClass())
            .Prop<int>("ButtonHeight", &TToolBar::ButtonHeight, &TToolBar::SetButtonHeight)
            .Prop<int>("ButtonWidth", &TToolBar::ButtonWidth, &TToolBar::SetButtonWidth)
            .Prop<TCustomImageList*>("Images", &TToolBar::Images, &TToolBar::SetImages)
            .Prop<bool>("ShowCaptions", &TToolBar::ShowCaptions, &TToolBar::SetShowCaptions)
            .Build();
    return info;
}

TToolBar::TToolBar(TComponent* AOwner) : TWinControl(AOwner)
{
    // Tool bars default to the top edge and 29 pixels of height.
    SetBounds(0, 0, 150, 29);
    SetAlign(alTop);
}

TToolBar::~TToolBar()
{
    BeginDestroy();
    DestroyChildren();
}

TToolButton* TToolBar::Buttons(int index) const
{
    if (index < 0 || index >= ButtonCount()) IndexError(index);
    return FButtons[index];
}

void TToolBar::SetButtonWidth(int v)
{
    // Sizes below 1 become 1.
    FButtonWidth = std::max(1, v);
    LayoutButtons();
}

void TToolBar::SetButtonHeight(int v)
{
    FButtonHeight = std::max(1, v);
    LayoutButtons();
}

void TToolBar::SetShowCaptions(bool v)
{
    FShowCaptions = v;
    LayoutButtons();
}

void TToolBar::SetImages(TCustomImageList* v)
{
    if (FImages) RemoveFreeNotification(FImages);
    FImages = v;
    if (v) FreeNotification(v);
}

void TToolBar::Notification(TComponent* component, TOperation operation)
{
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == FImages) FImages = nullptr;
}

void TToolBar::InsertButton(TToolButton* button)
{
    // Buttons are laid out in the order they joined.
    FButtons.push_back(button);
    button->FToolBar = this;
    LayoutButtons();
}

void TToolBar::RemoveButton(TToolButton* button)
{
    // Removes every occurrence; for a button not on the list, only its FToolBar changes.
    FButtons.erase(std::remove(FButtons.begin(), FButtons.end(), button), FButtons.end());
    button->FToolBar = nullptr;
    LayoutButtons();
}

void TToolBar::LayoutButtons()
{
    int x = 0;
    for (TToolButton* b : FButtons) {
        // Hidden buttons take no room.
        if (!b->Visible()) continue;
        const bool gap = b->Style() == tbsSeparator || b->Style() == tbsDivider;
        // A button that shows its caption is at least as wide as the caption,
        // so neighbouring captions never overlap.
        const int captionWidth =
            gap || b->Caption().empty() ? 0 : WidgetAs<QToolButton>(WidgetOf(b))->sizeHint().width();
        // Gaps are 8 wide; with ButtonWidth 23 and a caption hint of 40, the button is 40 wide.
        const int w = gap ? 8 : std::max(FButtonWidth, captionWidth);
        // Every button sits at the top with the same height, and the next one starts where this
        // one ends.
        b->SetBounds(x, 0, w, FButtonHeight);
        x += w;
    }
}
