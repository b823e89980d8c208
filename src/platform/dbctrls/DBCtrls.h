#pragma once
// TDBEdit: an edit bound to one field of the current record of a data
// source. It shows the field's text; typing puts the dataset into edit
// (through the source, so AutoEdit applies) and the text is written to the
// field when the record is stored or the edit is left.
#include <memory>
#include <string>

#include "platform/data/DataSource.h"
#include "platform/ui/StdCtrls.h"

class TDBEdit : public TEdit {
    ORVANE_CLASS_INFO
public:
    explicit TDBEdit(TComponent* AOwner);
    ~TDBEdit() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* value);
    const std::string& DataField() const { return FDataField; }
    virtual void SetDataField(const std::string& value);
    // The bound field of the open dataset; null when there is none.
    TField* Field() const;

    // Text typed since the field's text was last shown.
    bool Modified() const { return FModified; }

protected:
    void Change() override;
    // Leaving an edited edit writes its text to the field; a refused value
    // keeps the focus here (the exception goes on).
    void DoExit() override;
    void KeyDown(std::uint16_t& key, TShiftState shift) override;

private:
    class TFieldLink;
    friend class TFieldLink;
    // Shows the field's text (empty without a field).
    void LoadField();
    // Writes a typed text to the field.
    void StoreField();

    std::unique_ptr<TFieldLink> FLink;
    std::string FDataField;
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
    const std::string& DataField() const { return FDataField; }
    void SetDataField(const std::string& value);
    TField* Field() const;

    // The code of an item line: its text before the first tab.
    static std::string ItemCode(const std::string& item);

private:
    class TFieldLink;
    friend class TFieldLink;
    void LoadField();
    void Picked();

    std::unique_ptr<TFieldLink> FLink;
    std::string FDataField;
    bool FLoading = false;
};
