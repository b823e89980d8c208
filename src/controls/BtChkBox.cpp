#include "controls/BtChkBox.h"

#include <algorithm>

#include "controls/internal/ControlPainting.h"

namespace {

constexpr int PictureWidth = 19;
constexpr int PictureHeight = 14;

// The sunken box every picture shows: 12 x 12 at the left, one row below the
// top so a tick can reach above it; white top and left edge, grey bottom and
// right edge, silver inside. Everything else is olive (the transparent
// colour, as the bottom-left pixel).
void DrawEmptyBox(TBitmap& b)
{
    b.SetSize(PictureWidth, PictureHeight);
    b.SetPixelFormat(pf4bit);
    TCanvas& c = *b.Canvas();
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor(clOlive);
    c.FillRect(Rect(0, 0, PictureWidth, PictureHeight));
    constexpr int left = 1, top = 2, right = 13, bottom = 14; // [left, right) x [top, bottom)
    c.Brush()->SetColor(clSilver);
    c.FillRect(Rect(left, top, right, bottom));
    for (int x = left; x < right; ++x) c.SetPixel(x, top, clWhite);
    for (int y = top; y < bottom; ++y) c.SetPixel(left, y, clWhite);
    for (int x = left; x < right; ++x) c.SetPixel(x, bottom - 1, clGray);
    for (int y = top; y < bottom; ++y) c.SetPixel(right - 1, y, clGray);
}

// A two-pixel-high tick whose long stroke leaves the box above its top-right
// corner.
void DrawTick(TBitmap& b)
{
    static constexpr TPoint stroke[] = {{3, 7}, {4, 8}, {5, 9},  {6, 10}, {7, 9},  {8, 8},  {9, 7},
                                        {10, 6}, {11, 5}, {12, 4}, {13, 3}, {14, 2}, {15, 1}, {16, 0}};
    for (const TPoint& p : stroke) {
        b.SetPixel(p.X, p.Y, clBlue);
        b.SetPixel(p.X, p.Y + 1, clBlue);
    }
}

// A question mark inside the box.
void DrawQuestionMark(TBitmap& b)
{
    static constexpr const char* rows[] = {
        " XXXX ", "XX  XX", "    XX", "   XX ", "  XX  ", "  XX  ", "      ", "  XX  ", "  XX  ",
    };
    int y = 3;
    for (const char* row : rows) {
        for (int x = 0; row[x]; ++x)
            if (row[x] == 'X') b.SetPixel(4 + x, y, clBlue);
        ++y;
    }
}

} // namespace

bool LoadCheckBoxPicture(const std::string& name, TBitmap& bitmap)
{
    if (name != "CHECKED" && name != "UNCHECKED" && name != "GRAYED") return false;
    TBitmap b;
    DrawEmptyBox(b);
    if (name == "CHECKED") DrawTick(b);
    if (name == "GRAYED") DrawQuestionMark(b);
    bitmap.Assign(&b);
    return true;
}

const TClassInfo& TBitCheckBox::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TBitCheckBox>("TBitCheckBox", TCaptionControl::StaticClass())
            .Prop<bool>("AllowGrayed", &TBitCheckBox::AllowGrayed, &TBitCheckBox::SetAllowGrayed)
            .Prop<bool>("Checked", &TBitCheckBox::Checked, &TBitCheckBox::SetChecked)
            .Prop<TCheckBoxState>("State", &TBitCheckBox::State, &TBitCheckBox::SetState,
                                  {"cbUnchecked", "cbChecked", "cbGrayed"})
            .Prop<bool>("Ctl3D", &TBitCheckBox::Ctl3D, &TBitCheckBox::SetCtl3D)
            .Prop<TBitmap*>("CheckedGlyph", &TBitCheckBox::CheckedGlyph, &TBitCheckBox::SetCheckedGlyph)
            .Prop<TBitmap*>("UncheckedGlyph", &TBitCheckBox::UncheckedGlyph, &TBitCheckBox::SetUncheckedGlyph)
            .Prop<TBitmap*>("GrayedGlyph", &TBitCheckBox::GrayedGlyph, &TBitCheckBox::SetGrayedGlyph)
            .Prop<int>("CheckedNumGlyphs", &TBitCheckBox::CheckedNumGlyphs, &TBitCheckBox::SetCheckedNumGlyphs)
            .Prop<int>("UncheckedNumGlyphs", &TBitCheckBox::UncheckedNumGlyphs,
                       &TBitCheckBox::SetUncheckedNumGlyphs)
            .Prop<int>("GrayedNumGlyphs", &TBitCheckBox::GrayedNumGlyphs, &TBitCheckBox::SetGrayedNumGlyphs)
            .Build();
    return info;
}

