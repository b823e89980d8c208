#pragma once
// TfrmBaseBatch: the option form of every batch program. Besides the
// background submission of the run-option form (OK, "后台处理") it runs a job
// directly (btnQuery, "直接处理"): the job is registered with the application
// server, run at once — through the program's server library in this process
// when the server is local, else on the server — and the message-centre
// records the company configured for the program are written through the
// form's own database connection.
#include <memory>
#include <string>

#include "controls/BtChkBox.h"
#include "forms/BaseOpt.h"
#include "platform/data/ADODB.h"
#include "platform/ui/Buttons.h"
#include "runtime/NoticeRecords.h"

class TfrmBaseBatch : public TfrmBaseOpt {
    ORVANE_CLASS_INFO
public:
    explicit TfrmBaseBatch(TComponent* AOwner);
    ~TfrmBaseBatch() override;

    TBitCheckBox* chkLog = nullptr;
    TBitBtn* btnQuery = nullptr;
    // The form's own connection to the company database and its queries:
    // Query2 reads the message rules, Query3 the time, the record number and
    // the insert.
    std::unique_ptr<TKvADOConnection> ADO1;
    std::unique_ptr<TKvADOQuery> Query2, Query3;
    // Show the "处理完毕! " report after a direct run.
    bool ShowCompletionMessage = false;

    void DeclareProgram() override;
    bool CollectOptionTexts(Variant& Texts, std::int32_t N) override;
    bool CollectOptionValues(Variant& Values, std::int32_t N) override;
    bool Initialize(const Variant& Params) override;
    // The run-option layout, with the log option under the notification.
    void ArrangeSystemPage() override;
    // Mode 5 runs direct processing; every mode then closes the form.
    bool RunUnattended(std::int32_t Mode) override;

    // Direct processing.
    void btnQueryClick(TObject* Sender);
    // The run-option form's switch, then btnQuery: disabled in periodic mode.
    void btnPeriodClick(TObject* Sender) override;
    // Enables btnQuery for a local server, unless the periodic-schedule
    // button is down or the program record (kind "11") marks the program as
    // not to be run directly.
    void UpdateQueryButton(bool PeriodDown);
    // Writes one ADMTC record per message rule of the program (event "6").
    void WriteCompletionNotices();

private:
    bool PutLogOption(Variant& Array, std::int32_t Index, const Variant& Value);
    // A close asked for while a direct run's handler runs (its local run
    // processes pending messages) waits until the handler is done.
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    // Adds the report the server stored for the job it ran to the form's
    // messages.
    void AddServerRunReport(const std::string& JobNo);
    // Tells the server how the direct run of the job ended, with the form's
    // messages; errors are ignored.
    void UpdateJobStatus(const std::string& JobNo, bool Failed);
    bool FRunning = false;
    // The server's report of the last remote direct run, as shown.
    std::string FServerReport;
    bool FCloseAfterRun = false;
};
