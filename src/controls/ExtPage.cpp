/*
 * Draws the tabs of an owner-drawn page control. A handler assigned to OnDrawTab takes over every
 * tab; otherwise each tab is filled and captioned through the control's canvas, whose font and
 * brush are changed in place and left that way.
 */
#include "controls/ExtPage.h"

const TClassInfo& TExtPageControl::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TExtPageControl>("TExtPageControl", TPageControl::StaticClass()).Build();
    return info;
}

TExtPageControl::TExtPageControl(TComponent* AOwner) : TPageControl(AOwner) { SetOwnerDraw(true); }

void TExtPageControl::DrawTab(int tabIndex, const TRect& rect, bool active)
{
    if (OnDrawTab) {
        OnDrawTab(this, tabIndex, rect, active);
        // Returning here skips the default look entirely, so the handler must fill and caption the
        // tab itself.
        return;
    }
    TCanvas& c = *Canvas();
    TRect r = rect;
    TFont& font = *c.Font();
    if (active) {
        r = Rect(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2);
        font.SetColor(clCaptionText);
        font.SetStyle(font.Style() | FontStyle(fsBold));
        c.Brush()->SetColor(clActiveCaption);
    } else {
        font.SetColor(clInactiveCaptionText);
        font.SetStyle(font.Style() & ~FontStyle(fsBold));
        c.Brush()->SetColor(clInactiveCaption);
    }
    c.Brush()->SetStyle(bsSolid);
    c.FillRect(r);
    // The shift comes after the fill, so only the caption moves down; the inactive background
    // still covers the whole rect.
    if (!active) r.Top += 2;
    if (TTabSheet* page = TabSheetOfTab(tabIndex))
        c.DrawText(page->Caption(), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}
