/*
 * Binds a label to one window control, keeps it beside that control and can title it with the
 * display label of the control's data field. The published setters validate values before the
 * plain setters run. Setting AutoAlign, AutoCaption, a changed Gap or Pos, or a non-null
 * FocusControl calls Refresh, which sets the caption first and then the position.
 * CheckUniqueBinding scans the components owned by the label's parent, so two of its labels never
 * bind one control.
 */
#include "controls/DBLabel.h"

#include <exception>

#include "platform/data/DataSet.h"
#include "platform/ui/Dialogs.h"

namespace {

// Listed in declaration order, so each name's index is its TPos value.
const std::vector<std::string> PosNames = {"psTop", "psLeft", "psRight", "psBottom"};

// Guards the Get...Prop calls below, which are given only a name, so they read only properties
// that exist with the expected kind.
bool HasProp(const TObject* obj, const char* name, TTypeKind kind)
{
    const TPropInfo* p = GetPropInfo(obj, name);
    return p && p->Kind == kind;
}

} // namespace

const TClassInfo& TDBLabel::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TDBLabel>("TDBLabel", TLabel::StaticClass())
            .Prop<bool>("AutoAlign", &TDBLabel::AutoAlign, &TDBLabel::SetAutoAlign)
            .Prop<bool>("AutoCaption", &TDBLabel::AutoCaption, &TDBLabel::SetAutoCaption)
            .Prop<bool>("AutoSize", &TDBLabel::AutoSize, &TDBLabel::SetAutoSize)
            // Redeclared so that captions set by name (language packages)
            // size the label too.
            .Prop<std::string>("Caption", &TDBLabel::Caption, &TDBLabel::SetCaption)
            // Only window controls can be bound: another kind of object is
            // refused rather than taken for "unbind".
            .Prop<TObject*>(
                "FocusControl", [](const TDBLabel& l) -> TObject* { return l.FocusControl(); },
                [](TDBLabel& l, TObject* v) {
                    auto* control = dynamic_cast<TWinControl*>(v);
                    if (v && !control) throw EPropertyError("FocusControl must be a window control");
                    l.SetFocusControl(control);
                })
            // 0 ... 255 pixels; other values are refused, not wrapped.
            .Prop<int>(
                "Gap", [](const TDBLabel& l) { return int(l.Gap()); },
                [](TDBLabel& l, int v) {
                    if (v < 0 || v > 255) throw EPropertyError("Gap must be between 0 and 255");
                    l.SetGap(static_cast<std::uint8_t>(v));
                })
            .Prop<TPos>(
                "Pos", &TDBLabel::Pos,
                [](TDBLabel& l, TPos v) {
                    // A value outside psTop ... psBottom would match no case in AlignToControl's
                    // switch.
                    if (v < psTop || v > psBottom) throw EPropertyError("Pos out of range");
                    l.SetPos(v);
                },
                PosNames)
            .Build();
    return info;
}

TDBLabel::TDBLabel(TComponent* AOwner) : TLabel(AOwner) { SetCaption("挂靠标签"); }

TDBLabel::~TDBLabel() { BeginDestroy(); }

void TDBLabel::SetCaption(const std::string& v)
{
    // The text changes first, so AdjustSize measures the new caption.
    TLabel::SetCaption(v);
    AdjustSize();
}

void TDBLabel::SetAutoSize(bool v)
{
    // Stored before AdjustSize, which returns at once while it is off; turning it off keeps the
    // current size.
    FAutoSize = v;
    AdjustSize();
}

void TDBLabel::FontChanged()
{
    TLabel::FontChanged();
    if (!Destroying()) AdjustSize();
}

void TDBLabel::AdjustSize()
{
    if (!FAutoSize) return;
    // Measures on a 1 x 1 scratch bitmap that carries the label's font. A caption 60 pixels wide
    // and 13 high makes a 60 x 13 label at the same left and top.
    TBitmap scratch(1, 1);
    scratch.Canvas()->Font()->Assign(*Font());
    const std::string text = Caption();
    SetBounds(Left(), Top(), scratch.Canvas()->TextWidth(text), scratch.Canvas()->TextHeight(text));
}

