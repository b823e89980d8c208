/*
 * Tests the picture buttons of the UI layer over Qt. TSpeedButton buttons sharing a group index on
 * one parent act as radio buttons and share AllowAllUp. Glyph strips hold up to four images, and
 * enabled and down decide which image shows. TBitBtn kinds set caption, modal result and the
 * default or cancel flag. Glyph tests build strips with Strip and check both the layer's own
 * painting (PaintTo) and the Qt widget's icon reached through WidgetOf. A final test reaches the
 * same buttons only by published property names.
 */
#include <gtest/gtest.h>

#include <QIcon>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <memory>

#include "UiTestSupport.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Forms.h"
#include "platform/ui/internal/QtBridge.h"

namespace {

// A strip of n solid 4 x 4 images in the given colours, each with an olive
// bottom-left pixel (the transparent colour).
std::unique_ptr<TBitmap> Strip(std::initializer_list<TColor> colours)
{
    // Lays one 4x4 cell per colour side by side; for {clRed, clBlue} the strip is 8x4, red at x
    // 0–3 and blue at x 4–7.
    const int n = int(colours.size());
    auto b = std::make_unique<TBitmap>(4 * n, 4);
    int i = 0;
    for (TColor c : colours) {
        b->Canvas()->Brush()->SetColor(c);
        b->Canvas()->FillRect(Bounds(4 * i++, 0, 4, 4));
    }
    // Pixel (0, 3) is the bottom-left of the first image; the tests expect it to paint as
    // transparent.
    b->SetPixel(0, 3, clOlive);
    return b;
}

class SpeedButtons : public ::testing::Test {
protected:
    // Three buttons on one panel with group index 1, all owned by the form and all counting into
    // clicks.
    void SetUp() override
    {
        form = std::make_unique<TForm>(nullptr);
        panel = new TWinControl(form.get());
        panel->SetParent(form.get());
        for (int i = 0; i < 3; ++i) {
            b[i] = new TSpeedButton(form.get());
            b[i]->SetParent(panel);
            b[i]->SetGroupIndex(1);
            b[i]->OnClick = [this](TObject*) { ++clicks; };
        }
    }

