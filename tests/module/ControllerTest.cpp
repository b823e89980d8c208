// The host controller of a module: the export, the notifications the host
// hears, the operations on a controller with and without a form, and run
// requests from the host.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "forms/KVForm.h"
#include "module/DLLBTCtrller.h"
#include "module/DLLFunc.h"
#include "platform/os/Library.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "suite/appserver/SystemDb.h"
#include "../forms/FormHostSupport.h"
#include "../platform/ui/UiTestSupport.h"

namespace {

// HostParams builds a zero-based variant array of the first count host parameters: the user "796",
// the database "DEMO" twice, 0 and "extra". count must lie between 1 and 5, the size of all.
// Passing 4 drops "extra", and the form then refuses to start.
Variant HostParams(int count = 5)
{
    const std::vector<Variant> all = {"796", "DEMO", "DEMO", 0, "extra"};
    Variant params = VarArrayCreate({0, count - 1});
    for (int i = 0; i < count; ++i) params[i] = all[i];
    return params;
}

// [mode, [byName, [texts, data]]] with one control name per value.
Variant RunRequestArray(int mode, const std::vector<std::string>& names, bool byName = true)
{
    // Each control name becomes a [caption, name] pair, and every entry carries the same data
    // "value". For example, {"edCustomr", "edCustomer"} yields two entries, and
    // RunRequestsFromTheHost shows that only the last one decides.
    Variant texts = VarArrayCreate({0, static_cast<int>(names.size()) - 1});
    Variant data = VarArrayCreate({0, static_cast<int>(names.size()) - 1});
    for (std::size_t i = 0; i < names.size(); ++i) {
        texts[static_cast<int>(i)] = VarArrayOf({"caption", names[i]});
        data[static_cast<int>(i)] = "value";
    }
    return VarArrayOf({mode, VarArrayOf({byName, VarArrayOf({texts, data})})});
}

// The test module library, loaded once as the host loads it.
TDLLBaseController* NewModuleController()
{
    // The static keeps the library loaded from the first call until the program ends, so every
    // controller made here comes from one loaded copy. A failed load throws with the loader's own
    // error text.
    static std::unique_ptr<os::TLibrary> library = os::TLibrary::LoadFile(TEST_MODULE_PATH);
    if (!library) throw std::runtime_error(os::TLibrary::LastLoadError());
    // The export is found by name and called. Each call hands back a new controller that the
    // caller owns, which is why the callers wrap it in a unique_ptr.
    auto* getController = library->GetProc<TDLLBaseController*()>("GetController");
    if (!getController) throw std::runtime_error("no GetController");
    return getController();
}

// Each test gets a fresh module controller whose notification codes are appended to notes in
// arrival order. Across the tests, 256 follows CreateForm, 272 follows showing, 288 follows
// hiding, and 304 follows the form being freed.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application is initialised before any controller or form is made.
        Application->Initialize();
        NewController();
    }
    void TearDown() override
    {
        // Resetting the controller frees any form it still holds. The messages left pending are
        // then processed so none carries into the next test.
        controller.reset();
        Application->ProcessMessages();
    }
    void NewController()
    {
        controller.reset(NewModuleController());
        controller->OnNotify = [this](std::int32_t code, TObject*) { notes.push_back(code); };
    }
    // The module's form, as the host reaches it through its window handle.
    TfrmBaseBatch* Form() const
    {
        // Form is null when the handle names no control or the control is not a TfrmBaseBatch.
        // Count reads a published ordinal property by name, so it needs a live form.
        return dynamic_cast<TfrmBaseBatch*>(Application->FindControl(controller->GetHandle()));
    }
    std::int64_t Count(const char* name) const { return GetOrdProp(Form(), name); }

    // The forms connect to an in-process application server.
    formtest::TClientInstallation installation;
    // dialogs collects the message dialogs shown during a test; tests read them through Records.
    TDialogRecorder dialogs;
    std::unique_ptr<TDLLBaseController> controller;
    std::vector<std::int32_t> notes;
};

// The controller units linked into this program, which has no form class.
TEST(ControllerUnitsTest, ExportNeedsARegisteredControllerClass)
{
    // The registered class is saved and restored, so the two GetController calls below still get a
    // controller. With nullptr, the export throws EPlatformError with that exact text.
    const TDLLControllerClass saved = DLLControllerClass;
    DLLControllerClass = nullptr;
    try {
        GetController();
        ADD_FAILURE() << "no exception";
    } catch (const EPlatformError& e) {
        EXPECT_STREQ("KVT DLL Internal Error :\rNot Assign \"DLLControllerClass\" varible", e.what());
    }
    DLLControllerClass = saved;

    std::unique_ptr<TDLLBaseController> one(GetController()), other(GetController());
    EXPECT_NE(one.get(), other.get());
}

