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

#include "forms/BaseOpt.h"
#include "platform/data/ADODB.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/StdCtrls.h"

class TfrmBaseBatch : public TfrmBaseOpt {
    ORVANE_CLASS_INFO
public:
    explicit TfrmBaseBatch(TComponent* AOwner);
    ~TfrmBaseBatch() override;

    TCheckBox* chkLog = nullptr;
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
    // Mode 5 runs direct processing; every mode then closes the form.
    bool RunUnattended(std::int32_t Mode) override;

    // Direct processing.
    void btnQueryClick(TObject* Sender);
    // Enables btnQuery for a local server, unless the periodic-schedule
    // button is down or the program record (kind "11") marks the program as
    // not to be run directly.
    void UpdateQueryButton(bool PeriodDown);
    // Writes one ADMTC record per message rule of the program (event "6").
    void WriteCompletionNotices();
    // Inserts one record with the day's next number; a number another client
    // took meanwhile is retried with the next one.
    void InsertNotice(const std::string& Stamp, const std::string& Receiver, const std::string& Title,
                      const std::string& Further, const std::string& Text);

    // How many numbers an insert tries before it gives up.
    static constexpr int NoticeNumberAttempts = 20;

private:
    bool PutLogOption(Variant& Array, std::int32_t Index, const Variant& Value);
    void PeriodClicked(TObject* Sender);
    TNotifyEvent FPeriodClick;
};
