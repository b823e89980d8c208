// Language packages: the folder rule, property paths applied to a window's
// components, messages by (section, key), packages read once per version,
// and bad packages reported once in the alert log while the window keeps its
// design texts.
#include <gtest/gtest.h>

#include "L10nTestSupport.h"
#include "l10n/LanguageController.h"
#include "platform/os/CodePage.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/UiTestSupport.h"

using l10ntest::Installation;

namespace {

class TfrmPkg : public TForm {
public:
    explicit TfrmPkg(TComponent* AOwner) : TForm(AOwner)
    {
        // The form's component name is frmPkg, while packages are named and rooted after its
        // class, TfrmPkg.
        SetName("frmPkg");
        SetCaption("设计");
        lblTitle = make<TLabel>("lblTitle");
        lblTitle->SetCaption("标题");
        cbKind = make<TComboBox>("cbKind");
        cbKind->SetStyle(csDropDownList);
        cbKind->Items()->SetText("甲\r\n乙\r\n");
        // The selection on the second item lets tests check that translating the items keeps it.
        cbKind->SetItemIndex(1);
        lvRows = make<TListView>("lvRows");
        // Only one column exists, so a package path naming column 1 finds nothing.
        lvRows->Columns()->Add()->SetCaption("单号");
        lvRows->Items()->Add()->SetCaption("发票");
        mmNote = make<TMemo>("mmNote");
        btnOk = make<TButton>("btnOk");
        btnOk->SetCaption("确定");
    }
    template <class T>
    T* make(const char* name)
    {
        return l10ntest::MakeControl<T>(this, name);
    }
    TLabel* lblTitle;
    TComboBox* cbKind;
    TListView* lvRows;
    TMemo* mmNote;
    TButton* btnOk;
};

// Opens the package of `name` for the form and applies it; false when the
// controller refuses the package.
bool Apply(TKvLangController& controller, TForm& form, const std::string& name)
{
    // Setting the name and activating opens and parses the package. A refusal surfaces as
    // LanguageControllerError and becomes false, with the form left untouched.
    controller.SetLangPackageName(name);
    try {
        controller.SetActive(true);
    } catch (const LanguageControllerError&) {
        return false;
    }
    // The reader is fetched only after a successful activation, since GetReader throws while the
    // controller is inactive.
    controller.GetReader()->LoadComponent(&form);
    return true;
}

TEST(LanguageControllerTest, PropertyPathsSetPublishedProperties)
{
    Application->Initialize();
    // With code page 437 as the interface, the package is written to the ENG folder.
    Installation install("437");
    install.WritePackage("ENG", "TfrmPkg", R"(<?xml version="1.0" encoding="UTF-8"?>
<TfrmPkg Caption="Design">
  <Controls>
    <lblTitle Caption="Title" Color="clRed" Font.Name="Tahoma" Font.Color="255" Font.Style=" [fsBold] "/>
  </Controls>
  <cbKind Items_3="Fourth" Items_0="First"/>
  <lvRows Columns_0.Caption="Number" Columns_1.Caption="None" Items_0.Caption="Invoice"/>
  <mmNote Lines_1="Second line" Lines_900000000="too far"/>
  <btnOk Caption="OK" Caption.Text="x" PopupMenu.Items.Caption="y" Name="btnRenamed"/>
  <lblTitle Caption="second element ignored"/>
</TfrmPkg>)");
    std::unique_ptr<TfrmPkg> form(new TfrmPkg(nullptr));
    TKvLangController controller(form.get());
    ASSERT_TRUE(Apply(controller, *form, "TfrmPkg"));
    EXPECT_TRUE(controller.Active());

    EXPECT_EQ("Design", form->Caption());
    EXPECT_EQ("Title", form->lblTitle->Caption()) << "the first element of that name wins";
    EXPECT_EQ(clRed, form->lblTitle->Color());
    EXPECT_EQ("Tahoma", form->lblTitle->Font()->Name());
    EXPECT_EQ(255, form->lblTitle->Font()->Color());
    // The style value's surrounding spaces and brackets are tolerated and parsed into a font style
    // set.
    EXPECT_EQ(FontStyle(fsBold), form->lblTitle->Font()->Style());
    // Items_3 grows the two-item list, padding the missing third entry with an empty string, while
    // the untranslated second item keeps its design text.
    EXPECT_EQ((std::vector<std::string>{"First", "乙", "", "Fourth"}), form->cbKind->Items()->ToVector());
    EXPECT_EQ(1, form->cbKind->ItemIndex()) << "translating the items keeps the selection";
    EXPECT_EQ("Number", form->lvRows->Columns()->Items(0)->Caption());
    // Unlike combo items, Columns_1 does not add a column; the path is reported instead.
    EXPECT_EQ(1, form->lvRows->Columns()->Count());
    EXPECT_EQ("Invoice", form->lvRows->Items()->Item(0)->Caption());
    EXPECT_EQ((std::vector<std::string>{"", "Second line"}), form->mmNote->Lines()->ToVector());
    EXPECT_EQ("OK", form->btnOk->Caption());

    // Paths that name nothing changed nothing and are each reported once.
    const auto lines = install.AlertLines();
    EXPECT_EQ("btnOk", form->btnOk->Name()) << "packages never rename";
    // The five unresolved paths are a column past the end, a sub-property of a string, a property
    // the button has no object for, an absurd line index, and a rename. The duplicate lblTitle
    // element adds no line.
    EXPECT_EQ(5u, lines.size());
    for (const char* path : {"Columns_1.Caption", "Caption.Text", "PopupMenu.Items.Caption", "Lines_900000000", "Name"}) {
        int found = 0;
        // Each path is matched together with its quotes, so a shorter path inside a longer one is
        // not counted twice.
        for (const auto& line : lines) found += line.find(std::string("\"") + path + "\"") != std::string::npos;
        EXPECT_EQ(1, found) << path;
    }
    // Applying the unchanged package again must add no lines, because reports are kept per package
    // version.
    Apply(controller, *form, "TfrmPkg");
    EXPECT_EQ(5u, install.AlertLines().size()) << "reported once per package version";
}

TEST(LanguageControllerTest, APackageFullOfProblemsIsReportedUpToALimit)
{
    Application->Initialize();
    Installation install("437");
    std::string xml = "<TfrmPkg><btnOk";
    // The package has 150 bad attributes, each with a 200-character value, followed by one good
    // attribute on the same element.
    for (int i = 0; i < 150; ++i) xml += " Bad" + std::to_string(i) + "=\"" + std::string(200, 'v') + "\"";
    install.WritePackage("ENG", "TfrmPkg", xml + " Caption=\"OK\"/></TfrmPkg>");
    std::unique_ptr<TfrmPkg> form(new TfrmPkg(nullptr));
    TKvLangController controller(form.get());
    ASSERT_TRUE(Apply(controller, *form, "TfrmPkg"));
    EXPECT_EQ("OK", form->btnOk->Caption()) << "the good attribute after the bad ones";
    const auto lines = install.AlertLines();
    // The log holds 100 reported problems plus one closing line saying that more were left out.
    ASSERT_EQ(101u, lines.size());
    EXPECT_NE(std::string::npos, lines.back().find("more problems, not reported"));
    // Each line quotes a 200-character value, so a line under 400 characters means the value was
    // shortened.
    EXPECT_LT(lines[0].size(), 400u) << "long values are cut in the log";
}

TEST(LanguageControllerTest, EveryCutOfAPackageIsRefusedOrApplied)
{
    Application->Initialize();
    Installation install("437");
    const std::string package = testsupport::ReadFile(std::string(FORMS_LANGUAGE_DIR) + "ENG/TfrmBaseGene.Lng");
    ASSERT_FALSE(package.empty());
    std::unique_ptr<TfrmPkg> form(new TfrmPkg(nullptr));
    TLanguageController controller(form.get());
    int applied = 0;
    // The loop runs from the empty text through every prefix to the full package. Each cut must
    // either be refused at activation or applied without error.
    for (std::size_t length = 0; length <= package.size(); ++length) {
        controller.SetXmlText(package.substr(0, length));
        try {
            controller.SetActive(true);
        } catch (const LanguageControllerError&) {
            continue;
        }
        controller.GetReader()->LoadComponent(form.get());
        ++applied;
    }
    EXPECT_GE(applied, 1) << "the whole package";
    // The final iteration uses the whole package, so the button is left with that package's
    // caption.
    EXPECT_EQ("OK", form->btnOk->Caption()) << "the whole package applied last";
}

TEST(LanguageControllerTest, ExcludedControlsKeepTheirTextsButTheirComponentsAreTranslated)
{
    Application->Initialize();
    Installation install("437");
    install.WritePackage("ENG", "TfrmPkg", R"(<TfrmPkg><frmPkg Caption="Window"/><lblTitle Caption="Title"/>
<btnOk Caption="OK"/></TfrmPkg>)");
    std::unique_ptr<TfrmPkg> form(new TfrmPkg(nullptr));
    TKvLangController controller(form.get());
    TStringList exclude;
    // The spaces and upper case in " FRMPKG " still exclude frmPkg, so the exclusion names are
    // matched after trimming and without regard to case.
    exclude.SetText(" FRMPKG \r\nlblTitle\r\n");
    controller.SetExcludeControls(exclude);
    std::vector<std::string> loaded;
    // The callback records each component and the element applied to it, showing which components
    // the reader visits.
    controller.BeforeLoadComponent = [&](TComponent* c, const xml::TXmlElement& node) {
        loaded.push_back(c->Name() + ":" + node.Name());
    };
    ASSERT_TRUE(Apply(controller, *form, "TfrmPkg"));
    EXPECT_EQ("设计", form->Caption());
    EXPECT_EQ("标题", form->lblTitle->Caption());
    EXPECT_EQ("OK", form->btnOk->Caption()) << "owned by an excluded component, still translated";
    // The excluded form is still visited for the root element so that its controls can be
    // translated, though its own caption is kept. The excluded label is never visited.
    EXPECT_EQ((std::vector<std::string>{"frmPkg:TfrmPkg", "btnOk:btnOk"}), loaded);
}

TEST(LanguageControllerTest, OpeningAndTheReader)
{
    Application->Initialize();
    Installation install("1252");
    TKvLangController controller(nullptr);
    // Code page 1252 maps to no language folder, so the package file name gets no folder prefix.
    EXPECT_EQ("", controller.GetLanguageFolder()) << "a code page without a language";
    EXPECT_EQ("TfrmPkg.Lng", controller.PackageFileName("TfrmPkg"));
    EXPECT_THROW(controller.GetReader(), LanguageControllerError);
    try {
        // With an empty file name and no XML text, activation fails with the "Cannot Find File !"
        // error.
        controller.SetFileName("");
        controller.SetActive(true);
        FAIL();
    } catch (const LanguageControllerError& e) {
        EXPECT_STREQ("Cannot Find File !", e.what());
    }
    // XML text stands in for the file; changing the file name drops it.
    controller.SetXmlText("<Any Caption=\"x\"/>");
    controller.SetActive(true);
    EXPECT_TRUE(controller.Active());
    EXPECT_NE(nullptr, controller.GetReader());
    // Changing the file name deactivates the controller and clears the XML text set before.
    controller.SetFileName("other.Lng");
    EXPECT_FALSE(controller.Active());
    EXPECT_EQ(0, controller.XmlText().Count());
}

TEST(LanguageControllerTest, PackagesAreReadAgainOnlyWhenTheyChange)
{
    Application->Initialize();
    Installation install("437");
    install.WritePackage("ENG", "TfrmPkg", R"(<TfrmPkg><btnOk Caption="OK"/></TfrmPkg>)");
    std::unique_ptr<TfrmPkg> form(new TfrmPkg(nullptr));
    TKvLangController controller(form.get());
    ASSERT_TRUE(Apply(controller, *form, "TfrmPkg"));
    EXPECT_EQ("OK", form->btnOk->Caption());
    install.WritePackage("ENG", "TfrmPkg", R"(<TfrmPkg><btnOk Caption="Run it"/></TfrmPkg>)");
    // After deactivating and reapplying, the rewritten file is read, so its new caption replaces
    // the old one.
    controller.SetActive(false);
    ASSERT_TRUE(Apply(controller, *form, "TfrmPkg"));
    EXPECT_EQ("Run it", form->btnOk->Caption());
}

TEST(LanguageControllerTest, MessagesBySectionAndKey)
{
    Installation install("950");
    install.WritePackage("CHT", "TfrmBaseBatch",
                         R"(<TfrmBaseBatch><Messages><sReason Msg="有問題! 原因: "/><sEmpty Msg=""/></Messages>
<sReason Msg="second"/></TfrmBaseBatch>)");
    // This package is malformed because its sReason element is never closed, so lookups in it fall
    // back to the default.
    install.WritePackage("CHT", "TBroken", "<TBroken><sReason Msg=\"x\"></TBroken>");
    struct Case {
        const char *section, *key, *expected;
    };
    for (const Case& c : {Case{"TfrmBaseBatch", "sReason", "有問題! 原因: "}, Case{"TfrmBaseBatch", "sEmpty", ""},
                          Case{"TfrmBaseBatch", "sMissing", "default"}, Case{"TNoPackage", "sReason", "default"},
                          Case{"TBroken", "sReason", "default"}}) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        // The result starts as "stale" to show that it is always overwritten. It gets the default
        // when the package, key or document is unusable, but an empty Msg when the key exists with
        // an empty value.
        std::string result = "stale";
        GetLangMessage(dtClient, c.section, c.key, result, "default");
        EXPECT_EQ(c.expected, result);
    }
}

