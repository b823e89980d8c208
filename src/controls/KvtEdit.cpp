/*
 * Implements the edit controls that carry a caption label, plus one that adds a speed button
 * beside the edit. TLabeledEdit wraps a base edit class and owns its label. After each change of
 * bounds, parent, enabled state or visibility, it places the label with EditLabelPlace and then
 * calls Follow; TKvBtnDBEdit's Follow keeps its button on the edit's parent, with the same enabled
 * and visible state, square and to the right of the edit. LabelProperties registers the label
 * properties shared by both labeled classes.
 */
#include "controls/KvtEdit.h"

#include "controls/F2Button.h"

// Returns the label's top-left corner for an edit at (L, T) of size W x H, with spacing s and a
// label of lw x lh. For example, lpLeft with L 100, T 20, H 21, a 40 x 13 label and s 3 gives (57,
// 24); any value outside the four positions is placed as lpLeft.
TPoint EditLabelPlace(TLabelPosition position, int s, int L, int T, int W, int H, int lw, int lh)
{
    switch (position) {
    case lpAbove: return {L, T - lh - s};
    case lpBelow: return {L, T + H + s};
    case lpRight: return {L + W + s, T + (H - lh) / 2};
    case lpLeft:
    default: return {L - lw - s, T + (H - lh) / 2};
    }
}

template <class TBase>
TLabeledEdit<TBase>::TLabeledEdit(TComponent* AOwner) : TBase(AOwner)
{
    auto* label = new TLabel(this);
    label->SetName("EditLabel");
    label->SetCaption("");
    FEditLabel.Set(label);
}

template <class TBase>
void TLabeledEdit<TBase>::SetCaption(const std::string& v)
{
    TLabel* label = FEditLabel.Get();
    if (!label) return;
    label->SetCaption(v);
    // The label is as large as its text, as an automatically sized label.
    TBitmap measure;
    measure.Canvas()->Font()->Assign(*label->Font());
    // Sizes the label to its text in its own font, measured on a scratch bitmap, before placing
    // it, since the lpLeft position depends on the label's width.
    label->SetBounds(label->Left(), label->Top(), measure.Canvas()->TextWidth(v), measure.Canvas()->TextHeight(v));
    PlaceLabel();
}

template <class TBase>
void TLabeledEdit<TBase>::SetLabelPosition(TLabelPosition v)
{
    // Values outside the four positions are ignored, not clamped.
    if (v < lpAbove || v > lpRight) return;
    FLabelPosition = v;
    PlaceLabel();
}

template <class TBase>
void TLabeledEdit<TBase>::SetLabelSpacing(int v)
{
    // A negative spacing is ignored and the old one kept.
    if (v < 0) return;
    FLabelSpacing = v;
    PlaceLabel();
}

template <class TBase>
void TLabeledEdit<TBase>::PlaceLabel()
{
    TLabel* label = FEditLabel.Get();
    if (!label || this->Destroying()) return;
    const TPoint at = EditLabelPlace(FLabelPosition, FLabelSpacing, this->Left(), this->Top(), this->Width(),
                                     this->Height(), label->Width(), label->Height());
    // Only the position changes; the label keeps the size SetCaption gave it.
    label->SetBounds(at.X, at.Y, label->Width(), label->Height());
}

template <class TBase>
void TLabeledEdit<TBase>::SetBounds(int left, int top, int width, int height)
{
    // The base class moves the edit first, so the label and the button are placed from the new
    // bounds.
    TBase::SetBounds(left, top, width, height);
    PlaceLabel();
    Follow();
}

template <class TBase>
void TLabeledEdit<TBase>::SetParent(TWinControl* parent)
{
    TBase::SetParent(parent);
    // The label moves to the same parent so it draws beside the edit.
    if (FEditLabel && !this->Destroying()) {
        FEditLabel->SetParent(parent);
        PlaceLabel();
    }
    Follow();
}

template <class TBase>
void TLabeledEdit<TBase>::SetEnabled(bool v)
{
    TBase::SetEnabled(v);
    if (FEditLabel) FEditLabel->SetEnabled(v);
    Follow();
}

template <class TBase>
void TLabeledEdit<TBase>::VisibleChanged()
{
    TBase::VisibleChanged();
    // The label shows and hides with the edit.
    if (FEditLabel && !this->Destroying()) FEditLabel->SetVisible(this->Visible());
    Follow();
}

// The member definitions live in this file, so only these two bases are instantiated.
template class TLabeledEdit<TEdit>;
template class TLabeledEdit<TDBEdit>;

