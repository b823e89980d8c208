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