TEST(LanguageControllerTest, PackagesInTheDeclaredCodePage)
{
    Application->Initialize();
    Installation install("950");
    const std::string xml = "<?xml version=\"1.0\" encoding=\"Big5\"?>\n<TfrmPkg><btnOk Caption=\"確定\"/></TfrmPkg>";
    // The bytes are encoded in code page 950 as the declaration says, and the caption must come
    // back as the same text, so the controller decodes by the declared encoding.
    install.WritePackage("CHT", "TfrmPkg", os::EncodeToCodePage(xml, 950));
    std::unique_ptr<TfrmPkg> form(new TfrmPkg(nullptr));
    TKvLangController controller(form.get());
    ASSERT_TRUE(Apply(controller, *form, "TfrmPkg"));
    EXPECT_EQ("確定", form->btnOk->Caption());
}

TEST(LanguageControllerTest, BadPackagesKeepTheDesignTextsAndAreReportedOnce)
{
    Application->Initialize();
    struct Case {
        const char* name;
        const char* language;
        const char* codePage;
        std::string package;
        bool opens;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"malformed", "ENG", "437", "<TfrmPkg><btnOk Caption=\"OK\"></TfrmPkg>", false, "mismatch"},
        {"truncated", "ENG", "437", "<TfrmPkg><btnOk Capt", false, "offset"},
        {"empty", "ENG", "437", "", false, "No document element"},
        {"not XML", "ENG", "437", std::string("\x00\xFF\x10garbage", 10), false, "offset"},
        {"unknown encoding", "ENG", "437", "<?xml version=\"1.0\" encoding=\"EBCDIC\"?><TfrmPkg/>", false, "encoding"},
        {"another class", "ENG", "437", "<TfrmOther><btnOk Caption=\"OK\"/></TfrmOther>", false, "TfrmOther"},
        {"text the code page cannot hold", "CHT", "950", "<TfrmPkg><btnOk Caption=\"发送\"/></TfrmPkg>", true,
         "code page 950"},
        {"Chinese in the English package", "ENG", "437", "<TfrmPkg><btnOk Caption=\"確定\"/></TfrmPkg>", true,
         "code page 437"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh installation, so the alert log holds only that case's lines.
        Installation install(c.codePage);
        const std::string file = install.WritePackage(c.language, "TfrmPkg", c.package);
        std::unique_ptr<TfrmPkg> form(new TfrmPkg(nullptr));
        TKvLangController controller(form.get());
        EXPECT_EQ(c.opens, Apply(controller, *form, "TfrmPkg"));
        EXPECT_EQ(c.opens, controller.Active());
        EXPECT_EQ("确定", form->btnOk->Caption()) << "the design text stays";
        // The package is applied a second time so the test can show this adds no second alert
        // line.
        Apply(controller, *form, "TfrmPkg");
        const auto lines = install.AlertLines();
        ASSERT_EQ(1u, lines.size()) << "one line, however often the package is applied";
        // The alert line must name the package file's full path as well as the reason for the
        // problem.
        EXPECT_NE(std::string::npos, lines[0].find(file)) << lines[0];
        EXPECT_NE(std::string::npos, lines[0].find(c.reason)) << lines[0];
    }
}

} // namespace
