#pragma once
// TfrmBaseOpt: the option form that submits background jobs, between the
// generic form and the batch form.
//
// The system page gets the run mode of a job (queue, at once, or at a date
// and time), and the choice to notify users when it is done; the bottom
// panel gets a drop-down on OK that chooses whether the form closes after a
// submission. The form asks the server for the user's rights on the
// program, decides which control properties condition schemes store, keeps
// the required-field list consistent with the run mode, and submits the job
// on OK through the application server's Request.
//
// The periodic switch (btnPeriod) turns a job into one the server runs again
// and again: the page tsPeriodOption holds the run time, the cycle, the run
// range and the date rules of the program's dynamic date fields, which are
// sent as job parameter elements 3 (schedule) and 4 (date rules). The date
// arithmetic is the runtime library's (PeriodDates), the same the server
// uses for the later runs.
#include <cstdint>
#include <memory>
#include <string>

#include "controls/BtChkBox.h"
#include "controls/KvRadioButton.h"
#include "controls/KvSpin.h"
#include "controls/KvtEdit.h"
#include "forms/BaseGene.h"
#include "platform/ui/Spin.h"

// Whether the component's class is the named one or derives from it; for
// control classes a unit need not know.
bool IsOfClass(const TComponent* component, const std::string& name);

class TfrmBaseOpt : public TfrmBaseGene {
    ORVANE_CLASS_INFO
public:
    explicit TfrmBaseOpt(TComponent* AOwner);

    // --- Owned components -------------------------------------------------
    // The run mode on the system page.
    TGroupBox* grpGenTime = nullptr;
    TKvRadioButton* rdoRealTime = nullptr;   // run mode 1
    TKvRadioButton* rdoQueue = nullptr;      // run mode 0
    TKvRadioButton* rdoExceptTime = nullptr; // run mode 2, at edDate edHour:edMin:edSec
    TPanel* pnlTime = nullptr;
    TMaskEdit* edDate = nullptr;
    TF2Button* btnDate = nullptr;
    TKvSpinEdit* edHour = nullptr;
    TKvSpinEdit* edMin = nullptr;
    TKvSpinEdit* edSec = nullptr;
    TLabel* lblHour = nullptr;
    TLabel* lblMin = nullptr;
    TLabel* lblSec = nullptr;
    // Notification when the job is done.
    TBitCheckBox* chkNotify = nullptr;
    TF2Button* btnNotify = nullptr;
    // The drop-down of OK and the buttons that hold its pictures.
    TSpeedButton* btnSpd = nullptr;
    TBitBtn* btnOK01 = nullptr;
    TBitBtn* btnOK02 = nullptr;
    TPopupMenu* pmOKExit = nullptr;
    TMenuItem* miOKExit = nullptr;
    TMenuItem* miOKNoExit = nullptr;

