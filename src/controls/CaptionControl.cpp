/*
 * Gives the owner-drawn caption controls their published Alignment and Caption. Each setter
 * repaints only on a real change, and a space key press becomes a click.
 */
#include "controls/CaptionControl.h"

const TClassInfo& TCaptionControl::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TCaptionControl>("TCaptionControl", TCustomControl::StaticClass())
            .Prop<TAlignment>("Alignment", &TCaptionControl::Alignment, &TCaptionControl::SetAlignment,
                              {"taLeftJustify", "taRightJustify", "taCenter"})
            .Prop<std::string>("Caption", &TCaptionControl::Caption, &TCaptionControl::SetCaption)
            .Build();
    return info;
}

TCaptionControl::TCaptionControl(TComponent* AOwner) : TCustomControl(AOwner) {}

void TCaptionControl::SetCaption(const std::string& v)
{
    if (v == FCaption) return;
    FCaption = v;
    Invalidate();
}

void TCaptionControl::SetAlignment(TAlignment v)
{
    // taCenter is published but refused, so Alignment only ever holds the two layouts that derived
    // Paint code tells apart.
    if (v == FAlignment || (v != taLeftJustify && v != taRightJustify)) return;
    FAlignment = v;
    Invalidate();
}

void TCaptionControl::SetEnabled(bool v)
{
    TCustomControl::SetEnabled(v);
    Invalidate();
}

void TCaptionControl::KeyPress(char& key)
{
    TCustomControl::KeyPress(key);
    // The base handler runs first, so an OnKeyPress that clears the key stops the click.
    if (key == ' ') Click();
}
