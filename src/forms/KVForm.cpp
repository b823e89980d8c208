/*
 * Base form for the module's windows. The constructor fixes the common look and creates the code
 * converter and an inactive language controller, both owned by the form. FormCreate prepares every
 * component once: it clears input methods, may switch fonts and adds disabled button images.
 * FormShow applies the language packages on every show. ConvertForm converts the texts only the
 * first time it is called.
 */
#include "forms/KVForm.h"

#include <algorithm>

#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/os/Paths.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Grids.h"

const TClassInfo& TKVForm::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TKVForm>("TKVForm", TForm::StaticClass())
                                       .Field("KvConverter", &TKVForm::KvConverter)
                                       .Field("LangController", &TKVForm::LangController)
                                       .Build();
    return info;
}

TKVForm::TKVForm(TComponent* AOwner) : TForm(AOwner)
{
    SetName("KVForm");
    SetCaption("KVForm");
    SetBounds(Left(), Top(), 400, 191);
    SetColor(clBtnFace);
    TFont font;
    font.SetCharset(DEFAULT_CHARSET);
    font.SetColor(clWindowText);
    font.SetHeight(-13);
    font.SetName("宋体");
    font.SetStyle(0);
    SetFont(&font);
    KeyPreview = true;
    SetPosition(poScreenCenter);
    SetShowHint(true);
    OnCreate = TNotifyEvent(this, &TKVForm::FormCreate);
    OnShow = TNotifyEvent(this, &TKVForm::FormShow);

    // Owned by the form and freed with it.
    KvConverter = new TCodeConverter(this);
    KvConverter->SetName("KvConverter");
    KvConverter->SetDesignType(dtClient);
    LangController = new TKvLangController(this);
    LangController->SetName("LangController");
    // Stays inactive until ApplyLanguage finds a package file to load.
    LangController->SetActive(false);
}

std::unique_ptr<TBitmap> MakeDisabledGlyph(TBitmap& Source)
{
    Source.SetPixelFormat(pf24bit);
    const int W = Source.Width(), H = Source.Height();
    const TColor T = ColorToRGB(Source.TransparentColor());
    auto R = std::make_unique<TBitmap>(W, H);
    R->SetPixelFormat(pf24bit);
    R->Canvas()->Brush()->SetColor(T);
    R->Canvas()->FillRect({0, 0, W, H});

    // The mask: dark pixels, and light ones that touch a transparent pixel
    // (neighbours outside the bitmap are the nearest edge pixel).
    auto at = [&](int x, int y) { return Source.Pixel(std::clamp(x, 0, W - 1), std::clamp(y, 0, H - 1)); };
    auto M = std::make_unique<TBitmap>(W, H);
    M->SetMonochrome(true);
    M->Canvas()->Brush()->SetColor(clWhite);
    M->Canvas()->FillRect({0, 0, W, H});
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const TColor c = at(x, y);
            if (c == T) continue;
            // Marks dark pixels, with an R+G+B sum under 384, and lighter pixels with a
            // transparent neighbour. For example, (100,100,100) sums to 300 and is marked;
            // (200,200,200) is marked only at a transparent edge.
            const bool marked = GetRValue(c) + GetGValue(c) + GetBValue(c) < 384 || at(x, y - 1) == T ||
                                at(x, y + 1) == T || at(x - 1, y) == T || at(x + 1, y) == T;
            if (!marked) continue;
            R->SetPixel(x, y, clBlack);
            M->SetPixel(x, y, clBlack);
        }

    // Emboss: highlight one pixel down and right, shadow on top, where the
    // mask is black; the rest is the button face.
    constexpr TCopyMode PaintBrushWhereMaskIsBlack = 0x00E20746;
    TCanvas& canvas = *R->Canvas();
    canvas.Brush()->SetColor(clBtnFace);
    // The face colour covers everything drawn so far; only the mask's black pixels are painted
    // next.
    canvas.FillRect({0, 0, W, H});
    canvas.SetCopyMode(PaintBrushWhereMaskIsBlack);
    canvas.Brush()->SetColor(clBtnHighlight);
    // The highlight is drawn shifted one pixel down and right. The shadow is drawn over it
    // unshifted, so the highlight shows only along the lower-right edges.
    canvas.CopyRect({1, 1, W + 1, H + 1}, *M->Canvas(), {0, 0, W, H});
    canvas.Brush()->SetColor(clBtnShadow);
    canvas.CopyRect({0, 0, W, H}, *M->Canvas(), {0, 0, W, H});
    canvas.SetCopyMode(cmSrcCopy);
    return R;
}

