#pragma once
// Drawing steps the owner-drawn controls of this library share.
#include <algorithm>
#include <string>

#include "platform/ui/Graphics.h"

namespace ctlpaint {

// The part of `r` inside `clip` (empty rectangles keep their left and top).
inline TRect Intersect(const TRect& r, const TRect& clip)
{
    TRect out{std::max(r.Left, clip.Left), std::max(r.Top, clip.Top), std::min(r.Right, clip.Right),
              std::min(r.Bottom, clip.Bottom)};
    out.Right = std::max(out.Right, out.Left);
    out.Bottom = std::max(out.Bottom, out.Top);
    return out;
}

// A caption in `r` with the canvas's font: in `color` when enabled; when
// disabled in clGrayText, over a clBtnHighlight copy one pixel right and
// down when embossed. The canvas's font colour is put back afterwards.
inline void DrawCaption(TCanvas& c, const std::string& caption, const TRect& r, unsigned flags, bool enabled,
                        bool embossed, TColor color)
{
    const TColor saved = c.Font()->Color();
    TRect box = r;
    if (enabled) {
        c.Font()->SetColor(color);
        c.DrawText(caption, box, flags);
    } else {
        if (embossed) {
            TRect shadow{r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1};
            c.Font()->SetColor(clBtnHighlight);
            c.DrawText(caption, shadow, flags);
        }
        c.Font()->SetColor(clGrayText);
        c.DrawText(caption, box, flags);
    }
    c.Font()->SetColor(saved);
}

// Image `index` of a strip of `images` equal images, at its own size with
// the strip's transparent colour left out.
inline void DrawStripImage(TCanvas& c, int x, int y, const TBitmap& strip, int images, int index)
{
    if (strip.Empty() || images < 1) return;
    const int w = strip.Width() / images;
    if (w <= 0) return;
    TBitmap image(w, strip.Height());
    image.Canvas()->CopyRect(Rect(0, 0, w, strip.Height()), *strip.Canvas(),
                             Rect(index * w, 0, index * w + w, strip.Height()));
    image.SetTransparentColor(strip.TransparentColor());
    image.SetTransparent(true);
    c.Draw(x, y, image);
}

} // namespace ctlpaint
