// A program module whose window holds a data grid over three currencies
// (a check-box column MF001C, the code MF001 read only, the rate MG007), so
// the host's scripts can be driven against grid cells.
#include "forms/BaseBatchCF.h"
#include "forms/KVForm.h"
#include "module/DLLBTCtrller.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBGrids.h"

namespace {

// A batch form whose only addition to the base form is the currency grid. It is built entirely in
// the constructor, so every instance starts with the same three rows.
class TfrmXYZG01 : public TfrmBaseBatch {
public:
    static const TClassInfo& StaticClass()
    {
        // Built once, on the first call, on top of the base form's class info. It records
        // grdCurrency as a named field, so the grid can be looked up by that name.
        static const TClassInfo info = TClassBuilder<TfrmXYZG01>("TfrmXYZG01", TfrmBaseBatch::StaticClass())
                                           .Field("grdCurrency", &TfrmXYZG01::grdCurrency)
                                           .Build();
        return info;
    }
    const TClassInfo& ClassType() const override { return StaticClass(); }

    explicit TfrmXYZG01(TComponent* AOwner) : TfrmBaseBatch(AOwner)
    {
        SetName("frmXYZG01");
        auto* data = new TClientDataSet(this);
        data->SetName("cdsCurrency");
        TField* sel = data->AddField("MF001C", TFieldType::ftString, 1);
        TField* code = data->AddField("MF001", TFieldType::ftString, 4);
        TField* rate = data->AddField("MG007", TFieldType::ftFloat);
        rate->DisplayFormat = "0.00";
        // Declares MF001C as a check-box column, with Y and N as the stored checked and unchecked
        // values.
        data->ControlType.Add("MF001C;CheckBox;Y;N");
        data->CreateDataSet();
        // Fills three rows. i=1 gives N, C1 and 1.00; i=2 gives Y, C2 and 2.00; i=3 gives N, C3
        // and 3.00. The odd rows are unchecked, and the rate is shown through the 0.00 display
        // format.
        for (int i = 1; i <= 3; ++i) {
            data->Append();
            sel->SetAsString(i % 2 ? "N" : "Y");
            code->SetAsString("C" + std::to_string(i));
            rate->SetAsFloat(i);
            data->Post();
        }
        data->First();
        // Set read only only after the rows are posted, so the appends above can still write the
        // code.
        code->ReadOnly = true;
        auto* source = new TDataSource(this);
        source->SetDataSet(data);
        // The grid reaches the data set only through the data source; the form owns all three
        // components.
        grdCurrency = new TDBGrid(this);
        grdCurrency->SetName("grdCurrency");
        grdCurrency->SetParent(this);
        grdCurrency->SetDataSource(source);
    }

    TDBGrid* grdCurrency = nullptr;
};

TfrmBaseBatch* NewProgramForm(TComponent* AOwner) { return NewForm<TfrmXYZG01>(AOwner); }

// Runs during static initialisation when the module is loaded, so frmBaseBatchClass points at this
// form's factory before the host asks for a form.
const bool Started = [] {
    frmBaseBatchClass = &NewProgramForm;
    return true;
}();

} // namespace
