/*
 * Shows the portal's users in a two-column grid with whole-row selection and returns the chosen
 * [code, name]. ShowPortalUsers fills the grid from a variant array, runs the dialog modally and
 * then reads SelectedUser. FormCloseQuery sets SelectedUser from the current row whenever the
 * dialog closes. ShowPortalUsers deletes the dialog whether it returns or throws.
 */
#include "forms/PortalUser.h"

#include <algorithm>

#include "forms/MakeComponent.h"

// Class info listing the form's components by name, chained to TfrmKVDialog's.
const TClassInfo& TfrmPortalUser::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TfrmPortalUser>("TfrmPortalUser", TfrmKVDialog::StaticClass())
                                       .Field("grUser", &TfrmPortalUser::grUser)
                                       .Field("BitBtn1", &TfrmPortalUser::BitBtn1)
                                       .Field("BitBtn2", &TfrmPortalUser::BitBtn2)
                                       .Build();
    return info;
}

TfrmPortalUser::TfrmPortalUser(TComponent* AOwner) : TfrmKVDialog(AOwner)
{
    SetName("frmPortalUser");
    SetCaption("Portal 用户信息查询");
    SetBounds(Left(), Top(), 359, 426);
    grUser = MakeComponent<TStringGrid>(this, this, "grUser");
    grUser->SetBounds(6, 6, 347, 378);
    grUser->SetColCount(2);
    grUser->SetFixedCols(0);
    grUser->SetRowCount(2);
    grUser->SetFixedRows(1);
    grUser->SetDefaultRowHeight(20);
    grUser->SetColWidths(0, 154);
    grUser->SetColWidths(1, 143);
    // goRowSelect without goEditing: rows are picked whole and never edited.
    grUser->SetOptions(GridOption(goFixedVertLine) | GridOption(goFixedHorzLine) | GridOption(goVertLine) |
                       GridOption(goHorzLine) | GridOption(goRowSelect));
    grUser->SetCells(0, 0, "用户编号");
    grUser->SetCells(1, 0, "用户名称");
    BitBtn1 = MakeComponent<TBitBtn>(this, this, "BitBtn1");
    BitBtn1->SetCaption("确定");
    BitBtn1->SetDefault(true);
    BitBtn1->SetModalResult(mrOk);
    BitBtn1->SetBounds(194, 394, 75, 25);
    BitBtn2 = MakeComponent<TBitBtn>(this, this, "BitBtn2");
    BitBtn2->SetCaption("取消");
    BitBtn2->SetCancel(true);
    BitBtn2->SetModalResult(mrCancel);
    BitBtn2->SetBounds(278, 394, 75, 25);
    // SelectedUser is set on every close, by OK or by Cancel; only ShowPortalUsers decides whether
    // it is used.
    OnCloseQuery = TCloseQueryEvent(this, &TfrmPortalUser::FormCloseQuery);
}

void TfrmPortalUser::FormCreate(TObject* Sender)
{
    TfrmKVDialog::FormCreate(Sender);
    TranslateGridHeaders("TfrmPortalUser", *grUser);
}

// CanClose is left alone, so closing is never refused.
void TfrmPortalUser::FormCloseQuery(TObject*, bool&)
{
    const int row = grUser->Row();
    // The empty row of an empty directory is nobody, never the headers.
    if (grUser->Cells(0, row).empty() && grUser->Cells(1, row).empty()) SelectedUser = Variant();
    else SelectedUser = VarArrayOf({Variant(grUser->Cells(0, row)), Variant(grUser->Cells(1, row))});
}

bool ShowPortalUsers(TComponent* Owner, const Variant& Users, Variant& Selected)
{
    auto* dialog = NewForm<TfrmPortalUser>(Owner);
    bool confirmed = false;
    try {
        TStringGrid* grid = dialog->grUser;
        // Users that is not an array gives count 0.
        const int low = VarIsArray(Users) ? VarArrayLowBound(Users, 1) : 0;
        // Bounds 1..3 give low 1 and count 3.
        const int count = VarIsArray(Users) ? VarArrayHighBound(Users, 1) - low + 1 : 0;
        // At least one data row keeps the header fixed; count 0 gives 2 rows with an empty data
        // row.
        grid->SetRowCount(1 + std::max(1, count));
        for (int i = 0; i < count; ++i) {
            const Variant user = Users[low + i];
            // An item that is not an array leaves its row empty, and closing on that row gives an
            // empty SelectedUser.
            if (!VarIsArray(user)) continue;
            const int first = VarArrayLowBound(user, 1);
            grid->SetCells(0, i + 1, VarToStr(user[first]));
            // The name column is filled only when the item has a second element.
            if (first + 1 <= VarArrayHighBound(user, 1)) grid->SetCells(1, i + 1, VarToStr(user[first + 1]));
        }
        // OK on an empty row still returns false, because SelectedUser is then not an array.
        confirmed = dialog->ShowModal() == mrOk && VarIsArray(dialog->SelectedUser);
        // Anything but a confirmed pair gives an empty text.
        Selected = confirmed ? dialog->SelectedUser : Variant(std::string());
    } catch (...) {
        delete dialog;
        throw;
    }
    delete dialog;
    return confirmed;
}
