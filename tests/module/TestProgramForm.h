#pragma once
// A small batch program form for the module tests: OK submits a job to the
// application server and records the job number it gave, Cancel records a
// cancel, direct processing counts its runs and runs the job for real (the
// server library XYZR01S.so). A run request that names edFailure makes OK
// raise, as a program failing inside its submission does.
// Its first option page carries the suite's option controls (a check box, a
// period of three radio buttons, a day count, an hour interval, a cut-off
// date and a date range panel, both date fields) for scripts, condition
// schemes and the gui tests to drive. Both the test module library and the
// test programs use it.
#include <string>

#include "controls/BtChkBox.h"
#include "controls/KvRadioButton.h"
#include "controls/KvSpin.h"
#include "controls/KvtEdit.h"
#include "controls/SelectPnl.h"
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
                                           .Field("chkDetail", &TfrmXYZR01::chkDetail)
                                           .Field("rdoDaily", &TfrmXYZR01::rdoDaily)
                                           .Field("rdoWeekly", &TfrmXYZR01::rdoWeekly)
                                           .Field("rdoMonthly", &TfrmXYZR01::rdoMonthly)
                                           .Field("speDays", &TfrmXYZR01::speDays)
                                           .Field("edHours", &TfrmXYZR01::edHours)
                                           .Field("meCutoff", &TfrmXYZR01::meCutoff)
                                           .Field("spPeriod", &TfrmXYZR01::spPeriod)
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
        BuildOptionPage();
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

    // The option controls on tsOption1.
    void BuildOptionPage()
    {
        auto make = [this](auto* control, const char* name, int left, int top, int width, int height) {
            control->SetName(name);
            control->SetParent(tsOption1);
            control->SetBounds(left, top, width, height);
            return control;
        };
        chkDetail = make(new TBitCheckBox(this), "chkDetail", 16, 16, 120, 17);
        chkDetail->SetCaption("打印明细");
        rdoDaily = make(new TKvRadioButton(this), "rdoDaily", 16, 48, 80, 17);
        rdoDaily->SetCaption("每天");
        rdoWeekly = make(new TKvRadioButton(this), "rdoWeekly", 16, 72, 80, 17);
        rdoWeekly->SetCaption("每周");
        rdoMonthly = make(new TKvRadioButton(this), "rdoMonthly", 16, 96, 80, 17);
        rdoMonthly->SetCaption("每月");
        rdoDaily->SetChecked(true);
        speDays = make(new TKvSpinEdit(this), "speDays", 120, 60, 60, 21);
        speDays->SetMinValue(1);
        speDays->SetMaxValue(31);
        speDays->SetValue(1);
        edHours = make(new TKvEdit(this), "edHours", 56, 132, 40, 21);
        edHours->SetCaption("每隔");
        edHours->SetText("1");
        meCutoff = make(new TMaskEdit(this), "meCutoff", 200, 16, 85, 21);
        spPeriod = make(new TSelectPanel(this), "spPeriod", 16, 160, 353, 45);
        spPeriod->SetCaption("期间");
    }

    void DeclareProgram() override
    {
        TfrmBaseBatch::DeclareProgram();
        SetDateFields("meCutoff,spPeriod");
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
    TBitCheckBox* chkDetail = nullptr;
    TKvRadioButton *rdoDaily = nullptr, *rdoWeekly = nullptr, *rdoMonthly = nullptr;
    TKvSpinEdit* speDays = nullptr;
    TKvEdit* edHours = nullptr;
    TMaskEdit* meCutoff = nullptr;
    TSelectPanel* spPeriod = nullptr;
    int Submitted = 0;
    int DirectRuns = 0;
    int Shows = 0;
};
