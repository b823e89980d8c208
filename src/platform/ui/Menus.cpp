/*
 * Keeps menu trees in TMenuItem objects and shows them through a Qt menu built afresh on each
 * TPopupMenu::Popup. Items link to their parent through FParent and to their children through
 * FItems; Insert and Remove update both sides, and an item's destructor frees its children and
 * leaves its parent. Each Qt action looks its item up again through Contains before calling Click,
 * because the tree can change while the menu is open. TPopupMenu drops its item root and popup
 * component pointers when it is notified of their removal.
 */
#include "platform/ui/Menus.h"

#include <QAction>
#include <QMenu>
#include <algorithm>

#include "platform/core/SysUtils.h"
#include "platform/ui/internal/ControlSignals.h"
#include "platform/ui/internal/QtBridge.h"

namespace {

// Drops accelerator marks: a single '&' is removed and "&&" becomes one '&'. Example: "&Save &&
// Exit" gives "Save & Exit".
std::string WithoutAccel(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            if (i + 1 < s.size() && s[i + 1] == '&') out += s[++i];
            continue;
        }
        out += s[i];
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// TMenuItem

const TClassInfo& TMenuItem::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TMenuItem>("TMenuItem", TComponent::StaticClass())
            .Prop<bool>("AutoCheck", &TMenuItem::AutoCheck, &TMenuItem::SetAutoCheck)
            .Prop<std::string>("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption)
            .Prop<bool>("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked)
            .Prop<bool>("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled)
            .Prop<std::uint8_t>("GroupIndex", &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex)
            .Prop<std::string>("Hint", &TMenuItem::Hint, &TMenuItem::SetHint)
            .Prop<bool>("RadioItem", &TMenuItem::RadioItem, &TMenuItem::SetRadioItem)
            .Prop<bool>("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible)
            .Field("OnClick", &TMenuItem::OnClick)
            .Build();
    return info;
}

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem()
{
    BeginDestroy();
    // Children are freed first, then the item leaves its parent, so the parent's list keeps no
    // pointer to it.
    Clear();
    if (FParent) FParent->Remove(this);
}

TMenuItem* TMenuItem::Items(int index) const
{
    if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FItems[index];
}

int TMenuItem::MenuIndex() const { return FParent ? FParent->IndexOf(this) : -1; }

int TMenuItem::IndexOf(const TMenuItem* item) const
{
    auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item)
{
    if (!item) return;
    // Walks up from this item; inserting an item into itself or one of its ancestors would form a
    // cycle.
    for (const TMenuItem* p = this; p; p = p->FParent)
        if (p == item) throw EInvalidOperation("A menu item cannot contain itself");
    // The item leaves any parent first, so the index counts this list without it: moving the first
    // of three children to index 2 puts it last.
    if (item->FParent) item->FParent->Remove(item);
    if (index < 0 || index > Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    FItems.insert(FItems.begin() + index, item);
    item->FParent = this;
}

void TMenuItem::Remove(TMenuItem* item)
{
    auto it = std::find(FItems.begin(), FItems.end(), item);
    if (it == FItems.end()) return;
    FItems.erase(it);
    item->FParent = nullptr;
}

void TMenuItem::Delete(int index) { Remove(Items(index)); }

void TMenuItem::Clear()
{
    // Each child's destructor takes it out of our list and its owner's.
    while (!FItems.empty()) {
        TMenuItem* c = FItems.back();
        delete c;
        // pop_back runs only if the freed child is still last, so the loop shrinks the list on
        // every pass.
        if (!FItems.empty() && FItems.back() == c) FItems.pop_back();
    }
}

TMenuItem* TMenuItem::Find(const std::string& caption) const
{
    // Both captions lose their accelerator marks and are compared with SameText.
    const std::string wanted = WithoutAccel(caption);
    for (TMenuItem* i : FItems)
        if (SameText(WithoutAccel(i->FCaption), wanted)) return i;
    return nullptr;
}

void TMenuItem::SetChecked(bool v)
{
    // An unchanged value returns early, so siblings are unchecked only when the item becomes
    // checked.
    if (v == FChecked) return;
    FChecked = v;
    if (v && FRadioItem) TurnSiblingsOff();
}

void TMenuItem::SetRadioItem(bool v)
{
    FRadioItem = v;
    // Making a checked item a radio item also unchecks its group siblings.
    if (v && FChecked) TurnSiblingsOff();
}

void TMenuItem::TurnSiblingsOff()
{
    if (!FParent) return;
    // Sets FChecked directly instead of calling SetChecked, so no further sibling pass starts;
    // only radio siblings with the same GroupIndex are cleared.
    for (TMenuItem* i : FParent->FItems)
        if (i != this && i->FRadioItem && i->FGroupIndex == FGroupIndex) i->FChecked = false;
}

void TMenuItem::Click()
{
    if (!FEnabled) return;
    // A click always checks a radio item and flips any other; OnClick runs afterwards and sees the
    // new state.
    if (FAutoCheck) SetChecked(FRadioItem ? true : !FChecked);
    OnClick(this);
}

// ---------------------------------------------------------------------------
// TPopupMenu

void TPopupMenu::TMenuDeleter::operator()(QMenu* m) const
{
    // The menu may be closing from inside one of its own signals.
    m->hide();
    m->deleteLater();
}

const TClassInfo& TPopupMenu::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TPopupMenu>("TPopupMenu", TComponent::StaticClass())
                                       .Prop<TMenuItem*>("Items", &TPopupMenu::Items, nullptr)
                                       .Field("OnPopup", &TPopupMenu::OnPopup)
                                       .Build();
    return info;
}

TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner), FItems(new TMenuItem(this))
{
    Application->Initialize();
}

TPopupMenu::~TPopupMenu()
{
    BeginDestroy();
    // The shown menu is released here; its deleter hides it and defers the delete to the event
    // loop.
    FMenu.reset();
}

namespace {

// Searches down from the root, so the item (possibly freed) is only compared.
bool InTree(const TMenuItem* root, const TMenuItem* item)
{
    for (int i = 0; i < root->Count(); ++i)
        if (root->Items(i) == item || InTree(root->Items(i), item)) return true;
    return false;
}

} // namespace

// False for a null item and after a remove notification has cleared the root.
bool TPopupMenu::Contains(const TMenuItem* item) const { return FItems && item && InTree(FItems, item); }

void TPopupMenu::SetPopupComponent(TComponent* v)
{
    // Free notification moves from the old component to the new one, so Notification can clear
    // FPopupComponent when that component is freed.
    if (FPopupComponent) RemoveFreeNotification(FPopupComponent);
    FPopupComponent = v;
    if (v) FreeNotification(v);
}

void TPopupMenu::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == FPopupComponent) FPopupComponent = nullptr;
    if (component == FItems) FItems = nullptr;
}

void TPopupMenu::Build(QMenu* menu, const TMenuItem* parent)
{
    // Hidden items are skipped; "-" becomes a separator; an item with children becomes a submenu
    // built recursively with no action of its own, so its own Click is not reached from the menu.
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* item = parent->Items(i);
        if (!item->Visible()) continue;
        if (item->IsLine()) {
            menu->addSeparator();
            continue;
        }
        const QString caption = ToQString(item->Caption());
        if (item->Count() > 0) {
            QMenu* sub = menu->addMenu(caption);
            sub->setEnabled(item->Enabled());
            Build(sub, item);
            continue;
        }
        QAction* action = menu->addAction(caption);
        action->setEnabled(item->Enabled());
        // Checkable when checked or when a click could check it, so Qt has room for the mark.
        action->setCheckable(item->Checked() || item->AutoCheck() || item->RadioItem());
        action->setChecked(item->Checked());
        // The action is the connection's context, so the handler goes away with the action; the
        // raw item pointer is used only after Contains finds it in the tree.
        QObject::connect(action, &QAction::triggered, action, [this, item] {
            // The tree may have changed while the menu was open.
            RunFromWidget(this, [&] {
                if (Contains(item)) item->Click();
            });
        });
    }
}

void TPopupMenu::Popup(int x, int y)
{
    if (!FItems) return;
    // OnPopup runs before the build, so changes its handlers make to items appear in the menu.
    OnPopup(this);
    // A new menu replaces the previous one, whose deleter hides it and defers its delete.
    FMenu.reset(new QMenu);
    Build(FMenu.get(), FItems);
    // popup returns at once; the user's choice arrives later through an action's triggered signal.
    FMenu->popup(QPoint(x, y));
}

void TPopupMenu::CloseMenu()
{
    if (FMenu) FMenu->hide();
}

bool TPopupMenu::IsPoppedUp() const { return FMenu && FMenu->isVisible(); }

// Null until the first Popup.
QMenu* MenuOf(const TPopupMenu& menu) { return menu.FMenu.get(); }