TEST(ControllerUnitsTest, CreateFormNeedsARegisteredFormClass)
{
    // This program registers no form class, so CreateForm throws and leaves the controller without
    // a form.
    std::unique_ptr<TDLLBaseController> controller(GetController());
    try {
        controller->CreateForm(HostParams());
        ADD_FAILURE() << "no exception";
    } catch (const EPlatformError& e) {
        EXPECT_STREQ("KVT DLL Internal Error :\rNot Assign \"frmBaseBatchClass\" varible", e.what());
    }
    EXPECT_TRUE(controller->FormIsNil());
}

TEST_F(ControllerTest, TwoControllersHaveTheirOwnForms)
{
    std::unique_ptr<TDLLBaseController> other(NewModuleController());
    // CreateForm answers 0 on success. Freeing the other controller must leave this controller's
    // form in place.
    ASSERT_EQ(0, controller->CreateForm(HostParams()));
    ASSERT_EQ(0, other->CreateForm(HostParams()));
    EXPECT_NE(controller->GetHandle(), other->GetHandle());
    other.reset();
    EXPECT_FALSE(controller->FormIsNil());
}

TEST_F(ControllerTest, WithoutAFormEveryOperationAnswersQuietly)
{
    // With no form, GetVersion is empty, the visibility and handle are 0, and ShowModal gives 2.
    // GetContext and both run calls give -1, and the context argument is left unchanged.
    // SetVisible and FreeForm do nothing and raise no notification.
    Variant context = "untouched";
    EXPECT_FALSE(controller->GetVersion().has_value());
    EXPECT_EQ(0, controller->GetVisible());
    EXPECT_EQ(0, controller->GetHandle());
    EXPECT_EQ(2, controller->ShowModal().AsInteger());
    EXPECT_EQ(-1, controller->GetContext(context));
    EXPECT_EQ("untouched", context.AsString());
    EXPECT_TRUE(controller->FormIsNil());
    EXPECT_EQ(-1, controller->RunRequest(VarArrayOf({0, RunRequestArray(1, {"edCustomer"})})));
    EXPECT_EQ(-1, controller->ExecuteCommand(5, RunRequestArray(1, {"edCustomer"})));
    controller->SetVisible(-1);
    controller->FreeForm();
    EXPECT_TRUE(notes.empty());
}

TEST_F(ControllerTest, UserCancelRunsTheNotificationsInOrder)
{
    ASSERT_EQ(0, controller->CreateForm(HostParams()));
    EXPECT_EQ(std::vector<std::int32_t>{256}, notes);
    EXPECT_EQ(0, controller->GetVisible()) << "hidden until the host shows it";
    EXPECT_EQ("870401-0.00.00", controller->GetVersion().value());
    EXPECT_NE(0, controller->GetHandle());

    Variant context;
    ASSERT_EQ(0, controller->GetContext(context));
    // The context has four elements, 0 to 3, and the first two echo the host's user and database.
    EXPECT_EQ(0, VarArrayLowBound(context, 1));
    EXPECT_EQ(3, VarArrayHighBound(context, 1));
    EXPECT_EQ("796", context[0].AsString());
    EXPECT_EQ("DEMO", context[1].AsString());

    controller->SetVisible(-1);
    EXPECT_EQ(-1, controller->GetVisible());
    // Cancel only posts the close, so 272 is followed by 304 after messages are processed.
    // ResultCode then reads 2, the same value ShowModal gives without a form.
    Form()->btnCancel->Click();
    Application->ProcessMessages();
    EXPECT_EQ((std::vector<std::int32_t>{256, 272, 304}), notes);
    EXPECT_TRUE(controller->FormIsNil());
    EXPECT_EQ(2, controller->ResultCode);
}

TEST_F(ControllerTest, FreeingTheControllerFreesItsForm)
{
    ASSERT_EQ(0, controller->CreateForm(HostParams()));
    const HWND handle = controller->GetHandle();
    // The form is never freed directly here; resetting the controller frees it, sends 304, and the
    // old handle then finds no control.
    Form()->btnOk->Click();
    controller.reset();
    EXPECT_EQ((std::vector<std::int32_t>{256, 304}), notes);
    EXPECT_EQ(nullptr, Application->FindControl(handle));
}

TEST_F(ControllerTest, ResultOfASubmissionReachesTheHost)
{
    ASSERT_EQ(0, controller->CreateForm(HostParams()));
    Form()->btnOk->Click();
    // A submission leaves ResultCode 1 and the job number in ResultValue. The job is looked up in
    // the system database under the installation's data folder.
    controller->FreeForm();
    EXPECT_EQ(1, controller->ResultCode);
    // The number the server gave the job it stored.
    const std::string jobNo = controller->ResultValue.AsString();
    const auto job = TSystemDb(installation.Install() + "data/system.db").FindJob(jobNo);
    ASSERT_TRUE(job.has_value()) << jobNo;
    EXPECT_EQ("XYZR01", job->ProgramID);
    EXPECT_EQ("796", job->User);
    EXPECT_EQ("DEMO", job->Database);
    EXPECT_TRUE(controller->FormIsNil());
}

