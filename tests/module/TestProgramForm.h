#pragma once
// A small batch program form for the module tests: OK submits a job to the
// application server and records the job number it gave, Cancel records a
// cancel, direct processing counts its runs and runs the job for real (the
// server library XYZR01S.so). A run request that names edFailure makes OK
// raise, as a program failing inside its submission does. Both the test
// module library and the
// test programs use it.
#include <string>

#include "forms/BaseBatchCF.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/StdCtrls.h"

class TfrmXYZR01 : public TfrmBaseBatch {
public:
    static const TClassInfo& StaticClass()
    {
        static const TClassInfo info = TClassBuilder<TfrmXYZR01>("TfrmXYZR01", TfrmBaseBatch::StaticClass())
                                           .Field("edCustomer", &TfrmXYZR01::edCustomer)
                                           .Field("edFailure", &TfrmXYZR01::edFailure)
                                           .Field("Submitted", &TfrmXYZR01::Submitted)
                                           .Field("DirectRuns", &TfrmXYZR01::DirectRuns)
                                           .Field("Shows", &TfrmXYZR01::Shows)
                                           .Build();
        return info;
    }
    const TClassInfo& ClassType() const override { return StaticClass(); }

    explicit TfrmXYZR01(TComponent* AOwner) : TfrmBaseBatch(AOwner)
    {
        SetName("frmXYZR01");
        edCustomer = new TEdit(this);
        edCustomer->SetName("edCustomer");
        edCustomer->SetParent(this);
        edFailure = new TEdit(this);
        edFailure->SetName("edFailure");
        edFailure->SetParent(this);
        // OK submits the job to the application server's queue and reports
        // the number the server gave, shown or only recorded as the host's
        // run request asked.
        btnOk->OnClick = [this](TObject* Sender) {
            if (RequestNames("edFailure")) throw EPlatformError("The submission failed");
            ++Submitted;
            btnOkClick(Sender);
        };
        btnCancel->OnClick = [this](TObject*) {
            ResultCode = 2;
            Close();
        };
        btnQuery->OnClick = [this](TObject* Sender) {
            ++DirectRuns;
            btnQueryClick(Sender);
        };
    }

    void FormShow(TObject* Sender) override
    {
        TfrmBaseBatch::FormShow(Sender);
        ++Shows;
    }

    // Whether the host's last run request names the control.
    bool RequestNames(const std::string& control) const
    {
        if (!VarIsArray(HostRequest) || !VarIsArray(HostRequest[1]) || !VarIsArray(HostRequest[1][1])) return false;
        const Variant& texts = HostRequest[1][1][0];
        for (int i = VarArrayLowBound(texts, 1); i <= VarArrayHighBound(texts, 1); ++i)
            if (VarToStr(texts[i][1]) == control) return true;
        return false;
    }

    TEdit* edCustomer = nullptr;
    TEdit* edFailure = nullptr;
    int Submitted = 0;
    int DirectRuns = 0;
    int Shows = 0;
};
