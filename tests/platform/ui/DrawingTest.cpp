/*
 * Tests drawing on TCanvas and TBitmap (fills, text, focus rectangles, lines, rectangles and
 * raster-operation copies), plus bitmap resizing, transparency, monochrome conversion, assignment,
 * scan lines and file round trips. It also covers image lists and owner-drawn TCustomControl
 * subclasses that paint, take focus, handle keys and the mouse, and keep scroll positions. White,
 * Row and Ink build a white bitmap and read its pixels back, so results are checked exactly.
 * Control tests send Qt events to the widget returned by WidgetOf, and PaintTo runs a control's
 * Paint into a TBitmap for inspection.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QImage>
#include <QScrollBar>
#include <QPixmap>
#include <QWidget>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/internal/QtBridge.h"

namespace {

// A white bitmap of the given size.
std::unique_ptr<TBitmap> White(int w, int h)
{
    auto b = std::make_unique<TBitmap>(w, h);
    // FillRect paints with the brush, so the brush colour is set first.
    b->Canvas()->Brush()->SetColor(clWhite);
    b->Canvas()->FillRect(Rect(0, 0, w, h));
    return b;
}

// The pixels of row y as a list, for compact expectations.
std::vector<TColor> Row(const TBitmap& b, int y)
{
    std::vector<TColor> row;
    // One TColor per column, Width() entries long, so a whole row can be compared in one
    // expectation.
    for (int x = 0; x < b.Width(); ++x) row.push_back(b.Pixel(x, y));
    return row;
}

// The box around the pixels that are not white (empty when there are none).
TRect Ink(const TBitmap& b)
{
    // The box starts inverted (Left = Width, Right = 0), so each ink pixel can only widen it; with
    // no ink it stays, for a 6x4 bitmap, {6, 4, 0, 0}.
    TRect box{b.Width(), b.Height(), 0, 0};
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (ColorToRGB(b.Pixel(x, y)) != ColorToRGB(clWhite)) {
                box.Left = std::min(box.Left, x);
                box.Top = std::min(box.Top, y);
                // Right and Bottom are exclusive, hence x + 1 and y + 1, matching the FillRect
                // convention.
                box.Right = std::max(box.Right, x + 1);
                box.Bottom = std::max(box.Bottom, y + 1);
            }
    return box;
}

// Rect(2, 2, 5, 6) fills columns 2 to 4 and rows 2 to 5, so (5, 5) and (4, 6) stay white.
TEST(Canvas, FillRectCoversLeftTopButNotRightBottom)
{
    auto b = White(8, 8);
    b->Canvas()->Brush()->SetColor(clRed);
    b->Canvas()->FillRect(Rect(2, 2, 5, 6));
    EXPECT_EQ(b->Pixel(2, 2), clRed);
    EXPECT_EQ(b->Pixel(4, 5), clRed);
    EXPECT_EQ(b->Pixel(5, 5), clWhite);
    EXPECT_EQ(b->Pixel(4, 6), clWhite);
    EXPECT_EQ(b->Pixel(1, 2), clWhite);
    // A system colour is drawn as its desktop colour; a clear brush draws nothing.
    b->Canvas()->Brush()->SetColor(clBtnFace);
    b->Canvas()->FillRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(b->Pixel(0, 0), ColorToRGB(clBtnFace));
    b->Canvas()->Brush()->SetStyle(bsClear);
    b->Canvas()->FillRect(Rect(0, 0, 8, 8));
    EXPECT_EQ(b->Pixel(7, 7), clWhite);
}

// With DT_CALCRECT, DrawText only measures: it sets the rectangle's size and returns the text
// height without drawing.
TEST(Canvas, DrawTextWithTheClassicFlags)
{
    TCanvas measure;
    // "&" marks the accelerator and takes no room; "&&" is one "&".
    TRect yes, plain, amp, amps;
    measure.DrawText("&Yes", yes, DT_CALCRECT | DT_SINGLELINE);
    measure.DrawText("Yes", plain, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(plain.Width(), yes.Width());
    measure.DrawText("&Yes", amp, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_GT(amp.Width(), yes.Width());
    measure.DrawText("a&&b", amps, DT_CALCRECT | DT_SINGLELINE);
    TRect ab;
    measure.DrawText("a&b", ab, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(ab.Width(), amps.Width());

    // Word breaks wrap at the rectangle's width; CR LF breaks a line too.
    TRect one = Rect(0, 0, 1000, 0), wrapped = Rect(0, 0, 60, 0), lines = Rect(0, 0, 1000, 0);
    // The single-line height of the text in a 1000-pixel-wide box becomes the unit for the wrapped
    // and CR LF cases.
    const int line = measure.DrawText("word word word word", one, DT_CALCRECT | DT_WORDBREAK);
    measure.DrawText("word word word word", wrapped, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_LE(wrapped.Width(), 60);
    EXPECT_GE(wrapped.Height(), 2 * line);
    EXPECT_EQ(2 * line, measure.DrawText("first\r\nsecond", lines, DT_CALCRECT | DT_WORDBREAK));

    // Vertical centring, and an ellipsis keeping a long line inside its box.
    auto b = White(200, 40);
    TRect box = Rect(10, 0, 200, 40);
    b->Canvas()->DrawText("Centred", box, DT_SINGLELINE | DT_VCENTER);
    const TRect ink = Ink(*b);
    // The gap above the ink (Top - 0) and below it (40 - Bottom) may differ by at most 4 pixels,
    // which allows for glyph ascent and descent.
    EXPECT_LE(std::abs((ink.Top - 0) - (40 - ink.Bottom)), 4) << "as much room above as below";
    EXPECT_GE(ink.Left, 10);
    auto narrow = White(200, 20);
    TRect cut = Rect(0, 0, 50, 20);
    narrow->Canvas()->DrawText("A line far too long for its box", cut, DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_LE(Ink(*narrow).Right, 50);
    // The ink must stop inside the 50-pixel box yet reach past 30, so the line was shortened with
    // an ellipsis and not dropped.
    EXPECT_GT(Ink(*narrow).Right, 30) << "shortened, not dropped";
}

// The frame is dotted: (0, 0) black, (1, 0) white, (2, 0) black. A second identical call restores
// every pixel, so Ink returns the empty box.
TEST(Canvas, FocusRectIsDottedAndASecondOneTakesItAway)
{
    auto b = White(6, 4);
    b->Canvas()->DrawFocusRect(Rect(0, 0, 6, 4));
    EXPECT_EQ(ColorToRGB(b->Pixel(0, 0)), ColorToRGB(clBlack));
    EXPECT_EQ(ColorToRGB(b->Pixel(1, 0)), ColorToRGB(clWhite));
    EXPECT_EQ(ColorToRGB(b->Pixel(2, 0)), ColorToRGB(clBlack));
    EXPECT_EQ(ColorToRGB(b->Pixel(2, 2)), ColorToRGB(clWhite)) << "inside stays";
    b->Canvas()->DrawFocusRect(Rect(0, 0, 6, 4));
    EXPECT_EQ(Ink(*b), (TRect{6, 4, 0, 0}));
}

// An owner-drawn control that acts on keys and the mouse itself and shows
// its focus with a focus rectangle.
class TKeyPad : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    // Records each mouse-down and key-down in arrival order so a test can compare the whole
    // sequence.
    std::vector<std::string> Log;

protected:
    void Paint() override
    {
        Canvas()->Brush()->SetColor(clWhite);
        Canvas()->FillRect(Rect(0, 0, Width(), Height()));
        // The focus frame is inset by 2, so pixel (2, 2) is black only while the control has
        // focus.
        if (Focused()) Canvas()->DrawFocusRect(Rect(2, 2, Width() - 2, Height() - 2));
    }
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override
    {
        Log.push_back("down " + std::to_string(x) + "," + std::to_string(y));
        // The base call runs after logging; without it the public OnMouseDown handler would not
        // run.
        TCustomControl::MouseDown(button, shift, x, y);
    }
    void KeyDown(std::uint16_t& key, TShiftState shift) override
    {
        Log.push_back("key " + std::to_string(key));
        TCustomControl::KeyDown(key, shift);
    }
};

// The pad must take focus from a click, receive keys as virtual-key codes (Qt's Key_Right arrives
// as VK_RIGHT), and repaint its focus frame when focus leaves.
TEST(CustomControl, TakesTheFocusByClickAndActsOnKeysAndTheMouse)
{
    TForm form(nullptr);
    auto* other = new TWinControl(&form);
    other->SetParent(&form);
    other->SetTabStop(true);
    auto* pad = new TKeyPad(&form);
    pad->SetParent(&form);
    pad->SetBounds(10, 10, 40, 30);
    int events = 0;
    pad->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++events; };
    form.Show();
    // Focus sits on the other control before the click, so the ActiveControl check shows that the
    // click moved it.
    other->SetFocus();

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 6), QPointF(5, 6), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(WidgetOf(pad), &press);
    EXPECT_EQ(pad, form.ActiveControl()) << "a click focuses it";
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(WidgetOf(pad), &down);
    EXPECT_EQ(pad->Log, (std::vector<std::string>{"down 5,6", "key " + std::to_string(VK_RIGHT)}));
    EXPECT_EQ(1, events) << "the public event still runs";

    TBitmap shot;
    pad->PaintTo(shot);
    EXPECT_EQ(ColorToRGB(shot.Pixel(2, 2)), ColorToRGB(clBlack)) << "the focus rectangle";
    other->SetFocus();
    pad->PaintTo(shot);
    EXPECT_EQ(ColorToRGB(shot.Pixel(2, 2)), ColorToRGB(clWhite));
}

// The pad sits inside holder at (10, 10); a click on the pad must fire only the pad's OnClick and
// must not bubble to the holder.
TEST(CustomControl, AClickOnItReachesNoControlUnderIt)
{
    TForm form(nullptr);
    auto* holder = new TWinControl(&form);
    holder->SetParent(&form);
    holder->SetBounds(0, 0, 200, 100);
    auto* pad = new TKeyPad(&form);
    pad->SetParent(holder);
    pad->SetBounds(10, 10, 40, 30);
    std::vector<std::string> clicks;
    holder->OnClick = [&](TObject*) { clicks.push_back("holder"); };
    pad->OnClick = [&](TObject*) { clicks.push_back("pad"); };
    form.Show();
    // Both press and release are sent, because a click needs the pair; the release carries no held
    // buttons.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, QPointF(5, 6), WidgetOf(pad)->mapToGlobal(QPointF(5, 6)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(WidgetOf(pad), &e);
    }
    EXPECT_EQ(clicks, (std::vector<std::string>{"pad"}));
}

// The range 0 to 99 with page 10 gives a largest position of 99 - 10 + 1 = 90, so a request for
// 500 is clamped to 90. Only the user's moves call Scroll; a page up from 90 lands on 80.
TEST(CustomControl, ScrollBarsKeepTheirValuesAndReportTheUsersMoves)
{
    class TList : public TCustomControl {
    public:
        using TCustomControl::TCustomControl;
        std::vector<std::pair<TScrollBarKind, int>> Moves;

    protected:
        void Scroll(TScrollBarKind kind, int pos) override
        {
            Moves.emplace_back(kind, pos);
            TCustomControl::Scroll(kind, pos);
        }
    };
    TForm form(nullptr);
    auto* list = new TList(&form);
    list->SetParent(&form);
    list->SetBounds(0, 0, 120, 80);
    EXPECT_EQ(list->ClientWidth(), 120);
    list->SetScrollBars(ssVertical);
    // The vertical bar takes width from the client area while the height stays 80.
    EXPECT_LT(list->ClientWidth(), 120) << "the bar takes its width";
    EXPECT_EQ(list->ClientHeight(), 80);
    list->SetScrollRange(sbVertical, 0, 99, 10);
    list->SetScrollPos(sbVertical, 500);
    EXPECT_EQ(list->ScrollPos(sbVertical), 90) << "up to Max - Page + 1";
    EXPECT_TRUE(list->Moves.empty()) << "code moves report nothing";

    QScrollBar* vertical = nullptr;
    // Takes the last vertical QScrollBar found among the widget's descendants.
    for (QScrollBar* b : WidgetOf(list)->findChildren<QScrollBar*>())
        if (b->orientation() == Qt::Vertical) vertical = b;
    ASSERT_NE(vertical, nullptr);
    EXPECT_EQ(vertical->maximum(), 90);
    // triggerAction acts as the user would, so it reaches Scroll, unlike SetScrollPos.
    vertical->triggerAction(QAbstractSlider::SliderPageStepSub); // the user pages up
    EXPECT_EQ(list->ScrollPos(sbVertical), 80);
    EXPECT_EQ(list->Moves, (std::vector<std::pair<TScrollBarKind, int>>{{sbVertical, 80}}));
}

TEST(Canvas, RectangleOutlinesWithPenAndFillsWithBrush)
{
    auto b = White(8, 7);
    TCanvas& c = *b->Canvas();
    c.Pen()->SetColor(clBlue);
    c.Brush()->SetColor(clYellow);
    // The pen outlines columns 1 to 5 and rows 1 to 4 (right and bottom exclusive), and the brush
    // fills the inside, columns 2 to 4 and rows 2 to 3.
    c.Rectangle(1, 1, 6, 5);
    const TColor B = clBlue, Y = clYellow, W = clWhite;
    EXPECT_EQ(Row(*b, 0), (std::vector<TColor>{W, W, W, W, W, W, W, W}));
    EXPECT_EQ(Row(*b, 1), (std::vector<TColor>{W, B, B, B, B, B, W, W}));
    EXPECT_EQ(Row(*b, 2), (std::vector<TColor>{W, B, Y, Y, Y, B, W, W}));
    EXPECT_EQ(Row(*b, 3), (std::vector<TColor>{W, B, Y, Y, Y, B, W, W}));
    EXPECT_EQ(Row(*b, 4), (std::vector<TColor>{W, B, B, B, B, B, W, W}));
    EXPECT_EQ(Row(*b, 5), (std::vector<TColor>{W, W, W, W, W, W, W, W}));
    // A clear brush leaves the inside alone.
    auto d = White(4, 4);
    d->Canvas()->Brush()->SetStyle(bsClear);
    d->Canvas()->Rectangle(0, 0, 4, 4);
    EXPECT_EQ(d->Pixel(1, 1), clWhite);
    // The outline still uses the default pen, black, along the exclusive edge: column 3 and row 3
    // of a 4x4 rectangle.
    EXPECT_EQ(d->Pixel(3, 3), clBlack);
}

TEST(Canvas, LineToStopsBeforeTheEndPointAndMovesThePen)
{
    auto b = White(6, 6);
    TCanvas& c = *b->Canvas();
    c.Pen()->SetColor(clRed);
    c.MoveTo(0, 0);
    // The line covers x = 0 to 4 and leaves out its end point (5, 0), but the pen moves to (5, 0).
    c.LineTo(5, 0);
    EXPECT_EQ(Row(*b, 0), (std::vector<TColor>{clRed, clRed, clRed, clRed, clRed, clWhite}));
    EXPECT_EQ(c.PenPos(), (TPoint{5, 0}));
    c.MoveTo(0, 1);
    c.LineTo(4, 5);
    // The diagonal from (0, 1) to (4, 5) paints (0, 1) to (3, 4), one step per pixel, and leaves
    // out the end point.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b->Pixel(i, 1 + i), clRed) << i;
    EXPECT_EQ(b->Pixel(4, 5), clWhite);
    // Drawing off the bitmap is clipped, not an error.
    c.MoveTo(-10, 3);
    c.LineTo(20, 3);
    EXPECT_EQ(b->Pixel(5, 3), clRed);
}

// Every raster operation is its truth table applied to the bits of pattern
// (brush), source and destination.
TEST(Canvas, CopyRectAppliesRasterOperations)
{
    // Each case is computed with plain bit operations per channel; for example S & D gives red
    // 0xCC & 0xAA = 0x88, green 0x55 & 0x33 = 0x11 and blue 0x0F & 0xF0 = 0x00. ~ is masked with
    // 0xFFFFFF to keep only the colour bits.
    const TColor P = RGB(0xF0, 0x0F, 0x33), S = RGB(0xCC, 0x55, 0x0F), D = RGB(0xAA, 0x33, 0xF0);
    struct Case {
        TCopyMode mode;
        TColor expected;
    };
    const Case cases[] = {
        {cmSrcCopy, S},
        {cmSrcAnd, S & D},
        {cmSrcPaint, S | D},
        {cmSrcInvert, S ^ D},
        {cmNotSrcCopy, ~S & 0xFFFFFF},
        {cmSrcErase, S & ~D & 0xFFFFFF},
        {cmPatCopy, P},
        {cmPatInvert, P ^ D},
        {cmDstInvert, ~D & 0xFFFFFF},
        {cmBlackness, clBlack},
        {cmWhiteness, clWhite},
        {cmMergeCopy, P & S},
    };
    for (const Case& k : cases) {
        // Fresh one-pixel bitmaps for each case, so no earlier mode, brush or pixel carries over.
        TBitmap src(1, 1), dst(1, 1);
        src.SetPixel(0, 0, S);
        dst.SetPixel(0, 0, D);
        dst.Canvas()->Brush()->SetColor(P);
        dst.Canvas()->SetCopyMode(k.mode);
        dst.Canvas()->CopyRect(Rect(0, 0, 1, 1), *src.Canvas(), Rect(0, 0, 1, 1));
        EXPECT_EQ(dst.Pixel(0, 0), k.expected) << std::hex << k.mode;
    }
}

TEST(Canvas, MaskedBrushPaintsWhereTheMonochromeSourceIsBlack)
{
    TBitmap mask(4, 2);
    mask.SetMonochrome(true);
    for (int x = 0; x < 4; ++x) {
        mask.SetPixel(x, 0, x % 2 == 0 ? clBlack : clWhite);
        mask.SetPixel(x, 1, clWhite);
    }
    auto dst = White(5, 3);
    dst->Canvas()->Brush()->SetColor(clGreen);
    dst->Canvas()->FillRect(Rect(0, 0, 5, 3));
    dst->Canvas()->Brush()->SetColor(clBlue);
    // With this mode the brush lands only where the monochrome source is black, and white source
    // pixels leave the destination alone.
    dst->Canvas()->SetCopyMode(ROP_DSPDxax);
    dst->Canvas()->CopyRect(Rect(1, 1, 5, 3), *mask.Canvas(), Rect(0, 0, 4, 2));
    const TColor G = clGreen, B = clBlue;
    EXPECT_EQ(Row(*dst, 0), (std::vector<TColor>{G, G, G, G, G}));
    // The mask's row 0 is black at x = 0 and x = 2; copied to (1, 1), these land at columns 1 and
    // 3 of row 1.
    EXPECT_EQ(Row(*dst, 1), (std::vector<TColor>{G, B, G, B, G}));
    EXPECT_EQ(Row(*dst, 2), (std::vector<TColor>{G, G, G, G, G}));
    // A plain copy of the mask gives its black and white.
    dst->Canvas()->SetCopyMode(cmSrcCopy);
    dst->Canvas()->CopyRect(Rect(0, 0, 4, 1), *mask.Canvas(), Rect(0, 0, 4, 1));
    // Column 4 lies outside the copied rectangle and keeps its green.
    EXPECT_EQ(Row(*dst, 0), (std::vector<TColor>{clBlack, clWhite, clBlack, clWhite, G}));
}

// The embossed picture of a disabled button: the marked pixel of a glyph
// becomes a highlight one pixel down-right and a shadow in place.
TEST(Canvas, EmbossingAMarkedPixelWithTwoMaskedCopies)
{
    // r starts olive with one black pixel at (1, 1); the monochrome copy keeps that pixel black
    // and turns the olive white.
    const TColor T = clOlive;
    TBitmap r(4, 4);
    r.Canvas()->Brush()->SetColor(T);
    r.Canvas()->FillRect(Rect(0, 0, 4, 4));
    r.SetPixel(1, 1, clBlack);
    TBitmap m;
    // Assign first, then convert m, so r keeps its colour pixels for the repaint below.
    m.Assign(&r);
    m.SetMonochrome(true);
    EXPECT_EQ(m.Pixel(1, 1), clBlack);
    EXPECT_EQ(m.Pixel(0, 0), clWhite);

    r.Canvas()->Brush()->SetColor(clBtnFace);
    r.Canvas()->FillRect(Rect(0, 0, 4, 4));
    r.Canvas()->SetCopyMode(ROP_DSPDxax);
    r.Canvas()->Brush()->SetColor(clBtnHighlight);
    // The destination is offset by one, so the marked pixel (1, 1) lands at (2, 2); the part past
    // the 4x4 bitmap is clipped.
    r.Canvas()->CopyRect(Rect(1, 1, 5, 5), *m.Canvas(), Rect(0, 0, 4, 4));
    r.Canvas()->Brush()->SetColor(clBtnShadow);
    // The unshifted shadow copy puts shadow on (1, 1) itself; the rest keeps the button-face fill.
    r.Canvas()->CopyRect(Rect(0, 0, 4, 4), *m.Canvas(), Rect(0, 0, 4, 4));
    EXPECT_EQ(r.Pixel(1, 1), ColorToRGB(clBtnShadow));
    EXPECT_EQ(r.Pixel(2, 2), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(r.Pixel(0, 0), ColorToRGB(clBtnFace));
    EXPECT_EQ(r.Pixel(3, 3), ColorToRGB(clBtnFace));
}

TEST(Canvas, TextOutDrawsInTheFontColourAndAdvancesThePen)
{
    auto b = White(80, 30);
    TCanvas& c = *b->Canvas();
    c.Font()->SetColor(clRed);
    // A clear brush leaves the background white, so only glyph pixels change.
    c.Brush()->SetStyle(bsClear);
    const int w = c.TextWidth("WWW");
    EXPECT_GT(w, 0);
    EXPECT_GT(c.TextHeight("W"), 0);
    c.TextOut(2, 2, "WWW");
    EXPECT_EQ(c.PenPos().X, 2 + w);
    int reddish = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x) {
            const TColor p = b->Pixel(x, y);
            // The loose thresholds allow for anti-aliased edges, which are not exactly clRed.
            if (GetRValue(p) > 200 && GetGValue(p) < 100) ++reddish;
            // Pixels from 2 + w + 2 rightward must be white; the 2-pixel slack allows for glyph
            // overhang.
            if (x >= 2 + w + 2) {
                EXPECT_EQ(p, clWhite) << x << "," << y;
            }
        }
    EXPECT_GT(reddish, 0);
}

TEST(Bitmap, ResizingKeepsTheTopLeftContent)
{
    TBitmap b(3, 2);
    b.SetPixel(0, 0, clRed);
    b.SetPixel(2, 1, clBlue);
    // Growing keeps the existing pixels at their coordinates and fills the new area with white.
    b.SetWidth(5);
    EXPECT_EQ(b.Width(), 5);
    EXPECT_EQ(b.Pixel(0, 0), clRed);
    EXPECT_EQ(b.Pixel(2, 1), clBlue);
    EXPECT_EQ(b.Pixel(4, 1), clWhite);
    b.SetHeight(4);
    EXPECT_EQ(b.Pixel(2, 1), clBlue);
    EXPECT_EQ(b.Pixel(0, 3), clWhite);
    b.SetWidth(1);
    EXPECT_EQ(b.Pixel(0, 0), clRed);
    // Reading past the narrowed width returns clNone and does not throw.
    EXPECT_EQ(b.Pixel(1, 0), clNone);
    b.SetSize(0, 0);
    EXPECT_TRUE(b.Empty());
    // On an empty bitmap SetPixel does nothing.
    b.SetPixel(0, 0, clRed); // nothing to draw on, no error
}

TEST(Bitmap, TransparentColourIsTheBottomLeftPixelUnlessSet)
{
    TBitmap b(3, 3);
    b.SetPixel(0, 2, clOlive);
    // In tmAuto the transparent colour is read live from the bottom-left pixel (0, Height - 1),
    // here (0, 2).
    EXPECT_EQ(b.TransparentColor(), clOlive);
    EXPECT_EQ(b.TransparentMode(), tmAuto);
    b.SetPixel(0, 2, clTeal);
    EXPECT_EQ(b.TransparentColor(), clTeal);
    // Setting a colour switches to tmFixed; going back to tmAuto reads the bottom-left pixel
    // again.
    b.SetTransparentColor(clRed);
    EXPECT_EQ(b.TransparentMode(), tmFixed);
    EXPECT_EQ(b.TransparentColor(), clRed);
    b.SetTransparentMode(tmAuto);
    EXPECT_EQ(b.TransparentColor(), clTeal);
}

TEST(Bitmap, DrawLeavesOutTheTransparentColourOfATransparentBitmap)
{
    TBitmap glyph(3, 2);
    const TColor T = clOlive;
    const TColor pixels[2][3] = {{clRed, T, clBlue}, {T, clLime, T}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) glyph.SetPixel(x, y, pixels[y][x]);
    auto dst = White(5, 3);
    dst->Canvas()->Draw(1, 1, glyph);
    // Without Transparent set, Draw copies every pixel, olive included.
    EXPECT_EQ(Row(*dst, 1), (std::vector<TColor>{clWhite, clRed, T, clBlue, clWhite}));

    dst = White(5, 3);
    glyph.SetTransparent(true);
    dst->Canvas()->Draw(1, 1, glyph);
    // With Transparent set, pixels of the auto colour (olive, the bottom-left pixel) are skipped,
    // so white shows through.
    EXPECT_EQ(Row(*dst, 1), (std::vector<TColor>{clWhite, clRed, clWhite, clBlue, clWhite}));
    EXPECT_EQ(Row(*dst, 2), (std::vector<TColor>{clWhite, clWhite, clLime, clWhite, clWhite}));
    // Partly outside the target: the rest is clipped.
    dst->Canvas()->Draw(-2, 0, glyph);
    EXPECT_EQ(dst->Pixel(0, 0), clBlue);
}

TEST(Bitmap, MonochromeKeepsBlackAndTurnsEverythingElseWhite)
{
    TBitmap b(4, 1);
    b.SetPixel(0, 0, clBlack);
    b.SetPixel(1, 0, clRed);
    b.SetPixel(2, 0, RGB(10, 10, 10));
    b.SetPixel(3, 0, clWhite);
    // Only exact black stays black; even near-black RGB(10, 10, 10) becomes white.
    b.SetMonochrome(true);
    EXPECT_EQ(b.PixelFormat(), pf1bit);
    EXPECT_EQ(Row(b, 0), (std::vector<TColor>{clBlack, clWhite, clWhite, clWhite}));
    b.Canvas()->Brush()->SetColor(clRed);
    b.Canvas()->FillRect(Rect(0, 0, 1, 1));
    // Drawing red on a 1-bit bitmap also ends as white, since red is not black.
    EXPECT_EQ(b.Pixel(0, 0), clWhite);
    b.SetPixelFormat(pf24bit);
    b.SetPixel(0, 0, clRed);
    EXPECT_EQ(b.Pixel(0, 0), clRed);
}

TEST(Bitmap, AssignCopiesPixelsAndTransparency)
{
    TBitmap a(2, 2);
    a.SetPixel(1, 1, clRed);
    a.SetTransparent(true);
    a.SetTransparentColor(clBlue);
    TBitmap b;
    b.Assign(&a);
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Pixel(1, 1), clRed);
    EXPECT_TRUE(b.Transparent());
    EXPECT_EQ(b.TransparentColor(), clBlue);
    // Assign makes an independent copy: changing b leaves a untouched.
    b.SetPixel(1, 1, clLime);
    EXPECT_EQ(a.Pixel(1, 1), clRed);
    b.Assign(nullptr);
    EXPECT_TRUE(b.Empty());
}

TEST(Bitmap, ScanLineIsBlueGreenRed)
{
    TBitmap b(2, 2);
    b.SetPixel(1, 1, RGB(1, 2, 3));
    const std::uint8_t* row = b.ScanLine(1);
    // ScanLine rows hold 3 bytes per pixel in blue, green, red order, so pixel 1 takes bytes 3 to
    // 5, which read 3, 2, 1 for RGB(1, 2, 3).
    EXPECT_EQ(row[3], 3);
    EXPECT_EQ(row[4], 2);
    EXPECT_EQ(row[5], 1);
    b.ScanLine(0)[0] = 0xFF; // blue of pixel (0, 0)
    b.ScanLine(0)[1] = 0;
    b.ScanLine(0)[2] = 0;
    EXPECT_EQ(b.Pixel(0, 0), clBlue);
    // The bitmap has rows 0 and 1 only, so row 2 throws.
    EXPECT_THROW(b.ScanLine(2), EInvalidGraphicOperation);
}

TEST(Bitmap, SavesAndLoadsBitmapFiles)
{
    // The directory name includes the process id, so concurrent test runs do not share files; it
    // is removed at the end.
    const auto dir = std::filesystem::temp_directory_path() / ("orvane_bmp_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    TBitmap colour(3, 2);
    colour.SetPixel(2, 1, RGB(10, 200, 30));
    colour.SaveToFile((dir / "c.bmp").string());
    TBitmap mono(3, 1);
    mono.SetPixel(1, 0, clBlack);
    mono.SetMonochrome(true);
    mono.SaveToFile((dir / "m.bmp").string());

    TBitmap loaded;
    loaded.LoadFromFile((dir / "c.bmp").string());
    EXPECT_EQ(loaded.Width(), 3);
    EXPECT_EQ(loaded.Pixel(2, 1), RGB(10, 200, 30));
    EXPECT_EQ(loaded.Pixel(0, 0), clWhite);
    loaded.LoadFromFile((dir / "m.bmp").string());
    // Monochrome survives a file round trip, and so do the pixel values.
    EXPECT_TRUE(loaded.Monochrome());
    EXPECT_EQ(Row(loaded, 0), (std::vector<TColor>{clWhite, clBlack, clWhite}));
    EXPECT_THROW(loaded.LoadFromFile((dir / "missing.bmp").string()), EInvalidGraphic);
    std::filesystem::remove_all(dir);
}

TEST(ImageList, AddSplitsAStripAndDrawsOnlyTheUnmaskedPixels)
{
    TImageList list(nullptr);
    list.SetWidth(2);
    list.SetHeight(2);
    // Two images side by side; fuchsia is the transparent colour.
    TBitmap strip(4, 2);
    const TColor F = clFuchsia;
    const TColor px[2][4] = {{clRed, F, clBlue, clBlue}, {F, clRed, F, clBlue}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) strip.SetPixel(x, y, px[y][x]);
    // A 4x2 strip with 2x2 images gives two images; AddMasked returns the index of the first one
    // added.
    EXPECT_EQ(list.AddMasked(&strip, F), 0);
    EXPECT_EQ(list.Count(), 2);

    auto dst = White(3, 2);
    list.Draw(dst->Canvas(), 1, 0, 1);
    // Image 1 is columns 2 to 3 of the strip. Its fuchsia pixel at (0, 1) is skipped, so
    // destination (1, 1) stays white.
    EXPECT_EQ(Row(*dst, 0), (std::vector<TColor>{clWhite, clBlue, clBlue}));
    EXPECT_EQ(Row(*dst, 1), (std::vector<TColor>{clWhite, clWhite, clBlue}));

    // With a mask: its white pixels are transparent.
    TBitmap one(2, 2), mask(2, 2);
    one.Canvas()->Brush()->SetColor(clLime);
    one.Canvas()->FillRect(Rect(0, 0, 2, 2));
    mask.Canvas()->Brush()->SetColor(clBlack);
    mask.Canvas()->FillRect(Rect(0, 0, 2, 2));
    mask.SetPixel(0, 0, clWhite);
    // In the mask, white marks transparent and black marks opaque; the new image goes after the
    // two existing ones, at index 2.
    EXPECT_EQ(list.Add(&one, &mask), 2);
    TBitmap got;
    list.GetBitmap(2, &got);
    EXPECT_EQ(got.Width(), 2);
    // The masked pixel reads back as white in the bitmap given by GetBitmap.
    EXPECT_EQ(got.Pixel(0, 0), clWhite);
    EXPECT_EQ(got.Pixel(1, 1), clLime);

    // Only indexes 0 to 2 exist, so index 3 throws.
    EXPECT_THROW(list.Draw(dst->Canvas(), 0, 0, 3), EInvalidOperation);
    list.SetWidth(4); // a new size empties the list
    EXPECT_EQ(list.Count(), 0);
}

// An owner-drawn control: a red frame on its colour.
class TFramed : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    // Counts Paint calls so a test can show that painting ran.
    int Paints = 0;

protected:
    void Paint() override
    {
        ++Paints;
        Canvas()->Brush()->SetColor(Color());
        Canvas()->Pen()->SetColor(clRed);
        // The red pen outlines the control's edge, and the brush fills the inside with the
        // control's colour.
        Canvas()->Rectangle(0, 0, Width(), Height());
    }
};

TEST(CustomControl, PaintToRunsPaintIntoABitmap)
{
    TFramed c(nullptr);
    c.SetBounds(0, 0, 6, 4);
    c.SetColor(clYellow);
    TBitmap b;
    // PaintTo sizes the bitmap to the control's 6x4 bounds before running Paint.
    c.PaintTo(b);
    EXPECT_EQ(b.Width(), 6);
    EXPECT_EQ(b.Height(), 4);
    EXPECT_EQ(b.Pixel(0, 0), clRed);
    EXPECT_EQ(b.Pixel(5, 3), clRed);
    EXPECT_EQ(b.Pixel(2, 2), clYellow);
    // The control's own canvas is back on its own bitmap afterwards.
    EXPECT_NE(c.Canvas()->Target(), &b);
}

TEST(CustomControl, TheWidgetShowsWhatPaintDraws)
{
    TForm form(nullptr);
    auto* c = new TFramed(&form);
    c->SetParent(&form);
    c->SetBounds(0, 0, 10, 8);
    c->SetColor(clBlue);
    // The form is shown so the widget is laid out and painted before grab renders it.
    form.Show();
    const QImage shot = WidgetOf(c)->grab().toImage();
    EXPECT_GT(c->Paints, 0);
    EXPECT_EQ(QColor(shot.pixel(0, 0)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(4, 4)), QColor(Qt::blue));
}

// With no Paint override, the base class fills the client area with Color.
TEST(CustomControl, DefaultPaintFillsWithTheColour)
{
    TCustomControl c(nullptr);
    c.SetBounds(0, 0, 3, 3);
    c.SetColor(clAqua);
    TBitmap b;
    c.PaintTo(b);
    EXPECT_EQ(b.Pixel(1, 1), clAqua);
}

} // namespace