void TDBLabel::SetFocusControl(TWinControl* control)
{
    // A refused binding keeps the old one. Rebinding the same control is refused too, because the
    // scan finds this label. A null control skips the check and returns before Refresh, so caption
    // and place stay.
    if (control && !CheckUniqueBinding(control)) return;
    FFocusControl.Set(control);
    if (!control) return;
    Refresh();
}

void TDBLabel::SetAutoAlign(bool v)
{
    FAutoAlign = v;
    Refresh();
}

void TDBLabel::SetAutoCaption(bool v)
{
    FAutoCaption = v;
    Refresh();
}

void TDBLabel::SetGap(std::uint8_t v)
{
    if (v == FGap) return;
    FGap = v;
    Refresh();
}

void TDBLabel::SetPos(TPos v)
{
    if (v == FPos) return;
    FPos = v;
    Refresh();
}

void TDBLabel::Refresh()
{
    // A new caption can resize the label, and AlignToControl then uses that new Width and Height.
    RefreshCaption();
    AlignToControl();
}

void TDBLabel::RefreshCaption()
{
    if (!FAutoCaption || !FFocusControl) return;
    if (!HasProp(FFocusControl.Get(), "DataSource", TTypeKind::tkClass)) return;
    TObject* source = GetObjectProp(FFocusControl.Get(), "DataSource");
    if (!source) return;
    // A data source without a field name names no field.
    if (!HasProp(FFocusControl.Get(), "DataField", TTypeKind::tkString)) return;
    const std::string fieldName = GetStrProp(FFocusControl.Get(), "DataField");
    try {
        if (!HasProp(source, "DataSet", TTypeKind::tkClass)) return;
        auto* dataSet = dynamic_cast<TClientDataSet*>(GetObjectProp(source, "DataSet"));
        if (!dataSet) return;
        // This is TDBLabel's SetCaption, so an AutoSize label is resized here.
        SetCaption(dataSet->FieldByName(fieldName)->DisplayLabel());
    } catch (const std::exception&) {
        // No such field: the caption stays as it is.
    }
}

void TDBLabel::AlignToControl()
{
    if (!FFocusControl || !FAutoAlign) return;
    const int cl = FFocusControl->Left(), ct = FFocusControl->Top();
    const int cw = FFocusControl->Width(), ch = FFocusControl->Height();
    const int lw = Width(), lh = Height();
    // A control near the parent's top or left edge pulls the label onto that edge, not past it.
    auto nonNegative = [](int v) { return v < 0 ? 0 : v; };
    // Beside the control the label is centred on its height.
    auto centredTop = [&] { return ch == lh ? ct : nonNegative(ct + ch / 2 - lh / 2); };
    // For psLeft with a control at 100, 50 that is 21 high, a 40 x 13 label and Gap 4: top 50 + 10
    // - 6 = 54, left 100 - 40 - 4 = 56. With equal heights the control's top is used without
    // clamping.
    switch (FPos) {
    case psTop:
        SetLeft(cl);
        SetTop(nonNegative(ct - lh - FGap));
        break;
    case psLeft:
        SetTop(centredTop());
        SetLeft(nonNegative(cl - lw - FGap));
        break;
    case psRight:
        SetTop(centredTop());
        SetLeft(nonNegative(cl + cw + FGap));
        break;
    case psBottom:
        SetLeft(cl);
        SetTop(nonNegative(ct + ch + FGap));
        break;
    }
}

bool TDBLabel::CheckUniqueBinding(TWinControl* control)
{
    // The loop goes on after a match, so every label is looked at. The message appears only for
    // another label, so rebinding this label's own control fails silently.
    bool unique = true;
    TWinControl* parent = Parent();
    if (!parent) return unique;
    for (int i = 0; i < parent->ComponentCount(); ++i) {
        auto* other = dynamic_cast<TDBLabel*>(parent->Components(i));
        if (!other || other->FocusControl() != control) continue;
        if (other != this) MessageDlg("不能同时有两个 DBLabel 指到同一个 Control.", mtError, MsgDlgButton(mbOK));
        unique = false;
    }
    return unique;
}
