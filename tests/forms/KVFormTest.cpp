// The base window: settings at creation, the Latin font rule of the English
// interface, the language packages of the class chain, conversion once and
// message dialogs through the code converter.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "../l10n/L10nTestSupport.h"
#include "forms/BaseOpt.h"
#include "forms/KVForm.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StdCtrls.h"
#include "../platform/ui/UiTestSupport.h"

namespace {

using l10ntest::Installation;

class TfrmWithControls : public TKVForm {
public:
    explicit TfrmWithControls(TComponent* AOwner) : TKVForm(AOwner)
    {
        edName = new TEdit(this);
        edName->SetName("edName");
        edName->SetParent(this);
        lblName = new TLabel(this);
        lblName->SetName("lblName");
        lblName->SetParent(this);
    }
    TEdit* edName;
    TLabel* lblName;
};

// Creation on a code page 936 installation pins the defaults: a 400 by 191 window, font height -13
// in the window-text colour, key preview, a centred position and hints on. The converter and
// language controller are components owned by the form, so FindComponent by name reaches the same
// objects as the public pointers. The controller stays inactive and Converted stays false because
// nothing has been shown or converted yet.
TEST(KVFormTest, CreationSettings)
{
    Application->Initialize();
    // The code page given to Installation is what both GetSystemCodePage and GetUICodePage report,
    // as the last two expectations show.
    Installation install("936");
    std::unique_ptr<TKVForm> form(NewForm<TKVForm>(nullptr));
    EXPECT_EQ("KVForm", form->Caption());
    EXPECT_EQ(400, form->Width());
    EXPECT_EQ(191, form->Height());
    EXPECT_EQ("宋体", form->Font()->Name());
    EXPECT_EQ(-13, form->Font()->Height());
    EXPECT_EQ(clWindowText, form->Font()->Color());
    EXPECT_TRUE(form->KeyPreview);
    EXPECT_EQ(poScreenCenter, form->Position());
    EXPECT_TRUE(form->ShowHint());
    EXPECT_EQ(form->KvConverter, form->FindComponent("KvConverter"));
    EXPECT_EQ(form->LangController, form->FindComponent("LangController"));
    EXPECT_FALSE(form->LangController->Active());
    EXPECT_FALSE(form->Converted);
    EXPECT_EQ("936", form->GetSystemCodePage());
    EXPECT_EQ("936", form->GetUICodePage());
}

TEST(KVFormTest, EnglishInterfaceGivesEveryControlALatinFont)
{
    Application->Initialize();
    // Each pass builds its own installation and form, so the font chosen under 437 cannot leak
    // into the 936 pass.
    for (const char* codePage : {"437", "936"}) {
        SCOPED_TRACE(codePage);
        Installation install(codePage);
        std::unique_ptr<TfrmWithControls> form(NewForm<TfrmWithControls>(nullptr));
        // Only the 437 pass expects Tahoma; under 936 each child control keeps the same font name
        // the window itself had in CreationSettings.
        const bool latin = std::string(codePage) == "437";
        // The casts give the braced list a single element type; without them no initializer_list
        // could be deduced from a TEdit* and a TLabel*.
        for (TControl* control : {static_cast<TControl*>(form->edName), static_cast<TControl*>(form->lblName)}) {
            EXPECT_EQ(latin ? "Tahoma" : "宋体", control->Font()->Name());
            EXPECT_EQ(latin ? 134 : DEFAULT_CHARSET, control->Font()->Charset());
        }
    }
}

TEST(KVFormTest, LanguagePackagesRunFromTheMostBasicClass)
{
    Application->Initialize();
    Installation install("936");
    std::unique_ptr<TfrmBaseOpt> form(NewForm<TfrmBaseOpt>(nullptr));
    // The expected order is the class chain from the most basic class down to the concrete one:
    // TKVForm, then TfrmBaseGene, then TfrmBaseOpt.
    EXPECT_EQ((std::vector<std::string>{"TKVForm", "TfrmBaseGene", "TfrmBaseOpt"}),
              TKVForm::LanguagePackageNames(*form));
    // Without a language folder every package is skipped and defaults stay.
    form->Show();
    // Showing the form still leaves the controller inactive, and GetLangString hands back the
    // default from its last argument; under 936 that default returns byte for byte.
    EXPECT_FALSE(form->LangController->Active());
    std::string text;
    form->GetLangString("TfrmBaseBatch", "sReason", text, true, "有问题! 原因: ");
    EXPECT_EQ("有问题! 原因: ", text);
}

TEST(KVFormTest, LanguageFolderFollowsTheInterfaceCodePage)
{
    Application->Initialize();
    struct Case {
        const char* codePage;
        const char* folder;
    };
    // Each case pairs an interface code page with the folder the controller is expected to look
    // for: 936 with CHS, 437 with ENG.
    for (const Case& c : {Case{"936", "CHS"}, Case{"437", "ENG"}}) {
        SCOPED_TRACE(c.codePage);
        Installation install(c.codePage);
        TKvLangController controller(nullptr);
        // The same controller is asked before and after the folder is made, so an empty answer
        // first and a path afterwards shows the lookup is not fixed when the controller is
        // constructed.
        EXPECT_EQ("", controller.GetLanguageFolder()) << "no folder yet";
        std::filesystem::create_directories(install.Path() + "MultiLanguage/" + c.folder);
        // The folder comes back with a trailing slash, and a package file is that folder plus the
        // class name plus ".Lng"; for 437 that is Path() + "MultiLanguage/ENG/TKVForm.Lng".
        EXPECT_EQ(install.Path() + "MultiLanguage/" + c.folder + "/", controller.GetLanguageFolder());
        EXPECT_EQ(install.Path() + "MultiLanguage/" + c.folder + "/TKVForm.Lng",
                  controller.PackageFileName("TKVForm"));
    }
}

TEST(KVFormTest, MessageDialogsGoThroughTheConverter)
{
    Application->Initialize();
    Installation install("936");
    std::unique_ptr<TKVForm> form(NewForm<TKVForm>(nullptr));
    form->SetCaption("调汇");
    TDialogRecorder dialogs;
    dialogs.Answer("Yes");
    // The recorder answers "Yes", so the call returns mrYes; the dialog records its text and the
    // form's caption.
    EXPECT_EQ(mrYes, form->ShowMessageDialog("继续?", mtConfirmation, MsgDlgButtons({mbYes, mbNo})));
    // An empty text returns 0 and records no dialog, which is why exactly one record is expected
    // afterwards.
    EXPECT_EQ(0, form->ShowMessageDialog("", mtError, MsgDlgButton(mbOK)));
    ASSERT_EQ(1u, dialogs.Records().size()) << "an empty text shows nothing";
    EXPECT_EQ("继续?      ", dialogs.Records()[0].Text) << "six spaces on a GB system";
    EXPECT_EQ("调汇", dialogs.Records()[0].Caption);

    // Two calls in a row must still leave Converted true; the second call changes nothing the test
    // can see.
    form->ConvertForm();
    form->ConvertForm();
    EXPECT_TRUE(form->Converted);
}

TEST(KVFormTest, TraditionalInterfaceShowsTraditionalTextsAndSkipsBadPackages)
{
    Application->Initialize();
    // The interface uses code page 950 while the second argument, 936, is the code page texts are
    // stored in (see the dataset test below); for this mix the converter's UIConvertType reads 2.
    Installation install("950", "936", "950");
    // The base window's package is broken, the generic form's is good.
    const std::string broken = install.WritePackage("CHT", "TKVForm", "<TKVForm Caption=\"x\"");
    install.WritePackage("CHT", "TfrmBaseGene",
                         "<TfrmBaseGene><lblToday Caption=\"製表日期:\"/><sOption Msg=\"選項\"/></TfrmBaseGene>");
    std::unique_ptr<TfrmBaseOpt> form(NewForm<TfrmBaseOpt>(nullptr));
    EXPECT_EQ(2, form->KvConverter->UIConvertType);
    // After Show, design-time texts are converted to traditional characters, lblToday takes its
    // text from the good package instead, and the button font becomes SimSun with the Big5
    // charset.
    form->Show();
    EXPECT_TRUE(form->Converted);
    EXPECT_EQ("確定", form->btnOk->Caption()) << "design text converted";
    EXPECT_EQ("基本選項", form->tsOption1->Caption());
    EXPECT_EQ("製表日期:", form->lblToday->Caption()) << "package text";
    EXPECT_EQ("SimSun", form->btnOk->Font()->Name());
    EXPECT_EQ(CHINESEBIG5_CHARSET, form->btnOk->Font()->Charset());
    std::string text;
    // sOption exists in the TfrmBaseGene package, so its text is returned as written there and the
    // default is ignored.
    form->GetLangString("TfrmBaseGene", "sOption", text, true, "选项");
    EXPECT_EQ("選項", text);
    // sMissing has no entry, so the simplified default is returned; the true argument asks for it
    // to be converted to the interface's characters.
    form->GetLangString("TfrmBaseGene", "sMissing", text, true, "选项");
    EXPECT_EQ("選項", text) << "the default converted when asked";

    // A second Hide and Show must not report the broken package again: the alert file holds
    // exactly one line, and that line names the broken file.
    form->Hide();
    form->Show();
    const auto lines = install.AlertLines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find(broken));
}

