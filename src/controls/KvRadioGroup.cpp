/*
 * Implements the radio group, with Items as the source of its buttons. Each change to Items clamps
 * ItemIndex and runs UpdateButtons, which grows or shrinks the owned button list and sets captions
 * and checks; ArrangeButtons then lays the buttons out in columns. Button clicks return through
 * ButtonClick, which records the index and raises the group's Click. FUpdating mutes those clicks
 * while UpdateButtons checks buttons itself, and FInClick stops nested ones. Resizing, a font
 * change and a change of Columns rearrange the buttons, and SetEnabled passes on to each button.
 */
#include "controls/KvRadioGroup.h"

#include <algorithm>

#include "platform/core/Guards.h"
#include "platform/core/StringList.h"

const TClassInfo& TKvGroupButton::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TKvGroupButton>("TKvGroupButton", TKvRadioButton::StaticClass()).Build();
    return info;
}

TKvGroupButton::TKvGroupButton(TKvRadioGroup* group) : TKvRadioButton(nullptr), FGroup(group)
{
    SetVisible(false);
    SetEnabled(group->Enabled());
    // Each button's click is reported to the group, which turns it into ItemIndex.
    OnClick = [this](TObject*) { FGroup->ButtonClick(this); };
    SetParent(group);
}

void TKvGroupButton::KeyPress(char& key)
{
    TKvRadioButton::KeyPress(key);
    // The group's handler sees the key as the button's handler left it; after an arrow key, that
    // handler has already set it to 0.
    FGroup->OnKeyPress(FGroup, key);
}

void TKvGroupButton::KeyDown(std::uint16_t& key, TShiftState shift)
{
    TKvRadioButton::KeyDown(key, shift);
    FGroup->OnKeyDown(FGroup, key, shift);
}

const TClassInfo& TKvRadioGroup::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TKvRadioGroup>("TKvRadioGroup", TGroupBox::StaticClass())
            .Prop<int>("Columns", &TKvRadioGroup::Columns, &TKvRadioGroup::SetColumns)
            .Prop<int>("ItemIndex", &TKvRadioGroup::ItemIndex, &TKvRadioGroup::SetItemIndex)
            .Prop<TStrings*>("Items", &TKvRadioGroup::Items, &TKvRadioGroup::SetItems)
            .Build();
    return info;
}

TKvRadioGroup::TKvRadioGroup(TComponent* AOwner)
    : TGroupBox(AOwner), FItems([this](TStrings::TChange, int) { ItemsChanged(); })
{
    SetTabStop(true);
}

TKvRadioGroup::~TKvRadioGroup()
{
    // Marks the group as destroying, which ItemsChanged and ArrangeButtons check, before the owned
    // buttons are deleted last-first.
    BeginDestroy();
    for (auto it = FButtons.rbegin(); it != FButtons.rend(); ++it) delete *it;
    FButtons.clear();
}

