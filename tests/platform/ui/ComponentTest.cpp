/*
 * Tests the component model: owners free what they own, names are found without regard to case and
 * must be unique per owner, free notifications clear pointers, self-clearing references work, and
 * owner and parent interplay safely when controls are freed. TTracked writes its name into the
 * shared Freed vector from its destructor, which makes the order of destruction something a test
 * can compare. Freed is cleared at the start of the one test that reads it. Later tests reach
 * published properties by name and cover system colour mapping, font size and height with
 * parent-font inheritance, and the screen's font list.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QWidget>

#include "UiTestSupport.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/internal/QtBridge.h"

namespace {

// Shared by every TTracked in this file and filled in destruction order; only the first test
// clears and reads it.
std::vector<std::string> Freed;

// A component that records its own destruction in Freed, so a test can see which component went
// when.
class TTracked : public TComponent {
public:
    TTracked(TComponent* owner, const std::string& name) : TComponent(owner) { SetName(name); }
    // Name() is still valid here because the base part of the object is destroyed only after this
    // body runs.
    ~TTracked() override { Freed.push_back(Name()); }
};

// Holds a reference to a component of another owner and clears it when
// that component is freed.
class TRefHolder : public TComponent {
public:
    using TComponent::TComponent;
    // Without the FreeNotification call, deleting c from its own owner would leave Ref pointing at
    // freed memory.
    void Watch(TComponent* c)
    {
        Ref = c;
        c->FreeNotification(this);
    }
    TComponent* Ref = nullptr;

protected:
    // The base call runs first so TComponent keeps its own bookkeeping; Ref is cleared only when
    // the removed component is the watched one, not for every removal.
    void Notification(TComponent* c, TOperation op) override
    {
        TComponent::Notification(c, op);
        if (op == opRemove && c == Ref) Ref = nullptr;
    }
};

// Components(i) is in creation order, so index 1 is "Second"; deleting the owner then frees what
// remains newest first, giving Third before First after the earlier lone delete of Second.
TEST(Component, OwnerFreesOwnedNewestFirstAndFindsByNameWithoutCase)
{
    Freed.clear();
    auto* owner = new TComponent(nullptr);
    new TTracked(owner, "First");
    auto* second = new TTracked(owner, "Second");
    new TTracked(owner, "Third");

    ASSERT_EQ(owner->ComponentCount(), 3);
    EXPECT_EQ(owner->Components(1), second);
    EXPECT_EQ(owner->FindComponent("sEcOnD"), second);
    EXPECT_EQ(owner->FindComponent("Missing"), nullptr);
    // An empty name matches nothing, even though unnamed components may sit in the list.
    EXPECT_EQ(owner->FindComponent(""), nullptr);

    delete second; // freed on its own: leaves the owner's list
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->FindComponent("Second"), nullptr);
    // After the removal only indexes 0 and 1 exist, so index 2 is out of range and throws
    // EListError.
    EXPECT_THROW(owner->Components(2), EListError);

    delete owner;
    EXPECT_EQ(Freed, (std::vector<std::string>{"Second", "Third", "First"}));
}

// Names are compared without case within one owner only; a refused rename throws EComponentError
// quoting the requested spelling and leaves the old name, here empty.
TEST(Component, DuplicateNameUnderOneOwnerIsRefused)
{
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    a->SetName("Edit1");
    auto* b = new TComponent(&owner);
    try {
        b->SetName("EDIT1");
        FAIL() << "duplicate accepted";
    } catch (const EComponentError& e) {
        EXPECT_STREQ(e.what(), "A component named EDIT1 already exists");
    }
    EXPECT_EQ(b->Name(), "");
    // Renaming to its own name in another case is allowed, because the only clash would be with
    // itself.
    a->SetName("edit1"); // its own name in another case
    EXPECT_EQ(a->Name(), "edit1");
    TComponent other(nullptr);
    auto* c = new TComponent(&other);
    EXPECT_NO_THROW(c->SetName("Edit1")); // other owner
    EXPECT_EQ(GetStrProp(a, "Name"), "edit1");
    // The "Name" property goes through the same uniqueness check as SetName.
    EXPECT_THROW(SetStrProp(b, "Name", "Edit1"), EComponentError);
}

// The holder and target have different owners, so only the explicit FreeNotification registration
// ties them together.
TEST(Component, FreeNotificationClearsReference)
{
    TComponent ownerA(nullptr), ownerB(nullptr);
    auto* target = new TComponent(&ownerA);
    auto* holder = new TRefHolder(&ownerB);
    holder->Watch(target);
    delete target;
    EXPECT_EQ(holder->Ref, nullptr);

    // The holder freed first: the target no longer knows it.
    auto* target2 = new TComponent(&ownerA);
    // Deleting the holder first must also unregister it from target2; otherwise the next delete
    // would notify a freed object.
    holder->Watch(target2);
    delete holder;
    delete target2; // would touch the freed holder otherwise
}

// TComponentRef watches one component at a time: Set drops the previous one, and destroying the
// reference unregisters it from the component it still holds.
TEST(Component, ReferenceClearsItselfWhenTheComponentIsFreed)
{
    auto* first = new TComponent(nullptr);
    auto* second = new TComponent(nullptr);
    TComponentRef<TComponent> ref;
    ref.Set(first);
    ref.Set(second); // the first is no longer watched
    first->Free();
    EXPECT_EQ(second, ref.Get());
    second->Free();
    EXPECT_EQ(nullptr, ref.Get());
    auto third = std::make_unique<TComponent>(nullptr);
    {
        TComponentRef<TComponent> gone;
        gone.Set(third.get());
    }
    third.reset(); // the reference went first: freeing the component afterwards tells no one
}

// Owner and parent are separate links: the owner frees what it owns, the parent frees its child
// controls, and whichever happens first must take the component off the other list.
TEST(Controls, ParentAndOwnerBothFreeWithoutDoubleFree)
{
    auto* form = new TForm(nullptr);
    auto* panel = new TWinControl(form);
    panel->SetParent(form);
    auto* edit = new TEdit(form); // owned by the form, shown in the panel
    edit->SetName("Edit1");
    edit->SetParent(panel);
    auto* label = new TLabel(form);
    label->SetParent(panel);

    EXPECT_EQ(WidgetOf(edit)->parentWidget(), WidgetOf(panel));
    EXPECT_EQ(panel->ControlCount(), 2);

    delete panel; // the parent frees its children, which leave their owner
    // The panel, edit and label were all owned by the form, and each one left the form's list as
    // it was freed.
    EXPECT_EQ(form->ComponentCount(), 0);
    EXPECT_EQ(form->FindComponent("Edit1"), nullptr);
    EXPECT_EQ(form->ControlCount(), 0);

    // A control whose parent is owned elsewhere: the owner frees it first.
    auto* box = new TWinControl(nullptr);
    auto* edit2 = new TEdit(form);
    edit2->SetParent(box);
    // Freeing the form frees edit2, which must leave the control list of box, a parent the form
    // does not own.
    delete form;
    EXPECT_EQ(box->ControlCount(), 0);
    delete box;
}

// Making the panel a child of its own descendant would create a cycle, so the call throws and the
// old parent stays.
TEST(Controls, ParentCannotBeOwnDescendant)
{
    TForm form(nullptr);
    auto* panel = new TWinControl(&form);
    panel->SetParent(&form);
    auto* inner = new TWinControl(&form);
    inner->SetParent(panel);
    EXPECT_THROW(panel->SetParent(inner), EInvalidOperation);
    EXPECT_EQ(panel->Parent(), &form);
}

// Published properties are reached by name string, with enums given as identifiers, sets as
// bracketed lists, objects as pointers and events as method values.
TEST(Properties, PublishedByName)
{
    TForm form(nullptr);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    auto* edit2 = new TEdit(&form);
    edit2->SetParent(&form);

    SetStrProp(&form, "Caption", "汇率调整");
    EXPECT_EQ(form.Caption(), "汇率调整");
    // Setting Caption by name also reaches the widget's window title, which shows the property
    // setter is used and not a bare field write.
    EXPECT_EQ(WidgetOf(&form)->windowTitle().toStdString(), "汇率调整");

    // edit2 is the second tab stop on the form, so its order is 1.
    EXPECT_EQ(GetOrdProp(edit2, "TabOrder"), 1);
    // Moving edit2 to 0 shifts edit to 1; tab orders stay a dense sequence.
    SetOrdProp(edit2, "TabOrder", 0);
    EXPECT_EQ(edit2->TabOrder(), 0);
    EXPECT_EQ(edit->TabOrder(), 1);
    // A value past the end is clamped to the last index, which is 1 with two controls.
    SetOrdProp(edit2, "TabOrder", 99); // past the end: last
    EXPECT_EQ(edit2->TabOrder(), 1);

    SetStrProp(edit, "Text", "abc");
    EXPECT_EQ(edit->Text(), "abc");
    // MaxLength limits later text: "abcdef" is cut to its first 2 characters, "ab".
    SetOrdProp(edit, "MaxLength", 2);
    edit->SetText("abcdef");
    EXPECT_EQ(edit->Text(), "ab");
    SetEnumProp(edit, "ReadOnly", "True");
    EXPECT_TRUE(edit->ReadOnly());
    SetEnumProp(&form, "WindowState", "wsMaximized");
    EXPECT_EQ(form.WindowState(), wsMaximized);
    EXPECT_EQ(GetSetProp(&form, "BorderIcons"), "[biSystemMenu,biMinimize,biMaximize]");
    SetObjectProp(&form, "ActiveControl", edit);
    EXPECT_EQ(form.ActiveControl(), edit);

    auto* font = dynamic_cast<TFont*>(GetObjectProp(edit, "Font"));
    ASSERT_NE(font, nullptr);
    // Changing the font's Style also updates the widget font, as the bold check shows.
    SetSetProp(font, "Style", "[fsBold,fsUnderline]");
    EXPECT_EQ(font->Style(), FontStyle(fsBold) | FontStyle(fsUnderline));
    EXPECT_TRUE(WidgetOf(edit)->font().bold());

    int clicks = 0;
    TNotifyEvent handler([&](TObject*) { ++clicks; });
    SetMethodProp(edit, "OnClick", handler.ToMethod());
    edit->Click();
    EXPECT_EQ(clicks, 1);
    // Reading the event back gives a method value equal to the one stored.
    EXPECT_TRUE(GetMethodProp(edit, "OnClick") == handler.ToMethod());
}

// Each system colour maps to a fixed RGB value, and a plain RGB colour passes through unchanged,
// for example RGB(1, 2, 3) back to 1, 2, 3.
TEST(Graphics, SystemColoursMapToDesktopDefaults)
{
    const struct {
        TColor Color;
        int R, G, B;
    } cases[] = {
        {clBtnFace, 0xD4, 0xD0, 0xC8},      {clWindow, 0xFF, 0xFF, 0xFF},      {clWindowText, 0, 0, 0},
        {clBtnHighlight, 0xFF, 0xFF, 0xFF}, {clBtnShadow, 0x80, 0x80, 0x80},   {clActiveCaption, 0x0A, 0x24, 0x6A},
        {clInactiveCaption, 0x80, 0x80, 0x80}, {clCaptionText, 0xFF, 0xFF, 0xFF}, {clRed, 0xFF, 0, 0},
        {RGB(1, 2, 3), 1, 2, 3},
    };
    for (const auto& c : cases) {
        const TColor rgb = ColorToRGB(c.Color);
        EXPECT_EQ(GetRValue(rgb), c.R) << std::hex << c.Color;
        EXPECT_EQ(GetGValue(rgb), c.G) << std::hex << c.Color;
        EXPECT_EQ(GetBValue(rgb), c.B) << std::hex << c.Color;
    }
    EXPECT_LT(clBtnFace, 0); // system colours are flagged
}

// Size and Height convert in a 3:4 ratio with a negative Height: size 9 gives -12, and -16 gives
// size 12.
TEST(Graphics, FontSizeHeightAndParentFont)
{
    TFont f;
    f.SetSize(9);
    EXPECT_EQ(f.Height(), -12);
    f.SetHeight(-16);
    EXPECT_EQ(f.Size(), 12);
    int changes = 0;
    f.OnChange = [&](TObject*) { ++changes; };
    f.SetStyle(FontStyle(fsItalic));
    // Setting the same style again fires no OnChange, so only the first call counts.
    f.SetStyle(FontStyle(fsItalic)); // unchanged: no notification
    EXPECT_EQ(changes, 1);

    TForm form(nullptr);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    form.Font()->SetName("WenQuanYi Micro Hei");
    form.Font()->SetSize(12);
    EXPECT_TRUE(edit->ParentFont());
    // While ParentFont holds, the edit follows the form's font: size 12 gives height -16.
    EXPECT_EQ(edit->Font()->Height(), -16);
    edit->Font()->SetColor(clRed); // its own font from now on
    EXPECT_FALSE(edit->ParentFont());
    // Changing its own colour cleared ParentFont, so the form's new size 20 does not reach the
    // edit until SetParentFont(true) copies the parent font again.
    form.Font()->SetSize(20);
    EXPECT_EQ(edit->Font()->Height(), -16);
    edit->SetParentFont(true);
    EXPECT_EQ(edit->Font()->Height(), form.Font()->Height());
}

// Depends on the machine having a CJK font family installed; the test passes if any listed name
// contains that family name.
TEST(Screen, FontsListTheInstalledCjkFont)
{
    const TStringList& fonts = Screen->Fonts();
    EXPECT_GT(fonts.Count(), 0);
    bool found = false;
    for (int i = 0; i < fonts.Count(); ++i)
        if (fonts[i].find("WenQuanYi") != std::string::npos) found = true;
    EXPECT_TRUE(found);
}

} // namespace