// A generic window with a dataset of its own, its fields made by code.
class TfrmWithData : public TfrmBaseOpt {
public:
    // The fields are added in code before CreateDataSet. The OwnedDataSets override appends Data
    // after whatever the base class reports, which is how the base form can reach a dataset it did
    // not create.
    explicit TfrmWithData(TComponent* AOwner) : TfrmBaseOpt(AOwner), Data(std::make_unique<TClientDataSet>())
    {
        Name = Data->AddField("NAME", TFieldType::ftString, 20);
        Name->SetDisplayLabel("名称");
        Amount = Data->AddField("AMOUNT", TFieldType::ftFloat);
        Own = Data->AddField("OWN", TFieldType::ftString, 20);
        // This handler always yields "own"; the test below expects the form to leave a field's own
        // handler in place.
        Own->OnGetText = [](TField*, std::string& Text, bool) { Text = "own"; };
        Data->CreateDataSet();
    }
    std::vector<TClientDataSet*> OwnedDataSets() const override
    {
        auto sets = TfrmBaseOpt::OwnedDataSets();
        sets.push_back(Data.get());
        return sets;
    }
    std::unique_ptr<TClientDataSet> Data;
    TField *Name, *Amount, *Own;
};

TEST(GenericFormDataSetsTest, StringFieldsShowAndStoreThroughTheConverter)
{
    Application->Initialize();
    Installation install("950", "936");
    std::unique_ptr<TfrmWithData> form(NewForm<TfrmWithData>(nullptr));
    // The display label was set as 名称 and is read back as 名稱, so labels are converted for the 950
    // interface when the form is created.
    EXPECT_EQ("名稱", form->Name->DisplayLabel());
    form->Data->Edit();
    form->Name->SetText("調匯");
    form->Amount->SetText("12.5");
    form->Own->SetText("发票");
    form->Data->Post();
    // Text entered in traditional characters is stored in simplified form under 936, while Text
    // and DisplayText convert it back for display; a float keeps "12.5" and Own keeps its own
    // "own".
    EXPECT_EQ("调汇", form->Name->AsString()) << "stored in the database's code page";
    EXPECT_EQ("調匯", form->Name->Text()) << "shown in the interface's";
    EXPECT_EQ("調匯", form->Name->DisplayText());
    EXPECT_EQ("12.5", form->Amount->Text()) << "numbers keep their own text";
    EXPECT_EQ("own", form->Own->Text()) << "a field's own handler stays";
    form->Data->Edit();
    // Setting an empty text makes the string field null rather than storing an empty string, and
    // its Text then reads empty.
    form->Name->SetText("");
    EXPECT_TRUE(form->Name->IsNull());
    EXPECT_EQ("", form->Name->Text());
}

