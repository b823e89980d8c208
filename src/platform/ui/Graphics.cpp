/*
 * Emulates a classic desktop drawing model on Qt images, with colours as 0x00BBGGRR values that
 * may be system-colour indices. Each TBitmap owns a 24-bit blue-green-red QImage and a TCanvas
 * that points back to it. Every canvas call gets that image through Image(), draws pixel by pixel
 * with ReadPixel/WritePixel or through a QPainter, and then calls Changed(exact). The bitmap
 * passes the change on and, for a pf1bit bitmap whose drawing was not exact, turns every non-black
 * pixel white. Font, pen and brush setters ignore values that are already set and report real
 * changes through OnChange. ToQFont and ToQPixmap convert to Qt types for callers outside this
 * file.
 */
#include "platform/ui/Graphics.h"

#include <QBitmap>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/ui/Forms.h"
#include "platform/ui/internal/GraphicsQt.h"
#include "platform/ui/internal/QtBridge.h"

namespace {

// The classic desktop defaults, as 0x00BBGGRR.
constexpr TColor DesktopColors[COLOR_COUNT] = {
    RGB(0xD4, 0xD0, 0xC8), // scroll bar
    RGB(0x3A, 0x6E, 0xA5), // desktop background
    RGB(0x0A, 0x24, 0x6A), // active caption
    RGB(0x80, 0x80, 0x80), // inactive caption
    RGB(0xD4, 0xD0, 0xC8), // menu
    RGB(0xFF, 0xFF, 0xFF), // window
    RGB(0x00, 0x00, 0x00), // window frame
    RGB(0x00, 0x00, 0x00), // menu text
    RGB(0x00, 0x00, 0x00), // window text
    RGB(0xFF, 0xFF, 0xFF), // caption text
    RGB(0xD4, 0xD0, 0xC8), // active border
    RGB(0xD4, 0xD0, 0xC8), // inactive border
    RGB(0x80, 0x80, 0x80), // application work space
    RGB(0x0A, 0x24, 0x6A), // highlight
    RGB(0xFF, 0xFF, 0xFF), // highlight text
    RGB(0xD4, 0xD0, 0xC8), // button face
    RGB(0x80, 0x80, 0x80), // button shadow
    RGB(0x80, 0x80, 0x80), // grey text
    RGB(0x00, 0x00, 0x00), // button text
    RGB(0xD4, 0xD0, 0xC8), // inactive caption text
    RGB(0xFF, 0xFF, 0xFF), // button highlight
    RGB(0x40, 0x40, 0x40), // 3-D dark shadow
    RGB(0xD4, 0xD0, 0xC8), // 3-D light
    RGB(0x00, 0x00, 0x00), // tooltip text
    RGB(0xFF, 0xFF, 0xE1), // tooltip background
};

} // namespace

// A colour with the clSystemColor bit set is a table index in its low byte. An index past the
// table gives clBlack, and any other colour is returned unchanged. For example, a system colour
// whose low byte is 5 yields the table's "window" entry, white.
TColor ColorToRGB(TColor color)
{
    if (color & clSystemColor) {
        const int index = color & 0xFF;
        return index < COLOR_COUNT ? DesktopColors[index] : clBlack;
    }
    return color;
}

