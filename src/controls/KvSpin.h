#pragma once
// TKvSpinEdit: the spin edit of the option forms (day, week, month and
// repeat counts). A sign typed anywhere after the first character is taken
// away again at once, and OnChange runs only while the text is not blank.
#include "platform/ui/Spin.h"

class TKvSpinEdit : public TSpinEdit {
    ORVANE_CLASS_INFO
public:
    explicit TKvSpinEdit(TComponent* AOwner);

protected:
    // Each change of the text: a "+" after the first character drops the
    // text's last character, then the same for "-" (dropping it changes the
    // text again, so a sign typed at the end disappears at once); OnChange
    // runs when the text without blanks is not empty.
    void Change() override;
};