    std::unique_ptr<TForm> form;
    TWinControl* panel = nullptr;
    TSpeedButton* b[3] = {};
    int clicks = 0;
};

TEST_F(SpeedButtons, AGroupOnOneParentWorksAsRadioButtons)
{
    // Clicking a button of the group puts it down and releases the one that was down.
    b[0]->Click();
    EXPECT_TRUE(b[0]->Down());
    b[1]->Click();
    EXPECT_FALSE(b[0]->Down());
    EXPECT_TRUE(b[1]->Down());
    // Without AllowAllUp a down button stays down.
    b[1]->Click();
    EXPECT_TRUE(b[1]->Down());
    // Without AllowAllUp, SetDown(false) on the down button is refused as well.
    b[1]->SetDown(false);
    EXPECT_TRUE(b[1]->Down());
    // Three Click calls give three OnClick calls, including the one that changed nothing; SetDown
    // fires none.
    EXPECT_EQ(clicks, 3);

    // SetDown(true) from code also releases the rest of the group.
    b[2]->SetDown(true);
    EXPECT_FALSE(b[1]->Down());
    EXPECT_TRUE(b[2]->Down());
}

TEST_F(SpeedButtons, AMouseClickOnTheWidgetPressesTheButton)
{
    QWidget* w = WidgetOf(b[1]);
    // A press and a release at (5, 5) inside the native widget make one click, which reaches
    // OnClick once.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    EXPECT_TRUE(b[1]->Down());
    EXPECT_EQ(clicks, 1);
}

TEST_F(SpeedButtons, AllowAllUpIsSharedByTheGroupAndLetsAClickRelease)
{
    // Set on one button and read from another, so AllowAllUp belongs to the group.
    b[0]->SetAllowAllUp(true);
    EXPECT_TRUE(b[2]->AllowAllUp());
    b[2]->Click();
    EXPECT_TRUE(b[2]->Down());
    b[2]->Click();
    EXPECT_FALSE(b[2]->Down());
    // After the releasing click no button of the group is down.
    for (auto* x : b) EXPECT_FALSE(x->Down());
}

TEST_F(SpeedButtons, OtherGroupsAndOtherParentsAreIndependent)
{
    auto* other = new TSpeedButton(form.get());
    // Same group index, but a different parent makes a separate group.
    other->SetParent(form.get()); // same group index, another parent
    other->SetGroupIndex(1);
    auto* second = new TSpeedButton(form.get());
    second->SetParent(panel);
    second->SetGroupIndex(2);
    other->Click();
    second->Click();
    b[0]->Click();
    // All three stay down at once, which shows the groups are independent.
    EXPECT_TRUE(other->Down());
    EXPECT_TRUE(second->Down());
    EXPECT_TRUE(b[0]->Down());
    // An ungrouped button never stays down but still clicks.
    auto* plain = new TSpeedButton(form.get());
    plain->SetParent(panel);
    int plainClicks = 0;
    plain->OnClick = [&](TObject*) { ++plainClicks; };
    // With no group index set, SetDown(true) has no effect.
    plain->SetDown(true);
    EXPECT_FALSE(plain->Down());
    plain->Click();
    EXPECT_FALSE(plain->Down());
    EXPECT_EQ(plainClicks, 1);
}

TEST(SpeedButton, PaintsTheGlyphImageForItsState)
{
    TForm form(nullptr);
    auto* btn = new TSpeedButton(&form);
    btn->SetParent(&form);
    // A 20x20 flat button, so the 4x4 glyph sits at (8, 8)–(11, 11).
    btn->SetBounds(0, 0, 20, 20);
    btn->SetFlat(true);
    auto strip = Strip({clRed, clBlue});
    btn->SetGlyph(strip.get());
    // An 8x4 strip of 4x4 images holds two images.
    EXPECT_EQ(btn->NumGlyphs(), 2);

    TBitmap shot;
    btn->PaintTo(shot);
    EXPECT_EQ(shot.Pixel(10, 10), clRed); // the glyph sits in the middle
    // (8, 11) is the glyph's pixel (0, 3), the olive one, so the form colour shows through.
    EXPECT_EQ(shot.Pixel(8, 11), ColorToRGB(form.Color())); // its transparent pixel shows the parent
    btn->SetEnabled(false);
    // With two images, a disabled button shows image 1.
    EXPECT_EQ(btn->GlyphShown(), 1);
    btn->PaintTo(shot);
    EXPECT_EQ(shot.Pixel(10, 10), clBlue);
}

TEST(SpeedButton, GlyphImagesPerState)
{
    // numGlyphs, enabled, down -> image shown
    struct Case {
        int n;
        bool enabled, down;
        int expected;
    };
    // With two images, a down button still shows image 0. With three it shows image 2, and with
    // four image 3. An enabled up button shows image 0.
    const Case cases[] = {{1, false, false, 0}, {2, false, false, 1}, {2, true, true, 0},
                          {3, true, true, 2},   {4, true, true, 3},   {4, true, false, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GlyphIndexFor(c.n, c.enabled, c.down), c.expected) << c.n << c.enabled << c.down;
}

TEST(BitBtn, KindSetsCaptionModalResultAndDefaultOrCancel)
{
    struct Case {
        TBitBtnKind kind;
        const char* caption;
        TModalResult result;
        bool isDefault, isCancel;
    };
    // OK and Yes become default; Cancel and No become cancel. Close and Help leave mrNone.
    const Case cases[] = {
        {bkOK, "OK", mrOk, true, false},         {bkCancel, "Cancel", mrCancel, false, true},
        {bkYes, "&Yes", mrYes, true, false},     {bkNo, "&No", mrNo, false, true},
        {bkAbort, "Abort", mrAbort, false, false}, {bkRetry, "&Retry", mrRetry, false, false},
        {bkIgnore, "&Ignore", mrIgnore, false, false}, {bkAll, "&All", mrAll, false, false},
        {bkClose, "&Close", mrNone, false, false}, {bkHelp, "&Help", mrNone, false, false},
    };
    for (const Case& c : cases) {
        TBitBtn b(nullptr);
        b.SetKind(c.kind);
        EXPECT_EQ(b.Caption(), c.caption);
        EXPECT_EQ(b.ModalResult(), c.result) << c.caption;
        EXPECT_EQ(b.Default(), c.isDefault) << c.caption;
        EXPECT_EQ(b.Cancel(), c.isCancel) << c.caption;
        // The list is indexed by the kind's value, so its order must match TBitBtnKind, with
        // bkCustom as 0.
        EXPECT_EQ(GetEnumProp(&b, "Kind"), std::string(
            std::vector<std::string>{"bkCustom", "bkOK", "bkCancel", "bkHelp", "bkYes", "bkNo", "bkClose",
                                     "bkAbort", "bkRetry", "bkIgnore", "bkAll"}[c.kind]));
    }
}

TEST(BitBtn, ClickGivesTheFormItsModalResult)
{
    TForm form(nullptr);
    auto* ok = new TBitBtn(&form);
    ok->SetParent(&form);
    ok->SetKind(bkOK);
    int clicks = 0;
    ok->OnClick = [&](TObject*) { ++clicks; };
    ok->Click();
    // Click writes the button's ModalResult into the form it sits on, and still fires OnClick.
    EXPECT_EQ(form.ModalResult(), mrOk);
    EXPECT_EQ(clicks, 1);
}

TEST(BitBtn, AssigningAGlyphCountsItsImages)
{
    struct Case {
        int w, h, expected;
    };
    // A strip whose width is a multiple of its height holds width / height
    // images (up to 4); any other keeps the current count.
    const Case cases[] = {{16, 16, 1}, {32, 16, 2}, {64, 16, 4}, {80, 16, 1}, {38, 14, 1}};
    for (const Case& c : cases) {
        TBitBtn b(nullptr);
        TBitmap g(c.w, c.h);
        b.SetGlyph(&g);
        EXPECT_EQ(b.NumGlyphs(), c.expected) << c.w << "x" << c.h;
        EXPECT_EQ(b.Glyph()->Width(), c.w);
        // SetGlyph stores its own copy, so the caller's bitmap may go away.
        EXPECT_NE(b.Glyph(), &g); // a copy
    }
}

TEST(BitBtn, GlyphWidenedInPlaceWithTwoImagesShowsTheDisabledOne)
{
    TBitBtn b(nullptr);
    auto one = Strip({clRed});
    b.SetGlyph(one.get());
    ASSERT_EQ(b.NumGlyphs(), 1);
    // Make room for a disabled image beside the normal one, as code that
    // prepares disabled glyphs does.
    b.Glyph()->SetWidth(8);
    b.Glyph()->Canvas()->Brush()->SetColor(clBlue);
    b.Glyph()->Canvas()->FillRect(Rect(4, 0, 8, 4));
    b.SetNumGlyphs(2);
    EXPECT_EQ(b.GlyphShown(), 0);
    b.SetEnabled(false);
    EXPECT_EQ(b.GlyphShown(), 1);
    // Counts above four are clamped to 4.
    b.SetNumGlyphs(9);
    EXPECT_EQ(b.NumGlyphs(), 4);
}

TEST(BitBtn, TheWidgetShowsTheGlyphImageForTheState)
{
    TBitBtn b(nullptr);
    auto strip = Strip({clRed, clBlue});
    b.SetGlyph(strip.get());
    auto* w = WidgetAs<QPushButton>(WidgetOf(&b));
    auto shown = [&](QIcon::Mode mode) {
        const QImage img = w->icon().pixmap(QSize(4, 4), mode).toImage();
        // Samples the colour at (2, 1) and the alpha of the bottom-left pixel (0, 3).
        return std::pair(QColor(img.pixel(2, 1)), qAlpha(img.pixel(0, 3)));
    };
    EXPECT_EQ(shown(QIcon::Normal).first, QColor(Qt::red));
    EXPECT_EQ(shown(QIcon::Normal).second, 0); // the transparent colour is left out
    b.SetEnabled(false);
    // The disabled icon comes from image 1, so it is blue rather than a greyed red.
    EXPECT_EQ(shown(QIcon::Disabled).first, QColor(Qt::blue));
}

// Code elsewhere walks components by published property names.
TEST(PictureButtons, PublishGlyphNumGlyphsCaptionAndFont)
{
    TBitBtn bit(nullptr);
    TSpeedButton speed(nullptr);
    // Both button classes must pass the same checks.
    for (TObject* o : {static_cast<TObject*>(&bit), static_cast<TObject*>(&speed)}) {
        SCOPED_TRACE(o->ClassName());
        ASSERT_TRUE(IsPublishedProp(o, "Glyph"));
        EXPECT_EQ(GetPropInfo(o, "Glyph")->Kind, TTypeKind::tkClass);
        EXPECT_TRUE(GetPropInfo(o, "NumGlyphs")->IsOrdinal());
        SetOrdProp(o, "NumGlyphs", 2);
        EXPECT_EQ(GetOrdProp(o, "NumGlyphs"), 2);
        SetStrProp(o, "Caption", "确定");
        EXPECT_EQ(GetStrProp(o, "Caption"), "确定");
        auto* glyph = dynamic_cast<TBitmap*>(GetObjectProp(o, "Glyph"));
        ASSERT_NE(glyph, nullptr);
        TBitmap picture(10, 5);
        // Assigning the Glyph property copies into the existing bitmap: the pointer taken before
        // still sees the new width.
        SetObjectProp(o, "Glyph", &picture);
        EXPECT_EQ(glyph->Width(), 10);
        auto* font = GetObjectProp(o, "Font");
        ASSERT_NE(font, nullptr);
        SetOrdProp(font, "Charset", 134);
        SetStrProp(font, "Name", "Tahoma");
        EXPECT_EQ(GetStrProp(font, "Name"), "Tahoma");
        // ImeName must not be published.
        EXPECT_FALSE(IsPublishedProp(o, "ImeName"));
    }
}

} // namespace