    // The periodic switch on the bottom panel and its page.
    TSpeedButton* btnPeriod = nullptr;
    TTabSheet* tsPeriodOption = nullptr;
    TLabel* lblRunTime = nullptr;
    TSpinEdit* sePeriodHour = nullptr;
    TLabel* lblPeriodHour = nullptr;
    TSpinEdit* sePeriodMin = nullptr;
    TLabel* lblPeriodMin = nullptr;
    // The cycle: every N days, every N weeks on a weekday, every N months on
    // a day or on the k-th weekday, every H hours.
    TGroupBox* gbCycleStyle = nullptr;
    TKvRadioButton* rdoEveryday = nullptr;
    TKvRadioButton* rdoEveryWeek = nullptr;
    TKvRadioButton* rdoEveryMonth = nullptr;
    TKvRadioButton* rbEveryHour = nullptr;
    TPanel* pnDay = nullptr;
    TLabel* lblDay1 = nullptr;
    TKvSpinEdit* meDay = nullptr;
    TLabel* lblDay2 = nullptr;
    TPanel* pnWeek = nullptr;
    TLabel* lblWeek1 = nullptr;
    TKvSpinEdit* meWeek = nullptr;
    TLabel* lblWeek2 = nullptr;
    TComboBox* cboDayofWeek = nullptr;
    TPanel* pnMonth = nullptr;
    TKvRadioButton* rdomonth_1 = nullptr;
    TKvSpinEdit* meMonth_M1 = nullptr;
    TLabel* lblMonth1 = nullptr;
    TKvSpinEdit* meMonth_D = nullptr;
    TLabel* lblMonth2 = nullptr;
    TKvRadioButton* rdomonth_2 = nullptr;
    TKvSpinEdit* meMonth_M2 = nullptr;
    TLabel* lblMonth3 = nullptr;
    TComboBox* cbo1Month_M2 = nullptr;
    TComboBox* cbo2Month_M2 = nullptr;
    TPanel* pnEveryHour = nullptr;
    TDBLabel* lblEveryHour = nullptr;
    TKvEdit* edEveryHour = nullptr;
    TLabel* lblEveryHour2 = nullptr;
    // The run range.
    TGroupBox* gbCycleRang = nullptr;
    TDBLabel* lblStartDate = nullptr;
    TMaskEdit* meStartDate = nullptr;
    TF2Button* btnStartDate = nullptr;
    TKvRadioButton* rbCycleRang_1 = nullptr;
    TKvRadioButton* rbCycleRang_2 = nullptr;
    TKvSpinEdit* meCycleRang_2 = nullptr;
    TLabel* lblCycleRang_2 = nullptr;
    TKvRadioButton* rbCycleRang_3 = nullptr;
    TMaskEdit* meEndDate = nullptr;
    TF2Button* btnEndDate = nullptr;
    // The date rules of the dynamic date fields.
    TGroupBox* gbDynamicFields = nullptr;
    TLabel* lblDynamicField = nullptr;
    TComboBox* cbocondition = nullptr;
    TPanel* pnEdit = nullptr;
    TBitCheckBox* edChangeDate = nullptr;
    TLabel* lblRunDay = nullptr;
    TSpinEdit* seDay1 = nullptr;
    TComboBox* cboDay1 = nullptr;
    TComboBox* cboDay2 = nullptr;
    TKvSpinEdit* seDay2 = nullptr;
    TLabel* lblDays = nullptr;
    TPanel* pnSp = nullptr;
    TBitCheckBox* spChangeDate_B = nullptr;
    TSpinEdit* seDay_B1 = nullptr;
    TComboBox* cboDay_B1 = nullptr;
    TComboBox* cboDay_B2 = nullptr;
    TKvSpinEdit* seDay_B2 = nullptr;
    TLabel* lblDays_B = nullptr;
    TBitCheckBox* spChangeDate_E = nullptr;
    TSpinEdit* seDay_E1 = nullptr;
    TComboBox* cboDay_E1 = nullptr;
    TComboBox* cboDay_E2 = nullptr;
    TKvSpinEdit* seDay_E2 = nullptr;
    TLabel* lblDays_E = nullptr;

    // --- State ----------------------------------------------------------------
    // Close the form after a successful submission (the menu's last choice).
    bool CloseAfterOK = true;
    // The required fields of the run mode: "edDate" for a given time.
    std::string RunModeRequired;
    // True while the form itself sets the required fields.
    bool OwnRequiredCall = false;
    // The users told when the job is done (receiver XML); empty for none.
    std::string NotifyReceivers;
    // The company's portal settings ("StartupPortal", "Portal WS"), read
    // when the receiver dialog opens.
    std::string PortalFlag, PortalUrl;
    // The encoded cycle (EncodeCycle): [mode, value] as the server reads it.
    Variant Cycle;
    // The first run date (yyyymmdd) computed at the last submission; empty
    // for an hourly cycle.
    std::string FirstRunDateText;
    // One encoded date rule per item of cbocondition, in its order.
    std::unique_ptr<TStringList> DynamicFieldDefs;
    // The program's required fields as they stood when periodic mode was
    // first switched on, those of the cycle mode and those of the range.
    std::string ProgramRequired, CycleRequired, RangeRequired;
    // The periodic page has not been prepared since Initialize.
    bool PeriodPrepPending = false;
    // A rule control has been entered, so its changes are stored.
    bool DynamicEditArmed = false;

