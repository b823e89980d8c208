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
#include <cstdint>
#include <string>

#include "controls/BtChkBox.h"
#include "controls/KvRadioButton.h"
#include "controls/KvSpin.h"
#include "forms/BaseGene.h"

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

    // --- State ----------------------------------------------------------------
    // Close the form after a successful submission (the menu's last choice).
    bool CloseAfterOK = true;
    // The required fields of the run mode: "edDate" for a given time.
    std::string RunModeRequired;
    // True while the form itself sets the required fields.
    bool OwnRequiredCall = false;
    // The users told when the job is done (receiver XML); empty for none.
    std::string NotifyReceivers;

    // --- Event handlers -----------------------------------------------------
    void FormCreate(TObject* Sender) override;
    void FormShow(TObject* Sender) override;
    // rdoQueue and rdoRealTime: no time to give.
    void rdoQueueClick(TObject* Sender);
    void rdoExceptTimeClick(TObject* Sender);
    void chkNotifyClick(TObject* Sender);
    // The background submission.
    void btnOkClick(TObject* Sender);
    void btnCancelClick(TObject* Sender);
    void btnSpdClick(TObject* Sender);
    // Saving a scheme: the save dialog for the form's date fields, then the
    // scheme under the name given and the list loaded again.
    void btnInsertClick(TObject* Sender) override;
    void miOKExitClick(TObject* Sender);
    void miOKNoExitClick(TObject* Sender);

    // --- Operations -------------------------------------------------------------
    // The job queue's application server class.
    void ConfigureConnection(TSocketConnection& Connection) override;
    void DeclareProgram() override;
    // The generic form's, then the server's SQLType and the user's rights.
    bool Initialize(const Variant& Params) override;
    void ArrangeSystemPage() override;
    // Elements 10-12 (run mode, run time, receivers) after the generic ones.
    bool CollectEnvironment(Variant& Env, std::int32_t N) override;
    // The new list plus the entries of the current one that belong to the
    // other side: the form's own fields when the program sets its list, the
    // program's when the form sets its own.
    void SetRequiredFields(const std::string& List) override;
    // Collects SchemeFields and hides the scheme panel when nothing can be
    // stored.
    void AfterSystemInfo() override;
    // The user's rights on the program, from the server's GetPower.
    virtual void LoadPower();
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
    void ChooseCloseAfterOK(bool Close);
};
