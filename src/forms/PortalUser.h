#pragma once
// TfrmPortalUser: the list of the portal's users from which the notify
// dialog picks one receiver.
#include "forms/KVDialogCF.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Grids.h"

class TfrmPortalUser : public TfrmKVDialog {
    ORVANE_CLASS_INFO
public:
    explicit TfrmPortalUser(TComponent* AOwner);

    TStringGrid* grUser = nullptr;
    TBitBtn* BitBtn1 = nullptr;
    TBitBtn* BitBtn2 = nullptr;
    // [code, name] of the row that was current when the dialog closed; an
    // empty list (no data row) gives an empty variant.
    Variant SelectedUser;

    // The dialog base's creation, then the headers in the user's language.
    void FormCreate(TObject* Sender) override;
    void FormCloseQuery(TObject* Sender, bool& CanClose);
};

// Shows the users ([code, name] items of a variant array) for the owner;
// true and the confirmed [code, name] in Selected after OK, false and an
// empty text otherwise (also when there was no user to confirm).
bool ShowPortalUsers(TComponent* Owner, const Variant& Users, Variant& Selected);
