#pragma once
// TCaptionControl: what the suite's owner-drawn check box and radio button
// share: a caption and an alignment that repaint when changed, a repaint
// when enabled or disabled, and the space key acting as a click once the
// key handlers have seen it.
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/StdCtrls.h"

class TCaptionControl : public TCustomControl {
    ORVANE_CLASS_INFO
public:
    explicit TCaptionControl(TComponent* AOwner);

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& v);
    // taLeftJustify or taRightJustify (the default); other values are
    // ignored.
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment v);

    void SetEnabled(bool v) override;

protected:
    // The space key reaches OnKeyPress first, then clicks the control
    // (unless a handler took it away).
    void KeyPress(char& key) override;

private:
    std::string FCaption;
    TAlignment FAlignment = taRightJustify;
};
