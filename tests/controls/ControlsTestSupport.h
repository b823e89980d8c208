#pragma once
// Shared by the control tests: the folder of the built libraries on the
// library search path, helpers reading pictures and pixels, keys typed into
// a control, and a form to put controls on.
#include <string>
#include <vector>

#include "platform/os/Library.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/MouseTestSupport.h"
#include "platform/ui/UiTestSupport.h"

namespace ctltest {

// Before the first button binds the resource library.
inline const bool LibrariesFound = [] {
    os::AddLibrarySearchPath(ORVANE_LIB_DIR);
    return true;
}();

// The pixels of one square image of a strip, row by row.
inline std::vector<TColor> ImagePixels(const TBitmap& strip, int index)
{
    const int size = strip.Height();
    std::vector<TColor> pixels;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) pixels.push_back(strip.Pixel(index * size + x, y));
    return pixels;
}

// How many pixels of the image are not the strip's transparent colour.
inline int DrawnPixels(const TBitmap& strip, int index)
{
    const TColor back = strip.TransparentColor();
    int n = 0;
    for (TColor c : ImagePixels(strip, index)) n += c != back;
    return n;
}

using uitest::Type;

// The x of the leftmost pixel in columns [from, to) and rows [top, bottom)
// whose colour differs from `back`; -1 when there is none.
inline int LeftmostInk(const TBitmap& b, TColor back, int from, int to, int top, int bottom)
{
    for (int x = from; x < to; ++x)
        for (int y = top; y < bottom; ++y)
            if (b.Pixel(x, y) != back) return x;
    return -1;
}

// How many pixels of the rectangle differ from `back`.
inline int InkCount(const TBitmap& b, TColor back, const TRect& r)
{
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) n += b.Pixel(x, y) != back;
    return n;
}

using uitest::OnForm;

} // namespace ctltest