TKvGroupButton* TKvRadioGroup::Buttons(int index) const
{
    if (index < 0 || index >= ButtonCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FButtons[static_cast<std::size_t>(index)];
}

void TKvRadioGroup::SetItems(TStrings* v)
{
    // Null, or the group's own list, is ignored; otherwise the copy goes through FItems, whose
    // change callback runs ItemsChanged.
    if (v && v != &FItems) FItems.Assign(*v);
}

void TKvRadioGroup::ItemsChanged()
{
    if (Destroying()) return;
    // Only clamps down: an ItemIndex of 4 with Items cut to 3 lines becomes 2, and with no items
    // it becomes -1.
    if (FItemIndex >= FItems.Count()) FItemIndex = FItems.Count() - 1;
    UpdateButtons();
}

void TKvRadioGroup::UpdateButtons()
{
    {
        // While FUpdating is on, ButtonClick ignores the OnClick that each SetChecked(true) below
        // raises; the flag is restored before arranging.
        TRestoreGuard updating(FUpdating, true);
        while (ButtonCount() < FItems.Count()) FButtons.push_back(new TKvGroupButton(this));
        while (ButtonCount() > FItems.Count()) {
            // Surplus buttons are deleted from the end, so the remaining ones keep their indexes.
            delete FButtons.back();
            FButtons.pop_back();
        }
        for (int i = 0; i < ButtonCount(); ++i) {
            FButtons[static_cast<std::size_t>(i)]->SetCaption(FItems[i]);
            // Only the button at FItemIndex is checked; -1 leaves them all unchecked.
            FButtons[static_cast<std::size_t>(i)]->SetChecked(i == FItemIndex);
        }
    }
    ArrangeButtons();
}

void TKvRadioGroup::SetItemIndex(int v)
{
    // The range follows the button count: with 3 buttons, 7 becomes 2 and -5 becomes -1.
    v = std::clamp(v, -1, ButtonCount() - 1);
    if (v == FItemIndex) return;
    if (FItemIndex >= 0) Buttons(FItemIndex)->SetChecked(false);
    FItemIndex = v;
    // Checking the new button raises its OnClick, which reaches ButtonClick and then the group's
    // Click.
    if (FItemIndex >= 0) Buttons(FItemIndex)->SetChecked(true);
}

void TKvRadioGroup::SetColumns(int v)
{
    v = std::clamp(v, 1, 16);
    if (v == FColumns) return;
    FColumns = v;
    ArrangeButtons();
}

void TKvRadioGroup::ButtonClick(TKvGroupButton* button)
{
    // A click that arrives while one is handled (a handler checking another
    // button) is not handled again.
    if (FUpdating || FInClick) return;
    TRestoreGuard inClick(FInClick, true);
    const auto at = std::find(FButtons.begin(), FButtons.end(), button);
    // A button not in the list is ignored.
    if (at == FButtons.end()) return;
    // The index is stored before Click, so a handler reads the new ItemIndex.
    FItemIndex = static_cast<int>(at - FButtons.begin());
    Click();
}

void TKvRadioGroup::ArrangeButtons()
{
    if (FButtons.empty() || Destroying()) return;
    TBitmap measure;
    measure.Canvas()->Font()->Assign(*Font());
    // The caption height of the group's font, measured on a scratch bitmap, reserves room for the
    // group box's title.
    const int h = measure.Canvas()->TextHeight("0");
    const int count = ButtonCount();
    // Buttons fill each column from top to bottom: 5 buttons in 2 columns give 3 per column, so
    // button 3 starts column 1. A Width of 210 gives columns (210 - 10) / 2 = 100 wide, starting 8
    // pixels in.
    const int perColumn = (count + FColumns - 1) / FColumns;
    const int width = (Width() - 10) / FColumns;
    const int room = Height() - h - 5;
    const int height = room / perColumn;
    // The rows share the room below the title, and half the remainder is added to the top margin;
    // for example, a room of 50 for 3 rows gives rows 16 high and 1 extra pixel of margin.
    const int topMargin = h + 1 + (room % perColumn) / 2;
    for (int i = 0; i < count; ++i) {
        TKvGroupButton* b = FButtons[static_cast<std::size_t>(i)];
        // A group too small for its buttons gives them no size rather than
        // a negative one.
        b->SetBounds((i / perColumn) * width + 8, (i % perColumn) * height + topMargin, std::max(0, width),
                     std::max(0, height));
        b->SetVisible(true);
    }
}

void TKvRadioGroup::SetBounds(int left, int top, int width, int height)
{
    // The base class moves the box first, so ArrangeButtons reads the new Width and Height.
    TGroupBox::SetBounds(left, top, width, height);
    ArrangeButtons();
}

void TKvRadioGroup::SetEnabled(bool v)
{
    TGroupBox::SetEnabled(v);
    for (TKvGroupButton* b : FButtons) b->SetEnabled(v);
}

void TKvRadioGroup::FontChanged()
{
    TGroupBox::FontChanged();
    // The title height depends on the font, so the buttons are placed again.
    ArrangeButtons();
}
