// A program module for the keyboard on a real X server: its first page
// holds the required customer edit and a note edit, OK counts the
// submissions its required field lets through.
#include "forms/BaseBatchCF.h"
#include "forms/KVForm.h"
#include "module/DLLBTCtrller.h"

namespace {

class TfrmXYZK01 : public TfrmBaseBatch {
public:
    static const TClassInfo& StaticClass()
    {
        static const TClassInfo info = TClassBuilder<TfrmXYZK01>("TfrmXYZK01", TfrmBaseBatch::StaticClass())
                                           .Field("edCustomer", &TfrmXYZK01::edCustomer)
                                           .Field("edNote", &TfrmXYZK01::edNote)
                                           .Field("Submitted", &TfrmXYZK01::Submitted)
                                           .Build();
        return info;
    }
    const TClassInfo& ClassType() const override { return StaticClass(); }

    explicit TfrmXYZK01(TComponent* AOwner) : TfrmBaseBatch(AOwner)
    {
        SetName("frmXYZK01");
        edCustomer = new TEdit(this);
        edCustomer->SetName("edCustomer");
        edCustomer->SetParent(tsOption1);
        edCustomer->SetBounds(16, 16, 120, 21);
        edNote = new TEdit(this);
        edNote->SetName("edNote");
        edNote->SetParent(tsOption1);
        edNote->SetBounds(16, 48, 120, 21);
        btnOk->OnClick = [this](TObject*) { ++Submitted; };
    }

    void DeclareProgram() override
    {
        TfrmBaseBatch::DeclareProgram();
        SetRequiredFields("edCustomer");
    }

    TEdit* edCustomer = nullptr;
    TEdit* edNote = nullptr;
    int Submitted = 0;
};

TfrmBaseBatch* NewProgramForm(TComponent* AOwner) { return NewForm<TfrmXYZK01>(AOwner); }

const bool Started = [] {
    frmBaseBatchClass = &NewProgramForm;
    return true;
}();

} // namespace
