// The run-option form against the application server daemon over its
// socket: the jobs it submits reach the daemon's queue and its runner, as
// with the server in the process.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FormHostSupport.h"
#include "RunOptionForm.h"
#include "platform/midas/SocketConnection.h"
#include "platform/ui/Dialogs.h"
#include "suite/appserver/DaemonProcess.h"
#include "../platform/ui/UiTestSupport.h"

namespace {

using formtest::HostParams;

// The daemon in the installation's folder on a free loopback port, the
// client configuration naming it by host name (so the forms use the socket)
// and the process's login its admin user.
class BaseOptSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application->Initialize();
        Daemon = std::make_unique<appservertest::TDaemon>(
            std::vector<std::string>{"--install", Install.Install(), "--port", "0"});
        const int port = Daemon->Port();
        ASSERT_GT(port, 0) << Daemon->Output();
        testsupport::WriteFile(Install.Install() + "OrvaneC.ini",
                               "[Server Information]\nComputerName=localhost\nServerPort=" + std::to_string(port) + "\n");
        midas::SetDefaultLogin(appservertest::TestLogin);
    }
    void TearDown() override
    {
        Application->ProcessMessages();
        midas::SetDefaultLogin(TMidasLogin{});
    }

    TfrmTEST* InitializedForm()
    {
        auto* form = NewForm<TfrmTEST>(nullptr);
        form->SetModuleFileName("/opt/orvane/lib/TESTC.so");
        form->Manager = Variant(IAutoObjectPtr(Manager));
        EXPECT_TRUE(form->Initialize(HostParams())) << form->MessageText;
        EXPECT_FALSE(form->LocalServer) << "over the socket";
        return form;
    }
    std::string Data() const { return Install.Install() + "data/"; }

    formtest::TClientInstallation Install{"localhost", 0};
    std::unique_ptr<appservertest::TDaemon> Daemon;
    std::shared_ptr<formtest::TFakeManager> Manager = std::make_shared<formtest::TFakeManager>();
    TDialogRecorder Dialogs;
};

TEST_F(BaseOptSocketTest, EachRunModeReachesTheDaemonsQueueAndRuns)
{
    // The daemon stores the job for the logged-in user.
    runoptiontest::CheckEachRunMode([this] { return InitializedForm(); }, Data(), "admin");
}

TEST_F(BaseOptSocketTest, ATimedJobRunsWhenItIsDue)
{
    runoptiontest::CheckTimedJobRunsWhenDue(*InitializedForm(), Data());
}

} // namespace
