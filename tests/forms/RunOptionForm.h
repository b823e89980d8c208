#pragma once
// Shared by the run-option form's tests, with the server in the process and
// over the socket: the window of the program "TEST", whose server library
// TESTS.so the application server's runner runs (its first option value
// "OK" makes it succeed), the job as the server stored it in its JOBS
// table, and the checks of submitted jobs.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FormHostSupport.h"
#include "forms/BaseOpt.h"
#include "forms/MakeComponent.h"
#include "platform/core/DateTime.h"
#include "platform/ui/Dialogs.h"
#include "suite/appserver/AppServer.h"
#include "suite/appserver/SystemDb.h"

class TfrmTEST : public TfrmBaseOpt {
public:
    static const TClassInfo& StaticClass()
    {
        static const TClassInfo info = TClassBuilder<TfrmTEST>("TfrmTEST", TfrmBaseOpt::StaticClass()).Build();
        return info;
    }
    const TClassInfo& ClassType() const override { return StaticClass(); }

    explicit TfrmTEST(TComponent* AOwner) : TfrmBaseOpt(AOwner)
    {
        SetName("frmTEST");
        edAction = MakeComponent<TEdit>(this, tsOption1, "edAction");
        edAction->SetText("OK");
    }

    void DeclareProgram() override
    {
        TfrmBaseOpt::DeclareProgram();
        // A module file names a program of at least six characters.
        SetProgramID("TEST");
        // A batch program: its server library takes the batch run array.
        ProgramKind = "B";
        SetOptionCount(OwnOptions);
    }
    bool CollectOptionTexts(Variant& Texts, std::int32_t N) override
    {
        const bool ok = TfrmBaseOpt::CollectOptionTexts(Texts, N);
        Texts[1] = VarArrayOf({"动作", "edAction"});
        return ok;
    }
    bool CollectOptionValues(Variant& Values, std::int32_t N) override
    {
        const bool ok = TfrmBaseOpt::CollectOptionValues(Values, N);
        Values[1] = edAction->Text();
        return ok;
    }

    TEdit* edAction = nullptr;
    // The program's own options (the action first).
    int OwnOptions = 1;
};

