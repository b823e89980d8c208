// The bitmap check box: its pictures, states, clicks and keys, and where it
// paints its picture and caption.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlsTestSupport.h"
#include "controls/BtChkBox.h"
#include "platform/core/Properties.h"

namespace {

using ctltest::OnForm;

// NewBox puts a box named chkNotify on the form whose OnClick appends "click " and the state's
// enum name to log, so a test reads both how many clicks were raised and which state each one saw.
class BitCheckBoxTest : public OnForm {
protected:
    TBitCheckBox* NewBox(const std::string& caption = "完成后通知")
    {
        auto* box = Make<TBitCheckBox>("chkNotify");
        box->SetCaption(caption);
        box->OnClick = [this, box](TObject*) { log.push_back("click " + GetEnumProp(box, "State")); };
        return box;
    }

    // A strip of `images` images of `size` x `size`, image i filled with
    // colours[i].
    static std::unique_ptr<TBitmap> Strip(int width, int height, const std::vector<TColor>& colours)
    {
        auto b = std::make_unique<TBitmap>(width, height);
        // Each colour gets width / count columns from the left: at 38 wide with two colours,
        // columns 0 to 18 take the first colour and 19 to 37 the second, and any remainder columns
        // stay unfilled.
        const int w = width / static_cast<int>(colours.size());
        for (std::size_t i = 0; i < colours.size(); ++i) {
            b->Canvas()->Brush()->SetColor(colours[i]);
            b->Canvas()->FillRect(Bounds(static_cast<int>(i) * w, 0, w, height));
        }
        return b;
    }
};

TEST(CheckBoxPictures, AreNineteenByFourteenSunkenBoxesOnOlive)
{
    struct Case {
        const char* name;
        bool tickAboveBox; // blue pixels above the box's top-right corner
        bool blueInside;   // blue pixels inside the box
    };
    // A checked picture has its blue tick reaching above the box, an unchecked one has no blue at
    // all, and a grayed one has blue only inside the box.
    for (const Case& c : {Case{"CHECKED", true, true}, Case{"UNCHECKED", false, false}, Case{"GRAYED", false, true}}) {
        SCOPED_TRACE(c.name);
        TBitmap b;
        ASSERT_TRUE(LoadCheckBoxPicture(c.name, b));
        EXPECT_EQ(b.Width(), 19);
        EXPECT_EQ(b.Height(), 14);
        EXPECT_EQ(b.PixelFormat(), pf4bit);
        EXPECT_EQ(b.TransparentColor(), clOlive); // the bottom-left pixel
        // The 12 x 12 box at (1, 2): white top and left, grey bottom and
        // right, silver inside.
        EXPECT_EQ(b.Pixel(1, 2), clWhite);
        EXPECT_EQ(b.Pixel(6, 2), clWhite);
        EXPECT_EQ(b.Pixel(1, 8), clWhite);
        EXPECT_EQ(b.Pixel(6, 13), clGray);
        EXPECT_EQ(b.Pixel(12, 8), clGray);
        EXPECT_EQ(b.Pixel(10, 12), clSilver);
        EXPECT_EQ(b.Pixel(18, 13), clOlive);
        int above = 0, inside = 0;
        for (int y = 0; y < 2; ++y)
            for (int x = 13; x < 19; ++x) above += b.Pixel(x, y) == clBlue;
        for (int y = 3; y < 13; ++y)
            for (int x = 2; x < 12; ++x) inside += b.Pixel(x, y) == clBlue;
        EXPECT_EQ(above > 0, c.tickAboveBox);
        EXPECT_EQ(inside > 0, c.blueInside);
    }
    // Names are matched with their case: a lowercase name loads nothing and leaves the bitmap at
    // its own 3 x 3 size.
    TBitmap other(3, 3);
    EXPECT_FALSE(LoadCheckBoxPicture("checked", other));
    EXPECT_EQ(other.Width(), 3);
}

TEST_F(BitCheckBoxTest, ANewBoxIsUncheckedWithThePictureLeftAndTheCaptionAt23)
{
    TBitCheckBox* box = NewBox();
    EXPECT_EQ(box->State(), cbUnchecked);
    EXPECT_FALSE(box->Checked());
    EXPECT_EQ(box->Width(), 97);
    EXPECT_EQ(box->Height(), 17);
    EXPECT_TRUE(box->TabStop());
    EXPECT_EQ(box->Alignment(), taRightJustify);
    EXPECT_EQ(box->UncheckedGlyph()->Width(), 19);
    EXPECT_EQ(box->CheckedNumGlyphs(), 1); // 19 is no multiple of 14

    form->Show();
    box->SetFocus();
    TBitmap shot;
    box->PaintTo(shot);
    const TColor face = ColorToRGB(clBtnFace);
    // The picture at (0, (17 - 14) / 2): its olive is left out, the box's
    // white top-left corner is at (1, 3).
    EXPECT_EQ(shot.Pixel(0, 15), face);
    EXPECT_EQ(shot.Pixel(1, 3), clWhite);
    EXPECT_EQ(shot.Pixel(12, 14), clGray);
    // The caption starts at 19 + 4; the focus mark is one pixel around it.
    EXPECT_EQ(ctltest::LeftmostInk(shot, face, 13, 23, 0, 17), 22);
    // Unfocused, nothing is left of the caption but the picture.
    form->SetActiveControl(nullptr);
    box->PaintTo(shot);
    EXPECT_EQ(ctltest::LeftmostInk(shot, face, 13, 23, 0, 17), -1);
    // From 23 to the box's width of 97 the first ink is the caption's; the range 23 to 25 allows
    // for blank columns at the start of its first glyph.
    const int text = ctltest::LeftmostInk(shot, face, 23, 97, 0, 17);
    EXPECT_GE(text, 23);
    EXPECT_LE(text, 25);
}

TEST_F(BitCheckBoxTest, LeftJustifiedPutsTheCaptionLeftAndThePictureAtTheRightEdge)
{
    TBitCheckBox* box = NewBox();
    // With the caption on the left the picture starts at 97 - 19 = 78, so the box's corner,
    // picture (1, 2), lands at (79, 3) and the tick's top end, picture (16, 0), lands at (94, 1).
    box->SetAlignment(taLeftJustify);
    box->SetChecked(true);
    TBitmap shot;
    box->PaintTo(shot);
    const TColor face = ColorToRGB(clBtnFace);
    EXPECT_EQ(shot.Pixel(97 - 19 + 1, 3), clWhite); // the box's corner
    EXPECT_EQ(shot.Pixel(97 - 19 + 16, 1), clBlue); // the tick's end above it
    const int text = ctltest::LeftmostInk(shot, face, 0, 97 - 19, 0, 17);
    EXPECT_GE(text, 1);
    EXPECT_LE(text, 3);
}

TEST_F(BitCheckBoxTest, ClicksStepThroughTheStatesAndRaiseOnClick)
{
    struct Case {
        bool allowGrayed;
        std::vector<std::string> log;
    };
    for (const Case& c : {
             // Without AllowGrayed the clicks alternate starting from unchecked; with it they
             // cycle through unchecked, grayed, checked and back, and each click logs the state it
             // moved to.
             Case{false, {"click cbChecked", "click cbUnchecked", "click cbChecked"}},
             Case{true, {"click cbGrayed", "click cbChecked", "click cbUnchecked"}},
         }) {
        // SetUp runs again so each case starts with a fresh form and box; the log is cleared by
        // hand at the end of each case.
        SetUp();
        TBitCheckBox* box = NewBox();
        box->SetAllowGrayed(c.allowGrayed);
        for (int i = 0; i < 3; ++i) box->Click();
        EXPECT_EQ(log, c.log) << "AllowGrayed " << c.allowGrayed;
        log.clear();
    }
}

TEST_F(BitCheckBoxTest, StateFromCodeRaisesNothingAndCheckedMeansCheckedOnly)
{
    TBitCheckBox* box = NewBox();
    box->SetState(cbGrayed);
    EXPECT_FALSE(box->Checked());
    box->SetChecked(true);
    EXPECT_EQ(box->State(), cbChecked);
    box->SetAlignment(taLeftJustify);
    box->SetChecked(false);
    EXPECT_TRUE(log.empty());
    // Through the published properties, as schemes and scripts set them; a
    // value outside the states is refused.
    SetPropValue(box, "State", Variant("cbGrayed"));
    EXPECT_EQ(box->State(), cbGrayed);
    // Setting Checked through the property moves the grayed box to cbChecked, and the refused
    // ordinal 7 then leaves that state in place.
    SetPropValue(box, "Checked", Variant(true));
    EXPECT_EQ(GetPropValue(box, "Checked").AsBoolean(), true);
    EXPECT_THROW(SetOrdProp(box, "State", 7), EPropertyError);
    EXPECT_EQ(box->State(), cbChecked);
    EXPECT_TRUE(log.empty());
}

TEST_F(BitCheckBoxTest, TheMouseAndTheSpaceKeyToggleAndTheBoxTakesTheFocus)
{
    TBitCheckBox* box = NewBox();
    auto* other = Make<TBitCheckBox>("chkOther");
    other->SetTop(40);
    box->OnKeyPress = [this](TObject*, char& key) { log.push_back(std::string("key ") + key); };
    form->Show();
    other->SetFocus();
    // A click in the caption area checks the box and takes the focus from the other box, which
    // sits at top 40, clear of this box's 17 pixels.
    uitest::ClickAt(box, 30, 8);
    EXPECT_TRUE(box->Checked());
    EXPECT_TRUE(box->Focused());
    ctltest::Type(box, Qt::Key_Space, " ");
    EXPECT_FALSE(box->Checked());
    EXPECT_EQ(log, (std::vector<std::string>{"click cbChecked", "key  ", "click cbUnchecked"}));
    // A key handler that takes the space away keeps the state.
    box->OnKeyPress = [](TObject*, char& key) { key = 0; };
    ctltest::Type(box, Qt::Key_Space, " ");
    EXPECT_FALSE(box->Checked());
}

TEST_F(BitCheckBoxTest, AssignedStripsSetTheirNumberOfImages)
{
    TBitCheckBox* box = NewBox();
    struct Case {
        int width, height, images;
    };
    // The image count follows from the strip's size: 38 x 14 and 20 x 7 give two images, 14 x 14
    // and 19 x 14 give one, and 57 x 19, three squares wide, is held at two.
    for (const Case& c : {Case{38, 14, 2}, Case{57, 19, 2}, Case{14, 14, 1}, Case{19, 14, 1}, Case{20, 7, 2}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // The count is first set to the value this case does not expect, so a pass shows that the
        // assignment itself set it.
        box->SetCheckedNumGlyphs(c.images == 1 ? 2 : 1);
        auto strip = Strip(c.width, c.height, {clRed});
        box->SetCheckedGlyph(strip.get());
        EXPECT_EQ(box->CheckedGlyph()->Width(), c.width);
        EXPECT_EQ(box->CheckedNumGlyphs(), c.images);
    }
    // When set directly, the count is held within 1 to 2: 5 becomes 2 and 0 becomes 1.
    box->SetGrayedNumGlyphs(5);
    EXPECT_EQ(box->GrayedNumGlyphs(), 2);
    box->SetGrayedNumGlyphs(0);
    EXPECT_EQ(box->GrayedNumGlyphs(), 1);
}

TEST_F(BitCheckBoxTest, ADisabledBoxShowsTheSecondImageOfATwoImageStrip)
{
    TBitCheckBox* box = NewBox();
    auto strip = Strip(38, 14, {clRed, clLime});
    strip->SetPixel(0, 13, clOlive); // the strip's transparent colour
    strip->SetPixel(19, 13, clOlive);
    box->SetCheckedGlyph(strip.get());
    box->SetChecked(true);
    TBitmap shot;
    box->PaintTo(shot);
    // The picture is drawn one row down, so shot (5, 8) is picture (5, 7): red while the box is
    // enabled, and the lime second image once it is disabled.
    EXPECT_EQ(shot.Pixel(5, 8), clRed);
    box->SetEnabled(false);
    box->PaintTo(shot);
    EXPECT_EQ(shot.Pixel(5, 8), clLime);
    EXPECT_EQ(shot.Pixel(0, 14), ColorToRGB(clBtnFace)); // olive left out
    EXPECT_EQ(shot.Pixel(1, 14), clLime);
}

TEST_F(BitCheckBoxTest, AssigningNoPictureBringsBackTheDefault)
{
    TBitCheckBox* box = NewBox();
    auto strip = Strip(28, 14, {clRed, clLime});
    box->SetUncheckedGlyph(strip.get());
    EXPECT_EQ(box->UncheckedNumGlyphs(), 2);
    // Assigning null through the published property brings back the built-in picture, which is
    // then compared pixel for pixel with the one loaded by name.
    SetObjectProp(box, "UncheckedGlyph", nullptr);
    TBitmap expected;
    LoadCheckBoxPicture("UNCHECKED", expected);
    ASSERT_EQ(box->UncheckedGlyph()->Width(), 19);
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 19; ++x) ASSERT_EQ(box->UncheckedGlyph()->Pixel(x, y), expected.Pixel(x, y));
    EXPECT_EQ(box->UncheckedNumGlyphs(), 1); // one 19 x 14 picture, drawn whole
}

TEST_F(BitCheckBoxTest, ADisabledCaptionIsGreyAndEmbossedWithCtl3D)
{
    TBitCheckBox* box = NewBox("生成Log文档");
    box->Font()->SetColor(clRed);
    // Repaints the box each time and counts the pixels of one colour from x 23 rightward, the
    // caption's side of the picture.
    auto count = [&](TColor colour) {
        TBitmap shot;
        box->PaintTo(shot);
        int n = 0;
        for (int y = 0; y < shot.Height(); ++y)
            for (int x = 23; x < shot.Width(); ++x) n += shot.Pixel(x, y) == ColorToRGB(colour);
        return n;
    };
    EXPECT_GT(count(clRed), 0);
    box->SetEnabled(false);
    // When disabled, the caption drops its red font colour for grey text with a highlight beside
    // it; without Ctl3D the highlight goes, while the font object keeps red throughout.
    EXPECT_EQ(count(clRed), 0);
    EXPECT_GT(count(clGrayText), 0);
    EXPECT_GT(count(clBtnHighlight), 0);
    box->SetCtl3D(false);
    EXPECT_EQ(count(clBtnHighlight), 0);
    EXPECT_EQ(box->Font()->Color(), clRed);
}

} // namespace
