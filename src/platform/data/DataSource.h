#pragma once
// TDataSource joins a dataset to the controls that show it; each control
// holds a TDataLink to the source and hears, through its virtual methods,
// of opening and closing, scrolls, edits, field changes and of a record
// about to be written.
#include <vector>

#include "platform/core/Classes.h"
#include "platform/core/Events.h"
#include "platform/data/DataSet.h"

class TDataLink;

using TDataChangeEvent = TEvent<void(TObject* Sender, TField* Field)>;

class TDataSource : public TComponent {
    ORVANE_CLASS_INFO
public:
    explicit TDataSource(TComponent* AOwner = nullptr);
    ~TDataSource() override;

    TClientDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TClientDataSet* value);
    // A disabled source tells its links the dataset is inactive.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    // Edit through a link puts a browsing dataset into edit only when on.
    bool AutoEdit() const { return FAutoEdit; }
    void SetAutoEdit(bool value) { FAutoEdit = value; }
    // The dataset's state; inactive without a dataset or when disabled.
    TDataSetState State() const { return FState; }
    void Edit();

    // The record changed (Field null) or one field did; also on opening.
    TDataChangeEvent OnDataChange;
    TNotifyEvent OnStateChange;
    // The dataset is about to write its record.
    TNotifyEvent OnUpdateData;

private:
    friend class TClientDataSet;
    friend class TDataLink;
    void DataEvent(TDataChange change, TField* field, int info);
    void UpdateState();
    void SetState(TDataSetState value);

    TClientDataSet* FDataSet = nullptr;
    bool FEnabled = true;
    bool FAutoEdit = true;
    TDataSetState FState = TDataSetState::dsInactive;
    std::vector<TDataLink*> FDataLinks;
};

class TDataLink {
public:
    TDataLink() = default;
    // Leaves its source without calling the link's own methods.
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* value);
    TClientDataSet* DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }
    // The source has an open dataset.
    bool Active() const { return FActive; }
    // The dataset is editing or inserting and the link is not read only.
    bool Editing() const { return FEditing; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    // Asks the source to put the dataset into edit; true when editing.
    bool Edit();
    // Rows of the dataset (TClientDataSet::RowCount), 0 when inactive.
    int RecordCount() const;
    // Has the control store its pending input (UpdateData); meanwhile the
    // field changes it makes do not come back to it as RecordChanged.
    void UpdateRecord();

protected:
    virtual void ActiveChanged() {}
    virtual void EditingChanged() {}
    // The rows changed as a whole.
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    // The cursor moved by Distance rows.
    virtual void DataSetScrolled(int Distance) { DataSetChanged(); }
    // The fields changed.
    virtual void LayoutChanged() { DataSetChanged(); }
    // One field changed (Field) or the whole current record (null).
    virtual void RecordChanged(TField* Field) {}
    // Store pending input in the fields.
    virtual void UpdateData() {}

private:
    friend class TDataSource;
    void DataEvent(TDataChange change, TField* field, int info);
    void UpdateState();

    TDataSource* FDataSource = nullptr;
    bool FActive = false;
    bool FEditing = false;
    bool FReadOnly = false;
    bool FUpdating = false;
};
