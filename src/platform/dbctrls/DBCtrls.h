#pragma once
// TDBEdit: an edit bound to one field of the current record of a data
// source. It shows the field's text; typing puts the dataset into edit
// (through the source, so AutoEdit applies) and the text is written to the
// field when the record is stored or the edit is left.
#include <functional>
#include <memory>
#include <string>

#include "platform/data/DataSource.h"
#include "platform/ui/StdCtrls.h"

// The link of a control bound to one field by name: it finds the field in
// the open dataset and has the control show the field again (load) when the
// dataset opens, closes, changes its layout or that field changes, and
// store its pending input (store) when the record is stored.
class TFieldDataLink : public TDataLink {
public:
    explicit TFieldDataLink(std::function<void()> load, std::function<void()> store = {})
        : FLoad(std::move(load)), FStore(std::move(store))
    {
    }
    const std::string& FieldName() const { return FFieldName; }
    void SetFieldName(const std::string& value) { FFieldName = value; }
    // The bound field of the open dataset; null when there is none.
    TField* Field() const;

protected:
    void ActiveChanged() override { FLoad(); }
    void LayoutChanged() override { FLoad(); }
    void RecordChanged(TField* field) override
    {
        if (!field || field == Field()) FLoad();
    }
    void UpdateData() override
    {
        if (FStore) FStore();
    }

private:
    std::function<void()> FLoad, FStore;
    std::string FFieldName;
};

class TDBEdit : public TEdit {
    ORVANE_CLASS_INFO
public:
    explicit TDBEdit(TComponent* AOwner);
    ~TDBEdit() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* value);
    const std::string& DataField() const { return FLink->FieldName(); }
    virtual void SetDataField(const std::string& value);
    // The bound field of the open dataset; null when there is none.
    TField* Field() const { return FLink->Field(); }

    // Text typed since the field's text was last shown.
    bool Modified() const { return FModified; }

protected:
    void Change() override;
    // Leaving an edited edit writes its text to the field; a refused value
    // keeps the focus here (the exception goes on).
    void DoExit() override;
    void KeyDown(std::uint16_t& key, TShiftState shift) override;

private:
    // Shows the field's text (empty without a field).
    void LoadField();
    // Writes a typed text to the field.
    void StoreField();

    std::unique_ptr<TFieldDataLink> FLink;
    bool FModified = false;
    bool FLoading = false;
};

// TDBComboBox: a look-up combo box bound to one field. Its items are
// "code<Tab>description" lines; it selects the item whose code is the
// field's text (none when no item has it, the field's text then shown as
// is), and picking an item writes that item's code to the field.
class TDBComboBox : public TComboBox {
    ORVANE_CLASS_INFO
public:
    explicit TDBComboBox(TComponent* AOwner);
    ~TDBComboBox() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* value);
    const std::string& DataField() const { return FLink->FieldName(); }
    void SetDataField(const std::string& value);
    TField* Field() const { return FLink->Field(); }

    // The code of an item line: its text before the first tab.
    static std::string ItemCode(const std::string& item);

private:
    void LoadField();
    void Picked();

    std::unique_ptr<TFieldDataLink> FLink;
    bool FLoading = false;
};
