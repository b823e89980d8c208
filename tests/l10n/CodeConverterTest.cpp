// The code converter: conversion kinds from the configuration, values and
// arrays converted through the translator library, whole windows converted
// once, and the translator bridge itself.
#include <gtest/gtest.h>

#include "L10nTestSupport.h"
#include "l10n/CodeConverter.h"
#include "platform/core/SysUtils.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/SystemFonts.h"
#include "platform/ui/UiTestSupport.h"

using l10ntest::Installation;

namespace {

// Each pair is checked in both directions, so it passes only if GBToBig5 and Big5ToGB undo each
// other on it. The emoji, the ASCII text and the empty string have no counterpart and must come
// back byte for byte.
TEST(TranslatorTest, ConvertsBothWaysAndKeepsCharactersWithoutACounterpart)
{
    TTranslator translator;
    struct Case {
        const char* gb;
        const char* big5;
    };
    for (const Case& c : {Case{"调汇单据", "調匯單據"}, Case{"发票 No.12", "發票 No.12"}, Case{"😀发", "😀發"},
                          Case{"", ""}, Case{"ABC", "ABC"}}) {
        SCOPED_TRACE(c.gb);
        EXPECT_EQ(c.big5, translator.GBToBig5(c.gb));
        EXPECT_EQ(c.gb, translator.Big5ToGB(c.big5));
    }
    // This is a converted character followed by the first two bytes of a three-byte UTF-8 sequence
    // whose last byte is missing. The whole string, including its valid first character, must come
    // back unconverted rather than half translated.
    const std::string broken = "发\xE5\x8F";
    EXPECT_EQ(broken, translator.GBToBig5(broken)) << "text that is not UTF-8 comes back unchanged";
    // The length is given explicitly because a NUL sits between two 3-byte characters (3 + 1 + 3 =
    // 7). The expected result shows that the translator converts past the NUL instead of stopping
    // at it.
    const std::string nul("发\0发", 7);
    EXPECT_EQ(std::string("發\0發", 7), translator.GBToBig5(nul));
}

// Both failures surface from the constructor as EPlatformError, with distinct messages. One is a
// file that cannot be loaded at all; the other is a library that loads but lacks the conversion
// entry points.
TEST(TranslatorTest, AMissingLibraryOrConversionIsRefused)
{
    struct Case {
        const char* library;
        const char* error;
    };
    // The picture library exports neither conversion.
    const Case cases[] = {{"NoSuchTranslator.dll", "Load Library NoSuchTranslator.dll Error!"},
                          {"PvResD5.dll", "Get Library Procedure Address Error!"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        try {
            TTranslator translator(c.library);
            // This is reached only if the constructor returns normally, which counts as a failure
            // here.
            FAIL() << "the library must be refused";
        } catch (const EPlatformError& e) {
            EXPECT_STREQ(c.error, e.what());
        }
    }
}

// The kinds follow the names used in ValuesAndArraysByKind. A translator is expected in exactly
// the cases where one of the two kinds is 1 or 2. For example, 950/936/936 gives interface kind 4
// with no translator, while 950/936/950 adds database kind 1 and so needs one. The 1252/437/936
// case shows that non-Chinese pages give no conversion.
TEST(CodeConverterTest, ConfigurationChoosesKindsAndTheTranslator)
{
    struct Case {
        const char *system, *ui, *db;
        int uiKind, dbKind;
        bool translator;
    };
    for (const Case& c : {Case{"936", "936", "936", 0, 0, false}, Case{"936", "950", "936", 2, 2, true},
                          Case{"950", "950", "950", 2, 0, true}, Case{"950", "936", "936", 4, 0, false},
                          Case{"950", "936", "950", 4, 1, true}, Case{"936", "936", "950", 0, 1, true},
                          Case{"1252", "437", "936", 0, 0, false}}) {
        SCOPED_TRACE(std::string(c.system) + "/" + c.ui + "/" + c.db);
        // The converter is built after the Installation so that it sees these code pages.
        Installation install(c.ui, c.db, c.system);
        TCodeConverter converter(nullptr);
        EXPECT_EQ(c.uiKind, converter.UIConvertType);
        EXPECT_EQ(c.dbKind, converter.DBConvertType);
        EXPECT_EQ(c.translator, converter.HasTranslator());
    }
}

// Builds a 2x2 variant array with both dimensions bounded 0..1. Item i goes to (i % 2, i / 2), so
// items 0, 1, 2, 3 land at (0,0), (1,0), (0,1), (1,1).
Variant Strings2D(const std::vector<std::string>& items)
{
    Variant v = VarArrayCreate({0, 1, 0, 1});
    for (int i = 0; i < 4; ++i) v(i % 2, i / 2) = Variant(items[i]);
    return v;
}

TEST(CodeConverterTest, ValuesAndArraysByKind)
{
    // This is a 950 interface over the default 936 database and system, which per the previous
    // test gives a translator, so every kind can be driven directly through ConvertValue.
    Installation install("950");
    TCodeConverter converter(nullptr);
    ASSERT_TRUE(converter.HasTranslator());

    const Variant gb("调汇"), big5("調匯");
    Variant nested = VarArrayOf({Variant("发票"), Variant(7), VarArrayOf({Variant("单据"), Null()})});
    Variant nestedBig5 = VarArrayOf({Variant("發票"), Variant(7), VarArrayOf({Variant("單據"), Null()})});
    struct Case {
        const char* name;
        int kind;
        Variant in, out;
    };
    // Kinds 0, 3 and 4 leave text as it is. Non-text values (Empty, Null, numbers) must come back
    // with their type unchanged. Arrays are converted element by element, including nested arrays
    // and both dimensions of a 2D array.
    const std::vector<Case> cases = {
        {"none", 0, gb, gb},
        {"GB to Big5", 2, gb, big5},
        {"Big5 to GB", 1, big5, gb},
        {"Big5 fonts only", 3, gb, gb},
        {"simplified on a traditional system", 4, gb, gb},
        {"wide string", 2, Variant(std::u16string(u"调汇")), Variant(std::u16string(u"調匯"))},
        {"no Big5 equivalent kept", 2, Variant("😀发票"), Variant("😀發票")},
        {"empty", 2, Variant(), Variant()},
        {"null", 2, Null(), Null()},
        {"empty text", 2, Variant(""), Variant("")},
        {"number", 2, Variant(12), Variant(12)},
        {"nested one-dimensional array", 2, nested, nestedBig5},
        {"two dimensions", 2, Strings2D({"调", "汇", "单", "据"}), Strings2D({"調", "匯", "單", "據"})},
        {"numbers in an array", 2, VarArrayOf({Variant(1), Variant(2.5)}), VarArrayOf({Variant(1), Variant(2.5)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Variant result = converter.ConvertValue(c.kind, c.in);
        // The variant type is compared first, so a wide string returned as a narrow one, or a Null
        // turned into Empty, fails even where the values look alike.
        EXPECT_EQ(VarType(c.out), VarType(result));
        // Empty and Null are accepted through IsEmpty and IsNull instead of depending on == for
        // them.
        EXPECT_TRUE(c.out == result || (c.out.IsEmpty() && result.IsEmpty()) || (c.out.IsNull() && result.IsNull()));
    }
    // The array is created with bounds 1..2, so a result rebuilt from index 0 would report low
    // bound 0 and fail.
    EXPECT_EQ(1, VarArrayLowBound(converter.ConvertValue(2, [] {
                                      Variant v = VarArrayCreate({1, 2});
                                      v[1] = Variant("发");
                                      return v;
                                  }()),
                                  1))
        << "arrays keep their bounds";
}

TEST(CodeConverterTest, DirectionsBetweenInterfaceAndDatabase)
{
    {
        // Traditional interface over a GB database.
        Installation install("950", "936");
        // With both kinds at 2, ToInterface and FromDatabase both turn GB text into Big5, and
        // FromInterface and ToDatabase both turn it back.
        TCodeConverter converter(nullptr);
        EXPECT_EQ(Variant("調匯"), converter.ToInterface(Variant("调汇")));
        EXPECT_EQ(Variant("调汇"), converter.FromInterface(Variant("調匯")));
        EXPECT_EQ(Variant("調匯"), converter.FromDatabase(Variant("调汇")));
        EXPECT_EQ(Variant("调汇"), converter.ToDatabase(Variant("調匯")));
    }
    {
        // Simplified interface over a Big5 database, on a GB system.
        Installation install("936", "950");
        // Here the interface kind is 0 and the database kind is 1. ToInterface therefore leaves GB
        // text alone, while the database pair converts between the stored Big5 form and GB.
        TCodeConverter converter(nullptr);
        EXPECT_EQ(Variant("调汇"), converter.ToInterface(Variant("调汇")));
        EXPECT_EQ(Variant("调汇"), converter.FromDatabase(Variant("調匯")));
        EXPECT_EQ(Variant("調匯"), converter.ToDatabase(Variant("调汇")));
    }
    {
        // All three code pages are 936, so there is no translator and GBTextToBig5 returns its
        // input.
        Installation install("936");
        TCodeConverter converter(nullptr);
        EXPECT_EQ("调汇", converter.GBTextToBig5("调汇")) << "no translator: unchanged";
    }
}

// A window designed in GB: a label, a combo box of each style, a list view,
// a memo, a button with a hint.
class TfrmDesign : public TForm {
public:
    // The constructor only sets design-time GB texts; nothing is converted until ConvertWindow
    // runs.
    explicit TfrmDesign(TComponent* AOwner) : TForm(AOwner)
    {
        SetCaption("调汇单");
        label = make<TLabel>("lblTitle");
        label->SetCaption("单据日期");
        button = make<TButton>("btnOk");
        button->SetCaption("确定");
        button->SetHint("执行选项");
        list = make<TComboBox>("cbKind");
        list->SetStyle(csDropDownList);
        list->Items()->SetText("发票\r\n单据\r\n");
        // The selection sits on the second item, and the test checks that it survives converting
        // the item texts.
        list->SetItemIndex(1);
        // cbEmpty keeps the default style and has no selection (ItemIndex -1), which the
        // font-changing kinds turn into 0.
        empty = make<TComboBox>("cbEmpty");
        empty->Items()->SetText("选项\r\n");
        simple = make<TComboBox>("cbSimple");
        // A csSimple combo must keep its style even when other combos become owner-drawn.
        simple->SetStyle(csSimple);
        view = make<TListView>("lvRows");
        view->SetViewStyle(vsReport);
        view->Columns()->Add()->SetCaption("单号");
        TListItem* item = view->Items()->Add();
        item->SetCaption("发票");
        // The list view has only one column, so this sub-item has none and is expected to stay in
        // GB.
        item->SubItems()->Add("不显示");
        memo = make<TMemo>("mmNote");
        memo->Lines()->SetText("说明\r\n第二行\r\n");
        menu = new TPopupMenu(this);
        menu->SetName("pmRows");
        // The menu item is owned by the form but reached through the popup menu's items, not as a
        // parented control.
        menuItem = new TMenuItem(this);
        menuItem->SetName("miCopy");
        menuItem->SetCaption("复制单据");
        menu->Items()->Add(menuItem);
        pages = make<TPageControl>("pcPages");
        page = new TTabSheet(this);
        page->SetName("tsRates");
        // The tab sheet joins the page control through SetPageControl rather than SetParent.
        page->SetPageControl(pages);
        page->SetCaption("汇率");
    }
    template <class T>
    T* make(const char* name)
    {
        return l10ntest::MakeControl<T>(this, name);
    }
    TLabel* label;
    TButton* button;
    TComboBox *list, *empty, *simple;
    TListView* view;
    TMemo* memo;
    TPopupMenu* menu;
    TMenuItem* menuItem;
    TPageControl* pages;
    TTabSheet* page;
};

TEST(CodeConverterTest, ConvertWindowByKind)
{
    Application->Initialize();
    struct Case {
        const char *system, *ui;
        bool texts, fonts;
        int charset;
        const char* caption;
    };
    // Texts change only where the interface kind converts GB to Big5. A 950 system with a 936
    // interface keeps its GB texts but still switches fonts, using charset 134 instead of 136.
    for (const Case& c : {Case{"936", "936", false, false, 0, "调汇单"}, Case{"936", "950", true, true, 136, "調匯單"},
                          Case{"950", "950", true, true, 136, "調匯單"}, Case{"950", "936", false, true, 134, "调汇单"}}) {
        SCOPED_TRACE(std::string(c.system) + "/" + c.ui);
        Installation install(c.ui, "936", c.system);
        const TFont systemFont;
        // The screen fonts are global and carry over between cases, so each is reset to a default
        // TFont first. Otherwise a case without font changes would see SimSun left by the previous
        // case.
        for (TFont* font : {&ScreenIconFont(), &ScreenHintFont(), &ScreenMenuFont()}) font->Assign(systemFont);
        std::unique_ptr<TfrmDesign> form(new TfrmDesign(nullptr));
        // The design font is captured before conversion so the no-font case can show the label's
        // font name is untouched.
        const std::string designFont = form->label->Font()->Name();
        TCodeConverter converter(form.get());
        converter.ConvertWindow(*form, true);

        EXPECT_EQ(c.caption, form->Caption()) << "the window's caption follows the interface";
        EXPECT_EQ(c.texts ? "單據日期" : "单据日期", form->label->Caption());
        EXPECT_EQ(c.texts ? "確定" : "确定", form->button->Caption());
        EXPECT_EQ(c.texts ? "執行選項" : "执行选项", form->button->Hint());
        EXPECT_EQ(c.texts ? "發票\r\n單據\r\n" : "发票\r\n单据\r\n", form->list->Items()->Text());
        EXPECT_EQ(c.texts ? "說明\r\n第二行\r\n" : "说明\r\n第二行\r\n", form->memo->Lines()->Text());
        EXPECT_EQ(c.texts ? "單號" : "单号", form->view->Columns()->Items(0)->Caption());
        EXPECT_EQ(c.texts ? "發票" : "发票", form->view->Items()->Item(0)->Caption());
        EXPECT_EQ("不显示", form->view->Items()->Item(0)->SubItems()->Strings(0)) << "no column for the sub-item";
        EXPECT_EQ(c.texts ? "複製單據" : "复制单据", form->menuItem->Caption());
        EXPECT_EQ(c.texts ? "匯率" : "汇率", form->page->Caption());
        EXPECT_EQ(1, form->list->ItemIndex()) << "the selection survives";
        for (TFont* font : {&ScreenIconFont(), &ScreenHintFont(), &ScreenMenuFont()}) {
            EXPECT_EQ(c.fonts ? "SimSun" : systemFont.Name(), font->Name()) << "the screen's icon, hint and menu fonts";
            EXPECT_EQ(c.fonts ? c.charset : systemFont.Charset(), font->Charset());
        }
        if (c.fonts) {
            EXPECT_EQ("SimSun", form->label->Font()->Name());
            EXPECT_EQ(c.charset, form->button->Font()->Charset());
            // When fonts change, a csDropDownList combo becomes csOwnerDrawFixed while keeping its
            // selection.
            EXPECT_EQ(csOwnerDrawFixed, form->list->Style());
            EXPECT_EQ(0, form->empty->ItemIndex()) << "nothing selected: the first item";
            EXPECT_EQ(csSimple, form->simple->Style());
        } else {
            EXPECT_EQ(designFont, form->label->Font()->Name()) << "kind 0 changes nothing, not even fonts";
            EXPECT_EQ(csDropDownList, form->list->Style());
            EXPECT_EQ(-1, form->empty->ItemIndex());
        }
    }
}

} // namespace
