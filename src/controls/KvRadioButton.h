#pragma once
// TKvRadioButton: the radio button of the option forms. The circle is drawn
// as the system draws a radio button; the caption is painted in the
// control's own font at an offset that grows with the font size, so a
// converted font shows right (Alignment taLeftJustify puts the circle at the
// right edge; the caption is always painted from the offset). Radio buttons
// with the same parent form one group: checking one unchecks the others.
#include <string>

#include "controls/CaptionControl.h"

class TKvRadioButton : public TCaptionControl {
    ORVANE_CLASS_INFO
public:
    // A new button is 113 x 17, unchecked and not a tab stop.
    explicit TKvRadioButton(TComponent* AOwner);

    // Setting a new value makes the button a tab stop exactly when checked.
    // Checking it unchecks every other TKvRadioButton of the same parent,
    // then raises OnClick; unchecking raises nothing.
    bool Checked() const { return FChecked; }
    void SetChecked(bool v);

    // Left edge of the caption for a font of `points` points.
    static int CaptionOffset(int points);

    // What a click (mouse or space key) does: check the button.
    void Click() override;

protected:
    void Paint() override;
    // Arrow keys move to the previous or next radio button of the group
    // and check it, as on the classic dialogs.
    void KeyDown(std::uint16_t& key, TShiftState shift) override;

private:
    bool FChecked = false;
};
