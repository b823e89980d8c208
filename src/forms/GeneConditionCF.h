#pragma once
// TfrmGeneCondition: the modal dialog that saves the current options as a
// condition scheme. It asks for the scheme's name (replacing a scheme of the
// same name only after the user agreed) and lets the user give each of the
// program's own date fields a date rule: the scheme then stores the date
// moved by some weeks or months and days, or to the first or last day of
// the week or month. The rules live in the owner's DateRules (one line per
// date field, SchemeText.h) from the time the dialog is built; SaveScheme
// reads them there.
#include <string>
#include <vector>

#include "controls/BtChkBox.h"
#include "controls/DBLabel.h"
#include "controls/KvSpin.h"
#include "forms/KVForm.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "runtime/SchemeText.h"

class TfrmBaseGene;

class TfrmGeneCondition : public TKVForm {
    ORVANE_CLASS_INFO
public:
    // Builds the dialog for the owner's date fields: the names of
    // DateFieldList less its ExcludedCount trailing ones (the base forms').
    TfrmGeneCondition(TfrmBaseGene* AOwner, const std::string& DateFieldList, int ExcludedCount);

    TDBLabel* lblCondition = nullptr;
    TEdit* edConName = nullptr;
    TGroupBox* gbDateFields = nullptr;
    TLabel* lblPeriod13 = nullptr;
    TComboBox* cbodatecondition = nullptr;
    TPanel* pnEdit = nullptr;
    TBitCheckBox* edSetDate = nullptr;
    TKvSpinEdit *seSetDay1 = nullptr, *seSetDay2 = nullptr;
    TComboBox *cboSetDay1 = nullptr, *cboSetDay2 = nullptr;
    TPanel* pnSp = nullptr;
    TBitCheckBox *spDate_B = nullptr, *spDate_E = nullptr;
    TKvSpinEdit *seSetDay_B1 = nullptr, *seSetDay_B2 = nullptr, *seSetDay_E1 = nullptr, *seSetDay_E2 = nullptr;
    TComboBox *cboSetDay_B1 = nullptr, *cboSetDay_B2 = nullptr, *cboSetDay_E1 = nullptr, *cboSetDay_E2 = nullptr;
    TBitBtn* btnOk = nullptr;
    TBitBtn* btnCancel = nullptr;

    std::string DateFieldList;
    int ExcludedCount = 0;
    bool Replace = false;
    // The user is in one of the rule controls: changes are stored.
    bool EditingRule = false;

    // An empty name is refused; a name the user already has for the program
    // is replaced only when the user agrees.
    void btnOkClick(TObject* Sender);
    // Enter moves to the next control.
    void FormKeyPress(TObject* Sender, char& Key);
    // Once the texts are in the user's language: the rows laid out for them.
    void FormShow(TObject* Sender) override;
    // Shows the rule of the chosen date field.
    void cbodateconditionChange(TObject* Sender);

private:
    // One row of rule controls: the check box, count, unit, mode, days.
    struct TRuleRow {
        TBitCheckBox* On;
        TKvSpinEdit* Count;
        TComboBox* Unit;
        TComboBox* Mode;
        TKvSpinEdit* Days;
    };
    TRuleRow SingleRow() const { return {edSetDate, seSetDay1, cboSetDay1, cboSetDay2, seSetDay2}; }
    TRuleRow BeginRow() const { return {spDate_B, seSetDay_B1, cboSetDay_B1, cboSetDay_B2, seSetDay_B2}; }
    TRuleRow EndRow() const { return {spDate_E, seSetDay_E1, cboSetDay_E1, cboSetDay_E2, seSetDay_E2}; }
    TRuleRow MakeRow(TWinControl* parent, int top, const char* check, const char* caption, const char* prefix,
                     const char* count, const char* unit, const char* mode, const char* days);
    void BuildRules();
    static void ShowRow(const TRuleRow& row, const TDateRuleSide& side);
    static TDateRuleSide RowSide(const TRuleRow& row);
    static void EnableRow(const TRuleRow& row);
    // The check box as wide as its caption, the "= run date" label right
    // beside the count.
    void ArrangeRow(const TRuleRow& row);
    // The rule of the chosen entry rebuilt from the controls into DateRules.
    void StoreRule();
    TfrmBaseGene* Gene() const;
    // The captions of the rule entries, one per DateRules line.
    std::vector<std::string> FEntries;
};

// Shows the dialog modally: [name, DateFieldList, Replace], or three empty
// texts when it was cancelled.
Variant ShowSaveSchemeDialog(const std::string& DateFieldList, TfrmBaseGene* Owner, int ExcludedCount);
