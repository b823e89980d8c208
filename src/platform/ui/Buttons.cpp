/*
 * Implements picture buttons whose glyph is a strip of equal images. TButtonGlyph owns the strip
 * and its image count and calls back its button on every change. TBitBtn turns the chosen image
 * into the Qt push button's icon, while TSpeedButton has no widget and paints its frame, glyph
 * slice and caption itself. GlyphIndexFor decides which image belongs to a state. Speed buttons on
 * one parent with the same GroupIndex keep at most one of them down by writing each other's FDown
 * directly.
 */
#include "platform/ui/Buttons.h"

#include <QIcon>
#include <QPushButton>
#include <algorithm>

#include "platform/ui/internal/GraphicsQt.h"
#include "platform/ui/internal/QtBridge.h"

// Disabled wins over down. With four images, disabled gives 1, down gives 3 and normal gives 0;
// with three, down gives 2; with one image, every state shows image 0.
int GlyphIndexFor(int numGlyphs, bool enabled, bool down)
{
    if (!enabled) return numGlyphs >= 2 ? 1 : 0;
    if (down) return numGlyphs >= 4 ? 3 : numGlyphs >= 3 ? 2 : 0;
    return 0;
}

namespace {

// Images in a strip assigned as a glyph: width / height when the width is a
// multiple of the height and gives at most four; otherwise `current`.
int NumGlyphsOf(const TBitmap& glyph, int current)
{
    if (glyph.Height() <= 0 || glyph.Width() % glyph.Height() != 0) return current;
    const int n = glyph.Width() / glyph.Height();
    // A 96×24 strip gives 4. A 120×24 strip would give 5, more than a strip holds, so it gives 1;
    // a zero-width strip gives 0 and so also 1.
    return n >= 1 && n <= 4 ? n : 1;
}

} // namespace

TButtonGlyph::TButtonGlyph(std::function<void()> changed)
    : FBitmap(std::make_unique<TBitmap>()), FChanged(std::move(changed))
{
    // Pixel edits made directly on the bitmap reach the button through this hook, not only those
    // made by Assign.
    FBitmap->OnChange = [this](TObject*) { FChanged(); };
}

// Members are destroyed in reverse order, so FChanged goes before FBitmap; cutting the hook first
// keeps a late change of the bitmap from calling it.
TButtonGlyph::~TButtonGlyph() { FBitmap->OnChange = nullptr; }

void TButtonGlyph::Assign(TBitmap* value)
{
    FBitmap->Assign(value);
    // Assign has already signalled the pixel change. The count is then taken from the new size,
    // and a null value keeps the current count.
    if (value) SetNumGlyphs(NumGlyphsOf(*FBitmap, FNumGlyphs));
}

void TButtonGlyph::SetNumGlyphs(int v)
{
    // For example, 0 becomes 1 and 7 becomes 4; only a real change calls back.
    v = std::clamp(v, 1, 4);
    if (v == FNumGlyphs) return;
    FNumGlyphs = v;
    FChanged();
}

namespace {

// Indexed by TBitBtnKind, so the order must follow the enum; these names are the Kind property's
// stored values.
const std::vector<std::string> KindNames = {"bkCustom", "bkOK",    "bkCancel", "bkHelp",   "bkYes", "bkNo",
                                            "bkClose",  "bkAbort", "bkRetry",  "bkIgnore", "bkAll"};

struct TKindInfo {
    const char* Caption;
    TModalResult Result;
};

// Also indexed by TBitBtnKind; Help and Close set no modal result.
constexpr TKindInfo KindInfo[] = {
    {"", mrNone},          {"OK", mrOk},         {"Cancel", mrCancel}, {"&Help", mrNone},
    {"&Yes", mrYes},       {"&No", mrNo},        {"&Close", mrNone},   {"Abort", mrAbort},
    {"&Retry", mrRetry},   {"&Ignore", mrIgnore}, {"&All", mrAll},
};

} // namespace

// ---------------------------------------------------------------------------
// TBitBtn

const TClassInfo& TBitBtn::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TBitBtn>("TBitBtn", TButton::StaticClass())
                                       .Prop<TBitmap*>("Glyph", &TBitBtn::Glyph, &TBitBtn::SetGlyph)
                                       .Prop<TBitBtnKind>("Kind", &TBitBtn::Kind, &TBitBtn::SetKind, KindNames)
                                       .Prop<int>("NumGlyphs", &TBitBtn::NumGlyphs, &TBitBtn::SetNumGlyphs)
                                       .Build();
    return info;
}