const TClassInfo& TFont::StaticClass()
{
    // Built once, on the first call, as a function-local static. Later calls return the same
    // object.
    static const TClassInfo info =
        TClassBuilder<TFont>("TFont", TObject::StaticClass())
            .Prop<TFontCharset>("Charset", &TFont::Charset, &TFont::SetCharset)
            .Prop<TColor>("Color", &TFont::Color, &TFont::SetColor)
            .Prop<int>("Height", &TFont::Height, &TFont::SetHeight)
            .Prop<std::string>("Name", &TFont::Name, &TFont::SetName)
            .Prop<int>("Size", &TFont::Size, &TFont::SetSize)
            .SetProp<TFontStyles>("Style", &TFont::Style, &TFont::SetStyle,
                                  {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"})
            .Field("OnChange", &TFont::OnChange)
            .Build();
    return info;
}

// The CJK font installed with the system, so Chinese captions render.
const char* const InterfaceFontName = "WenQuanYi Micro Hei";

// A negative height is a character height in pixels, so the default font is 12 pixels tall
// (ToQFont uses the absolute value).
TFont::TFont() : FName(InterfaceFontName), FHeight(-12), FColor(clWindowText) {}

void TFont::Assign(const TFont& other)
{
    // Equal fonts (by the type's operator==) return without notifying. Otherwise every field is
    // copied and OnChange fires once, not once per field.
    if (*this == other) return;
    FName = other.FName;
    FHeight = other.FHeight;
    FColor = other.FColor;
    FStyle = other.FStyle;
    FCharset = other.FCharset;
    Changed();
}

// Every setter and Assign funnel their notifications through here.
void TFont::Changed() { OnChange(this); }

void TFont::SetName(const std::string& v)
{
    // An empty name is ignored, so the font keeps its previous family.
    if (v.empty() || v == FName) return;
    FName = v;
    Changed();
}

void TFont::SetHeight(int v)
{
    if (v == FHeight) return;
    FHeight = v;
    Changed();
}

// Converts the pixel height to points as -Height*72/ScreenPixelsPerInch. A positive (cell) height
// therefore gives a negative size.
int TFont::Size() const
{
    // Rounded like an integer multiply-then-divide of the run time.
    const long long num = -static_cast<long long>(FHeight) * 72;
    // (2|num| + d) / (2d) is |num|/d rounded half up, and reapplying the sign rounds symmetrically
    // about zero. With height -12 and a hypothetical 96 pixels per inch, num = 864 and q =
    // (1728+96)/192 = 9.
    const long long q = (std::llabs(num) * 2 + ScreenPixelsPerInch) / (2 * ScreenPixelsPerInch);
    return static_cast<int>(num < 0 ? -q : q);
}

void TFont::SetSize(int points)
{
    // Inverse of Size(): height = -round(points*ScreenPixelsPerInch/72), again rounding half away
    // from zero. With 9 points at a hypothetical 96 ppi, num = 864 and q = (1728+72)/144 = 12, so
    // the height is -12 and Size() returns 9 again.
    const long long num = static_cast<long long>(points) * ScreenPixelsPerInch;
    const long long q = (std::llabs(num) * 2 + 72) / 144;
    SetHeight(-static_cast<int>(num < 0 ? -q : q));
}

void TFont::SetColor(TColor v)
{
    if (v == FColor) return;
    FColor = v;
    Changed();
}

void TFont::SetStyle(TFontStyles v)
{
    // Only the low four bits are kept, so stray higher bits never count as a change.
    v &= 0x0F;
    if (v == FStyle) return;
    FStyle = v;
    Changed();
}

void TFont::SetCharset(TFontCharset v)
{
    if (v == FCharset) return;
    FCharset = v;
    Changed();
}

// Returns the bitmap's image by reference. SetSize replaces the QImage object itself, so a
// reference held across it refers to a destroyed image.
QImage& ImageOf(const TBitmap& bitmap) { return *bitmap.FImage; }

// Maps family, pixel size and the four style bits onto a QFont. Colour and charset are not carried
// over.
QFont ToQFont(const TFont& font)
{
    // Fonts need the GUI application, which a bitmap drawn on before any
    // control exists has not made yet.
    Application->Initialize();
    // A family the system does not have (the classic interface fonts named
    // by forms and language settings) is shown in the interface font, not in
    // whatever the font matcher picks for that name (a serif face for
    // "SimSun" in an English locale).
    // The answer is kept per name: fonts are made for every text measured
    // and drawn, and the font database is asked once. (Fonts are made on the
    // user-interface thread only.)
    static std::unordered_map<std::string, bool> known;
    // Each distinct name is checked against the font database once and the answer cached. An empty
    // name is cached as not known.
    auto it = known.find(font.Name());
    if (it == known.end())
        it = known.emplace(font.Name(), !font.Name().empty() &&
                                            QFontDatabase::hasFamily(QString::fromStdString(font.Name())))
                 .first;
    // Unknown or empty families fall back to InterfaceFontName.
    QFont f(it->second ? QString::fromStdString(font.Name()) : QString::fromLatin1(InterfaceFontName));
    const int h = font.Height();
    // A height of 0 becomes 12 pixels. Negative and positive heights of the same magnitude give
    // the same pixel size, for example -16 and 16 both give 16.
    f.setPixelSize(h == 0 ? 12 : (h < 0 ? -h : h));
    const TFontStyles st = font.Style();
    f.setBold(st & FontStyle(fsBold));
    f.setItalic(st & FontStyle(fsItalic));
    f.setUnderline(st & FontStyle(fsUnderline));
    f.setStrikeOut(st & FontStyle(fsStrikeOut));
    return f;
}

namespace {

// Resolves system colours before building the QColor, which is always fully opaque.
QColor QColorOf(TColor color)
{
    const TColor c = ColorToRGB(color);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// A pixel of a 24-bit row (blue, green, red) as 0x00BBGGRR and back.
inline TColor ReadPixel(const std::uint8_t* p) { return RGB(p[2], p[1], p[0]); }
// Bytes are written blue, green, red at increasing addresses. This matches PixelStorage and is the
// exact inverse of ReadPixel.
inline void WritePixel(std::uint8_t* p, TColor c)
{
    p[0] = std::uint8_t(GetBValue(c));
    p[1] = std::uint8_t(GetGValue(c));
    p[2] = std::uint8_t(GetRValue(c));
}

// Every bitmap image is kept in this 3-bytes-per-pixel format. All the "row + 3 * x" arithmetic in
// this file depends on it.
constexpr QImage::Format PixelStorage = QImage::Format_BGR888;

// TRect's Right and Bottom are exclusive, so the width is Right - Left. {2,3,7,5} becomes a 5x2
// QRect at (2,3).
QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

// Orders the corners so that Left <= Right and Top <= Bottom. (10,5,2,8) becomes {2,5,10,8}.
TRect Normalized(int x1, int y1, int x2, int y2)
{
    return TRect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// psSolid, psInsideFrame and any unlisted style all become a solid line.
Qt::PenStyle QtPenStyle(TPenStyle s)
{
    switch (s) {
    case psDash: return Qt::DashLine;
    case psDot: return Qt::DotLine;
    case psDashDot: return Qt::DashDotLine;
    case psDashDotDot: return Qt::DashDotDotLine;
    case psClear: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

// bsSolid and any unlisted style become a solid fill.
Qt::BrushStyle QtBrushStyle(TBrushStyle s)
{
    switch (s) {
    case bsClear: return Qt::NoBrush;
    case bsHorizontal: return Qt::HorPattern;
    case bsVertical: return Qt::VerPattern;
    case bsFDiagonal: return Qt::FDiagPattern;
    case bsBDiagonal: return Qt::BDiagPattern;
    case bsCross: return Qt::CrossPattern;
    case bsDiagCross: return Qt::DiagCrossPattern;
    default: return Qt::SolidPattern;
    }
}

// Evaluates a ternary raster operation on 24 bits of pattern, source and
// destination: bit (P<<2 | S<<1 | D) of the code's third byte is the result.
inline std::uint32_t Rop3(std::uint8_t code, std::uint32_t P, std::uint32_t S, std::uint32_t D)
{
    // For each minterm i set in code, ORs in the AND of P, S, D or their complements as chosen by
    // bits 2, 1 and 0 of i, evaluated independently on all 24 bit positions. Code 0xCC sets
    // minterms 2, 3, 6 and 7, all with S true, so the result is S. The final mask drops the top
    // byte, which the complements set.
    std::uint32_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (code & (1u << i)) r |= ((i & 4) ? P : ~P) & ((i & 2) ? S : ~S) & ((i & 1) ? D : ~D);
    return r & 0xFFFFFFu;
}

} // namespace

// ---------------------------------------------------------------------------
// TPen, TBrush

const TClassInfo& TPen::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TPen>("TPen", TObject::StaticClass())
            .Prop<TColor>("Color", &TPen::Color, &TPen::SetColor)
            .Prop<TPenStyle>("Style", &TPen::Style, &TPen::SetStyle,
                             {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"})
            .Prop<int>("Width", &TPen::Width, &TPen::SetWidth)
            .Build();
    return info;
}

void TPen::SetColor(TColor v)
{
    if (v == FColor) return;
    FColor = v;
    Changed();
}

void TPen::SetWidth(int v)
{
    // Widths below 1 become 1, so Width() is never less than one pixel.
    if (v < 1) v = 1;
    if (v == FWidth) return;
    FWidth = v;
    Changed();
}

void TPen::SetStyle(TPenStyle v)
{
    if (v == FStyle) return;
    FStyle = v;
    Changed();
}

// Unlike TFont::Assign, this always notifies, even when nothing differs.
void TPen::Assign(const TPen& other)
{
    FColor = other.FColor;
    FWidth = other.FWidth;
    FStyle = other.FStyle;
    Changed();
}

const TClassInfo& TBrush::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TBrush>("TBrush", TObject::StaticClass())
            .Prop<TColor>("Color", &TBrush::Color, &TBrush::SetColor)
            .Prop<TBrushStyle>("Style", &TBrush::Style, &TBrush::SetStyle,
                               {"bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal", "bsBDiagonal",
                                "bsCross", "bsDiagCross"})
            .Build();
    return info;
}

void TBrush::SetColor(TColor v)
{
    // Choosing a colour for a clear brush makes it solid again.
    if (v == FColor && FStyle != bsClear) return;
    FColor = v;
    // Setting any colour, even the current one, on a bsClear brush makes it solid and notifies.
    if (FStyle == bsClear) FStyle = bsSolid;
    Changed();
}

void TBrush::SetStyle(TBrushStyle v)
{
    if (v == FStyle) return;
    FStyle = v;
    Changed();
}

// Always notifies, even when the brushes are already equal.
void TBrush::Assign(const TBrush& other)
{
    FColor = other.FColor;
    FStyle = other.FStyle;
    Changed();
}

// ---------------------------------------------------------------------------
// TCanvas

const TClassInfo& TCanvas::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TCanvas>("TCanvas", TObject::StaticClass())
                                       .Prop<TBrush*>("Brush", &TCanvas::Brush, &TCanvas::SetBrush)
                                       .Prop<TFont*>("Font", &TCanvas::Font, &TCanvas::SetFont)
                                       .Prop<TPen*>("Pen", &TCanvas::Pen, &TCanvas::SetPen)
                                       .Field("OnChange", &TCanvas::OnChange)
                                       .Build();
    return info;
}

// target may be null, in which case every drawing call has no image and draws nothing. The canvas
// owns its pen, brush and font.
TCanvas::TCanvas(TBitmap* target)
    : FTarget(target), FPen(std::make_unique<TPen>()), FBrush(std::make_unique<TBrush>()),
      FFont(std::make_unique<TFont>())
{
}

TCanvas::~TCanvas() = default;

QImage* TCanvas::Image() const
{
    // Null for a canvas without a target or with an empty bitmap. Drawing methods return early on
    // null, but TextOut still moves the pen position and DrawText still measures.
    if (!FTarget || FTarget->Empty()) return nullptr;
    return FTarget->FImage.get();
}

TColor TCanvas::Ink(TColor color) const
{
    const TColor c = ColorToRGB(color);
    // On a monochrome target only exact black stays black and every other colour becomes white, so
    // 0x404040 is written as white.
    if (FTarget && FTarget->Monochrome()) return c == clBlack ? clBlack : clWhite;
    return c;
}

// exact is true only when the call wrote every pixel itself with colours already folded by Ink or
// the mono test. Painter output passes false so that a pf1bit bitmap refolds its whole image.
void TCanvas::Changed(bool exact)
{
    if (FTarget) FTarget->Changed(exact);
    OnChange(this);
}

TRect TCanvas::ClipRect() const
{
    // The whole bitmap area, or an empty rect when there is no target.
    return FTarget ? TRect{0, 0, FTarget->Width(), FTarget->Height()} : TRect{};
}

TColor TCanvas::Pixel(int x, int y) const
{
    const QImage* img = Image();
    // Outside the image, or without one, the result is clNone rather than a colour.
    if (!img || x < 0 || y < 0 || x >= img->width() || y >= img->height()) return clNone;
    return ReadPixel(img->constScanLine(y) + 3 * x);
}

void TCanvas::SetPixel(int x, int y, TColor color)
{
    QImage* img = Image();
    if (!img || x < 0 || y < 0 || x >= img->width() || y >= img->height()) return;
    WritePixel(img->scanLine(y) + 3 * x, Ink(color));
    Changed(true);
}

// Fills the half-open span [x1, x2) on row y, clipped to the image. A row outside the image or x1
// >= x2 writes nothing. The colour is written as given, so callers pass it through Ink first.
void TCanvas::HLine(QImage& img, int x1, int x2, int y, TColor c)
{
    if (y < 0 || y >= img.height()) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, img.width());
    std::uint8_t* row = img.scanLine(y);
    for (int x = x1; x < x2; ++x) WritePixel(row + 3 * x, c);
}

void TCanvas::FillRect(const TRect& r)
{
    QImage* img = Image();
    // A clear brush draws nothing and sends no change notification.
    if (!img || FBrush->Style() == bsClear) return;
    const TRect n = Normalized(r.Left, r.Top, r.Right, r.Bottom);
    if (FBrush->Style() == bsSolid) {
        const TColor c = Ink(FBrush->Color());
        // Solid fills are written row by row, clipped on both axes. Patterned fills go through
        // QPainter with the unfolded colour, which is why only the solid case reports an exact
        // change.
        for (int y = std::max(n.Top, 0); y < std::min(n.Bottom, img->height()); ++y) HLine(*img, n.Left, n.Right, y, c);
    } else {
        QPainter p(img);
        p.fillRect(ToQRect(n), QBrush(QColorOf(FBrush->Color()), QtBrushStyle(FBrush->Style())));
    }
    Changed(FBrush->Style() == bsSolid);
}

// Draws a one-pixel border just inside the rect in the brush colour, not the pen colour. For
// {0,0,4,3} that is rows 0 and 2 across x 0..3, plus columns 0 and 3.
void TCanvas::FrameRect(const TRect& r)
{
    QImage* img = Image();
    if (!img) return;
    const TRect n = Normalized(r.Left, r.Top, r.Right, r.Bottom);
    // A rect of zero width or height draws nothing and sends no notification.
    if (n.Width() <= 0 || n.Height() <= 0) return;
    const TColor c = Ink(FBrush->Color());
    HLine(*img, n.Left, n.Right, n.Top, c);
    // With a height of 1 this repeats the top row, which is harmless because the pixels are
    // written, not toggled.
    HLine(*img, n.Left, n.Right, n.Bottom - 1, c);
    for (int y = n.Top; y < n.Bottom; ++y) {
        HLine(*img, n.Left, n.Left + 1, y, c);
        HLine(*img, n.Right - 1, n.Right, y, c);
    }
    Changed(true);
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    QImage* img = Image();
    if (!img) return;
    const TRect n = Normalized(x1, y1, x2, y2);
    if (n.Width() <= 0 || n.Height() <= 0) return;
    // The fill is drawn before the outline so the outline stays on top. A clear brush leaves the
    // interior untouched.
    if (FBrush->Style() == bsSolid) {
        const TColor c = Ink(FBrush->Color());
        for (int y = n.Top; y < n.Bottom; ++y) HLine(*img, n.Left, n.Right, y, c);
    } else if (FBrush->Style() != bsClear) {
        QPainter p(img);
        p.fillRect(ToQRect(n), QBrush(QColorOf(FBrush->Color()), QtBrushStyle(FBrush->Style())));
    }
    // A one-pixel solid pen is drawn by hand inside the rect, giving exact pixels and ignoring
    // Qt's pen geometry.
    if (FPen->Style() == psSolid && FPen->Width() == 1) {
        const TColor c = Ink(FPen->Color());
        HLine(*img, n.Left, n.Right, n.Top, c);
        HLine(*img, n.Left, n.Right, n.Bottom - 1, c);
        for (int y = n.Top; y < n.Bottom; ++y) {
            HLine(*img, n.Left, n.Left + 1, y, c);
            HLine(*img, n.Right - 1, n.Right, y, c);
        }
    } else if (FPen->Style() != psClear) {
        QPainter p(img);
        p.setPen(QPen(QColorOf(FPen->Color()), FPen->Width(), QtPenStyle(FPen->Style())));
        p.setBrush(Qt::NoBrush);
        // QPainter outlines a QRect one pixel beyond its width and height, so both are reduced by
        // one to keep the outline inside the rect.
        p.drawRect(QRect(n.Left, n.Top, n.Width() - 1, n.Height() - 1));
    }
    // Only hand-written fills and outlines produce exact, already-folded pixels.
    const bool pixelWise = (FBrush->Style() == bsSolid || FBrush->Style() == bsClear) &&
                           ((FPen->Style() == psSolid && FPen->Width() == 1) || FPen->Style() == psClear);
    Changed(pixelWise);
}

// Draws from the current pen position to (x, y) and always moves the pen there, even when nothing
// can be drawn.
void TCanvas::LineTo(int x, int y)
{
    QImage* img = Image();
    const TPoint from = FPenPos;
    FPenPos = {x, y};
    if (!img || FPen->Style() == psClear) return;
    // Bresenham's loop stops on reaching (x, y), so the end point is left out and a line to the
    // current point draws nothing. From (0,0) to (3,1) it plots (0,0), (1,0) and (2,1).
    if (FPen->Style() == psSolid && FPen->Width() == 1) {
        // Bresenham, leaving out the end point as the desktop does.
        const TColor c = Ink(FPen->Color());
        int x0 = from.X, y0 = from.Y;
        const int dx = std::abs(x - x0), sx = x0 < x ? 1 : -1;
        const int dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1;
        int err = dx + dy;
        while (x0 != x || y0 != y) {
            // Each point is clipped on its own, so lines that run partly off the image still draw
            // their visible part.
            if (x0 >= 0 && y0 >= 0 && x0 < img->width() && y0 < img->height())
                WritePixel(img->scanLine(y0) + 3 * x0, c);
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
        Changed(true);
    } else {
        // Wide or styled pens go through QPainter, which may antialias or include the end point,
        // so the change is not exact.
        QPainter p(img);
        p.setPen(QPen(QColorOf(FPen->Color()), FPen->Width(), QtPenStyle(FPen->Style())));
        p.drawLine(from.X, from.Y, x, y);
        p.end();
        Changed();
    }
}

// Joins the points in order and then restores the pen position, leaving the caller's current point
// unchanged. A single point draws nothing.
void TCanvas::Polyline(const std::vector<TPoint>& points)
{
    if (points.empty()) return;
    const TPoint saved = FPenPos;
    MoveTo(points[0].X, points[0].Y);
    for (size_t i = 1; i < points.size(); ++i) LineTo(points[i].X, points[i].Y);
    FPenPos = saved;
}

// Always drawn through QPainter within the normalized box, shrunk by one pixel like the Rectangle
// outline. A bsClear brush maps to NoBrush, so the inside is left as it was.
void TCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    QImage* img = Image();
    if (!img) return;
    const TRect n = Normalized(x1, y1, x2, y2);
    QPainter p(img);
    if (FPen->Style() == psClear) p.setPen(Qt::NoPen);
    else p.setPen(QPen(QColorOf(FPen->Color()), FPen->Width(), QtPenStyle(FPen->Style())));
    p.setBrush(QBrush(QColorOf(FBrush->Color()), QtBrushStyle(FBrush->Style())));
    p.drawEllipse(QRect(n.Left, n.Top, n.Width() - 1, n.Height() - 1));
    p.end();
    Changed();
}

// y is the top of the text cell, so the baseline is placed at y plus the ascent. The pen moves to
// the end of the advance width even when there is no image.
void TCanvas::TextOut(int x, int y, const std::string& text)
{
    const QFont f = ToQFont(*FFont);
    const QFontMetrics fm(f);
    const QString s = QString::fromStdString(text);
    const int w = fm.horizontalAdvance(s);
    FPenPos = {x + w, y};
    QImage* img = Image();
    if (!img) return;
    QPainter p(img);
    // An opaque brush fills the text's advance width by the font's line height before the text is
    // drawn.
    if (FBrush->Style() != bsClear) p.fillRect(QRect(x, y, w, fm.height()), QColorOf(FBrush->Color()));
    p.setFont(f);
    p.setPen(QColorOf(FFont->Color()));
    p.drawText(x, y + fm.ascent(), s);
    p.end();
    Changed();
}

// Text is clipped to r. With an opaque brush the whole of r is filled, not just the text's extent.
void TCanvas::TextRect(const TRect& r, int x, int y, const std::string& text)
{
    QImage* img = Image();
    if (!img) return;
    const QFont f = ToQFont(*FFont);
    const QFontMetrics fm(f);
    QPainter p(img);
    const QRect clip = ToQRect(Normalized(r.Left, r.Top, r.Right, r.Bottom));
    p.setClipRect(clip);
    if (FBrush->Style() != bsClear) p.fillRect(clip, QColorOf(FBrush->Color()));
    p.setFont(f);
    p.setPen(QColorOf(FFont->Color()));
    p.drawText(x, y + fm.ascent(), QString::fromStdString(text));
    p.end();
    Changed();
}

// Alignment flags have a fixed precedence: centre over right, vertical centre over bottom, and
// single line over word break. Unless DT_NOPREFIX is given, Qt underlines the character after an
// '&'.
int TCanvas::DrawText(const std::string& text, TRect& rect, unsigned flags)
{
    const QFont f = ToQFont(*FFont);
    const QFontMetrics fm(f);
    QString s = WithLineFeeds(text);
    int qflags = (flags & DT_CENTER) ? Qt::AlignHCenter : (flags & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    qflags |= (flags & DT_VCENTER) ? Qt::AlignVCenter : (flags & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    if (flags & DT_SINGLELINE) qflags |= Qt::TextSingleLine;
    else if (flags & DT_WORDBREAK) qflags |= Qt::TextWordWrap;
    if (!(flags & DT_NOPREFIX)) qflags |= Qt::TextShowMnemonic;
    const TRect n = Normalized(rect.Left, rect.Top, rect.Right, rect.Bottom);
    // Each line is elided on its own to the rect's width.
    if (flags & DT_END_ELLIPSIS) {
        QStringList lines = s.split(QLatin1Char('\n'));
        for (QString& line : lines) line = fm.elidedText(line, Qt::ElideRight, n.Width(), qflags);
        s = lines.join(QLatin1Char('\n'));
    }
    // Measures without drawing. Only rect.Right and rect.Bottom change, and the measured height is
    // returned.
    if (flags & DT_CALCRECT) {
        // Without word breaks the text takes the width it needs.
        const int width = (flags & DT_WORDBREAK) && !(flags & DT_SINGLELINE) ? std::max(1, n.Width()) : 1 << 20;
        const QRect need = fm.boundingRect(QRect(0, 0, width, 1 << 20), qflags & ~Qt::AlignVertical_Mask &
                                                                            ~Qt::AlignHorizontal_Mask, s);
        rect.Right = rect.Left + need.width();
        rect.Bottom = rect.Top + need.height();
        return need.height();
    }
    const QRect box = ToQRect(n);
    QImage* img = Image();
    const QRect drawn = fm.boundingRect(box, qflags, s);
    // Without an image the height the text would take is still returned.
    if (!img) return drawn.height();
    QPainter p(img);
    if (!(flags & DT_NOCLIP)) p.setClipRect(box);
    p.setFont(f);
    p.setPen(QColorOf(FFont->Color()));
    p.drawText(box, qflags, s);
    p.end();
    Changed();
    return drawn.height();
}

// Inverts pixels with XOR, so drawing the same rect twice restores the image.
void TCanvas::DrawFocusRect(const TRect& r)
{
    QImage* img = Image();
    if (!img) return;
    const TRect n = Normalized(r.Left, r.Top, r.Right, r.Bottom);
    if (n.Width() <= 0 || n.Height() <= 0) return;
    auto invert = [img](int x, int y) {
        if (x < 0 || y < 0 || x >= img->width() || y >= img->height()) return;
        img->setPixel(x, y, img->pixel(x, y) ^ 0x00FFFFFFu);
    };
    // The border's pixels in a checkerboard from the top-left corner, each
    // pixel once.
    auto mark = [&](int x, int y) {
        // Offsets from the top-left corner are never negative, so % gives 0 or 1 and the corner
        // itself is always inverted.
        if ((x - n.Left + y - n.Top) % 2 == 0) invert(x, y);
    };
    for (int x = n.Left; x < n.Right; ++x) {
        mark(x, n.Top);
        // The bottom row and the right column are visited only when distinct from the top row and
        // left column, so no pixel is inverted twice.
        if (n.Height() > 1) mark(x, n.Bottom - 1);
    }
    for (int y = n.Top + 1; y < n.Bottom - 1; ++y) {
        mark(n.Left, y);
        if (n.Width() > 1) mark(n.Right - 1, y);
    }
    Changed();
}

int TCanvas::TextWidth(const std::string& text) const
{
    return QFontMetrics(ToQFont(*FFont)).horizontalAdvance(QString::fromStdString(text));
}

// The text is ignored. The result is the font's line height for any string, including an empty
// one.
int TCanvas::TextHeight(const std::string& text) const
{
    (void)text;
    return QFontMetrics(ToQFont(*FFont)).height();
}

// Copies pixels one to one with no scaling, clipped to the target. Pixels equal to the source's
// resolved transparent colour are skipped, and on a monochrome target the rest are folded to black
// or white.
void TCanvas::Draw(int x, int y, const TBitmap& graphic)
{
    QImage* img = Image();
    if (!img || graphic.Empty()) return;
    const QImage& src = *graphic.FImage;
    const bool transparent = graphic.Transparent();
    const TColor tc = transparent ? ColorToRGB(graphic.TransparentColor()) : clNone;
    // Safe to dereference because Image() returned non-null, which requires a target.
    const bool mono = FTarget->Monochrome();
    for (int sy = 0; sy < src.height(); ++sy) {
        const int dy = y + sy;
        if (dy < 0 || dy >= img->height()) continue;
        const std::uint8_t* srow = src.constScanLine(sy);
        std::uint8_t* drow = img->scanLine(dy);
        for (int sx = 0; sx < src.width(); ++sx) {
            const int dx = x + sx;
            if (dx < 0 || dx >= img->width()) continue;
            TColor c = ReadPixel(srow + 3 * sx);
            if (transparent && c == tc) continue;
            if (mono) c = c == clBlack ? clBlack : clWhite;
            WritePixel(drow + 3 * dx, c);
        }
    }
    Changed(true);
}

// Copies an image pixel only where the mask pixel at the same offset is exactly black. The area is
// the overlap of the two bitmaps' sizes, so an empty mask draws nothing. No transparent colour is
// applied.
void TCanvas::DrawMasked(int x, int y, const TBitmap& image, const TBitmap& mask)
{
    QImage* img = Image();
    if (!img || image.Empty()) return;
    const QImage& src = *image.FImage;
    const QImage& msk = *mask.FImage;
    const bool mono = FTarget->Monochrome();
    for (int sy = 0; sy < src.height(); ++sy) {
        const int dy = y + sy;
        if (dy < 0 || dy >= img->height() || sy >= msk.height()) continue;
        const std::uint8_t* srow = src.constScanLine(sy);
        const std::uint8_t* mrow = msk.constScanLine(sy);
        std::uint8_t* drow = img->scanLine(dy);
        for (int sx = 0; sx < src.width() && sx < msk.width(); ++sx) {
            const int dx = x + sx;
            if (dx < 0 || dx >= img->width() || ReadPixel(mrow + 3 * sx) != clBlack) continue;
            TColor c = ReadPixel(srow + 3 * sx);
            if (mono) c = c == clBlack ? clBlack : clWhite;
            WritePixel(drow + 3 * dx, c);
        }
    }
    Changed(true);
}

void TCanvas::StretchDraw(const TRect& r, const TBitmap& graphic)
{
    // r is not normalized, so an inverted rect draws nothing.
    if (graphic.Empty() || r.Width() <= 0 || r.Height() <= 0) return;
    if (r.Width() == graphic.Width() && r.Height() == graphic.Height()) {
        Draw(r.Left, r.Top, graphic);
        return;
    }
    TBitmap scaled;
    // Assign copies the pixel format and transparency settings. The image is then replaced by a
    // nearest-neighbour scaled copy of the source.
    scaled.Assign(&graphic);
    *scaled.FImage = graphic.FImage->scaled(r.Width(), r.Height(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // Pins the colour resolved from the unscaled source, so automatic mode does not resolve it
    // from the scaled copy instead.
    if (graphic.Transparent()) scaled.SetTransparentColor(graphic.TransparentColor());
    Draw(r.Left, r.Top, scaled);
}

void TCanvas::CopyRect(const TRect& dest, const TCanvas& source, const TRect& srcRect)
{
    QImage* img = Image();
    const QImage* simg = source.Image();
    if (!img || !simg) return;
    const TRect d = Normalized(dest.Left, dest.Top, dest.Right, dest.Bottom);
    const TRect s = Normalized(srcRect.Left, srcRect.Top, srcRect.Right, srcRect.Bottom);
    if (d.Width() <= 0 || d.Height() <= 0 || s.Width() <= 0 || s.Height() <= 0) return;
    // A copy of the source part first, so a canvas can copy onto itself.
    QImage part = simg->copy(ToQRect(s));
    if (part.width() != d.Width() || part.height() != d.Height())
        part = part.scaled(d.Width(), d.Height(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (part.format() != PixelStorage) part = part.convertToFormat(PixelStorage);

    // The raster-operation code is the third byte of FCopyMode and is passed to Rop3.
    const std::uint8_t code = std::uint8_t((FCopyMode >> 16) & 0xFF);
    // An operation depends on the pattern exactly when its minterms with P set (high nibble)
    // differ from those with P clear (low nibble). 0xCC has equal nibbles, so it ignores the
    // brush.
    const bool usesPattern = ((code >> 4) & 0x0F) != (code & 0x0F);
    const bool maskSource = usesPattern && source.FTarget && source.FTarget->Monochrome();
    const std::uint32_t P = std::uint32_t(ColorToRGB(FBrush->Color())) & 0xFFFFFFu;
    const bool mono = FTarget->Monochrome();
    for (int y = 0; y < d.Height(); ++y) {
        const int dy = d.Top + y;
        if (dy < 0 || dy >= img->height()) continue;
        const std::uint8_t* srow = part.constScanLine(y);
        std::uint8_t* drow = img->scanLine(dy);
        for (int x = 0; x < d.Width(); ++x) {
            const int dx = d.Left + x;
            if (dx < 0 || dx >= img->width()) continue;
            const std::uint32_t sc = std::uint32_t(ReadPixel(srow + 3 * x));
            std::uint32_t result;
            if (FCopyMode == cmSrcCopy) result = sc;
            else {
                // For a monochrome source in a pattern mode, a black pixel becomes all ones and
                // any other pixel becomes zero before the operation.
                const std::uint32_t S = maskSource ? (sc == 0 ? 0xFFFFFFu : 0u) : sc;
                result = Rop3(code, P, S, std::uint32_t(ReadPixel(drow + 3 * dx)));
            }
            TColor c = TColor(result);
            if (mono) c = c == clBlack ? clBlack : clWhite;
            WritePixel(drow + 3 * dx, c);
        }
    }
    Changed(true);
}

// ---------------------------------------------------------------------------
// TBitmap

const TClassInfo& TBitmap::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TBitmap>("TBitmap", TObject::StaticClass())
            .Prop<int>("Height", &TBitmap::Height, &TBitmap::SetHeight)
            .Prop<bool>("Monochrome", &TBitmap::Monochrome, &TBitmap::SetMonochrome)
            .Prop<TPixelFormat>("PixelFormat", &TBitmap::PixelFormat, &TBitmap::SetPixelFormat,
                                {"pfDevice", "pf1bit", "pf4bit", "pf8bit", "pf15bit", "pf16bit", "pf24bit", "pf32bit",
                                 "pfCustom"})
            .Prop<bool>("Transparent", &TBitmap::Transparent, &TBitmap::SetTransparent)
            .Prop<TColor>("TransparentColor", &TBitmap::TransparentColor, &TBitmap::SetTransparentColor)
            .Prop<TTransparentMode>("TransparentMode", &TBitmap::TransparentMode, &TBitmap::SetTransparentMode,
                                    {"tmAuto", "tmFixed"})
            .Prop<int>("Width", &TBitmap::Width, &TBitmap::SetWidth)
            .Field("OnChange", &TBitmap::OnChange)
            .Build();
    return info;
}

// The canvas is created pointing back at this bitmap and is owned by it, so its target outlives
// it. The image starts empty.
TBitmap::TBitmap() : FImage(std::make_unique<QImage>()), FCanvas(std::make_unique<TCanvas>(this)) {}

TBitmap::TBitmap(int width, int height) : TBitmap() { SetSize(width, height); }

TBitmap::~TBitmap() = default;

int TBitmap::Width() const { return FImage->width(); }
int TBitmap::Height() const { return FImage->height(); }

void TBitmap::Changed(bool exact)
{
    // Exact changes skip the full-image pass, which costs a scan of every pixel.
    if (FPixelFormat == pf1bit && !exact) EnforceMonochrome();
    OnChange(this);
}

void TBitmap::EnforceMonochrome()
{
    for (int y = 0; y < FImage->height(); ++y) {
        std::uint8_t* row = FImage->scanLine(y);
        for (int x = 0; x < FImage->width(); ++x)
            if (ReadPixel(row + 3 * x) != clBlack) WritePixel(row + 3 * x, clWhite);
    }
}

// Negative sizes clamp to 0, and a zero in either dimension leaves an empty image. Growing keeps
// the old pixels in the overlapping top-left area and fills the rest white. A 4x4 bitmap resized
// to 2x6 keeps columns 0..1 of rows 0..3, and rows 4..5 are white.
void TBitmap::SetSize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == Width() && height == Height()) return;
    auto next = std::make_unique<QImage>();
    if (width > 0 && height > 0) {
        *next = QImage(width, height, PixelStorage);
        next->fill(Qt::white);
        const int cw = std::min(width, Width()), ch = std::min(height, Height());
        // Copies 3*cw bytes per row, the common width in pixels at 3 bytes each.
        for (int y = 0; y < ch; ++y) std::memcpy(next->scanLine(y), FImage->constScanLine(y), size_t(3 * cw));
    }
    FImage = std::move(next);
    Changed();
}

void TBitmap::Assign(const TBitmap* source)
{
    if (source == this) return;
    // A null source empties the image and resets transparency, but keeps the current pixel format.
    if (!source) {
        *FImage = QImage();
        FTransparent = false;
        FTransparentColor = clDefault;
        FTransparentMode = tmAuto;
    } else {
        *FImage = source->FImage->copy();
        FPixelFormat = source->FPixelFormat;
        FTransparent = source->FTransparent;
        FTransparentColor = source->FTransparentColor;
        FTransparentMode = source->FTransparentMode;
    }
    Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat v)
{
    if (v == FPixelFormat) return;
    FPixelFormat = v;
    Changed();
}

void TBitmap::SetMonochrome(bool v)
{
    if (v == Monochrome()) return;
    // Turning monochrome off sets pfDevice, whatever format was set before.
    SetPixelFormat(v ? pf1bit : pfDevice);
}

void TBitmap::SetTransparent(bool v)
{
    if (v == FTransparent) return;
    FTransparent = v;
    Changed();
}

// A fixed colour wins when one is set. Otherwise the colour is the bottom-left pixel, the first
// pixel of the last row, or clDefault for an empty bitmap.
TColor TBitmap::TransparentColor() const
{
    if (FTransparentMode == tmFixed && FTransparentColor != clDefault) return FTransparentColor;
    if (Empty()) return clDefault;
    return ReadPixel(FImage->constScanLine(Height() - 1));
}

void TBitmap::SetTransparentColor(TColor v)
{
    FTransparentColor = v;
    // Assigning clDefault returns the bitmap to automatic mode, and any other value fixes it. This
    // always notifies, even when the value is unchanged.
    FTransparentMode = v == clDefault ? tmAuto : tmFixed;
    Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode v)
{
    if (v == FTransparentMode) return;
    if (v == tmAuto) {
        FTransparentColor = clDefault;
        FTransparentMode = tmAuto;
    } else {
        // Switching to fixed freezes the colour resolved at this moment, for example the current
        // bottom-left pixel.
        FTransparentColor = TransparentColor();
        FTransparentMode = tmFixed;
    }
    Changed();
}

// Rows hold 3 bytes per pixel in blue, green, red order. An index outside [0, Height()) throws
// instead of returning a pointer.
std::uint8_t* TBitmap::ScanLine(int y)
{
    if (y < 0 || y >= Height()) throw EInvalidGraphicOperation("Scan line index out of range");
    return FImage->scanLine(y);
}

const std::uint8_t* TBitmap::ScanLine(int y) const
{
    if (y < 0 || y >= Height()) throw EInvalidGraphicOperation("Scan line index out of range");
    return FImage->constScanLine(y);
}

// Only the BMP format is accepted. A file that does not load throws, and the current image stays
// as it was.
void TBitmap::LoadFromFile(const std::string& fileName)
{
    QImage loaded;
    if (!loaded.load(QString::fromStdString(fileName), "BMP"))
        throw EInvalidGraphic("Bitmap image is not valid: " + fileName);
    // A 1-bit file is recorded as pf1bit and any other as pf24bit. Either way the pixels are
    // stored at 24 bits.
    const bool mono = loaded.depth() == 1;
    *FImage = loaded.convertToFormat(PixelStorage);
    FPixelFormat = mono ? pf1bit : pf24bit;
    Changed();
}

void TBitmap::SaveToFile(const std::string& fileName) const
{
    // Monochrome bitmaps are written as 1-bit images by thresholding, and others as 24-bit RGB. An
    // empty bitmap, or a failed write, throws.
    const QImage out = Monochrome() ? FImage->convertToFormat(QImage::Format_Mono, Qt::ThresholdDither)
                                    : FImage->convertToFormat(QImage::Format_RGB888);
    if (Empty() || !out.save(QString::fromStdString(fileName), "BMP"))
        throw EInvalidGraphic("Cannot write the bitmap file " + fileName);
}

// Cuts the bitmap into parts strips of equal width and returns strip number part. A 64-pixel-wide
// image with 4 parts gives 16-pixel strips, with part 2 starting at x = 32. Leftover columns are
// dropped.
QPixmap ToQPixmap(const TBitmap& bitmap, int part, int parts, bool transparent)
{
    if (bitmap.Empty() || parts < 1) return QPixmap();
    const int w = bitmap.Width() / parts;
    if (w <= 0) return QPixmap();
    // Converting to ARGB32 gives each pixel an alpha channel, so keyed pixels can be made
    // transparent.
    QImage img = ImageOf(bitmap).copy(part * w, 0, w, bitmap.Height()).convertToFormat(QImage::Format_ARGB32);
    if (transparent) {
        const QRgb tc = QColorOf(bitmap.TransparentColor()).rgb();
        for (int y = 0; y < img.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if ((row[x] | 0xFF000000u) == tc) row[x] = 0;
        }
    }
    return QPixmap::fromImage(img);
}
