// The generic option form: its initialisation from the host parameters with
// a real in-process application server, the checks that close it, the job
// parameters, named server calls, and the company's date notations.
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FormHostSupport.h"
#include "forms/BaseGene.h"
#include "platform/core/DateTime.h"
#include "platform/ui/Dialogs.h"
#include "../module/TestProgramForm.h"
#include "../platform/ui/UiTestSupport.h"
#include "../platform/ui/WidgetAccess.h"

namespace {

using formtest::HostParams;

// The test program form with hooks on its collectors and a visible code
// conversion of server results.
class TfrmProbe : public TfrmXYZR01 {
public:
    using TfrmXYZR01::TfrmXYZR01;

    // Runs after the base collector has filled the value array, so a test can damage the array on
    // purpose and see how BuildParameters reacts.
    std::function<void(Variant& Values)> AfterValues;
    // Keeps the base result but always overwrites elements 1 to N with a caption and control pair,
    // so the text array is complete even when a test raises OptionCount past what the form
    // declares; any refusal in those tests then comes from the values.
    bool CollectOptionTexts(Variant& Texts, std::int32_t N) override
    {
        const bool ok = TfrmXYZR01::CollectOptionTexts(Texts, N);
        // The option arrays are indexed from 1, so the loop runs 1..N inclusive; index 0 is never
        // written.
        for (int i = 1; i <= N; ++i) Texts[i] = VarArrayOf({"caption", "control"});
        return ok;
    }
    // The hook runs after the base collector and before its result is returned, so BuildParameters
    // sees whatever the hook left in Values.
    bool CollectOptionValues(Variant& Values, std::int32_t N) override
    {
        const bool ok = TfrmXYZR01::CollectOptionValues(Values, N);
        if (AfterValues) AfterValues(Values);
        return ok;
    }

    // When set, a converted value comes back as "converted" and the value
    // handed in is kept.
    bool MarkConversions = false;
    // Mutable because ConvertFromDatabase is const. It stays empty until a conversion is marked,
    // which lets a test tell "not converted" from "converted".
    mutable Variant LastConverted;
    // The base conversion always runs first. Only when marking is on and the form's Converted flag
    // is set is its output stored and replaced by "converted". The conversion test shows that the
    // flag holds after ConvertForm and not before.
    Variant ConvertFromDatabase(const Variant& Value) const override
    {
        const Variant v = TfrmXYZR01::ConvertFromDatabase(Value);
        if (!MarkConversions || !Converted) return v;
        LastConverted = v;
        return Variant("converted");
    }
};

// Each test gets a fresh client installation, fake host manager and dialog recorder. The form
// itself is made only by NewProgramForm, so a test can change the installation or manager before
// the form picks them up.
class BaseGeneTest : public ::testing::Test {
protected:
    void SetUp() override { Application->Initialize(); }
    // Many tests let the form close itself through a posted message, so it is freed here only if
    // it still exists. ProcessMessages then drains anything still posted, so nothing runs against
    // a later test.
    void TearDown() override
    {
        if (Alive()) Form->Free();
        Application->ProcessMessages();
    }

    // The module path decides the ProgramID (XYZR01 for the default path). With withManager false,
    // Manager is never assigned, so the host services stay empty.
    TfrmProbe* NewProgramForm(const std::string& module = "/opt/orvane/lib/XYZR01C.so", bool withManager = true)
    {
        Form = NewForm<TfrmProbe>(nullptr);
        // The handle is kept apart from the pointer so that Alive can still answer after the form
        // has freed itself and Form dangles.
        Handle = Form->Handle();
        Form->SetModuleFileName(module);
        // The form gets the fake manager wrapped as an automation object. The manager is the one
        // held at this moment, so a test must replace Manager before calling NewProgramForm.
        if (withManager) Form->Manager = Variant(IAutoObjectPtr(Manager));
        return Form;
    }
    // Never dereferences Form: it asks the application which control owns the saved handle and
    // compares pointers, which is false once the window is gone.
    bool Alive() const { return Form && Application->FindControl(Handle) == Form; }
    // Keeps each dialog text up to its first ':'. For example, "E;000003:公司 DEMO (DEMO)||" gives
    // "E;000003"; a text with no ':' is kept whole, because find returns npos.
    std::vector<std::string> DialogCodes() const
    {
        std::vector<std::string> codes;
        for (const auto& r : Dialogs.Records()) codes.push_back(r.Text.substr(0, r.Text.find(':')));
        return codes;
    }

