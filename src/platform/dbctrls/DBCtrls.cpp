/*
 * Binds an edit and a combo box to one field of a data source through a TFieldDataLink, which
 * calls back into the control to show the field again and, for the edit, to store pending text.
 * The edit counts typing in FModified, puts the dataset into edit on the first change, and writes
 * the text back on exit or when the link asks. FLoading marks a load in progress, so the text it
 * sets is not taken as typing. The combo box selects the item whose code matches the field and
 * writes a picked item's code straight to the field.
 */
#include "platform/dbctrls/DBCtrls.h"

#include "platform/core/Guards.h"
#include "platform/data/DataSet.h"

TField* TFieldDataLink::Field() const
{
    TClientDataSet* data = DataSet();
    // Without an active link, a dataset or a field name there is no field to find.
    if (!Active() || !data || FFieldName.empty()) return nullptr;
    return data->FindField(FFieldName);
}

const TClassInfo& TDBEdit::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TDBEdit>("TDBEdit", TEdit::StaticClass())
                                       .Prop<TDataSource*>("DataSource", &TDBEdit::DataSource, &TDBEdit::SetDataSource)
                                       .Prop<std::string>("DataField", &TDBEdit::DataField, &TDBEdit::SetDataField)
                                       .Build();
    return info;
}

TDBEdit::TDBEdit(TComponent* AOwner)
    : TEdit(AOwner), FLink(std::make_unique<TFieldDataLink>([this] { LoadField(); }, [this] { StoreField(); }))
{
}

TDBEdit::~TDBEdit()
{
    // Destroying() is set before the link goes, so any load callback reached while it is torn down
    // returns early.
    BeginDestroy();
    FLink.reset();
}

TDataSource* TDBEdit::DataSource() const { return FLink->DataSource(); }

void TDBEdit::SetDataSource(TDataSource* value)
{
    FLink->SetDataSource(value);
    // Rebinding shows the new field's text at once.
    LoadField();
}

void TDBEdit::SetDataField(const std::string& value)
{
    FLink->SetFieldName(value);
    LoadField();
}

void TDBEdit::LoadField()
{
    if (Destroying()) return;
    // FLoading stays set until the function returns, so the Change caused by SetText is not
    // counted as typing.
    TRestoreGuard loading(FLoading, true);
    TField* field = Field();
    SetText(field ? field->Text() : std::string());
    FModified = false;
}

void TDBEdit::StoreField()
{
    TField* field = Field();
    // Runs through the link's store callback; with nothing typed or no field there is nothing to
    // write.
    if (!FModified || !field) return;
    field->SetText(Text());
    FModified = false;
}

void TDBEdit::Change()
{
    if (!FLoading && !Destroying()) {
        // Typing needs the dataset in edit; without a field, or when the
        // source will not edit, the field's text comes back.
        TField* field = Field();
        if (!field || field->GetReadOnly() || !FLink->Edit()) {
            LoadField();
            return;
        }
        FModified = true;
    }
    TEdit::Change();
}

void TDBEdit::DoExit()
{
    if (FModified) FLink->UpdateRecord();
    TEdit::DoExit();
}

void TDBEdit::KeyDown(std::uint16_t& key, TShiftState shift)
{
    TEdit::KeyDown(key, shift);
    // Escape takes back what was typed.
    if (key == VK_ESCAPE && FModified) {
        LoadField();
        key = 0;
    }
}

const TClassInfo& TDBComboBox::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TDBComboBox>("TDBComboBox", TComboBox::StaticClass())
            .Prop<TDataSource*>("DataSource", &TDBComboBox::DataSource, &TDBComboBox::SetDataSource)
            .Prop<std::string>("DataField", &TDBComboBox::DataField, &TDBComboBox::SetDataField)
            .Build();
    return info;
}

TDBComboBox::TDBComboBox(TComponent* AOwner)
    : TComboBox(AOwner), FLink(std::make_unique<TFieldDataLink>([this] { LoadField(); }))
{
    OnSelect = [this](TObject*) { Picked(); };
}

TDBComboBox::~TDBComboBox()
{
    BeginDestroy();
    FLink.reset();
}

TDataSource* TDBComboBox::DataSource() const { return FLink->DataSource(); }

void TDBComboBox::SetDataSource(TDataSource* value)
{
    FLink->SetDataSource(value);
    LoadField();
}

void TDBComboBox::SetDataField(const std::string& value)
{
    FLink->SetFieldName(value);
    LoadField();
}

// "M\tMale" gives "M"; a line without a tab gives find() == npos, so the whole line is the code.
std::string TDBComboBox::ItemCode(const std::string& item) { return item.substr(0, item.find('\t')); }

void TDBComboBox::LoadField()
{
    if (Destroying()) return;
    TRestoreGuard loading(FLoading, true);
    TField* field = Field();
    const std::string text = field ? field->Text() : std::string();
    // The first item with a matching code wins when codes repeat.
    for (int i = 0; i < Items()->Count(); ++i)
        if (ItemCode((*Items())[i]) == text) {
            SetItemIndex(i);
            return;
        }
    // No item matches: the selection is cleared and the field's text is shown as it is.
    SetItemIndex(-1);
    SetText(text);
}

void TDBComboBox::Picked()
{
    TField* field = Field();
    // Selections made during a load, or with no item or no field, write nothing.
    if (FLoading || ItemIndex() < 0 || !field) return;
    // A read-only field or a source that will not edit puts the field's value back.
    if (field->GetReadOnly() || !FLink->Edit()) {
        LoadField();
        return;
    }
    field->SetText(ItemCode((*Items())[ItemIndex()]));
}
