/*
 * Base behaviour shared by small modal dialogs opened from another window. The constructor copies
 * the calling form's conversion settings and routes F2, F3 and F4, by key or by message, to the
 * overridable QuickPick methods. Creation converts the texts and takes the caller's caption.
 * Showing repairs the look-up combos when a conversion is active. Enter moves through the controls
 * except inside memos and grids.
 */
#include "forms/KVDialogCF.h"

#include "controls/F2Button.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/ui/Grids.h"
#include "platform/ui/StdCtrls.h"

const TClassInfo& TfrmKVDialog::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TfrmKVDialog>("TfrmKVDialog", TKVForm::StaticClass()).Build();
    return info;
}

namespace {

// Key codes for F2, F3 and F4, which follow VK_F1.
constexpr std::uint16_t KeyF2 = VK_F1 + 1, KeyF3 = VK_F1 + 2, KeyF4 = VK_F1 + 3;

void FocusWhenPossible(TWinControl* Control)
{
    if (Control && Control->CanFocus()) Control->SetFocus();
}

} // namespace

TfrmKVDialog::TfrmKVDialog(TComponent* AOwner) : TKVForm(AOwner)
{
    SetName("frmKVDialog");
    SetBorderIcons(BorderIcon(biSystemMenu)); // a dialog: neither minimised nor maximised
    SetBounds(Left(), Top(), 394, 322);
    KeyPreview = true;
    OnKeyDown = TKeyEvent(this, &TfrmKVDialog::FormKeyDown);
    OnKeyPress = TKeyPressEvent(this, &TfrmKVDialog::FormKeyPress);
    if (auto* caller = dynamic_cast<TKVForm*>(AOwner)) {
        KvConverter->UIConvertType = caller->KvConverter->UIConvertType;
        KvConverter->DBConvertType = caller->KvConverter->DBConvertType;
    }
    // Wraps a pick method as a message handler. The key is copied into a local because the method
    // takes it by reference, and the target control comes from the message.
    auto pick = [this](void (TfrmKVDialog::*run)(std::uint16_t&, TWinControl*), std::uint16_t key) {
        return [this, run, key](TMessage& message) {
            std::uint16_t k = key;
            (this->*run)(k, QuickPickControl(message));
        };
    };
    SetMessageHandler(WM_QUICKPICK, pick(&TfrmKVDialog::QuickPickF2, KeyF2));
    SetMessageHandler(WM_USER + 11, pick(&TfrmKVDialog::QuickPickF3, KeyF3));
    SetMessageHandler(WM_USER + 12, pick(&TfrmKVDialog::QuickPickF4, KeyF4));
}

void TfrmKVDialog::QuickPickF2(std::uint16_t&, TWinControl* Control) { FocusWhenPossible(Control); }
void TfrmKVDialog::QuickPickF3(std::uint16_t&, TWinControl* Control) { FocusWhenPossible(Control); }
void TfrmKVDialog::QuickPickF4(std::uint16_t&, TWinControl* Control) { FocusWhenPossible(Control); }

void TfrmKVDialog::FormCreate(TObject* Sender)
{
    TKVForm::FormCreate(Sender);
    ConvertForm();
    // Uses the caption only when the owner is a form.
    if (auto* caller = dynamic_cast<TForm*>(Owner())) SetCaption(caller->Caption());
}

void TfrmKVDialog::FormShow(TObject* Sender)
{
    TKVForm::FormShow(Sender);
    // Only a conversion leaves combo texts holding whole items, so the repair is skipped when both
    // conversion types are zero.
    if (KvConverter->UIConvertType != 0 || KvConverter->DBConvertType != 0) RepairLookupCombos();
}

void TfrmKVDialog::RepairLookupCombos()
{
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* combo = dynamic_cast<TDBComboBox*>(Components(i));
        if (!combo) continue;
        try {
            const TDataSource* source = combo->DataSource();
            // Unbound combos and combos with no selection are left as they are.
            if (!source || !source->DataSet() || combo->DataField().empty() || combo->ItemIndex() < 0) continue;
            combo->SetText(TDBComboBox::ItemCode((*combo->Items())[combo->ItemIndex()]));
        } catch (const std::exception&) {
            // One combo box that cannot be repaired leaves the others to do.
        }
    }
}

void TfrmKVDialog::FormKeyDown(TObject*, std::uint16_t& Key, TShiftState)
{
    switch (Key) {
    case KeyF2: QuickPickF2(Key, ActiveControl()); break;
    case KeyF3: QuickPickF3(Key, ActiveControl()); break;
    case KeyF4: QuickPickF4(Key, ActiveControl()); break;
    default: break;
    }
}

void TfrmKVDialog::FormKeyPress(TObject*, char& Key)
{
    if (Key != '\r') return;
    TWinControl* active = ActiveControl();
    // Enter is left alone in memos and grids, where it has its own meaning.
    if (dynamic_cast<TMemo*>(active) || dynamic_cast<TStringGrid*>(active) || dynamic_cast<TDBGrid*>(active)) return;
    Key = 0;
    SelectNext(active, true, true);
}
