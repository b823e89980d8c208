#pragma once
// TBitCheckBox: the check box of the option forms. It is drawn by us (an
// owner-drawn control), showing its state with a picture strip per state
// beside its caption, so it looks the same in every language and font.
//
// A strip holds one or two images of equal width: the first for the enabled
// box, the second (when there are two) for the disabled one. The default
// strips are the pictures "CHECKED", "UNCHECKED" and "GRAYED" (19 x 14, 16
// colours, olive around the box, drawn transparent).
#include <memory>
#include <string>

#include "controls/CaptionControl.h"
#include "platform/ui/StdCtrls.h"

// Draws the default picture `name` ("CHECKED", "UNCHECKED" or "GRAYED") into
// `bitmap`; false (and the bitmap left as it was) for another name.
bool LoadCheckBoxPicture(const std::string& name, TBitmap& bitmap);

class TBitCheckBox : public TCaptionControl {
    ORVANE_CLASS_INFO
public:
    // A new box is 97 x 17, unchecked, a tab stop, with the default pictures.
    explicit TBitCheckBox(TComponent* AOwner);
    ~TBitCheckBox() override;

    // Setting State, Checked or Alignment repaints and raises no event.
    // Alignment taRightJustify: picture at the left, caption right of it;
    // taLeftJustify: caption at the left, picture at the right edge.
    TCheckBoxState State() const { return FState; }
    void SetState(TCheckBoxState v);
    // True exactly when State is cbChecked.
    bool Checked() const { return FState == cbChecked; }
    void SetChecked(bool v) { SetState(v ? cbChecked : cbUnchecked); }
    // Whether a click passes through cbGrayed.
    bool AllowGrayed() const { return FAllowGrayed; }
    void SetAllowGrayed(bool v) { FAllowGrayed = v; }
    // A disabled caption is embossed (a highlight copy one pixel down and
    // right) when on.
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool v);

    // The picture strips. Setting one copies the bitmap; nullptr brings back
    // the default picture. The strip then sets its number of images: the
    // whole images of its height that fit in its width, 1 ... 2.
    TBitmap* CheckedGlyph() const { return FGlyphs[cbChecked].get(); }
    void SetCheckedGlyph(const TBitmap* v) { SetGlyph(cbChecked, v); }
    TBitmap* UncheckedGlyph() const { return FGlyphs[cbUnchecked].get(); }
    void SetUncheckedGlyph(const TBitmap* v) { SetGlyph(cbUnchecked, v); }
    TBitmap* GrayedGlyph() const { return FGlyphs[cbGrayed].get(); }
    void SetGrayedGlyph(const TBitmap* v) { SetGlyph(cbGrayed, v); }
    // Images in a strip, limited to 1 ... 2.
    int CheckedNumGlyphs() const { return FNumGlyphs[cbChecked]; }
    void SetCheckedNumGlyphs(int v) { SetNumGlyphs(cbChecked, v); }
    int UncheckedNumGlyphs() const { return FNumGlyphs[cbUnchecked]; }
    void SetUncheckedNumGlyphs(int v) { SetNumGlyphs(cbUnchecked, v); }
    int GrayedNumGlyphs() const { return FNumGlyphs[cbGrayed]; }
    void SetGrayedNumGlyphs(int v) { SetNumGlyphs(cbGrayed, v); }

    void SetGlyph(TCheckBoxState state, const TBitmap* v);
    void SetNumGlyphs(TCheckBoxState state, int v);

    // The width that shows the picture and the whole caption in the font.
    int FitWidth() const;

    // The step behind a click: unchecked → grayed (with AllowGrayed) or
    // checked; checked → unchecked; grayed → checked.
    void Toggle();
    // What a click (mouse or space key) does: toggle, raise OnClick, then
    // take the focus when the box can.
    void Click() override;

protected:
    void Paint() override;

private:
    TCheckBoxState FState = cbUnchecked;
    bool FAllowGrayed = false;
    bool FCtl3D = true;
    std::unique_ptr<TBitmap> FGlyphs[3];
    int FNumGlyphs[3] = {1, 1, 1};
};
