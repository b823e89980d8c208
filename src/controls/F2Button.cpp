/*
 * Binds a flat quick-pick button to one window control and turns its clicks into a quick-pick
 * request sent to the control's owner form. Binding, AutoAlign and Gap changes all end in
 * AlignToControl, which repositions the button from the bound control's bounds. Before a control
 * is bound, CheckUniqueBinding scans the parent's components for another button that binds it. The
 * class info validates F2Control and Gap before they reach the setters.
 */
#include "controls/F2Button.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

bool RequestQuickPick(TWinControl* control)
{
    if (!control) return false;
    if (control->CanFocus()) control->SetFocus();
    // CanFocus may be false or SetFocus may not take, so Focused is checked afterwards; the form
    // is only asked for a control that actually holds the focus.
    if (!control->Focused()) return false;
    // The form that owns the control runs the quick pick; an owner without a
    // window (or no owner) cannot be asked.
    auto* owner = dynamic_cast<TWinControl*>(control->Owner());
    if (!owner) return false;
    Application->SendMessage(owner, WM_QUICKPICK, 0, QuickPickParam(control));
    return true;
}

const TClassInfo& TF2Button::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TF2Button>("TF2Button", TGSpeedButton::StaticClass())
            .Prop<bool>("AutoAlign", &TF2Button::AutoAlign, &TF2Button::SetAutoAlign)
            // Only window controls can be bound: another kind of object is
            // refused rather than taken for "unbind".
            .Prop<TObject*>(
                "F2Control", [](const TF2Button& b) -> TObject* { return b.F2Control(); },
                [](TF2Button& b, TObject* v) {
                    auto* control = dynamic_cast<TWinControl*>(v);
                    if (v && !control) throw EPropertyError("F2Control must be a window control");
                    b.SetF2Control(control);
                })
            // 0 ... 255 pixels; other values are refused, not wrapped.
            .Prop<int>(
                "Gap", [](const TF2Button& b) { return int(b.Gap()); },
                [](TF2Button& b, int v) {
                    if (v < 0 || v > 255) throw EPropertyError("Gap must be between 0 and 255");
                    b.SetGap(static_cast<std::uint8_t>(v));
                })
            .Build();
    return info;
}

TF2Button::TF2Button(TComponent* AOwner) : TGSpeedButton(AOwner)
{
    SetGlyphIndex(8);
    SetFlat(true);
}

TF2Button::~TF2Button() { BeginDestroy(); }

void TF2Button::SetF2Control(TWinControl* control)
{
    // A refused binding returns before FF2Control changes, so the old binding stays.
    if (control && !CheckUniqueBinding(control)) return;
    FF2Control.Set(control);
    if (!control) return;
    AlignToControl();
}

void TF2Button::SetAutoAlign(bool v)
{
    FAutoAlign = v;
    AlignToControl();
}

void TF2Button::SetGap(std::uint8_t v)
{
    if (v == FGap) return;
    FGap = v;
    AlignToControl();
}

void TF2Button::AlignToControl()
{
    if (!FF2Control || !FAutoAlign) return;
    SetHeight(FF2Control->Height());
    // Width follows the height just set, making the button square; e.g. a control 21 high gives a
    // 21×21 button at the control's Left + Width + 2 with the default gap.
    SetWidth(Height());
    SetTop(FF2Control->Top());
    SetLeft(FF2Control->Left() + FF2Control->Width() + FGap);
}

bool TF2Button::CheckUniqueBinding(TWinControl* control)
{
    bool unique = true;
    TWinControl* parent = Parent();
    if (!parent) return unique;
    // The loop does not stop at the first match, so the message is shown once for each other
    // button that binds the control.
    for (int i = 0; i < parent->ComponentCount(); ++i) {
        auto* other = dynamic_cast<TF2Button*>(parent->Components(i));
        if (!other || other->F2Control() != control) continue;
        if (other != this) MessageDlg("不能同时有两个 F2Button 指到同一个 Edit.", mtError, MsgDlgButton(mbOK));
        // A match on this button itself refuses too, but without a message.
        unique = false;
    }
    return unique;
}

void TF2Button::Click()
{
    TGSpeedButton::Click();
    // OnClick still runs for an unbound or disabled control; only the request is skipped.
    if (!FF2Control || !FF2Control->Enabled()) return;
    RequestQuickPick(FF2Control.Get());
}