namespace {

template <class T>
TClassBuilder<T> LabelProperties(const char* name, const TClassInfo& parent)
{
    TClassBuilder<T> builder(name, parent);
    // The Caption property goes through SetCaption above, which writes the label's text; EditLabel
    // has no setter, so it is read-only.
    builder.template Prop<std::string>("Caption", &T::Caption, &T::SetCaption)
        .template Prop<TLabelPosition>("LabelPosition", &T::LabelPosition, &T::SetLabelPosition,
                                       {"lpAbove", "lpBelow", "lpLeft", "lpRight"})
        .template Prop<int>("LabelSpacing", &T::LabelSpacing, &T::SetLabelSpacing)
        .template Prop<TLabel*>("EditLabel", &T::EditLabel, nullptr);
    return builder;
}

} // namespace

const TClassInfo& TKvEdit::StaticClass()
{
    static const TClassInfo info = LabelProperties<TKvEdit>("TKvEdit", TEdit::StaticClass()).Build();
    return info;
}

TKvEdit::TKvEdit(TComponent* AOwner) : TLabeledEdit<TEdit>(AOwner) {}

// BeginDestroy makes PlaceLabel, SetParent and VisibleChanged leave the label alone during
// teardown.
TKvEdit::~TKvEdit() { BeginDestroy(); }

const TClassInfo& TKvDBEdit::StaticClass()
{
    static const TClassInfo info = LabelProperties<TKvDBEdit>("TKvDBEdit", TDBEdit::StaticClass()).Build();
    return info;
}

TKvDBEdit::TKvDBEdit(TComponent* AOwner) : TLabeledEdit<TDBEdit>(AOwner) {}

TKvDBEdit::~TKvDBEdit() { BeginDestroy(); }

const TClassInfo& TKvBtnDBEdit::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TKvBtnDBEdit>("TKvBtnDBEdit", TKvDBEdit::StaticClass())
            .Prop<int>("ButtonSpacing", &TKvBtnDBEdit::ButtonSpacing, &TKvBtnDBEdit::SetButtonSpacing)
            .Prop<int>("GlyphIndex", &TKvBtnDBEdit::GlyphIndex, &TKvBtnDBEdit::SetGlyphIndex)
            .Prop<std::string>("ButtonHint", &TKvBtnDBEdit::ButtonHint, &TKvBtnDBEdit::SetButtonHint)
            .Prop<TGSpeedButton*>("F2Button", &TKvBtnDBEdit::F2Button, nullptr)
            .Field("OnDialog", &TKvBtnDBEdit::OnDialog)
            .Build();
    return info;
}

TKvBtnDBEdit::TKvBtnDBEdit(TComponent* AOwner) : TKvDBEdit(AOwner)
{
    auto* button = new TGSpeedButton(this);
    button->SetName("F2Button");
    button->SetFlat(true);
    button->SetGlyphIndex(FGlyphIndex);
    button->OnClick = [this](TObject*) { ButtonClick(); };
    FButton.Set(button);
    // Runs once here, so the button starts on the edit's parent, with its state and position.
    Follow();
}

TKvBtnDBEdit::~TKvBtnDBEdit() { BeginDestroy(); }

void TKvBtnDBEdit::SetButtonSpacing(int v)
{
    FButtonSpacing = v;
    PlaceButton();
}

void TKvBtnDBEdit::SetGlyphIndex(int v)
{
    // Without a button, the index is not stored either.
    if (!FButton) return;
    FGlyphIndex = v;
    FButton->SetGlyphIndex(v);
}

void TKvBtnDBEdit::SetButtonHint(const std::string& v)
{
    if (FButton) FButton->SetHint(v);
}

void TKvBtnDBEdit::PlaceButton()
{
    if (!FButton || Destroying()) return;
    // The button is a square as tall as the edit, FButtonSpacing pixels to its right: an edit at
    // left 10, 100 wide and 21 high, with spacing 2, gives a 21 x 21 button at x 112.
    FButton->SetBounds(Left() + Width() + FButtonSpacing, Top(), Height(), Height());
}

void TKvBtnDBEdit::Follow()
{
    TGSpeedButton* button = FButton.Get();
    if (!button || Destroying()) return;
    button->SetParent(Parent());
    button->SetEnabled(Enabled());
    button->SetVisible(Visible());
    PlaceButton();
}

void TKvBtnDBEdit::ButtonClick()
{
    // An OnDialog handler replaces the default action; RequestQuickPick runs only when there is
    // none.
    if (OnDialog) {
        OnDialog(this);
        return;
    }
    RequestQuickPick(this);
}
