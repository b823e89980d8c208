// The start-up code of the module library QTVB58C.so: the adjustment window
// is the form the batch controller makes.
#include "forms/KVForm.h"
#include "forms/QTVB58CF.h"
#include "module/DLLBTCtrller.h"

namespace {
TfrmBaseBatch* NewAdjustmentForm(TComponent* AOwner) { return NewForm<TfrmQTVB58>(AOwner); }

const bool Started = [] {
    frmBaseBatchClass = &NewAdjustmentForm;
    return true;
}();
} // namespace