// Every glyph change rebuilds the Qt icon.
TBitBtn::TBitBtn(TComponent* AOwner) : TButton(AOwner), FGlyph([this] { UpdateIcon(); }) {}

// Marks the button as being destroyed, so UpdateIcon returns early from now on.
TBitBtn::~TBitBtn() { BeginDestroy(); }

void TBitBtn::SetKind(TBitBtnKind v)
{
    if (v == FKind) return;
    FKind = v;
    // bkCustom keeps the caption, the modal result, Default and Cancel as they are.
    if (v == bkCustom) return;
    SetCaption(KindInfo[v].Caption);
    SetModalResult(KindInfo[v].Result);
    if (v == bkOK || v == bkYes) SetDefault(true);
    if (v == bkCancel || v == bkNo) SetCancel(true);
}

void TBitBtn::SetEnabled(bool v)
{
    TButton::SetEnabled(v);
    // The icon depends on Enabled through GlyphShown.
    UpdateIcon();
}

void TBitBtn::Click()
{
    if (FKind == bkClose) {
        // bkClose closes the form itself and then goes to TWinControl::Click, skipping
        // TButton::Click; every other kind goes through TButton::Click.
        if (TForm* form = GetParentForm()) form->Close();
        TWinControl::Click();
        return;
    }
    TButton::Click();
}

void TBitBtn::UpdateIcon()
{
    auto* w = WidgetAs<QPushButton>(Widget());
    // When there is no widget yet, or the button is being torn down, there is nothing to show.
    if (!w || Destroying()) return;
    if (FGlyph.Bitmap()->Empty()) {
        w->setIcon(QIcon());
        return;
    }
    // The layer picks the image; Qt only shows it.
    const QPixmap pm = ToQPixmap(*FGlyph.Bitmap(), GlyphShown(), FGlyph.NumGlyphs(), true);
    QIcon icon;
    icon.addPixmap(pm, QIcon::Normal);
    // A glyph with a disabled image shows it as it is; with one image only,
    // Qt greys the normal one.
    if (FGlyph.NumGlyphs() >= 2) icon.addPixmap(pm, QIcon::Disabled);
    w->setIcon(icon);
    // The icon shows at the image's own size rather than at Qt's default icon size.
    w->setIconSize(pm.size());
}

// ---------------------------------------------------------------------------
// TSpeedButton

const TClassInfo& TSpeedButton::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TSpeedButton>("TSpeedButton", TGraphicControl::StaticClass())
            .Prop<bool>("AllowAllUp", &TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp)
            .Prop<std::string>("Caption", &TSpeedButton::Caption, &TSpeedButton::SetCaption)
            .Prop<bool>("Down", &TSpeedButton::Down, &TSpeedButton::SetDown)
            .Prop<bool>("Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat)
            .Prop<TBitmap*>("Glyph", &TSpeedButton::Glyph, &TSpeedButton::SetGlyph)
            .Prop<int>("GroupIndex", &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex)
            .Prop<int>("NumGlyphs", &TSpeedButton::NumGlyphs, &TSpeedButton::SetNumGlyphs)
            .Build();
    return info;
}

// Glyph changes only repaint the button; 23 × 22 is the default size.
TSpeedButton::TSpeedButton(TComponent* AOwner) : TGraphicControl(AOwner), FGlyph([this] { Invalidate(); })
{
    SetBounds(0, 0, 23, 22);
}

TSpeedButton::~TSpeedButton() { BeginDestroy(); }

void TSpeedButton::SetCaption(const std::string& v)
{
    if (v == FCaption) return;
    FCaption = v;
    Invalidate();
}

void TSpeedButton::SetFlat(bool v)
{
    if (v == FFlat) return;
    FFlat = v;
    Invalidate();
}

template <class F>
void TSpeedButton::ForEachInGroup(F f)
{
    // Ungrouped buttons and buttons without a parent have no group.
    if (FGroupIndex == 0 || !Parent()) return;
    // Only speed buttons on the same parent count; dynamic_cast skips every other control.
    for (int i = 0; i < Parent()->ControlCount(); ++i)
        if (auto* other = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
            other && other != this && other->FGroupIndex == FGroupIndex)
            f(*other);
}

void TSpeedButton::SetGroupIndex(int v)
{
    if (v == FGroupIndex) return;
    FGroupIndex = v;
    // Leaving every group forces the button up, since only a grouped button may be down.
    if (v == 0) {
        FDown = false;
        Invalidate();
        return;
    }
    // Joining a group: a down button puts the others up.
    if (FDown)
        ForEachInGroup([](TSpeedButton& other) {
            other.FDown = false;
            other.Invalidate();
        });
}