TEST_F(ControllerTest, ShowingAMinimisedFormRestoresIt)
{
    ASSERT_EQ(0, controller->CreateForm(HostParams()));
    controller->SetVisible(-1);
    // The minimised form is hidden (288), then SetVisible(1) shows it again (272) and restores the
    // window state to normal. Visibility then reads -1.
    Form()->SetWindowState(wsMinimized);
    controller->SetVisible(0);
    EXPECT_EQ(0, controller->GetVisible());
    controller->SetVisible(1);
    EXPECT_EQ(wsNormal, Form()->WindowState());
    EXPECT_EQ(-1, controller->GetVisible());
    EXPECT_EQ((std::vector<std::int32_t>{256, 272, 288, 272}), notes);
}

TEST_F(ControllerTest, SecondCreateFormDoesNotChainTheHooks)
{
    ASSERT_EQ(0, controller->CreateForm(HostParams()));
    // A second CreateForm on a live form answers -1. After the form is shown, Shows reads 1, so
    // the show handler was not hooked twice and only one 272 arrives.
    EXPECT_EQ(-1, controller->CreateForm(HostParams())) << "a form initialises once";
    controller->SetVisible(-1);
    EXPECT_EQ(1, Count("Shows")) << "the form's own show handler runs once";
    EXPECT_EQ((std::vector<std::int32_t>{256, 272}), notes);
}

TEST_F(ControllerTest, FourHostParametersShowTheMessageAndCloseTheForm)
{
    // With four parameters, CreateForm still returns 0 but shows error 000038 and posts a close.
    // Only processing messages frees the form and sends 304.
    ASSERT_EQ(0, controller->CreateForm(HostParams(4)));
    ASSERT_EQ(1u, dialogs.Records().size());
    EXPECT_EQ(mtError, dialogs.Records()[0].Type);
    EXPECT_NE(std::string::npos, dialogs.Records()[0].Text.find("ID= 000038"));
    EXPECT_FALSE(controller->FormIsNil()) << "the close is posted, not sent";
    Application->ProcessMessages();
    EXPECT_TRUE(controller->FormIsNil());
    EXPECT_EQ((std::vector<std::int32_t>{256, 304}), notes);
}

TEST_F(ControllerTest, RunRequestsFromTheHost)
{
    // submitted and directRuns are the form's Submitted and DirectRuns counters. warned is whether
    // a dialog with ID 000014 appeared, and closed is whether the form is gone once messages are
    // processed.
    struct Case {
        const char* name;
        int mode;
        std::vector<std::string> controls;
        int submitted, directRuns;
        bool warned, closed;
    };
    const std::vector<Case> cases = {
        {"check only", 0, {"edCustomer"}, 0, 0, false, false},
        // A background submission closes the form, as OK does.
        {"background", 1, {"edCustomer"}, 1, 0, false, true},
        // Only the last entry decides; a button takes no value.
        {"last entry a button", 1, {"edCustomer", "btnOk"}, 0, 0, true, false},
        {"last entry decides", 1, {"edCustomr", "edCustomer"}, 1, 0, false, true},
        {"direct and close", 5, {"edCustomer"}, 0, 1, false, true},
        {"other unattended mode only closes", 3, {"edCustomer"}, 0, 0, false, true},
        {"misspelt control", 1, {"edCustomr"}, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own controller and recorder, so the counters and dialogs of one case
        // cannot leak into the next. The request is wrapped as [0, request].
        NewController();
        TDialogRecorder recorder;
        ASSERT_EQ(0, controller->CreateForm(HostParams()));
        TfrmBaseBatch* form = Form();
        EXPECT_EQ(0, controller->RunRequest(VarArrayOf({0, RunRequestArray(c.mode, c.controls)})));
        EXPECT_EQ(c.submitted, Count("Submitted"));
        EXPECT_EQ(c.directRuns, Count("DirectRuns"));
        // Background submissions show the job message; only the warning
        // about control names counts here.
        int warnings = 0;
        for (const TDialogRecord& r : recorder.Records())
            if (r.Text.find("ID= 000014") != std::string::npos) ++warnings;
        EXPECT_EQ(c.warned ? 1 : 0, warnings);
        // Converted is expected in every case, including check-only and warned ones.
        EXPECT_TRUE(form->Converted);
        Application->ProcessMessages();
        EXPECT_EQ(c.closed, controller->FormIsNil());
    }
}

TEST_F(ControllerTest, WrongRequestShapesAndCommandsGiveMinusOne)
{
    ASSERT_EQ(0, controller->CreateForm(HostParams()));
    // An empty variant, a null, and a one-element array all answer -1. Command 4 is refused
    // without a submission, while command 5 with the same mode-1 request submits once.
    EXPECT_EQ(-1, controller->RunRequest(Variant()));
    EXPECT_EQ(-1, controller->RunRequest(Variant::Null()));
    EXPECT_EQ(-1, controller->RunRequest(VarArrayOf({0})));
    EXPECT_EQ(-1, controller->ExecuteCommand(4, RunRequestArray(1, {"edCustomer"})));
    EXPECT_EQ(0, Count("Submitted"));
    EXPECT_EQ(0, controller->ExecuteCommand(5, RunRequestArray(1, {"edCustomer"})));
    EXPECT_EQ(1, Count("Submitted"));
}

} // namespace
