/*
 * TDataSource keeps itself in its dataset's list of sources and mirrors the dataset's state,
 * turned to inactive when it has no dataset or is disabled. The dataset's events reach DataEvent:
 * a state event makes the source work out its state again, and every other event goes to each
 * link's DataEvent and then to the source's own handlers. SetState tells the links first, then
 * raises OnStateChange, and raises OnDataChange too when leaving the inactive state. A link joins
 * a source's list in SetDataSource and leaves it in its destructor, and it works out Active and
 * Editing from the source's state and its own ReadOnly.
 */
#include "platform/data/DataSource.h"

#include <algorithm>

#include "platform/core/Guards.h"

// TDataSource -----------------------------------------------------------------

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource()
{
    // Marked as destroying first, so that SetDataSet(nullptr) still takes the links to inactive
    // but raises none of this source's own events.
    BeginDestroy();
    SetDataSet(nullptr);
    // The links already heard of the inactive state; dropping their pointer keeps their
    // destructors from erasing themselves from this source's list after it is gone.
    for (TDataLink* link : FDataLinks) {
        link->FDataSource = nullptr;
        link->FActive = link->FEditing = false;
    }
}

const TClassInfo& TDataSource::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TDataSource>("TDataSource", TComponent::StaticClass())
            .Prop<TClientDataSet*>("DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet)
            .Prop<bool>("Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled)
            .Prop<bool>("AutoEdit", &TDataSource::AutoEdit, &TDataSource::SetAutoEdit)
            .Field("OnDataChange", &TDataSource::OnDataChange)
            .Field("OnStateChange", &TDataSource::OnStateChange)
            .Field("OnUpdateData", &TDataSource::OnUpdateData)
            .Build();
    return info;
}

void TDataSource::SetDataSet(TClientDataSet* value)
{
    if (value == FDataSet) return;
    if (FDataSet) {
        // The source leaves the old dataset's list before it is cleared, so that dataset no longer
        // sends it events.
        std::erase(FDataSet->FDataSources, this);
        FDataSet = nullptr;
        // Links always pass through inactive, so they hear of the new dataset
        // even when both are open.
        SetState(TDataSetState::dsInactive);
    }
    if (value) {
        // The source registers first, then takes the dataset's current state, so the links hear of
        // an open dataset at once.
        value->FDataSources.push_back(this);
        FDataSet = value;
        UpdateState();
    }
}

void TDataSource::SetEnabled(bool value)
{
    if (value == FEnabled) return;
    FEnabled = value;
    UpdateState();
}

void TDataSource::Edit()
{
    if (FAutoEdit && FState == TDataSetState::dsBrowse) FDataSet->Edit();
}

void TDataSource::UpdateState()
{
    // For example, an enabled source on a dataset in dsEdit reports dsEdit, while a disabled one
    // reports dsInactive whatever the dataset does.
    SetState(FDataSet && FEnabled ? FDataSet->State() : TDataSetState::dsInactive);
}

void TDataSource::SetState(TDataSetState value)
{
    if (value == FState) return;
    const TDataSetState prior = FState;
    FState = value;
    // A link called earlier may remove another link from the list, so each link is checked against
    // the live list before it is told.
    const auto links = FDataLinks;
    for (TDataLink* link : links)
        if (std::find(FDataLinks.begin(), FDataLinks.end(), link) != FDataLinks.end()) link->UpdateState();
    if (Destroying()) return;
    OnStateChange(this);
    // Going from dsInactive to dsBrowse raises OnStateChange and then OnDataChange with a null
    // field, so handlers show the first record they have.
    if (prior == TDataSetState::dsInactive) OnDataChange(this, nullptr);
}

void TDataSource::DataEvent(TDataChange change, TField* field, int info)
{
    if (change == TDataChange::deUpdateState) {
        // A state event only works out the state again; SetState tells the links and raises the
        // events.
        UpdateState();
        return;
    }
    // A disabled or detached source drops every event other than the state event.
    if (FState == TDataSetState::dsInactive) return;
    // A copy, so a link may leave while it is told.
    const auto links = FDataLinks;
    for (TDataLink* link : links)
        if (std::find(FDataLinks.begin(), FDataLinks.end(), link) != FDataLinks.end()) link->DataEvent(change, field, info);
    switch (change) {
    case TDataChange::deFieldChange:
        OnDataChange(this, field);
        break;
    case TDataChange::deDataSetChange:
    case TDataChange::deDataSetScroll:
    case TDataChange::deLayoutChange:
        OnDataChange(this, nullptr);
        break;
    case TDataChange::deUpdateRecord:
        OnUpdateData(this);
        break;
    case TDataChange::deUpdateState:
        break;
    }
}

// TDataLink -------------------------------------------------------------------

TDataLink::~TDataLink()
{
    // The link is removed without any notification, as the header states.
    if (FDataSource) std::erase(FDataSource->FDataLinks, this);
}

void TDataLink::SetDataSource(TDataSource* value)
{
    if (value == FDataSource) return;
    if (FDataSource) std::erase(FDataSource->FDataLinks, this);
    FDataSource = value;
    if (FDataSource) FDataSource->FDataLinks.push_back(this);
    // Run even with no new source, so that ActiveChanged and EditingChanged follow the change.
    UpdateState();
}

void TDataLink::SetReadOnly(bool value)
{
    if (value == FReadOnly) return;
    FReadOnly = value;
    UpdateState();
}

bool TDataLink::Edit()
{
    if (!FReadOnly && FDataSource) FDataSource->Edit();
    // FEditing is true only after the dataset's state change has reached this link, so with
    // AutoEdit off on a browsing dataset this returns false.
    return FEditing;
}

int TDataLink::RecordCount() const { return FActive ? DataSet()->RowCount() : 0; }

void TDataLink::UpdateRecord()
{
    // FUpdating stays set while UpdateData runs, so DataEvent skips RecordChanged for the field
    // changes the control itself makes.
    TRestoreGuard updating(FUpdating, true);
    UpdateData();
}

void TDataLink::UpdateState()
{
    const TDataSetState state = FDataSource ? FDataSource->State() : TDataSetState::dsInactive;
    const bool active = state != TDataSetState::dsInactive;
    if (active != FActive) {
        FActive = active;
        ActiveChanged();
    }
    // A read-only link never edits: with the dataset in dsEdit it is active but not editing.
    // ActiveChanged always comes before EditingChanged.
    const bool editing = !FReadOnly && (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert);
    if (editing != FEditing) {
        FEditing = editing;
        EditingChanged();
    }
}

void TDataLink::DataEvent(TDataChange change, TField* field, int info)
{
    if (!FActive) return;
    switch (change) {
    case TDataChange::deFieldChange:
        if (!FUpdating) RecordChanged(field);
        break;
    case TDataChange::deDataSetChange:
        DataSetChanged();
        break;
    case TDataChange::deDataSetScroll:
        DataSetScrolled(info);
        break;
    case TDataChange::deLayoutChange:
        LayoutChanged();
        break;
    case TDataChange::deUpdateRecord:
        // Every active link stores its pending input before the record is written.
        UpdateRecord();
        break;
    case TDataChange::deUpdateState:
        break;
    }
}