// A glyph whose first column is the transparent colour and the rest one
// colour, with the transparent colour fixed.
std::unique_ptr<TBitmap> Glyph(int width, int height, TColor fill)
{
    // The whole bitmap is filled first and column 0 is then painted over with clFuchsia, which
    // becomes the transparent colour; Glyph(6, 4, c) gives a 6 by 4 image with x = 0 transparent
    // and x = 1 to 5 in c.
    auto bitmap = std::make_unique<TBitmap>(width, height);
    bitmap->Canvas()->Brush()->SetColor(fill);
    bitmap->Canvas()->FillRect({0, 0, width, height});
    bitmap->Canvas()->Brush()->SetColor(clFuchsia);
    bitmap->Canvas()->FillRect({0, 0, 1, height});
    bitmap->SetTransparentColor(clFuchsia);
    return bitmap;
}

TEST(DisabledGlyphTest, DarkAndEdgePixelsAreEmbossed)
{
    Application->Initialize();
    // Expected colours go through ColorToRGB because they are compared with pixel values, not with
    // system colour names.
    const TColor face = ColorToRGB(clBtnFace), shadow = ColorToRGB(clBtnShadow),
                 highlight = ColorToRGB(clBtnHighlight);

    // A light colour (sum 390) is marked only next to a transparent pixel.
    auto light = Glyph(6, 4, RGB(200, 100, 90));
    // The light fill sums to 200 + 100 + 90 = 390. Column 1 touches the transparent column 0 and
    // becomes shadow, while column 4 touches none and becomes face. Column 2 is highlight on rows
    // 1 to 3 but face on row 0, because each marked pixel at (x, y) puts a highlight at (x + 1, y
    // + 1): (1, 0) lights (2, 1), and row 0 has no row above it.
    auto D = MakeDisabledGlyph(*light);
    ASSERT_EQ(6, D->Width());
    ASSERT_EQ(4, D->Height());
    for (int y = 0; y < 4; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(face, D->Pixel(0, y)) << "transparent pixels become the face";
        EXPECT_EQ(shadow, D->Pixel(1, y)) << "light pixel beside a transparent one";
        EXPECT_EQ(y == 0 ? face : highlight, D->Pixel(2, y)) << "highlight one pixel down and right";
        EXPECT_EQ(face, D->Pixel(4, y)) << "light pixel away from transparent ones";
    }

    // A dark colour (sum 300) is marked everywhere.
    auto dark = Glyph(6, 4, RGB(100, 100, 100));
    // The dark fill sums to 300, so every fill pixel is marked. On row 2, columns 2 to 5 are also
    // highlight targets of the marked pixels up and to the left, yet they read shadow, so shadow
    // wins where both fall. (0, 3) stays face because no column lies left of column 0 to light it.
    D = MakeDisabledGlyph(*dark);
    for (int x = 1; x < 6; ++x) EXPECT_EQ(shadow, D->Pixel(x, 2)) << x;
    EXPECT_EQ(face, D->Pixel(0, 3)) << "no highlight left of the first marked column";
}