namespace runoptiontest {

// The job as stored in the server's system.db of the data folder.
inline std::optional<TJobRecord> StoredJob(const std::string& dataFolder, const std::string& jobNo)
{
    TSystemDb db(dataFolder + "system.db");
    return db.FindJob(jobNo);
}

inline int StoredJobCount(const std::string& dataFolder)
{
    TSystemDb db(dataFolder + "system.db");
    return db.Execute("SELECT COUNT(*) FROM JOBS").Rows.at(0).at(0).AsInteger();
}

// The job once the runner has finished it (or after a minute).
inline TJobRecord FinishedJob(const std::string& dataFolder, const std::string& jobNo)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const auto job = StoredJob(dataFolder, jobNo);
        if (!job) return TJobRecord{};
        if ((job->Status != JobQueued && job->Status != JobRunning) || std::chrono::steady_clock::now() > deadline)
            return *job;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A job in each run mode, each from a new initialised form: it reaches the
// server's queue with the environment elements exactly as sent, its run
// mode and run time stored, and the server's runner runs it. `user` is the
// user the server stores the job for.
inline void CheckEachRunMode(const std::function<TfrmTEST*()>& newForm, const std::string& dataFolder,
                             const std::string& user)
{
    struct Case {
        const char* name;
        std::function<void(TfrmTEST&)> choose;
        int mode;
        const char* runTime; // the stored run time; nullptr: the submission's time
    };
    const Case cases[] = {
        {"queue", [](TfrmTEST& f) { f.rdoQueue->SetChecked(true); }, 0, nullptr},
        {"at once", [](TfrmTEST& f) { f.rdoRealTime->SetChecked(true); }, 1, nullptr},
        {"at a date and time",
         [](TfrmTEST& f) {
             f.rdoExceptTime->SetChecked(true);
             f.edDate->SetText("2003/05/01");
             f.edHour->SetText("10");
             f.edMin->SetText("20");
             f.edSec->SetText("30");
         },
         2, "2003-05-01 10:20:30.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDialogRecorder dialogs;
        TfrmTEST* form = newForm();
        const HWND handle = form->Handle();
        c.choose(*form);
        const double before = Now();
        form->btnOk->Click();
        ASSERT_EQ(1, form->ResultCode) << (dialogs.Records().empty() ? "" : dialogs.Records().back().Text);
        const std::string jobNo = form->ResultValue.AsString();
        ASSERT_EQ(0u, jobNo.find(FormatDateTime("yyyymmdd", Date()))) << "the server's numbering: " << jobNo;
        ASSERT_EQ(1u, dialogs.Records().size());
        EXPECT_EQ("I;000004:" + jobNo + "||", dialogs.Records()[0].Text);

        const TJobRecord job = FinishedJob(dataFolder, jobNo);
        ASSERT_EQ(jobNo, job.JobNo);
        const Variant& sent = form->Parameters[0];
        const Variant& stored = job.Params[0];
        ASSERT_EQ(12, VarArrayHighBound(stored, 1));
        for (int i = 1; i <= 12; ++i) EXPECT_EQ(VariantText(sent[i]), VariantText(stored[i])) << "element " << i;
        EXPECT_EQ("TEST", stored[1].AsString());
        EXPECT_EQ(12, stored[2].AsInteger());
        EXPECT_EQ(2, stored[3].AsInteger()) << "the action and the print date";
        EXPECT_EQ("U01", stored[5].AsString());
        EXPECT_EQ("TESTS.Class1", stored[8].AsString());
        EXPECT_EQ("B", stored[9].AsString());
        EXPECT_EQ(c.mode, stored[10].AsInteger());
        EXPECT_EQ(varDate, VarType(stored[11]));
        if (c.runTime) {
            EXPECT_EQ(c.runTime, StoredDateTime(stored[11].AsDateTime()));
        } else {
            EXPECT_GE(stored[11].AsDateTime(), before - 1.0 / 86400) << "now";
            EXPECT_LE(stored[11].AsDateTime(), Now());
        }
        EXPECT_EQ("", stored[12].AsString()) << "no receivers";
        EXPECT_EQ(c.mode, job.RunMode);
        if (c.runTime) { EXPECT_EQ(c.runTime, job.RunTime); }
        EXPECT_EQ(user, job.User);
        EXPECT_EQ("done", job.Status) << job.Messages;
        EXPECT_NE(std::string::npos, job.Messages.find("TEST ran " + jobNo)) << job.Messages;

        Application->ProcessMessages();
        EXPECT_EQ(nullptr, Application->FindControl(handle)) << "OK closes the form after the submission";
    }
}

// A job timed two whole seconds ahead (at least) waits in the queue and
// the runner starts it within a second of its time, never before.
inline void CheckTimedJobRunsWhenDue(TfrmTEST& form, const std::string& dataFolder)
{
    const TDateTime due = std::ceil((Now() + 2.0 / 86400) * 86400) / 86400;
    int h = 0, n = 0, s = 0, ms = 0;
    DecodeTime(due, h, n, s, ms);
    form.rdoExceptTime->SetChecked(true);
    form.edDate->SetText(FormatDateTime("yyyy/mm/dd", due));
    form.edHour->SetText(IntToStr(h));
    form.edMin->SetText(IntToStr(n));
    form.edSec->SetText(IntToStr(s));
    form.btnOk->Click();
    ASSERT_EQ(1, form.ResultCode);
    const std::string jobNo = form.ResultValue.AsString();
    EXPECT_EQ(JobQueued, StoredJob(dataFolder, jobNo)->Status) << "not before its time";
    const TJobRecord job = FinishedJob(dataFolder, jobNo);
    EXPECT_EQ("done", job.Status) << job.Messages;
    EXPECT_EQ(StoredDateTime(due), job.RunTime);
    const double started = StoredDateTimeValue(job.Started);
    EXPECT_GE(started, StoredDateTimeValue(job.RunTime)) << job.Started << " / " << job.RunTime;
    EXPECT_LE((started - StoredDateTimeValue(job.RunTime)) * 86400, 1.0) << job.Started << " / " << job.RunTime;
}

// A run-option form of the test program (or of a program derived from it)
// against the in-process server of a temporary installation, its dialogs
// recorded; the form is freed after the test unless it freed itself.
class TRunFormTest : public ::testing::Test {
protected:
    void SetUp() override { Application->Initialize(); }
    void TearDown() override
    {
        if (Alive()) Form->Free();
        Application->ProcessMessages();
        // A recorded quick-pick request holds the host object, which holds
        // the quick pick: the cycle would outlive the test.
        Manager->QuickPick->Requests.clear();
    }

    template <class T = TfrmTEST>
    T* NewRunForm(const std::string& module = "/opt/orvane/lib/TESTC.so")
    {
        T* form = NewForm<T>(nullptr);
        Form = form;
        Handle = Form->Handle();
        Form->SetModuleFileName(module);
        Form->Manager = Variant(IAutoObjectPtr(Manager));
        return form;
    }
    template <class T = TfrmTEST>
    T* InitializedForm()
    {
        T* form = NewRunForm<T>();
        EXPECT_TRUE(form->Initialize(formtest::HostParams())) << form->MessageText;
        return form;
    }
    bool Alive() const { return Form && Application->FindControl(Handle) == Form; }
    std::string Data() const { return Install.Install() + "data/"; }
    std::vector<std::string> DialogTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& r : Dialogs.Records()) texts.push_back(r.Text);
        return texts;
    }

    formtest::TClientInstallation Install;
    std::shared_ptr<formtest::TFakeManager> Manager = std::make_shared<formtest::TFakeManager>();
    TDialogRecorder Dialogs;
    TfrmBaseOpt* Form = nullptr;
    HWND Handle = 0;
};

} // namespace runoptiontest
