#pragma once
// Picture buttons. A glyph is a strip of up to four equal images side by
// side: normal, disabled, down (pressed) and stay-down; the button shows the
// image for its state and leaves out the glyph's transparent colour (the
// colour of its bottom-left pixel unless set).
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/StdCtrls.h"

enum TBitBtnKind { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };

// Which image of a strip of `numGlyphs` shows for a button state.
int GlyphIndexFor(int numGlyphs, bool enabled, bool down);

// The glyph of a picture button: its own bitmap strip and how many images
// the strip holds. Assigning copies the pixels in and sets the count to
// width / height when the width is a multiple of the height (at most 4); the
// count is limited to 1 ... 4. The button hears every change, of the pixels
// (also made in place) or of the count, through `changed`.
class TButtonGlyph {
public:
    explicit TButtonGlyph(std::function<void()> changed);
    ~TButtonGlyph();
    TButtonGlyph(const TButtonGlyph&) = delete;
    TButtonGlyph& operator=(const TButtonGlyph&) = delete;

    TBitmap* Bitmap() const { return FBitmap.get(); }
    void Assign(TBitmap* value);
    int NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(int v);
    // The width of one image (0 for an empty glyph).
    int ImageWidth() const { return FBitmap->Empty() ? 0 : FBitmap->Width() / FNumGlyphs; }
    int Index(bool enabled, bool down) const { return GlyphIndexFor(FNumGlyphs, enabled, down); }

private:
    std::unique_ptr<TBitmap> FBitmap;
    int FNumGlyphs = 1;
    std::function<void()> FChanged;
};

// A push button with a glyph beside its caption.
class TBitBtn : public TButton {
    ORVANE_CLASS_INFO
public:
    explicit TBitBtn(TComponent* AOwner);
    ~TBitBtn() override;

    // The button's own bitmap (TButtonGlyph).
    TBitmap* Glyph() const { return FGlyph.Bitmap(); }
    void SetGlyph(TBitmap* value) { FGlyph.Assign(value); }
    int NumGlyphs() const { return FGlyph.NumGlyphs(); }
    void SetNumGlyphs(int v) { FGlyph.SetNumGlyphs(v); }
    // A standard kind sets the caption, the modal result and Default or
    // Cancel; bkClose closes the parent form when clicked.
    TBitBtnKind Kind() const { return FKind; }
    void SetKind(TBitBtnKind v);
    // The image of the glyph the button shows now (0 normal, 1 disabled).
    int GlyphShown() const { return FGlyph.Index(Enabled(), false); }

    void SetEnabled(bool v) override;
    void Click() override;

private:
    void UpdateIcon();

    TButtonGlyph FGlyph;
    TBitBtnKind FKind = bkCustom;
};

// A button without a window of its own, usually on a tool bar or panel.
// Buttons with the same non-zero GroupIndex on the same parent work as
// radio buttons: pressing one puts the others up.
class TSpeedButton : public TGraphicControl {
    ORVANE_CLASS_INFO
public:
    explicit TSpeedButton(TComponent* AOwner);
    ~TSpeedButton() override;

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& v);
    TBitmap* Glyph() const { return FGlyph.Bitmap(); }
    void SetGlyph(TBitmap* value) { FGlyph.Assign(value); }
    int NumGlyphs() const { return FGlyph.NumGlyphs(); }
    void SetNumGlyphs(int v) { FGlyph.SetNumGlyphs(v); }
    bool Flat() const { return FFlat; }
    void SetFlat(bool v);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int v);
    // With AllowAllUp (shared by the whole group) a down button can be
    // released so that no button of the group is down.
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool v);
    // Only a grouped button stays down; a down button without AllowAllUp
    // is released only by pressing another of its group.
    bool Down() const { return FDown; }
    void SetDown(bool v);
    int GlyphShown() const { return FGlyph.Index(Enabled(), FDown); }

    void SetEnabled(bool v) override;
    // A grouped button goes down (or, with AllowAllUp, toggles); then OnClick.
    void Click() override;

protected:
    void Paint() override;

private:
    template <class F>
    void ForEachInGroup(F f);

    std::string FCaption;
    TButtonGlyph FGlyph;
    bool FFlat = false;
    int FGroupIndex = 0;
    bool FAllowAllUp = false;
    bool FDown = false;
};