    // Tests replace or drop the installation to point the client at another address or to leave it
    // without configuration.
    std::unique_ptr<formtest::TClientInstallation> Install = std::make_unique<formtest::TClientInstallation>();
    std::shared_ptr<formtest::TFakeManager> Manager = std::make_shared<formtest::TFakeManager>();
    // Records every dialog for the whole test. Loop tests make a local recorder per case and check
    // that one, so each case counts only its own dialogs.
    TDialogRecorder Dialogs;
    TfrmProbe* Form = nullptr;
    HWND Handle = 0;
};

// The ID is the first six characters of the file name, without its directory and extension. For
// example, "QTVB58CX.exe" gives "QTVB58", and a shorter name such as "AB1C" is kept whole. Windows
// and POSIX separators are both handled.
TEST(ProgramIdTest, FromTheModuleFileName)
{
    struct Case {
        const char* path;
        bool library;
        const char* id;
    };
    const Case cases[] = {
        {"C:\\Orvane\\QTVB58C.dll", true, "QTVB58"},
        {"/opt/orvane/lib/XYZR01C.so", true, "XYZR01"},
        {"QTVB58CX.exe", false, "QTVB58"},
        {"AB1C.so", true, "AB1C"}, // never shorter than six characters of the name
        {"ABCDEFG", false, "ABCDEF"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.id, ProgramIDFromModule(c.path, c.library)) << c.path;
    // The extension check ignores case ("DLL") and accepts .so and .dylib.
    EXPECT_TRUE(IsLibraryFileName("QTVB58C.DLL"));
    EXPECT_TRUE(IsLibraryFileName("/x/QTVB58C.so"));
    EXPECT_TRUE(IsLibraryFileName("QTVB58C.dylib"));
    EXPECT_FALSE(IsLibraryFileName("QTVB58C.exe"));
    // Only the last path component counts, so a directory named x.so does not make the file a
    // library.
    EXPECT_FALSE(IsLibraryFileName("/x.so/QTVB58C"));
}

// Each listed component must exist by name. A caption is compared only where one is given; nullptr
// means only existence is checked.
TEST_F(BaseGeneTest, TheWindowDefinition)
{
    NewProgramForm();
    struct Case {
        const char* name;
        const char* caption;
    };
    const Case cases[] = {
        {"pgOption", nullptr},       {"tsOption1", "基本选项"}, {"tsOption2", "系统选项"},
        // The test program is a batch program: its date and OK button are the job's.
        {"lblToday", "作业日期"},    {"edPrintDate", nullptr},  {"btnPrintDate", nullptr},
        {"Panel1", nullptr},         {"btnOk", "后台处理"},     {"btnCancel", "取消"},
        {"pnlCondition", nullptr},   {"lblCondition", " 条件方案"}, {"ToolBar1", nullptr},
        {"btnInsert", "保存(&S)"},   {"btnOpen", "开启(&O)"},   {"btnDelete", "删除(&D)"},
        {"ToolButton1", nullptr},    {"lstCondition", nullptr}, {"ImageList1", nullptr},
        {"ImageList2", nullptr},     {"muOperation", nullptr},  {"mnList", nullptr},
        {"N7", "大型图标(&G)"},      {"N10", "详细信息(&D)"},   {"Splitter1", nullptr},
    };
    for (const Case& c : cases) {
        TComponent* component = Form->FindComponent(c.name);
        ASSERT_NE(nullptr, component) << c.name;
        if (c.caption) { EXPECT_EQ(c.caption, GetStrProp(component, "Caption")) << c.name; }
    }
    // The job date sits on the system page, not the first page, so anything that focuses it must
    // first switch pgOption to tsOption2.
    EXPECT_EQ(Form->tsOption2, Form->edPrintDate->Parent());
    EXPECT_EQ(Form->Panel1, Form->btnCancel->Parent());
    EXPECT_EQ(43, Form->Panel1->Height());
    EXPECT_EQ(151, Form->pnlCondition->Width());
    // The scheme panel from the top: its caption, the tool bar, the list.
    EXPECT_EQ(Form->lblCondition->Top() + Form->lblCondition->Height(), Form->ToolBar1->Top());
    EXPECT_EQ(Form->ToolBar1->Top() + Form->ToolBar1->Height(), Form->lstCondition->Top());
    EXPECT_TRUE(Form->btnPrintDate->Flat()) << "quick-pick buttons are flat";
    // The version text comes with the form itself, before any Initialize call.
    EXPECT_EQ("870401-0.00.00", Form->VersionText);
    EXPECT_TRUE(Form->ShowJobMessage);
    EXPECT_EQ(Form, Form->LastFocused);
    // The date handlers and WantLog are published, so they can be reached by name through RTTI;
    // the date tests assign OnDateFieldExit to plain edits.
    EXPECT_TRUE(IsPublishedProp(Form, "OnDateFieldExit"));
    EXPECT_TRUE(IsPublishedProp(Form, "WantLog"));
}

// Full initialisation from the standard host parameters, against the in-process application
// server.
TEST_F(BaseGeneTest, InitialisesWithTheInProcessServer)
{
    NewProgramForm();
    ASSERT_TRUE(Form->Initialize(HostParams()));
    // The streamed text is built only when the expectation fails, that is, when a record exists,
    // so indexing element 0 cannot go out of range.
    EXPECT_TRUE(Dialogs.Records().empty()) << Dialogs.Records()[0].Text;
    EXPECT_FALSE(Form->Visible()) << "hidden until the host shows it";
    EXPECT_EQ("U01", Form->UserID);
    EXPECT_EQ("DEMO", Form->CompanyID);
    EXPECT_EQ("extra", Form->HostExtra.AsString());

    EXPECT_EQ("XYZR01", Form->ProgramID);
    EXPECT_EQ("XYZR01S.Class1", Form->ServerClassName);
    EXPECT_EQ("测试程序", Form->ProgramName);
    EXPECT_TRUE(Form->WantLog);
    EXPECT_EQ("DEMO 演示公司", Form->TitleText);
    // The counter service was asked for the system parameters of the company named in the host
    // parameters.
    EXPECT_EQ("DEMO", Manager->Counter->Company) << "system parameters of the host's company";
    EXPECT_EQ(7, Form->ProductNumber);
    // The product number reaches the validator before the validator's check runs.
    EXPECT_EQ(7, Manager->Validator->ProductID) << "written before the check";
    EXPECT_EQ("B", Form->ProgramKind) << "a batch program";
    // The option form's declarations on top of the generic form's.
    EXPECT_EQ(12, Form->EnvCount);
    EXPECT_EQ(2, Form->OptionCount) << "the log option and the job date";
    EXPECT_EQ("meCutoff,spPeriod,edDate,meStartDate,meEndDate,edPrintDate", Form->DateFields)
        << "the program's own date fields before the option form's";
    EXPECT_FALSE(VarIsEmpty(Form->QuickPickService)) << "asked for the date picks";

    EXPECT_TRUE(Form->LocalServer);
    ASSERT_TRUE(Form->AppServer.IsObject());
    // A call through the automation wrapper reaches the in-process server directly.
    EXPECT_EQ(1, OleInvoke(Form->AppServer, "SQLType").AsInteger());

    // Shown: caption, first page, the scheme list from the server.
    std::vector<Variant> scheme = {VarArrayOf({"月底", "U01", "20240131", "XYZR01", "edPrintDate.text;", "x", "N"})};
    // An empty return string means the server stored the row.
    ASSERT_EQ("", OleInvoke(Form->AppServer, "InsertConTable", scheme).AsString());
    // Showing the form loads the scheme list from the server; Initialize alone does not fill it.
    Form->Show();
    EXPECT_EQ("测试程序[DEMO 演示公司]", Form->Caption());
    EXPECT_EQ(Form->tsOption1, Form->pgOption->ActivePage());
    ASSERT_EQ(2, Form->lstCondition->Columns()->Count());
    EXPECT_EQ("方案名称", Form->lstCondition->Columns()->Items(0)->Caption());
    EXPECT_EQ("创建时间", Form->lstCondition->Columns()->Items(1)->Caption());
    ASSERT_EQ(1, Form->lstCondition->Items()->Count());
    EXPECT_EQ("月底", Form->lstCondition->Items()->Item(0)->Caption());
    // "20240131" is shown as "2024/01/31", the first date notation with '/'.
    EXPECT_EQ("2024/01/31", (*Form->lstCondition->Items()->Item(0)->SubItems())[0]);
    EXPECT_EQ(vsIcon, Form->lstCondition->ViewStyle()) << "the view style survives the reload";
}

// A module whose file name gives another program's ID. Initialize still returns true, but it shows
// the error and posts a close without ever connecting.
TEST_F(BaseGeneTest, AModuleOfAnotherProgramIsRefused)
{
    NewProgramForm("/opt/orvane/lib/QTVB58C.so");
    EXPECT_TRUE(Form->Initialize(HostParams()));
    EXPECT_EQ(std::vector<std::string>{"E;000036"}, DialogCodes());
    EXPECT_TRUE(VarIsEmpty(Form->AppServer)) << "no connection is made";
    EXPECT_TRUE(Alive()) << "the close is posted";
    Application->ProcessMessages();
    // The form disappears only after the posted close has been processed.
    EXPECT_FALSE(Alive());
}

// Four host parameters are reported with a dialog, yet initialisation goes on. The close is
// posted, and the form is destroyed exactly once when messages run.
TEST_F(BaseGeneTest, FourHostParametersCloseTheFormOnceMessagesRun)
{
    NewProgramForm();
    int destroyed = 0;
    // The replacement handler still calls the form's own FormDestroy so its cleanup runs. It
    // captures the pointer by value because only that pointer is needed.
    Form->OnDestroy = [&destroyed, form = Form](TObject* sender) {
        form->FormDestroy(sender);
        ++destroyed;
    };
    EXPECT_TRUE(Form->Initialize(HostParams(4)));
    EXPECT_EQ(std::vector<std::string>{"E;000038"}, DialogCodes());
    EXPECT_TRUE(Form->AppServer.IsObject()) << "the rest of the initialisation ran";
    EXPECT_TRUE(Alive());
    EXPECT_EQ(0, destroyed);
    Application->ProcessMessages();
    EXPECT_FALSE(Alive());
    EXPECT_EQ(1, destroyed);
}

// The host's interactive mode: dialogs run a real modal loop, which also
// runs posted messages. The close posted by Initialize runs in the first
// dialog's loop, but the form is freed only once control is back in the
// outermost loop, never under Initialize (AddressSanitizer would report the
// use of a freed form).
TEST_F(BaseGeneTest, ShortHostParametersWithADialogLoopFreeTheFormAfterInitialize)
{
    // Returns the service that was active (the recorder) so it can be put back at the end. With
    // nullptr, dialogs run as real modal forms.
    const TDialogService recorder = SetDialogService(nullptr); // the default: a modal form
    int loops = 0;
    // Runs inside each modal dialog. Processing messages there runs the posted close inside the
    // dialog's loop, then mrOk ends the dialog.
    uitest::ModalDriver driver([&loops](TForm& dialog) {
        ++loops;
        Application->ProcessMessages();
        dialog.SetModalResult(mrOk);
    });
    Install.reset();
    // An address that refuses the connection adds a second dialog after the shape error for three
    // elements.
    Install = std::make_unique<formtest::TClientInstallation>("127.0.0.2", 1); // refused: a second dialog
    NewProgramForm();
    // Three elements alone would give true (see the shape test); the refused connection makes it
    // false.
    EXPECT_FALSE(Form->Initialize(HostParams(3)));
    // At least one loop for the shape error and one for the connection error.
    EXPECT_GE(loops, 2);
    EXPECT_TRUE(Alive()) << "closed, but not freed under Initialize";
    Application->ProcessMessages();
    EXPECT_FALSE(Alive());
    // Puts the recorder back so later dialogs in this process are recorded again.
    SetDialogService(recorder);
}

TEST_F(BaseGeneTest, AnUnreachableServerFailsTheInitialisation)
{
    struct Case {
        const char* name;
        std::function<void()> configure;
        std::vector<std::string> shown;
        bool errorText; // the connection's own error is recorded
    };
    // 127.0.0.2 is a loopback address with nothing listening on port 1, so
    // the socket is refused at once; it is not the local server address.
    const std::vector<Case> cases = {
        {"refused socket",
         [this] {
             // The old installation is dropped before the new one is made, so the two never exist
             // side by side.
             Install.reset();
             Install = std::make_unique<formtest::TClientInstallation>("127.0.0.2", 1); },
         {"E;000006"}, true},
        // The reader's reason first.
        {"no configuration", [this] { Install.reset(); }, {"E;000015", "E;000006"}, false},
    };
    // Every case starts from a default installation, which the case's configure step then changes
    // or drops.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install.reset();
        Install = std::make_unique<formtest::TClientInstallation>();
        c.configure();
        TDialogRecorder dialogs;
        NewProgramForm();
        EXPECT_FALSE(Form->Initialize(HostParams()));
        std::vector<std::string> codes;
        // Message codes are eight characters long, for example "E;000006", so the first eight
        // characters are the code.
        for (const auto& r : dialogs.Records()) codes.push_back(r.Text.substr(0, 8));
        EXPECT_EQ(c.shown, codes);
        EXPECT_FALSE(Form->LocalServer);
        EXPECT_TRUE(VarIsEmpty(Form->AppServer));
        // "E;-1; " in MessageCodes marks that the connection's own error text was recorded. The
        // case without configuration reports only the reader's reason and must not have it.
        EXPECT_EQ(c.errorText, Form->MessageCodes.find("E;-1; ") != std::string::npos) << Form->MessageCodes;
        Application->ProcessMessages();
        EXPECT_FALSE(Alive()) << "the form closed itself";
        // The form is gone, so clearing the pointer stops TearDown and the next case from using
        // it.
        Form = nullptr;
    }
}

TEST_F(BaseGeneTest, ACompanyOrDatabaseTheHostDoesNotKnowIsRefused)
{
    struct Case {
        const char* name;
        std::function<void()> host;
        const char* errorText; // the host's reason, recorded; "" for none
    };
    const std::vector<Case> cases = {
        {"a company without system parameters", [this] { Manager->Counter->Params.clear(); }, ""},
        {"a company database the host does not have",
         [this] { Manager->Counter->FailWith = "The company database 'DEMO' does not exist"; },
         "The company database 'DEMO' does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh manager for each case, made before NewProgramForm hands it to the form.
        Manager = std::make_shared<formtest::TFakeManager>();
        c.host();
        TDialogRecorder dialogs;
        NewProgramForm();
        EXPECT_FALSE(Form->Initialize(HostParams()));
        ASSERT_EQ(1u, dialogs.Records().size());
        // Both host failures show the same dialog; they differ only in what is recorded.
        EXPECT_EQ("E;000003:公司 DEMO (DEMO)||", dialogs.Records()[0].Text);
        // find("") always returns 0, so for the empty case the left side is true and the
        // expectation hinges on "E;-1; " being absent. For the second case, both the host's text
        // and the marker must be present.
        EXPECT_EQ(*c.errorText != '\0', Form->MessageText.find(c.errorText) != std::string::npos &&
                                            Form->MessageCodes.find("E;-1; ") != std::string::npos)
            << Form->MessageText;
        Application->ProcessMessages();
        EXPECT_FALSE(Alive()) << "the form closed itself";
        Form = nullptr;
    }
}

TEST_F(BaseGeneTest, DialogsCarryTheWindowsCaptionBeforeItIsShown)
{
    TDialogRecorder dialogs;
    NewProgramForm();
    // Four elements return true with a shape dialog, which is shown before the program has
    // declared its caption.
    ASSERT_TRUE(Form->Initialize(HostParams(4)));
    EXPECT_EQ("测试程序[DEMO 演示公司]", Form->Caption()) << "set once the program has declared itself";
    Form->ShowMessages("W;000014");
    ASSERT_EQ(2u, dialogs.Records().size());
    EXPECT_EQ("Error", dialogs.Records()[0].Caption) << "E;000038 comes before the declaration: the dialog's own caption";
    // The later message carries the caption that was set once the program had declared itself.
    EXPECT_EQ("测试程序[DEMO 演示公司]", dialogs.Records()[1].Caption);
}

TEST_F(BaseGeneTest, HostParametersOfTheWrongShape)
{
    struct Case {
        const char* name;
        Variant params;
        bool result;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {"three elements", HostParams(3), true, {"E;000038"}},
        {"two elements", HostParams(2), false, {"E;000038"}},
        {"not an array", Variant("U01"), false, {}},
        {"empty", Variant(), false, {}},
    };
    // Three elements are reported but accepted; two elements are refused with the same code. A
    // value that is not an array, or is empty, is refused without any dialog.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDialogRecorder dialogs;
        NewProgramForm();
        EXPECT_EQ(c.result, Form->Initialize(c.params));
        std::vector<std::string> codes;
        for (const auto& r : dialogs.Records()) codes.push_back(r.Text.substr(0, 8));
        EXPECT_EQ(c.shown, codes);
        // Each refusal records a reason, even when no dialog was shown.
        if (!c.result) { EXPECT_NE(std::string::npos, Form->MessageCodes.find("E;-1; ")) << "the reason is recorded"; }
        // A second Initialize fails whatever the first call returned.
        EXPECT_FALSE(Form->Initialize(HostParams())) << "once per form";
        Application->ProcessMessages();
        // Frees whatever the case left open after the posted messages ran.
        if (Alive()) Form->Free();
        Form = nullptr;
    }
}

// Elements 0 and 1 of the host parameters are the user and company. The second call is refused
// silently and keeps the first call's values.
TEST_F(BaseGeneTest, InitialiseRunsOnce)
{
    NewProgramForm();
    ASSERT_TRUE(Form->Initialize(HostParams()));
    Variant other = HostParams();
    other[0] = "U02";
    other[1] = "OTHER";
    EXPECT_FALSE(Form->Initialize(other));
    EXPECT_EQ("U01", Form->UserID);
    EXPECT_EQ("DEMO", Form->CompanyID);
    EXPECT_TRUE(Dialogs.Records().empty());
    EXPECT_TRUE(Alive());
}

TEST_F(BaseGeneTest, WithoutAHostObjectTheServicesStayUnassigned)
{
    // No host object: the application server is still reached, but the counter and validator
    // services and the program's declared name never arrive.
    NewProgramForm("/opt/orvane/lib/XYZR01C.so", false);
    EXPECT_TRUE(Form->Initialize(HostParams())) << "the application server is still reached";
    EXPECT_TRUE(VarIsEmpty(Form->CounterService));
    EXPECT_TRUE(VarIsEmpty(Form->ValidatorService));
    // Without the host the product number stays 3, not the 7 seen with the host.
    EXPECT_EQ(3, Form->ProductNumber);
    EXPECT_EQ("", Form->ProgramName);
    Variant result = "untouched";
    // The result is cleared to empty rather than left as "untouched". The same call returns a rate
    // once the host is present.
    Form->CallServerMethod("ExchangeRate", VarArrayOf({"USD", "T", "20240120"}), result);
    EXPECT_TRUE(VarIsEmpty(result));
}

TEST_F(BaseGeneTest, JobParameters)
{
    NewProgramForm();
    ASSERT_TRUE(Form->Initialize(HostParams()));
    Form->edPrintDate->SetText("2003/05/01");
    // Parameters has three parts: [0] the environment, [1] caption and control pairs, [2] the
    // values in the same order.
    ASSERT_TRUE(Form->BuildParameters());
    const Variant& P = Form->Parameters;
    ASSERT_EQ(2, VarArrayHighBound(P, 1));
    const Variant& env = P[0];
    // The environment array is indexed from 1, and it has as many elements as EnvCount (12).
    EXPECT_EQ(1, VarArrayLowBound(env, 1));
    EXPECT_EQ(12, VarArrayHighBound(env, 1)) << "with the option form's elements";
    EXPECT_EQ("XYZR01", env[1].AsString());
    // env[2] and env[3] repeat EnvCount (12) and OptionCount (2).
    EXPECT_EQ(12, env[2].AsInteger());
    EXPECT_EQ(2, env[3].AsInteger());
    EXPECT_EQ("DEMO", env[4].AsString());
    EXPECT_EQ("U01", env[5].AsString());
    EXPECT_EQ("DEMO", env[6].AsString());
    EXPECT_EQ(varDate, VarType(env[7]));
    EXPECT_EQ("XYZR01S.Class1", env[8].AsString());
    EXPECT_EQ("B", env[9].AsString());
    EXPECT_EQ("生成Log文档", P[1][1][0].AsString());
    EXPECT_EQ("chkLog", P[1][1][1].AsString());
    EXPECT_EQ("作业日期", P[1][2][0].AsString());
    EXPECT_EQ("edPrintDate", P[1][2][1].AsString());
    // The log check box is sent as "N" or "Y". The date is sent in storage form, so "2003/05/01"
    // becomes "20030501".
    EXPECT_EQ("N", P[2][1].AsString());
    EXPECT_EQ("20030501", P[2][2].AsString());

    // An empty date is sent as an empty string rather than refused.
    Form->edPrintDate->SetText("");
    Form->chkLog->SetChecked(true);
    ASSERT_TRUE(Form->BuildParameters());
    EXPECT_EQ("Y", Form->Parameters[2][1].AsString()) << "the log option";
    EXPECT_EQ("", Form->Parameters[2][2].AsString()) << "no print date";
    EXPECT_TRUE(Dialogs.Records().empty());
}

// OptionCount is raised to 4, so elements 1 and 2 are the program's own and are left for the hook
// to fill or not. Warnings give the expected count and then the first bad index.
TEST_F(BaseGeneTest, CollectedArraysAreChecked)
{
    struct Case {
        const char* name;
        std::int32_t optionCount;
        std::function<void(Variant&)> values;
        const char* shown; // the message and its arguments, or "" when built
    };
    const std::vector<Case> cases = {
        // Two options of the program's own, then the log option and the date.
        {"an empty text counts as filled", 4, [](Variant& v) { v[1] = "a", v[2] = ""; }, ""},
        {"unassigned", 4, [](Variant& v) { v[1] = "a"; }, "W;000003:选择条件信息|4|2"},
        {"null", 4, [](Variant& v) { v[1] = "a", v[2] = Variant::Null(); }, "W;000003:选择条件信息|4|2"},
        {"wrong length", 4, [](Variant& v) { v = VarArrayCreate({1, 1}); v[1] = "a"; },
         "W;000002:选择条件信息|4|1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDialogRecorder dialogs;
        NewProgramForm();
        ASSERT_TRUE(Form->Initialize(HostParams()));
        Form->OptionCount = c.optionCount;
        Form->AfterValues = c.values;
        // BuildParameters succeeds exactly when the case expects no message.
        EXPECT_EQ(std::string(c.shown).empty(), Form->BuildParameters());
        if (*c.shown) {
            ASSERT_EQ(1u, dialogs.Records().size());
            EXPECT_EQ(c.shown, dialogs.Records()[0].Text);
            EXPECT_EQ(mtWarning, dialogs.Records()[0].Type);
        } else {
            EXPECT_TRUE(dialogs.Records().empty());
        }
        // Freed at the end of each case because the next case makes a new form.
        Form->Free();
        Form = nullptr;
    }
}

TEST_F(BaseGeneTest, NothingToSend)
{
    NewProgramForm();
    ASSERT_TRUE(Form->Initialize(HostParams()));
    const std::int32_t envCount = Form->EnvCount;
    Form->OptionCount = 0;
    // With no options, or (next) no environment elements, nothing is sent: an information message
    // is shown and Parameters stays empty.
    EXPECT_FALSE(Form->BuildParameters());
    Form->OptionCount = 1;
    Form->EnvCount = 0;
    EXPECT_FALSE(Form->BuildParameters());
    EXPECT_EQ((std::vector<std::string>{"I;000003", "I;000003"}), DialogCodes());
    EXPECT_TRUE(VarIsEmpty(Form->Parameters));

    // A run from the host needs no options of the program's own.
    Form->EnvCount = envCount;
    Form->OptionCount = 0;
    // With HostRunReady, zero options no longer stop the build, so the third call adds no third
    // I;000003.
    Form->HostRunReady = true;
    Form->BuildParameters();
    const std::vector<std::string> codes = DialogCodes();
    EXPECT_EQ(2, std::count(codes.begin(), codes.end(), "I;000003"));
}

TEST_F(BaseGeneTest, ServerResultsAreConvertedOnlyAfterTheFormIs)
{
    NewProgramForm();
    ASSERT_TRUE(Form->Initialize(HostParams()));
    Form->MarkConversions = true;
    // The SQL text and its field list. The method name is matched without regard to case, since
    // "simplesql" and "SimpleSql" reach the same call.
    const Variant params = VarArrayOf({"SELECT MF001, MF002 FROM $$CMSMF WHERE MF001 = 'USD'", "MF001,MF002"});
    Variant result;
    Form->CallServerMethod("simplesql", params, result);
    ASSERT_TRUE(VarIsArray(result));
    // Row 0, column 1, returned unconverted because the form has not been converted yet.
    EXPECT_EQ("美元", result[0][1].AsString());
    EXPECT_TRUE(VarIsEmpty(Form->LastConverted));

    Form->ConvertForm();
    // After ConvertForm the server's array goes through ConvertFromDatabase, and the marked result
    // replaces it.
    Form->CallServerMethod("SimpleSql", params, result);
    EXPECT_EQ("converted", result.AsString());
    ASSERT_TRUE(VarIsArray(Form->LastConverted));
    EXPECT_EQ("美元", Form->LastConverted[0][1].AsString()) << "the server's result was handed to the conversion";

    Form->MarkConversions = false;
    Form->CallServerMethod("ExchangeRate", VarArrayOf({"USD", "T", "20240120"}), result);
    // With marking off, the rate returns as a plain number.
    EXPECT_DOUBLE_EQ(7.25, result.AsDouble());
}

TEST_F(BaseGeneTest, ValidatorQuickPickAndRights)
{
    NewProgramForm();
    Form->UserID = "U01";
    // Only the quick-pick window service is requested. It is connected by hand, without
    // Initialize.
    Form->HostServices = hsQuickPickWindow;
    Form->ConnectHostServices();
    Form->ConnectQuickPickWindow();
    ASSERT_TRUE(Form->QuickPickService.IsObject());

    Variant result = "untouched";
    // The validator throws for this call. The throw is turned into false, and the check is not
    // passed on as an exception.
    EXPECT_FALSE(Form->CheckOrQueryValue("KVTMA", "01", true, result, VarArrayOf({"U01"})))
        << "a raising validator is a failed check";

    // Rights: the 7th and 8th letters of the fourth piece; missing ones are "N".
    struct Case {
        const char* rights;
        bool flag7, flag8;
    };
    // Rights are the fourth comma-separated piece. "YYYYYYY" has no 8th letter, so flag 8 is
    // false; "" gives false for both.
    const Case cases[] = {{"YYYYYYYY", true, true}, {"YYYYYYNY", false, true}, {"YYYYYYY", true, false},
                          {"", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rights);
        // Reply layout as used here: user, the company/user/program/rights text, the user's name,
        // the program name, a code, and a nested array of a count and its items.
        Form->ApplyUserRights(VarArrayOf({"U01", std::string("DEMO,U01,XYZR01,") + c.rights, "张三", "测试程序",
                                          "MA001", VarArrayOf({2, "A01", "B02"})}));
        EXPECT_EQ(c.flag7, Form->RightFlag7);
        EXPECT_EQ(c.flag8, Form->RightFlag8);
    }
    // Built from the last reply: "MA001", the count 2, "A01" and "B02", each followed by \x03.
    EXPECT_EQ(u"MA001\x03" u"2\x03" u"A01\x03" u"B02\x03", Form->BaseLimit);

    Form->GetQuickPickData("CMSMF", "01", result, true, "USD", VarArrayOf({"x"}));
    EXPECT_EQ("美元", result[0][1].AsString());
    const Variant& request = Manager->QuickPick->Requests.back();
    // The request has 19 elements, 0 to 18.
    ASSERT_EQ(18, VarArrayHighBound(request, 1));
    EXPECT_EQ("CMSMF", request[0].AsString());
    EXPECT_EQ("USD", request[4].AsString());
    // The form's window handle is passed as a 64-bit integer.
    EXPECT_EQ(static_cast<std::int64_t>(Form->Handle()), request[7].AsInt64());
    EXPECT_EQ(u"MA001\x03" u"2\x03" u"A01\x03" u"B02\x03", request[14].AsWideString());
    // The last reply had empty rights, so flag 8 is false.
    EXPECT_FALSE(request[15].AsBoolean()) << "rights flag 8 of the last reply";
    EXPECT_TRUE(request[17].IsObject()) << "the host object";
    EXPECT_EQ("U01", request[18].AsString());
    Manager->QuickPick->Requests.clear(); // the request holds the host object that holds the service
}

// ---------------------------------------------------------------------------
// Dates

class DateTest : public BaseGeneTest {
protected:
    // Date tests make the form without Initialize. Only SysParams, set through Notation, drive the
    // date functions.
    void SetUp() override
    {
        BaseGeneTest::SetUp();
        NewProgramForm();
    }
    // Sys001 holds the notation number and Sys002 the separator; the date functions read both.
    void Notation(int type, const std::string& sep)
    {
        Form->SysParams.SetValue("Sys001", std::to_string(type));
        Form->SysParams.SetValue("Sys002", sep);
    }
};

TEST_F(DateTest, TheFiveNotations)
{
    struct Case {
        int type;
        const char* sep;
        const char* shown;
        const char* mask;
        const char* blank;
    };
    // Types 4 and 5 count years from 1912, so 2003 − 1911 = 92; type 5 pads it to three digits as
    // "092". The masks use the edit-mask form digits;1;space, and the blank text is the mask with
    // spaces in place of digits.
    const Case cases[] = {
        {1, "/", "2003/01/15", "9999/99/99;1; ", "    /  /  "},
        {2, "/", "01/15/2003", "99/99/9999;1; ", "  /  /    "},
        {3, "-", "15-01-2003", "99-99-9999;1; ", "  -  -    "},
        {4, "/", "92/01/15", "99/99/99;1; ", "  /  /  "},
        {5, ".", "092.01.15", "999.99.99;1; ", "   .  .  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Notation(c.type, c.sep);
        EXPECT_EQ(c.shown, Form->StorageToDisplayDate("20030115"));
        EXPECT_EQ("20030115", Form->DisplayToStorageDate(c.shown));
        EXPECT_EQ(c.mask, Form->GetDateEditMask());
        EXPECT_EQ(c.blank, Form->GetEmptyDateText());
        // The blank mask text converts to an empty date, not to an error.
        EXPECT_EQ("", Form->DisplayToStorageDate(c.blank)) << "a blank mask is no date";
        Form->edPrintDate->SetEditMask(c.mask);
        Form->edPrintDate->SetText(c.shown);
        // With the notation's mask on the edit, the shown text is accepted unchanged.
        EXPECT_EQ(c.shown, Form->edPrintDate->Text()) << "the mask takes the notation";
    }
}

TEST_F(DateTest, TextsThatAreNoDate)
{
    Notation(1, "/");
    EXPECT_EQ("", Form->DisplayToStorageDate("   "));
    // Text that cannot be read as a date comes back trimmed but otherwise as given.
    EXPECT_EQ("2003/x1/15", Form->DisplayToStorageDate(" 2003/x1/15 ")) << "unreadable: unchanged, trimmed";
    EXPECT_EQ("2003", Form->DisplayToStorageDate("2003"));
    // A single-digit month is padded ("2" becomes "02"); the day is not checked for the month
    // here.
    EXPECT_EQ("20030230", Form->DisplayToStorageDate("2003/2/30")) << "not validated here";
    Notation(6, "/");
    EXPECT_EQ("", Form->DisplayToStorageDate("2003/01/15")) << "an unknown notation";
    // With no system parameters, notation 1 with '/' is used.
    Form->SysParams.Clear();
    EXPECT_EQ(1, Form->GetDateFormatType());
    EXPECT_EQ("/", Form->GetDateSeparator());
    // A separator that means something in a mask stays a literal there.
    Notation(1, "0");
    // '0' is a mask character, so each separator is escaped with a backslash. In the C++ literal,
    // "\\0" is that backslash followed by 0.
    EXPECT_EQ("9999\\099\\099;1; ", Form->GetDateEditMask());
}

TEST_F(DateTest, LeavingADateFieldValidatesIt)
{
    Notation(1, "/");
    int previous = 0;
    Form->edPrintDate->OnExit = [&previous](TObject*) { ++previous; };
    // Hooks the field's enter and exit handlers. The exit handler the program set (counting into
    // previous) is saved and called after a good date.
    Form->SetDateFields("edPrintDate");
    Form->Show();
    // Entering the field puts the notation's edit mask on it.
    Form->edPrintDate->OnEnter(Form->edPrintDate);
    EXPECT_EQ("9999/99/99;1; ", Form->edPrintDate->EditMask());

    struct Case {
        const char* text;
        bool valid;
    };
    // Dates before 1753 are refused; 1753/01/01 and 9999/12/31 are accepted.
    const Case cases[] = {
        {"2003/02/28", true}, {"2003/02/30", false}, {"1752/12/31", false}, {"1753/01/01", true},
        {"", true}, // the blank mask
        {"9999/12/31", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TDialogRecorder dialogs;
        const int before = previous;
        // The flag stays set after a failure, so it is cleared before each case.
        Form->ValidationFailed = false;
        Form->edPrintDate->SetText(c.text);
        Form->edPrintDate->OnExit(Form->edPrintDate);
        EXPECT_EQ(!c.valid, Form->ValidationFailed);
        EXPECT_EQ(c.valid ? 0u : 1u, dialogs.Records().size());
        if (!c.valid) { EXPECT_EQ("E;000005:||", dialogs.Records()[0].Text); }
        // A refused date shows E;000005 and stops the program's exit handler from running.
        EXPECT_EQ(before + (c.valid ? 1 : 0), previous) << "the program's handler runs after a good date only";
    }
}

TEST_F(DateTest, NothingIsCheckedWhileCancelHasTheFocus)
{
    Notation(1, "/");
    int previous = 0;
    Form->edPrintDate->OnExit = [&previous](TObject*) { ++previous; };
    Form->SetDateFields("edPrintDate");
    Form->Show();
    Form->edPrintDate->SetEditMask(Form->GetDateEditMask());
    Form->edPrintDate->SetText("2003/02/30");
    Form->btnCancel->SetFocus();
    ASSERT_EQ(Form->btnCancel, Form->ActiveControl());
    // With Cancel active, the exit handler skips the check and the program's handler alike, even
    // for a date that does not exist.
    Form->edPrintDate->OnExit(Form->edPrintDate);
    EXPECT_FALSE(Form->ValidationFailed);
    EXPECT_TRUE(Dialogs.Records().empty());
    EXPECT_EQ(0, previous);
}

// The user leaves an invalid date on the system page: by Tab, by clicking
// another control, by clicking OK, or for Cancel. Input goes through Qt as a
// user's would (focus given on a click before the press arrives).
class DateFocusTest : public DateTest {
protected:
    // The page is switched first because the job date is on the system page and can only take the
    // focus there.
    void SetUp() override
    {
        DateTest::SetUp();
        Notation(1, "/");
        Form->SetDateFields("edPrintDate");
        Form->Show();
        Form->pgOption->SetActivePage(Form->tsOption2);
        Form->edPrintDate->SetFocus();
        Form->edPrintDate->SetText("2003/02/30");
        ASSERT_EQ(Form->edPrintDate, Form->ActiveControl());
    }
};

TEST_F(DateFocusTest, TabAndClicksAwayKeepTheFocusAndShowTheMessageOnce)
{
    struct Case {
        const char* how;
        std::function<void(TfrmProbe&)> leave;
    };
    const Case cases[] = {
        {"Tab", [](TfrmProbe& f) { QTest::keyClick(WidgetOf(f.edPrintDate), Qt::Key_Tab); }},
        {"a click on another edit", [](TfrmProbe& f) { QTest::mouseClick(WidgetOf(f.edCustomer), Qt::LeftButton); }},
        {"a click on OK", [](TfrmProbe& f) { QTest::mouseClick(WidgetOf(f.btnOk), Qt::LeftButton); }},
    };
    // The same form and the same bad date serve every case. Each way of leaving must pull the
    // focus back, show E;000005 once and keep OK from submitting.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        TDialogRecorder dialogs;
        c.leave(*Form);
        // The check and the focus return happen in posted messages, so they must run before the
        // assertions.
        Application->ProcessMessages();
        EXPECT_EQ(Form->edPrintDate, Form->ActiveControl());
        EXPECT_TRUE(WidgetOf(Form->edPrintDate)->hasFocus()) << "Qt's focus is back too";
        ASSERT_EQ(1u, dialogs.Records().size());
        EXPECT_EQ("E;000005:||", dialogs.Records()[0].Text);
        EXPECT_EQ(0, Form->Submitted) << "OK does not run with a date that failed";
    }
}

TEST_F(DateFocusTest, LeavingForCancelChecksNothing)
{
    // Leaving for Cancel shows nothing. Cancel runs, and the form is gone before TearDown, which
    // then skips it.
    QTest::mouseClick(WidgetOf(Form->btnCancel), Qt::LeftButton);
    Application->ProcessMessages();
    EXPECT_TRUE(Dialogs.Records().empty());
    EXPECT_FALSE(Alive()) << "Cancel ran and closed the window";
}

TEST_F(DateFocusTest, TheProgramsExitHandlerSeesWhereTheFocusGoes)
{
    TWinControl* going = nullptr;
    Form->edPrintDate->SetText("2003/02/28");
    // Unhooks the date handling, so the handler assigned next is called directly on exit.
    Form->SetDateFields("");
    Form->edPrintDate->OnExit = [this, &going](TObject*) { going = Form->FocusingControl(); };
    Form->btnOk->SetFocus();
    EXPECT_EQ(Form->btnOk, going);
    // FocusingControl is set only while the exit handler runs and is null again afterwards.
    EXPECT_EQ(nullptr, Form->FocusingControl()) << "only while the exit handler runs";
}

TEST_F(DateTest, DateFieldsAreFoundByTheirNameInTheListText)
{
    Notation(1, "/");
    auto* edDay = new TEdit(Form);
    edDay->SetName("edDay");
    edDay->SetParent(Form->tsOption1);
    auto* edOther = new TEdit(Form);
    edOther->SetName("edOther");
    edOther->SetParent(Form->tsOption1);
    Form->SetDateFields("edPrintDate");
    // A later list is put in front of the earlier one.
    Form->SetDateFields("edDayFrom");
    EXPECT_EQ("edDayFrom,edPrintDate", Form->DateFields) << "the program's fields go in front";
    for (TEdit* edit : {edDay, edOther}) {
        // The shared handlers decide by the edit's name whether it is a date field.
        edit->OnEnter = Form->OnDateFieldEnter;
        edit->OnExit = Form->OnDateFieldExit;
    }
    edDay->OnEnter(edDay);
    EXPECT_EQ("    /  /  ", edDay->Text()) << "a plain edit gets the blank date text";
    edOther->OnEnter(edOther);
    EXPECT_EQ("", edOther->Text()) << "not a date field";

    edDay->SetText("2003/13/01");
    edDay->OnExit(edDay);
    // The match is on text within the list, so "edDay" counts because "edDayFrom" contains it,
    // while "edOther" does not.
    EXPECT_TRUE(Form->ValidationFailed) << "\"edDay\" is part of \"edDayFrom\"";
    Form->ValidationFailed = false;
    edOther->SetText("2003/13/01");
    edOther->OnExit(edOther);
    EXPECT_FALSE(Form->ValidationFailed);
    // Only edDay's bad date produced a dialog.
    EXPECT_EQ(1u, Dialogs.Records().size());
}

TEST_F(DateTest, ReplacingTheDateFieldsGivesBackTheHandlers)
{
    int previous = 0;
    Form->edPrintDate->OnExit = [&previous](TObject*) { ++previous; };
    Form->SetDateFields("edPrintDate");
    EXPECT_TRUE(Form->edPrintDate->OnExit == Form->OnDateFieldExit);
    // Reusing the saved handler rather than reading the current one (already OnDateFieldExit)
    // keeps the program's handler from being lost or called in place of itself.
    Form->SetDateFields("edDateFrom"); // unhooks, then hooks the longer list again
    EXPECT_TRUE(Form->edPrintDate->OnExit == Form->OnDateFieldExit);
    // Only the notation is set; the separator comes from the '/' used when none is given.
    Form->SysParams.SetValue("Sys001", "1");
    Form->edPrintDate->SetText("2003/01/15");
    Form->edPrintDate->OnExit(Form->edPrintDate);
    // A good date, so the program's handler ran once after the check.
    EXPECT_EQ(1, previous) << "the program's own handler, saved once";
}

TEST_F(DateTest, PickingADate)
{
    // Without a quick-pick service the text is returned unchanged.
    EXPECT_EQ("20030101", Form->PickDate("20030101")) << "no quick-pick service: the text stays";
    Form->QuickPickService = Variant(IAutoObjectPtr(Manager->QuickPick));
    Notation(4, "/");
    // The reply is trimmed and shown in notation 4: "20030115" becomes "92/01/15".
    Manager->QuickPick->Reply = " 20030115 ";
    EXPECT_EQ("92/01/15", Form->PickDate("20030101"));
    ASSERT_EQ(1u, Manager->QuickPick->Requests.size());
    const Variant& request = Manager->QuickPick->Requests[0];
    EXPECT_TRUE(request[0].AsBoolean()) << "a notation counted from 1912";
    EXPECT_EQ("20030101", request[1].AsString());
    Form->PickDate("92/02/01");
    // The shown text is converted before it is sent, so "92/02/01" becomes 92 + 1911 = 2003,
    // giving "20030201".
    EXPECT_EQ("20030201", Manager->QuickPick->Requests[1][1].AsString()) << "the date the text shows";
    Form->PickDate("  /  /  ");
    // A blank mask text sends today's date.
    EXPECT_EQ(FormatDateTime("yyyymmdd", Date()), Manager->QuickPick->Requests[2][1].AsString())
        << "starts today when the text holds no date";
    Manager->QuickPick->Reply = "";
    // An empty reply counts as cancelled, and the text is kept.
    EXPECT_EQ("92/01/01", Form->PickDate("92/01/01")) << "cancelled: the text stays";

    // A quick-pick button asks the form for its control (WM_QUICKPICK).
    Manager->QuickPick->Reply = "20030115";
    Form->edPrintDate->SetText("92/01/01");
    // The control travels in LPARAM, and the picked date is written back into it in the current
    // notation.
    Application->SendMessage(Form, WM_USER + 10, 0, reinterpret_cast<LPARAM>(Form->edPrintDate));
    EXPECT_EQ("92/01/15", Form->edPrintDate->Text());
}

// ---------------------------------------------------------------------------
// Required fields

TEST_F(BaseGeneTest, RequiredFieldsAreTestedBeforeTheProgramsOk)
{
    NewProgramForm();
    auto* edNote = new TEdit(Form);
    edNote->SetName("edNote");
    edNote->SetParent(Form->tsOption1);
    // OK submits the job to the server; the form stays open after it.
    ASSERT_TRUE(Form->Initialize(HostParams()));
    // Keeps the form open after OK so several clicks can be checked.
    Form->CloseAfterOK = false;
    Form->Show();
    const TColor plain = Form->edCustomer->Color();
    // The colours are saved first so a later list can restore them.
    Form->SaveControlColors(Form);
    // Names are trimmed. ";N" only colours the field and does not require it. A name with no
    // control on the form is skipped without a message.
    Form->SetRequiredFields(" edCustomer, edNote;N, edMissing ");
    EXPECT_EQ(RequiredFieldColor, Form->edCustomer->Color());
    EXPECT_EQ(RequiredFieldColor, edNote->Color()) << "coloured only";

    // Only edCustomer is checked: the error takes the focus there and the program's OK does not
    // run.
    Form->btnOk->Click();
    EXPECT_EQ(std::vector<std::string>{"E;000037"}, DialogCodes());
    EXPECT_EQ(0, GetOrdProp(Form, "Submitted")) << "the program's OK did not run";
    EXPECT_EQ(Form->edCustomer, Form->ActiveControl());
    EXPECT_TRUE(Form->ValidationFailed);

    Form->edCustomer->SetText("C001");
    // With the field filled, OK submits. The submission shows I;000004, which appears in the later
    // code list.
    Form->btnOk->Click();
    EXPECT_EQ(1, GetOrdProp(Form, "Submitted"));
    EXPECT_FALSE(Form->ValidationFailed);

    // A new list gives back the colours, then colours its own fields; the
    // program's handler stays the one saved first.
    Form->SetRequiredFields("edNote");
    EXPECT_EQ(plain, Form->edCustomer->Color());
    EXPECT_EQ(RequiredFieldColor, edNote->Color());
    Form->btnOk->Click();
    EXPECT_EQ((std::vector<std::string>{"E;000037", "I;000004", "E;000037"}), DialogCodes())
        << "the second list's empty field is reported; the submission between showed its job";
    // The page holding the empty field is brought forward before the field takes the focus.
    EXPECT_EQ(Form->tsOption1, Form->pgOption->ActivePage());
    EXPECT_EQ(edNote, Form->ActiveControl());
    edNote->SetText("x");
    Form->btnOk->Click();
    EXPECT_EQ(2, GetOrdProp(Form, "Submitted"));
}

TEST_F(BaseGeneTest, ABlankDateMaskIsEmpty)
{
    NewProgramForm();
    Form->edPrintDate->SetEditMask("9999/99/99;1; ");
    Form->edPrintDate->SetText("");
    // Text that equals the blank mask counts as empty.
    EXPECT_TRUE(Form->IsEmptyControl(Form->edPrintDate));
    Form->edPrintDate->SetText("2003/01/15");
    EXPECT_FALSE(Form->IsEmptyControl(Form->edPrintDate));
    // Checking emptiness changes the text for a while; it is put back afterwards.
    EXPECT_EQ("2003/01/15", Form->edPrintDate->Text()) << "the text is put back";
    EXPECT_FALSE(Form->IsEmptyControl(Form->btnOk)) << "no text, never empty";
}

// ---------------------------------------------------------------------------
// Messages

TEST_F(BaseGeneTest, DialogsWhilePagesChangeAndFocusAfterAnError)
{
    NewProgramForm();
    // Every focus move updates LastFocused.
    Form->Show();
    Form->edCustomer->SetFocus();
    ASSERT_EQ(Form->edCustomer, Form->LastFocused) << "every focus move is remembered";
    Form->ChangingPage = true;
    // While pages change, non-error dialogs are dropped and return 0; errors are still shown.
    EXPECT_EQ(0, Form->ShowDialog("w", mtWarning, MsgDlgButton(mbOK)));
    EXPECT_TRUE(Dialogs.Records().empty()) << "suppressed";
    Form->ShowDialog("e", mtError, MsgDlgButton(mbOK));
    EXPECT_EQ(1u, Dialogs.Records().size()) << "errors are shown";
    Form->ChangingPage = false;

    // After an error the focus goes back to the control that had it last;
    // after a warning it stays.
    Form->btnOk->SetFocus();
    Form->LastFocused = Form->edCustomer;
    // After a warning the focus stays on OK, even though LastFocused points elsewhere.
    Form->ShowMessages("W;000014");
    EXPECT_EQ(Form->btnOk, Form->ActiveControl());
    Form->LastFocused = Form->edCustomer;
    Form->ShowMessages("E;000005");
    // After an error the focus returns to LastFocused.
    EXPECT_EQ(Form->edCustomer, Form->ActiveControl());
    ASSERT_EQ(3u, Dialogs.Records().size());
    // The OK button carries the localised caption.
    EXPECT_EQ("确定", Dialogs.Records()[2].ButtonCaptions.at(0));
    // Only codes passed to ShowMessages are collected, each followed by "; ". ShowDialog texts are
    // not collected.
    EXPECT_EQ("W;000014; E;000005; ", Form->MessageCodes);
}

} // namespace