TBitCheckBox::TBitCheckBox(TComponent* AOwner) : TCaptionControl(AOwner)
{
    for (TCheckBoxState s : {cbUnchecked, cbChecked, cbGrayed}) {
        FGlyphs[s] = std::make_unique<TBitmap>();
        SetGlyph(s, nullptr);
        // A strip changed in place shows at once.
        FGlyphs[s]->OnChange = [this](TObject*) { Invalidate(); };
    }
    SetTabStop(true);
    SetBounds(0, 0, 97, 17);
}

TBitCheckBox::~TBitCheckBox()
{
    for (auto& glyph : FGlyphs) glyph->OnChange = nullptr;
}

void TBitCheckBox::SetState(TCheckBoxState v)
{
    if (v == FState || v < cbUnchecked || v > cbGrayed) return;
    FState = v;
    Invalidate();
}

void TBitCheckBox::SetCtl3D(bool v)
{
    if (v == FCtl3D) return;
    FCtl3D = v;
    Invalidate();
}

void TBitCheckBox::SetGlyph(TCheckBoxState state, const TBitmap* v)
{
    if (state < cbUnchecked || state > cbGrayed) return;
    TBitmap& glyph = *FGlyphs[state];
    if (v) glyph.Assign(v);
    else LoadCheckBoxPicture(state == cbChecked ? "CHECKED" : state == cbGrayed ? "GRAYED" : "UNCHECKED", glyph);
    // Whole images of the strip's height, so two 19 x 14 pictures side by
    // side count as two while one counts as one; a count kept from the
    // strip before would cut a new single picture in half.
    if (glyph.Height() > 0) FNumGlyphs[state] = std::clamp(glyph.Width() / glyph.Height(), 1, 2);
    Invalidate();
}

void TBitCheckBox::SetNumGlyphs(TCheckBoxState state, int v)
{
    if (state < cbUnchecked || state > cbGrayed) return;
    FNumGlyphs[state] = std::clamp(v, 1, 2);
    Invalidate();
}

void TBitCheckBox::Toggle()
{
    switch (FState) {
    case cbUnchecked: SetState(FAllowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
    }
}

void TBitCheckBox::Click()
{
    Toggle();
    TCaptionControl::Click();
    if (!Destroying() && Visible() && CanFocus() && !Focused()) SetFocus();
}

namespace {

// The caption's width as drawn: an accelerator's "&" takes no room.
int CaptionWidth(TCanvas& c, const std::string& caption)
{
    return c.TextWidth(caption) - (caption.find('&') != std::string::npos ? c.TextWidth("&") : 0);
}

} // namespace

int TBitCheckBox::FitWidth() const
{
    TBitmap probe(1, 1);
    probe.Canvas()->Font()->Assign(*Font());
    const int picture = FGlyphs[FState]->Width() / FNumGlyphs[FState];
    // The picture, the gap before the caption and the focus frame's pixel.
    return picture + 4 + CaptionWidth(*probe.Canvas(), Caption()) + 2;
}

void TBitCheckBox::Paint()
{
    TCanvas& c = *Canvas();
    const int width = ClientWidth(), height = ClientHeight();
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor(Color());
    c.FillRect(Rect(0, 0, width, height));
    c.Brush()->SetStyle(bsClear);

    const TBitmap& strip = *FGlyphs[FState];
    const int images = FNumGlyphs[FState];
    const int w = strip.Width() / images;

    const std::string& caption = Caption();
    TRect r;
    r.Left = Alignment() == taLeftJustify ? 1 : w + 4;
    r.Right = r.Left + CaptionWidth(c, caption);
    const int textHeight = c.TextHeight(caption);
    r.Top = (height - textHeight) / 2 - 2;
    r.Bottom = r.Top + textHeight + 3;
    r = ctlpaint::Intersect(r, Rect(0, 0, width, height));

    ctlpaint::DrawCaption(c, caption, r, DT_SINGLELINE | DT_VCENTER, Enabled(), FCtl3D, Font()->Color());

    if (Focused()) {
        TRect f = r;
        if (f.Left > 0) --f.Left;
        if (f.Top > 0) --f.Top;
        ++f.Right;
        if (f.Bottom < Height()) ++f.Bottom;
        c.DrawFocusRect(f);
    }

    const int x = Alignment() == taLeftJustify ? width - w : 0;
    const int y = (height - strip.Height()) / 2;
    ctlpaint::DrawStripImage(c, x, y, strip, images, !Enabled() && images == 2 ? 1 : 0);
}