void AddDisabledGlyph(TBitmap* Glyph)
{
    if (!Glyph || Glyph->Empty()) return;
    std::unique_ptr<TBitmap> D = MakeDisabledGlyph(*Glyph);
    // The original is copied before the bitmap is widened, because widening and refilling would
    // lose it.
    TBitmap C;
    C.Assign(Glyph);
    const int W = Glyph->Width();
    const TColor transparent = Glyph->TransparentColor();
    // Doubles the width: a 16x16 glyph becomes 32x16, with the normal image at x 0 and the
    // disabled one at x 16.
    Glyph->SetWidth(2 * W);
    Glyph->Canvas()->Brush()->SetColor(transparent);
    Glyph->Canvas()->FillRect({0, 0, 2 * W, Glyph->Height()});
    Glyph->Canvas()->Draw(0, 0, C);
    Glyph->Canvas()->Draw(W, 0, *D);
}

// A button whose glyph holds one image gets the disabled image beside it.
template <class TGlyphButton>
static void AddDisabledImage(TGlyphButton& button)
{
    // Only glyphs that hold a single image are changed, so running this again on the same button
    // adds nothing.
    if (button.NumGlyphs() != 1 || !button.Glyph() || button.Glyph()->Empty()) return;
    AddDisabledGlyph(button.Glyph());
    // Two glyphs tell the button to use the right half when it is disabled.
    button.SetNumGlyphs(2);
}

// The glyph rule, by the first matching class: speed buttons (and the
// suite's buttons derived from them), then bitmap buttons.
static void ApplyGlyphRule(TComponent* component)
{
    if (auto* speed = dynamic_cast<TSpeedButton*>(component)) AddDisabledImage(*speed);
    else if (auto* bit = dynamic_cast<TBitBtn*>(component)) AddDisabledImage(*bit);
}

void TKVForm::FormCreate(TObject* Sender)
{
    Converted = false;
    // Fonts are switched only when the interface code page is "437".
    const bool latinFont = GetUICodePage() == "437";
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* component = Components(i);
        if (IsPublishedProp(component, "ImeName")) SetStrProp(component, "ImeName", "");
        if (latinFont && IsPublishedProp(component, "Font")) {
            if (auto* font = dynamic_cast<TFont*>(GetObjectProp(component, "Font"))) {
                font->SetCharset(134);
                font->SetName("Tahoma");
            }
        }
        // Runs for every component, so each one-image speed or bitmap button gets its disabled
        // image here.
        ApplyGlyphRule(component);
    }
}

void TKVForm::FormShow(TObject* Sender) { ApplyLanguage(this); }

std::vector<std::string> TKVForm::LanguagePackageNames(const TObject& Target)
{
    std::vector<std::string> names;
    // Walks from the object's class up to TForm, inserting each name at the front. For
    // TfrmGeneCondition this gives TKVForm, then TfrmGeneCondition.
    for (const TClassInfo* cls = &Target.ClassType(); cls && cls != &TForm::StaticClass(); cls = cls->Parent())
        names.insert(names.begin(), cls->Name());
    return names;
}

void TKVForm::ApplyLanguage(TObject* Target)
{
    auto* target = dynamic_cast<TComponent*>(Target);
    if (!target) return;
    const std::string folder = LangController->GetLanguageFolder();
    for (const std::string& name : LanguagePackageNames(*Target)) {
        LangController->SetLangPackageName(name, folder);
        // A class without a package file is skipped.
        if (!os::FileExists(LangController->FileName())) continue;
        // A package that cannot be used is in the alert log; the window keeps
        // the texts it had and takes the packages that follow.
        try {
            LangController->SetActive(true);
        } catch (const LanguageControllerError&) {
            continue;
        }
        // Each loaded package overrides the texts set by the packages before it, so the most
        // derived class wins.
        LangController->GetReader()->LoadComponent(target);
    }
}

void TKVForm::ConvertForm()
{
    // The guard makes repeated calls harmless, since texts must not be converted twice.
    if (Converted) return;
    KvConverter->ConvertWindow(*this, true);
    Converted = true;
}

TModalResult TKVForm::ShowMessageDialog(const std::string& Text, TMsgDlgType DlgType, TMsgDlgButtons Buttons)
{
    return KvConverter->ShowMessageDialog(Text, DlgType, Buttons);
}

std::string TKVForm::GetSystemCodePage() const { return KvConverter->SysCodePage; }
std::string TKVForm::GetUICodePage() const { return KvConverter->UICodePage; }

void TKVForm::GetLangString(const std::string& Section, const std::string& Key, std::string& Result,
                            bool ConvertDefault, const std::string& Default) const
{
    std::string D = Default;
    // The built-in default is converted to the interface encoding, so it matches the package's
    // texts.
    if (ConvertDefault) D = KvConverter->ToInterface(Variant(D)).AsString();
    Result = LangController->ReadString(Section, Key, D);
}

void TKVForm::TranslateGridHeaders(const std::string& Section, TStringGrid& Grid) const
{
    for (int c = 0; c < Grid.ColCount(); ++c) {
        std::string text;
        // The key for column 2 is "Cells20"; the cell's current text is the default.
        GetLangString(Section, "Cells" + IntToStr(c) + "0", text, true, Grid.Cells(c, 0));
        Grid.SetCells(c, 0, text);
    }
}
