#pragma once
// TExtPageControl: the page control of the option forms. Its tabs are drawn
// by us so the current page stands out: the active tab like an active
// title bar with a bold caption, the others like inactive title bars. A
// form that assigns OnDrawTab draws every tab itself instead.
#include "platform/ui/ComCtrls.h"

class TExtPageControl : public TPageControl {
    ORVANE_CLASS_INFO
public:
    // Owner-drawn from the start.
    explicit TExtPageControl(TComponent* AOwner);

protected:
    bool DrawsTabs() const override { return true; }
    // OnDrawTab when assigned, otherwise the title-bar look: the active tab
    // 2 pixels smaller on every side, bold, in the active caption colours;
    // the others in the inactive ones with the caption 2 pixels lower; the
    // caption (of the tabIndex-th page whose tab is visible) centred.
    void DrawTab(int tabIndex, const TRect& rect, bool active) override;
};
