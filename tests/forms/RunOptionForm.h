#pragma once
// Shared by the run-option form's tests: the window of the program "TEST",
// whose server library TESTS.so the application server's runner runs (its
// first option value "OK" makes it succeed), and the job as the server
// stored it in its JOBS table.
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "forms/BaseOpt.h"
#include "forms/MakeComponent.h"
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
        SetOptionCount(1);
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

} // namespace runoptiontest
