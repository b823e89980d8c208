#pragma once
// Whether a caption fits its control, for the windows' language tests.
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/Graphics.h"

// How much of a caption does not fit its control, in pixels, measured in the
// control's own font ("&" marks an accelerator and takes no room).
inline int Overflow(TControl& control, const std::string& caption, int padding)
{
    std::string text;
    for (std::size_t i = 0; i < caption.size(); ++i)
        if (caption[i] != '&' || (i + 1 < caption.size() && caption[++i] == '&')) text += caption[i];
    TBitmap bitmap(1, 1);
    bitmap.Canvas()->Font()->Assign(*control.Font());
    return bitmap.Canvas()->TextWidth(text) + padding - control.Width();
}
