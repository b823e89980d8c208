/*
 * Implements component ownership, unique names and free notices. An owner lists the components
 * inserted into it, frees them when it is destroyed, and refuses a second component with the same
 * name, compared case-insensitively. FreeNotification records a link on both components, so
 * whichever is destroyed first sends opRemove to the other and removes itself from the other's
 * list. TComponentReference uses these notices through a hidden watcher component, which drops its
 * target when that target is destroyed.
 */
#include "platform/core/Classes.h"

#include <algorithm>

#include "platform/core/SysUtils.h"

const TClassInfo& TComponent::StaticClass()
{
    // Name and Tag are registered as properties, with SetName and SetTag as their setters.
    static const TClassInfo info = TClassBuilder<TComponent>("TComponent", TObject::StaticClass())
                                       .Prop<std::string>("Name", &TComponent::Name, &TComponent::SetName)
                                       .Prop<int>("Tag", &TComponent::Tag, &TComponent::SetTag)
                                       .Build();
    return info;
}

TComponent::TComponent(TComponent* AOwner)
{
    if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
    BeginDestroy();
    DestroyComponents();
    // Tell every component that registered with us, and forget us in theirs.
    while (!FFreeNotifies.empty()) {
        TComponent* other = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        auto& theirs = other->FFreeNotifies;
        theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
        other->Notification(this, opRemove);
    }
    // The component leaves its owner last, so the owner's Notification can pass opRemove on to the
    // remaining siblings.
    if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::BeginDestroy() { FState |= 1u << csDestroying; }

TComponent* TComponent::Components(int index) const
{
    // An index that is negative, or equal to or above ComponentCount, raises; for example, index 3
    // among three components.
    if (index < 0 || index >= ComponentCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FComponents[index];
}

int TComponent::ComponentIndex() const
{
    if (!FOwner) return -1;
    auto& list = FOwner->FComponents;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const
{
    // An empty name never matches, not even an unnamed component; otherwise the first
    // case-insensitive match wins.
    if (name.empty()) return nullptr;
    for (TComponent* c : FComponents)
        if (SameText(c->FName, name)) return c;
    return nullptr;
}

void TComponent::ValidateRename(const std::string& newName) const
{
    // The check is skipped for components without an owner, for empty names, and for a change of
    // case only, such as "btnOk" to "BTNOK", which matches the component's own name.
    if (!FOwner || newName.empty() || SameText(newName, FName)) return;
    if (TComponent* other = FOwner->FindComponent(newName); other && other != this)
        throw EComponentError("A component named " + newName + " already exists");
}

void TComponent::SetName(const std::string& value)
{
    // The exact comparison lets a change of case through to ValidateRename, which then accepts it.
    if (value == FName) return;
    ValidateRename(value);
    FName = value;
}

void TComponent::InsertComponent(TComponent* component)
{
    // A name clash raises before the component leaves its old owner, so a failed insert leaves it
    // where it was.
    if (!component || component->FOwner == this) return;
    if (!component->FName.empty())
        if (TComponent* other = FindComponent(component->FName); other && other != component)
            throw EComponentError("A component named " + component->FName + " already exists");
    if (component->FOwner) component->FOwner->RemoveComponent(component);
    FComponents.push_back(component);
    component->FOwner = this;
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component)
{
    auto it = std::find(FComponents.begin(), FComponents.end(), component);
    if (it == FComponents.end()) return;
    FComponents.erase(it);
    component->FOwner = nullptr;
    Notification(component, opRemove);
}

void TComponent::EnsureBeforeDestruction()
{
    // The flag keeps BeforeDestruction to one call, however often this method is reached.
    if (FBeforeDestructionDone) return;
    FBeforeDestructionDone = true;
    BeforeDestruction();
}

void TComponent::Free()
{
    EnsureBeforeDestruction();
    delete this;
}

void TComponent::DestroyComponents()
{
    // Each destructor removes the component from our list.
    while (!FComponents.empty()) {
        TComponent* c = FComponents.back();
        c->Free();
        // The pop runs only when the freed component is still last, so the loop ends even if its
        // destructor left it in the list.
        if (!FComponents.empty() && FComponents.back() == c) FComponents.pop_back();
    }
}

void TComponent::FreeNotification(TComponent* component)
{
    // Registration ignores null and self, is done on both sides, and adds each component at most
    // once.
    if (!component || component == this) return;
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end())
        FFreeNotifies.push_back(component);
    auto& theirs = component->FFreeNotifies;
    if (std::find(theirs.begin(), theirs.end(), this) == theirs.end()) theirs.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component)
{
    if (!component) return;
    FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), component), FFreeNotifies.end());
    auto& theirs = component->FFreeNotifies;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}

void TComponent::Notification(TComponent* component, TOperation operation)
{
    // Owned components hear of each other's removal too, so a reference held
    // by a sibling (a form's control pointing at another) can be cleared.
    if (operation == opRemove)
        for (TComponent* c : FComponents)
            if (c != component) c->Notification(component, opRemove);
}

// ---------------------------------------------------------------------------
// TComponentReference

// A component of its own that registers for the free notice of the
// referenced component and forgets it when it comes.
class TComponentReference::TWatcher : public TComponent {
public:
    TWatcher() : TComponent(nullptr) {}
    ~TWatcher() override { BeginDestroy(); }
    TComponent* Target = nullptr;

protected:
    void Notification(TComponent* component, TOperation operation) override
    {
        TComponent::Notification(component, operation);
        // Clearing Target makes Get return null once the referenced component has been destroyed.
        if (operation == opRemove && component == Target) Target = nullptr;
    }
};

// The watcher is made on the first binding: most references (a control's
// popup menu) are never bound, and a watcher is a whole component.
TComponentReference::TComponentReference() = default;

// Setting null unregisters the watcher from its target before the watcher itself is destroyed.
TComponentReference::~TComponentReference() { Set(nullptr); }

TComponent* TComponentReference::Get() const { return FWatcher ? FWatcher->Target : nullptr; }

void TComponentReference::Set(TComponent* component)
{
    // Setting the current target, including null on an unbound reference, returns before any
    // watcher is made.
    if (component == Get()) return;
    if (!FWatcher) FWatcher = std::make_unique<TWatcher>();
    // Unregistering from the old target means its later destruction no longer reaches this
    // watcher.
    if (FWatcher->Target) FWatcher->RemoveFreeNotification(FWatcher->Target);
    FWatcher->Target = component;
    if (component) component->FreeNotification(FWatcher.get());
}