    // --- Event handlers -----------------------------------------------------
    void FormCreate(TObject* Sender) override;
    void FormShow(TObject* Sender) override;
    // rdoQueue and rdoRealTime: no time to give.
    void rdoQueueClick(TObject* Sender);
    void rdoExceptTimeClick(TObject* Sender);
    void chkNotifyClick(TObject* Sender);
    // The receiver dialog, from the portal when the company runs it.
    void btnNotifyClick(TObject* Sender);
    // The background submission.
    void btnOkClick(TObject* Sender);
    void btnCancelClick(TObject* Sender);
    void btnSpdClick(TObject* Sender);
    // Saving a scheme: the save dialog for the form's date fields, then the
    // scheme under the name given and the list loaded again.
    void btnInsertClick(TObject* Sender) override;
    void miOKExitClick(TObject* Sender);
    void miOKNoExitClick(TObject* Sender);
    // The periodic switch (its Down state is already switched).
    virtual void btnPeriodClick(TObject* Sender);
    void tsPeriodOptionShow(TObject* Sender);
    // The generic form's, then the next run shown on the system page.
    void pgOptionChange(TObject* Sender);
    void rdoEverydayClick(TObject* Sender);
    void rdoEveryWeekClick(TObject* Sender);
    void rdoEveryMonthClick(TObject* Sender);
    void rdomonth_1Click(TObject* Sender);
    void rdomonth_2Click(TObject* Sender);
    void rbEveryHourClick(TObject* Sender);
    void rbCycleRang_1Click(TObject* Sender);
    void rbCycleRang_2Click(TObject* Sender);
    void rbCycleRang_3Click(TObject* Sender);
    void meCycleRang_2Change(TObject* Sender);
    void meEndDateChange(TObject* Sender);
    void cboconditionChange(TObject* Sender);
    // The change boxes of the rules; the mode boxes; entering and changing
    // an offset, unit or days control.
    void ChangeDateClick(TObject* Sender);
    void RuleModeChange(TObject* Sender);
    void RuleControlEnter(TObject* Sender);
    void RuleControlChange(TObject* Sender);
    // Exit checks of the periodic page.
    void CountExit(TObject* Sender);
    void meMonth_DExit(TObject* Sender);
    void OffsetExit(TObject* Sender);
    void edEveryHourExit(TObject* Sender);
    void meEndDateExit(TObject* Sender);
    void edEveryHourKeyPress(TObject* Sender, char& Key);

    // --- Operations -------------------------------------------------------------
    // The job queue's application server class.
    void ConfigureConnection(TSocketConnection& Connection) override;
    void DeclareProgram() override;
    // The generic form's, then the server's SQLType and the user's rights.
    bool Initialize(const Variant& Params) override;
    void ArrangeSystemPage() override;
    // Elements 10-12 (run mode, run time, receivers) after the generic ones.
    bool CollectEnvironment(Variant& Env, std::int32_t N) override;
    // The generic form's; for a periodic job then the schedule (element 3)
    // and the date rules (element 4), with the option values set for the
    // first run. False, with the reason shown, when they cannot be built.
    bool BuildParameters() override;
    // Lists the dynamic date fields (first time) and resets the start date.
    virtual void PreparePeriodPage();
    // Cycle := the chosen cycle mode and its values.
    virtual void EncodeCycle();
    // Rebuilds the selected date rule from the rule controls.
    virtual void StoreDynamicField();
    // Whether periodic mode is on (btnPeriod down).
    bool PeriodicMode() const { return btnPeriod->Down(); }
    // The new list plus the entries of the current one that belong to the
    // other side: the form's own fields when the program sets its list, the
    // program's when the form sets its own.
    void SetRequiredFields(const std::string& List) override;
    // Collects SchemeFields and hides the scheme panel when nothing can be
    // stored.
    void AfterSystemInfo() override;
    // The user's rights on the program, from the server's GetPower.
    virtual void LoadPower();
    // With the kind of database and the user's rights.
    void StartupCalls(TAppServerClient::TStartup& Startup) override;
    // Appends "name.property;" to SchemeFields for every control of the
    // option pages that a scheme stores.
    virtual void CollectSchemeFields();

    // The receiver list that holds only the current user.
    std::string CurrentUserReceiver() const;
    // The computer's network name (at most 15 characters), "Unknown" when
    // the system cannot supply it; sent with direct runs.
    std::string GetLocalComputerName() const;

private:
    void SetOwnRequiredFields(const std::string& List);
    // ProgramRequired, CycleRequired, RangeRequired and RunModeRequired,
    // each followed by a comma when not empty; WithProgram false leaves out
    // the first.
    std::string ComposedRequired(bool WithProgram) const;
    void ChooseCycle(TPanel* Shown, const std::string& Required);
    void ChooseRange(const std::string& Required);
    // Lays out the rows of the periodic page by their captions' widths.
    void ArrangePeriodPage();
    // Builds btnPeriod and the controls of tsPeriodOption (constructor).
    void CreatePeriodPage();
    // A date rule of the selected field built from the rule controls; the
    // rule controls' enabled state from a change box.
    std::string RuleFromControls(bool Range, const std::string& Name, const std::string& Kind) const;
    void ApplyChangeBox(TBitCheckBox* Box);
    // Adds the field of that name to cbocondition with its rule.
    void AddDynamicField(const std::string& Name, const Variant& Texts, const std::string& Kind);
    // Whether Cycle (as EncodeCycle left it) is the hourly cycle.
    bool HourlyCycle() const;
    // The encoded range of the run range page: [start, kind(, count|end)].
    Variant EncodeRange();
    void ChooseCloseAfterOK(bool Close);
};
