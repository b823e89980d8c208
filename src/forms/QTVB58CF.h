#pragma once
// TfrmQTVB58: the exchange-rate adjustment window of the receivables batch
// program QTVB58. The user picks the adjustment date, sees every currency of
// the company except the home currency with its rate on that date (all
// ticked, in descending code order), unticks or corrects rates, and runs the
// adjustment directly or in the background. The server library does the
// revaluation; this window collects, checks and sends its parameters:
// the date and the ticked currencies with their rates.
#include <string>

#include "controls/DBLabel.h"
#include "controls/F2Button.h"
#include "controls/FDBGrid.h"
#include "forms/BaseBatchCF.h"
#include "platform/data/DataSource.h"

class TfrmQTVB58 : public TfrmBaseBatch {
    ORVANE_CLASS_INFO
public:
    explicit TfrmQTVB58(TComponent* AOwner);

    // --- Owned components -------------------------------------------------
    TPanel* pnl01 = nullptr;
    TPanel* pnlDate = nullptr;    // the date row at the top of pnl01
    TPanel* pnlButtons = nullptr; // the select buttons at the bottom of pnl01
    TDBLabel* lbl01 = nullptr;
    TMaskEdit* me01 = nullptr;
    TF2Button* fbtn02 = nullptr;
    TPanel* Pnl02 = nullptr;
    TFDBGrid* gd02 = nullptr;
    TBitBtn* btn03 = nullptr;
    TBitBtn* btn04 = nullptr;
    TMemo* Memo1 = nullptr;
    TClientDataSet* cds01 = nullptr;
    TDataSource* ds01 = nullptr;
    TField* cds01MF001C = nullptr;
    TField* cds01MF001 = nullptr;
    TField* cds01MF002 = nullptr;
    TField* cds01MG007 = nullptr;

    // --- State ----------------------------------------------------------------
    std::string HomeCurrency;
    Variant Currencies;      // the last currency list received
    std::string DateOnEnter; // me01's text when it got the focus
    std::string RatesDate;   // the storage date the grid's rates were loaded for
    bool Reloaded = false;   // set by the first change of the date

    // --- Overrides ------------------------------------------------------------
    void FormShow(TObject* Sender) override;
    void DeclareProgram() override;
    bool Initialize(const Variant& Params) override;
    bool CollectOptionValues(Variant& Values, std::int32_t N) override;
    bool CollectOptionTexts(Variant& Texts, std::int32_t N) override;
    void AfterSchemeOpened() override;
    // With the foreign-currency flag and the currencies.
    void StartupCalls(TAppServerClient::TStartup& Startup) override;
    std::vector<TClientDataSet*> OwnedDataSets() const override;
    void QuickPickDate(std::uint16_t Key, TWinControl* Control);

    // --- Handlers -----------------------------------------------------------
    void me01Enter(TObject* Sender);
    void me01Exit(TObject* Sender);
    void btn03Click(TObject* Sender);
    void btn04Click(TObject* Sender);
    void btnQueryClick(TObject* Sender);
    void btnOkClick(TObject* Sender);
    void cds01MG007Validate(TField* Sender);
    void cds01MG007SetText(TField* Sender, const std::string& Text);

    // Fills the grid with the currencies and their rates on me01's date.
    void LoadCurrencies();
    // me01's date in storage form.
    std::string ShownDate();

private:
    // A "SimpleSql" query of the company database; unassigned when nothing
    // was found.
    Variant SimpleSql(const std::string& Sql, const std::string& Fields);
    // The parameters of that call.
    static Variant SimpleSqlParams(const std::string& Sql, const std::string& Fields);
    // The queries of the start-up: whether foreign currency is in use, and
    // the currencies other than the home currency.
    static const char* const ForeignCurrencySql;
    static std::string CurrenciesSql(const std::string& HomeCurrency);
    // Sets MF001C of every row.
    void TickAll(const std::string& Value);
    // Checks me01's date against the open period (the message when it is
    // outside) and reloads the currencies for it; false when it was refused.
    bool ReloadForShownDate();
    // The checks of both run buttons: the grid holds the rates of the date
    // shown, every ticked row has a positive rate and no adjustment document
    // waits for confirmation.
    bool RunAllowed();
    // The display labels of the grid's columns, in the interface language.
    void LabelColumns();
};
