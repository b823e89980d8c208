#pragma once
// TfrmKVDialog: the base of the suite's small modal dialogs opened from
// another window. It shows the caption of the window that opened it, takes
// that window's code conversion and converts its own texts once; Enter
// walks to the next control (except in memos and grids), F2, F3 and F4 run
// the pick operations descendants override, and after conversion its
// look-up combo boxes show only the code of their chosen item again.
#include <cstdint>

#include "forms/KVForm.h"
#include "platform/ui/Messages.h"

class TfrmKVDialog : public TKVForm {
    ORVANE_CLASS_INFO
public:
    explicit TfrmKVDialog(TComponent* AOwner);

    // The picks of F2, F3 and F4 (also asked for with the messages WM_USER
    // + 10, 11 and 12, lParam the control). By default each gives the focus
    // to the control when it can take it.
    virtual void QuickPickF2(std::uint16_t& Key, TWinControl* Control);
    virtual void QuickPickF3(std::uint16_t& Key, TWinControl* Control);
    virtual void QuickPickF4(std::uint16_t& Key, TWinControl* Control);

    void FormCreate(TObject* Sender) override;
    void FormShow(TObject* Sender) override;
    void FormKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
    void FormKeyPress(TObject* Sender, char& Key);

    // After a conversion the texts of the look-up combo boxes bound to a
    // field hold their whole item; each gets back the item's code.
    void RepairLookupCombos();
};