void TSpeedButton::SetAllowAllUp(bool v)
{
    // The flag is copied into every current member, so the group shares one value; a button that
    // joins later keeps its own.
    FAllowAllUp = v;
    ForEachInGroup([v](TSpeedButton& other) { other.FAllowAllUp = v; });
}

void TSpeedButton::SetDown(bool v)
{
    // An ungrouped button can never go down.
    if (FGroupIndex == 0) v = false;
    if (v == FDown) return;
    if (FDown && !FAllowAllUp) return; // stays down until another of its group goes down
    FDown = v;
    // The others are put up by writing their FDown directly, past their own SetDown rule that
    // would keep a down button down.
    if (v)
        ForEachInGroup([](TSpeedButton& other) {
            if (!other.FDown) return;
            other.FDown = false;
            other.Invalidate();
        });
    Invalidate();
}

void TSpeedButton::SetEnabled(bool v)
{
    TGraphicControl::SetEnabled(v);
    Invalidate();
}

void TSpeedButton::Click()
{
    if (FGroupIndex != 0) {
        // Without AllowAllUp, a click on a down button changes nothing before OnClick.
        if (!FDown) SetDown(true);
        else if (FAllowAllUp) SetDown(false);
    }
    TGraphicControl::Click();
}

void TSpeedButton::Paint()
{
    TCanvas& c = *Canvas();
    const int w = Width(), h = Height();
    const TRect r = Rect(0, 0, w, h);
    // A flat button that is up leaves the parent's background showing.
    if (!FFlat || FDown) {
        c.Brush()->SetColor(clBtnFace);
        c.FillRect(r);
    }
    // The frame: sunken when down, raised otherwise (a flat button has none
    // unless it is down).
    auto edge = [&](TColor topLeft, TColor bottomRight, int inset) {
        c.Pen()->SetColor(topLeft);
        c.MoveTo(inset, h - 1 - inset);
        c.LineTo(inset, inset);
        c.LineTo(w - 1 - inset, inset);
        c.Pen()->SetColor(bottomRight);
        c.LineTo(w - 1 - inset, h - 1 - inset);
        c.LineTo(inset - 1, h - 1 - inset);
    };
    // Down gives one sunken edge. Up and not flat gives two raised edges, the inner one inset by
    // one pixel.
    if (FDown) edge(clBtnShadow, clBtnHighlight, 0);
    else if (!FFlat) {
        edge(clBtnHighlight, cl3DDkShadow, 0);
        edge(cl3DLight, clBtnShadow, 1);
    }

    // Glyph at the left of the caption, the two centred together.
    const int offset = FDown ? 1 : 0;
    const TBitmap& glyph = *FGlyph.Bitmap();
    // Without a glyph, gw and gh are both 0, so only the caption is laid out.
    const int gw = FGlyph.ImageWidth(), gh = gw > 0 ? glyph.Height() : 0;
    c.Font()->Assign(*Font());
    const int tw = FCaption.empty() ? 0 : c.TextWidth(FCaption);
    const int th = FCaption.empty() ? 0 : c.TextHeight(FCaption);
    const int spacing = gw > 0 && tw > 0 ? 4 : 0;
    // The glyph and caption are centred as one block: with w 75, gw 16, spacing 4 and tw 30, x =
    // (75 − 50) / 2 = 12.
    int x = (w - (gw + spacing + tw)) / 2 + offset;
    if (gw > 0) {
        TBitmap image(gw, gh);
        // Copies only the image for the current state: in a 64-wide strip of four images gw is 16,
        // so the disabled image starts at x 16.
        image.Canvas()->CopyRect(Rect(0, 0, gw, gh), *glyph.Canvas(), Bounds(GlyphShown() * gw, 0, gw, gh));
        // The copy carries the strip's transparent colour, so the same pixels are left out.
        image.SetTransparentColor(glyph.TransparentColor());
        image.SetTransparent(true);
        c.Draw(x, (h - gh) / 2 + offset, image);
        x += gw + spacing;
    }
    if (tw > 0) {
        // A clear brush keeps TextOut from painting a box behind the caption; the brush is set
        // back to solid afterwards.
        c.Brush()->SetStyle(bsClear);
        c.Font()->SetColor(Enabled() ? Font()->Color() : clGrayText);
        c.TextOut(x, (h - th) / 2 + offset, FCaption);
        c.Brush()->SetStyle(bsSolid);
    }
}