class TfrmWithButtons : public TKVForm {
public:
    // Four buttons cover the glyph cases: a single 16 by 16 image, a 32 by 16 glyph holding two
    // images side by side, a bit button with no glyph, and a speed button with an 8 by 8 glyph.
    explicit TfrmWithButtons(TComponent* AOwner) : TKVForm(AOwner)
    {
        auto make = [this](const char* name) {
            auto* b = new TBitBtn(this);
            b->SetName(name);
            b->SetParent(this);
            return b;
        };
        oneImage = make("oneImage");
        oneImage->SetGlyph(Glyph(16, 16, clNavy).get());
        twoImages = make("twoImages");
        twoImages->SetGlyph(Glyph(32, 16, clNavy).get());
        noGlyph = make("noGlyph");
        speed = new TSpeedButton(this);
        speed->SetName("speed");
        speed->SetParent(this);
        speed->SetGlyph(Glyph(8, 8, clBlack).get());
    }
    TBitBtn *oneImage, *twoImages, *noGlyph;
    TSpeedButton* speed;
};

TEST(DisabledGlyphTest, OneImageGlyphsGetTheDisabledImageAtCreation)
{
    Application->Initialize();
    Installation install("936");
    std::unique_ptr<TfrmWithButtons> form(NewForm<TfrmWithButtons>(nullptr));

    // The single image is widened to 32 with two images. The left half keeps the original, and the
    // right half is the disabled image built as in the tests above, so navy (a low colour sum) at
    // (21, 5) reads shadow.
    EXPECT_EQ(2, form->oneImage->NumGlyphs());
    ASSERT_EQ(32, form->oneImage->Glyph()->Width());
    EXPECT_EQ(clNavy, form->oneImage->Glyph()->Pixel(5, 5)) << "the normal image stays on the left";
    EXPECT_EQ(ColorToRGB(clBtnShadow), form->oneImage->Glyph()->Pixel(16 + 5, 5)) << "dark pixels greyed";

    EXPECT_EQ(2, form->twoImages->NumGlyphs());
    EXPECT_EQ(32, form->twoImages->Glyph()->Width()) << "two images already: unchanged";
    // The existing right half is kept as it was: the pixel at (21, 5) is still navy, not greyed.
    EXPECT_EQ(clNavy, form->twoImages->Glyph()->Pixel(16 + 5, 5));

    // A button without a glyph may report no bitmap or an empty one; either way it stays at one
    // image.
    EXPECT_TRUE(!form->noGlyph->Glyph() || form->noGlyph->Glyph()->Empty());
    EXPECT_EQ(1, form->noGlyph->NumGlyphs());

    // The speed button follows the same rule, so its 8-wide glyph grows to 16.
    EXPECT_EQ(2, form->speed->NumGlyphs());
    EXPECT_EQ(16, form->speed->Glyph()->Width());
}

} // namespace
