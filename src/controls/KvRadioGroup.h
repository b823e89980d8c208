#pragma once
// TKvRadioGroup: a group box with one radio button per line of Items,
// arranged in Columns; its value is ItemIndex. The buttons belong to the
// group and are rebuilt from Items, never kept on their own.
#include <memory>
#include <vector>

#include "controls/KvRadioButton.h"
#include "platform/ui/StdCtrls.h"

class TKvRadioGroup;

// A button of a TKvRadioGroup: its clicks go to the group, and its key
// presses and key downs reach the group's handlers after its own.
class TKvGroupButton : public TKvRadioButton {
    ORVANE_CLASS_INFO
public:
    // Invisible until arranged, enabled like the group, in the group.
    explicit TKvGroupButton(TKvRadioGroup* group);

protected:
    void KeyPress(char& key) override;
    void KeyDown(std::uint16_t& key, TShiftState shift) override;

private:
    TKvRadioGroup* FGroup;
};

class TKvRadioGroup : public TGroupBox {
    ORVANE_CLASS_INFO
public:
    explicit TKvRadioGroup(TComponent* AOwner);
    ~TKvRadioGroup() override;

    // One button per line; a change limits ItemIndex to the new count - 1
    // and rebuilds the buttons.
    TStrings* Items() const { return &FItems; }
    void SetItems(TStrings* v);
    // -1 for none; limited to -1 ... buttons - 1. A change unchecks the old
    // button and checks the new one (which raises OnClick).
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int v);
    // Limited to 1 ... 16; a change arranges the buttons again.
    int Columns() const { return FColumns; }
    void SetColumns(int v);

    int ButtonCount() const { return static_cast<int>(FButtons.size()); }
    TKvGroupButton* Buttons(int index) const; // raises EListError out of range

    void SetBounds(int left, int top, int width, int height) override;
    void SetEnabled(bool v) override;

protected:
    void FontChanged() override;

private:
    friend class TKvGroupButton;
    void ItemsChanged();
    void UpdateButtons();
    void ArrangeButtons();
    void ButtonClick(TKvGroupButton* button);

    mutable TStrings FItems;
    std::vector<TKvGroupButton*> FButtons;
    int FItemIndex = -1;
    int FColumns = 1;
    bool FUpdating = false;
    bool FInClick = false;
};
