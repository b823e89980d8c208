#pragma once
// Edits that carry their own caption label (EditLabel) and keep it beside
// themselves: TKvEdit (a plain edit), TKvDBEdit (a data-aware edit) and
// TKvBtnDBEdit (a TKvDBEdit with a square quick-pick button to its right).
//
// The label is a TLabel owned by the edit and named "EditLabel". It sits on
// the edit's LabelPosition side, LabelSpacing pixels away, keeps its own size
// and follows the edit's parent, enabled state, visibility and every move.
// A label freed on its own is forgotten.
#include <string>

#include "controls/GSpdBtn.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/ui/StdCtrls.h"

enum TLabelPosition { lpAbove, lpBelow, lpLeft, lpRight };

// Where a label of lw x lh goes beside an edit at (L, T) of W x H with the
// spacing s (integer halves, nothing clipped).
TPoint EditLabelPlace(TLabelPosition position, int s, int L, int T, int W, int H, int lw, int lh);

// The label-keeping part shared by the edits.
template <class TBase>
class TLabeledEdit : public TBase {
public:
    explicit TLabeledEdit(TComponent* AOwner);

    TLabel* EditLabel() const { return FEditLabel.Get(); }
    // The label's text; empty without a label. Setting it sizes the label
    // to the text and places it.
    std::string Caption() const { return FEditLabel ? FEditLabel->Caption() : std::string(); }
    void SetCaption(const std::string& v);
    TLabelPosition LabelPosition() const { return FLabelPosition; }
    void SetLabelPosition(TLabelPosition v);
    // Negative values are ignored.
    int LabelSpacing() const { return FLabelSpacing; }
    void SetLabelSpacing(int v);

    // Places the label beside the edit (nothing without a label).
    void PlaceLabel();

    void SetBounds(int left, int top, int width, int height) override;
    void SetParent(TWinControl* parent) override;
    void SetEnabled(bool v) override;

protected:
    void VisibleChanged() override;
    // Called after every change of bounds, parent, enabled state or
    // visibility, for controls that keep more beside themselves.
    virtual void Follow() {}

private:
    TComponentRef<TLabel> FEditLabel;
    TLabelPosition FLabelPosition = lpLeft;
    int FLabelSpacing = 4;
};

class TKvEdit : public TLabeledEdit<TEdit> {
    ORVANE_CLASS_INFO
public:
    explicit TKvEdit(TComponent* AOwner);
    ~TKvEdit() override;
};

class TKvDBEdit : public TLabeledEdit<TDBEdit> {
    ORVANE_CLASS_INFO
public:
    explicit TKvDBEdit(TComponent* AOwner);
    ~TKvDBEdit() override;
};

class TKvBtnDBEdit : public TKvDBEdit {
    ORVANE_CLASS_INFO
public:
    // The button is a flat TGSpeedButton owned by the edit, named
    // "F2Button", showing picture 8, square at the edit's height,
    // ButtonSpacing (2) pixels right of it.
    explicit TKvBtnDBEdit(TComponent* AOwner);
    ~TKvBtnDBEdit() override;

    TGSpeedButton* F2Button() const { return FButton.Get(); }
    int ButtonSpacing() const { return FButtonSpacing; }
    void SetButtonSpacing(int v);
    int GlyphIndex() const { return FGlyphIndex; }
    void SetGlyphIndex(int v);
    std::string ButtonHint() const { return FButton ? FButton->Hint() : std::string(); }
    void SetButtonHint(const std::string& v);

    // What the button's click does: OnDialog when set; otherwise the edit
    // takes the focus and its form is asked for its quick pick.
    void ButtonClick();
    // Places the button (nothing without a button).
    void PlaceButton();

    // Replaces the quick pick when set (Sender: the edit).
    TNotifyEvent OnDialog;

protected:
    void Follow() override;

private:
    TComponentRef<TGSpeedButton> FButton;
    int FButtonSpacing = 2;
    int FGlyphIndex = 8;
};
