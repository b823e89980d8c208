/*
 * Checks how a data source passes dataset events to its links, using a link that records each
 * notification as text. The fixture wires that link to a currency dataset and source owned by a
 * form component. Fill loads rows and then clears both the log and the AfterScroll counter, and
 * Take drains the log, so each check sees only what its own step caused. The tests cover freeing
 * order, notification order for each cursor operation, pending input stored through UpdateData,
 * reading other rows, nested DisableControls, and enabling or switching the source.
 */
#include <gtest/gtest.h>

#include "CurrencyData.h"

namespace {

// A link that writes down what it hears; UpdateData stores Pending in its
// field, as a control with unsaved input would.
class TRecordingLink : public TDataLink {
public:
    std::vector<std::string> Heard;
    TField* Field = nullptr;
    std::string Pending;
    bool Refuse = false;

protected:
    // Active and Editing are read inside the callback, so the log records the state as it is after
    // the change.
    void ActiveChanged() override { Heard.push_back(Active() ? "active" : "inactive"); }
    void EditingChanged() override { Heard.push_back(Editing() ? "editing" : "browsing"); }
    void DataSetChanged() override { Heard.push_back("rows"); }
    void DataSetScrolled(int Distance) override { Heard.push_back("scroll " + std::to_string(Distance)); }
    void LayoutChanged() override { Heard.push_back("layout"); }
    // A null field, meaning a change to the whole record, is logged as "-".
    void RecordChanged(TField* F) override { Heard.push_back("field " + (F ? F->FieldName() : std::string("-"))); }
    void UpdateData() override
    {
        // Refuse imitates a control whose text does not parse. The throw must abort the post and
        // leave the dataset in edit state.
        if (Refuse) throw EConvertError("'" + Pending + "' is not a valid floating point value");
        // With no pending text nothing is written, so links without input do not change the
        // record. Field must be set before any text is pending.
        if (!Pending.empty()) Field->SetAsString(Pending);
        Heard.push_back("update");
    }
};

class DataSource : public ::testing::Test {
protected:
    void SetUp() override
    {
        Cds->SetName("cdsCurrency");
        Source->SetName("dsCurrency");
        Link.SetDataSource(Source);
        // Counts the dataset's own AfterScroll event, which is separate from anything the links
        // hear.
        Cds->AfterScroll = [this](TClientDataSet*) { ++Scrolls; };
    }

    void Fill(int count)
    {
        Data.Fill(count);
        Link.Heard.clear();
        Scrolls = 0;
    }

    std::vector<std::string> Take()
    {
        // A moved-from vector is valid but unspecified, so it is cleared to leave the log empty.
        auto heard = std::move(Link.Heard);
        Link.Heard.clear();
        return heard;
    }

    // Members are built in declaration order: Form before Data, which takes its address, and Data
    // before the pointers copied from it.
    TComponent Form{nullptr};
    testsupport::CurrencyData Data{&Form};
    TClientDataSet* Cds = Data.DataSet;
    TDataSource* Source = Data.Source;
    TField *Code = Data.Code, *Rate = Data.Rate;
    TRecordingLink Link;
    int Scrolls = 0;
};

using Heard = std::vector<std::string>;

} // namespace

TEST_F(DataSource, DataSetAndSourceAreComponentsOfTheirForm)
{
    // Component names are found case-insensitively.
    EXPECT_EQ(Form.FindComponent("CDSCURRENCY"), Cds);
    EXPECT_EQ(Form.FindComponent("dsCurrency"), Source);
    EXPECT_EQ(GetObjectProp(Source, "DataSet"), Cds);
    EXPECT_EQ(GetStrProp(Cds, "Name"), "cdsCurrency");
    Fill(1);

    // The dataset freed first: the source forgets it and its links go inactive.
    Cds->Free();
    EXPECT_EQ(Source->DataSet(), nullptr);
    EXPECT_EQ(Source->State(), TDataSetState::dsInactive);
    EXPECT_EQ(Take(), (Heard{"inactive"}));
    // Only the source remains among the form's components.
    EXPECT_EQ(Form.ComponentCount(), 1);

    // The source freed first: the link is left without one.
    auto* other = new TClientDataSet(&Form);
    Source->SetDataSet(other);
    Source->Free();
    EXPECT_EQ(Link.DataSource(), nullptr);
    EXPECT_FALSE(Link.Active());
    // The freed source must no longer be notified when the other dataset opens.
    other->CreateDataSet(); // tells no freed source
}

TEST_F(DataSource, LinksHearScrollsEditsAndFieldChanges)
{
    Cds->CreateDataSet();
    EXPECT_EQ(Take(), (Heard{"active"}));
    Fill(3);

    struct Step {
        const char* what;
        std::function<void()> run;
        Heard heard;
    };
    // Scroll distances are signed: First from record 3 to record 1 is -2. Post asks the links for
    // their data before leaving edit state, and Delete reports changed rows without a scroll.
    const std::vector<Step> steps = {
        {"next", [&] { Cds->Next(); }, {"scroll 1"}},
        {"last", [&] { Cds->Last(); }, {"scroll 1"}},
        {"first", [&] { Cds->First(); }, {"scroll -2"}},
        {"edit", [&] { Cds->Edit(); }, {"editing"}},
        {"set a field", [&] { Rate->SetAsFloat(7.5); }, {"field MG007"}},
        {"post", [&] { Cds->Post(); }, {"update", "browsing", "rows"}},
        {"append", [&] { Cds->Append(); }, {"editing", "rows"}},
        {"cancel", [&] { Cds->Cancel(); }, {"browsing", "rows"}},
        {"delete", [&] { Cds->Delete(); }, {"rows"}},
        {"close", [&] { Cds->Close(); }, {"inactive"}},
    };
    for (const auto& step : steps) {
        step.run();
        EXPECT_EQ(Take(), step.heard) << step.what;
    }
}

TEST_F(DataSource, PendingInputIsStoredBeforePostingAndARefusalKeepsTheEdit)
{
    Fill(2);
    TRecordingLink other;
    other.SetDataSource(Source);
    Link.Field = Rate;

    Cds->Edit();
    Link.Pending = "12.5";
    other.Heard.clear();
    // Post first calls UpdateData on the links, so 12.5 is stored before the record is written.
    Cds->Post();
    EXPECT_DOUBLE_EQ(Rate->AsFloat(), 12.5);
    // The writing link does not hear its own change come back; the other does.
    EXPECT_EQ(std::count(Link.Heard.begin(), Link.Heard.end(), "field MG007"), 0);
    EXPECT_EQ(other.Heard.front(), "field MG007");

    Cds->Edit();
    Link.Refuse = true;
    EXPECT_THROW(Cds->Post(), EConvertError);
    EXPECT_EQ(Cds->State(), TDataSetState::dsEdit);
    EXPECT_DOUBLE_EQ(Rate->AsFloat(), 12.5);
    // Next also tries to post the edit, so it fails the same way: the cursor stays on record 1 and
    // AfterScroll never fires.
    EXPECT_THROW(Cds->Next(), EConvertError);
    EXPECT_EQ(Cds->RecNo(), 1);
    EXPECT_EQ(Scrolls, 0);
}

TEST_F(DataSource, AnyRowReadsWithoutMovingPostingOrScrolling)
{
    Fill(3);
    Cds->SetRecNo(2);
    Cds->Edit();
    Rate->SetAsFloat(20);
    Scrolls = 0;
    Take();
    // The rows' number, record number and rate; the current row shows the edit.
    auto row = [&](int r) {
        // While the reader exists, the fields read row r, counted from 0, and RecNo gives that
        // row's number; rows out of range read as number 0 with null fields. The current row still
        // shows its unposted 20.
        TClientDataSet::TRowReader reader(*Cds, r);
        return std::to_string(Cds->RecNo()) + ":" + Rate->AsString();
    };
    EXPECT_EQ(row(0), "1:1");
    EXPECT_EQ(row(1), "2:20");
    EXPECT_EQ(row(2), "3:3");
    EXPECT_EQ(row(3), "0:");  // past the last row
    EXPECT_EQ(row(-1), "0:");
    EXPECT_EQ(Cds->RecNo(), 2);
    EXPECT_EQ(Cds->State(), TDataSetState::dsEdit);
    EXPECT_TRUE(Cds->Modified());
    EXPECT_EQ(Scrolls, 0);
    EXPECT_TRUE(Take().empty());
    {
        TClientDataSet::TRowReader reader(*Cds, 0);
        // Fields cannot be written while a reader points them at another row.
        EXPECT_THROW(Rate->SetAsFloat(5), EDatabaseError);
    }
    Cds->Cancel();

    // Inserting before record 2: the new row stands at its place and the
    // records after it keep their numbers.
    Code->ReadOnly = false;
    // Insert on record 2 places the new row at index 1. Modified stays false until a field is set.
    Cds->Insert();
    EXPECT_FALSE(Cds->Modified());
    Code->SetAsString("NEW");
    EXPECT_TRUE(Cds->Modified());
    EXPECT_EQ(Cds->RowCount(), 4);
    EXPECT_EQ(Cds->CurrentRow(), 1);
    // The inserted row has no record number yet, and the rows after it keep their numbers.
    EXPECT_EQ(row(1), "0:");
    EXPECT_EQ(row(2), "2:2");
    EXPECT_EQ(row(3), "3:3");

    // Display texts come through the field's own handler, which reads the row.
    Code->OnGetText = [](TField* f, std::string& text, bool) { text = "<" + f->AsString() + ">"; };
    {
        TClientDataSet::TRowReader reader(*Cds, 1);
        EXPECT_EQ(Code->DisplayText(), "<NEW>");
    }
    {
        TClientDataSet::TRowReader reader(*Cds, 3);
        EXPECT_EQ(Code->DisplayText(), "<C3>");
    }
}

TEST_F(DataSource, DisabledControlsHearOnceWhenEnabledAgain)
{
    Fill(3);
    Cds->DisableControls();
    // Disabling nests, so the first EnableControls below still keeps the links silent.
    Cds->DisableControls();
    Cds->Next();
    Cds->Edit();
    Rate->SetAsFloat(1);
    Cds->EnableControls();
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(Scrolls, 1); // the dataset's own events still run
    Cds->EnableControls();
    // After full enabling, the links hear a single summary of the edit state and the rows, with no
    // scroll.
    EXPECT_EQ(Take(), (Heard{"editing", "rows"}));
    Cds->Post();
    Take();

    // Closed and opened meanwhile: the fields may have changed.
    Cds->DisableControls();
    Cds->Close();
    Cds->CreateDataSet();
    Cds->EnableControls();
    // A close and reopen while disabled is reported only as a layout change.
    EXPECT_EQ(Take(), (Heard{"layout"}));

    // Opened meanwhile: the links become active and hear nothing more.
    Cds->Close();
    Take();
    Cds->DisableControls();
    Cds->CreateDataSet();
    Cds->EnableControls();
    // If the dataset was closed when disabled and open when enabled, the links just become active.
    EXPECT_EQ(Take(), (Heard{"active"}));
}

TEST_F(DataSource, SourceStateEnabledAndChangeOfDataSet)
{
    int dataChanges = 0, stateChanges = 0;
    TField* changed = nullptr;
    Source->OnDataChange = [&](TObject*, TField* f) {
        ++dataChanges;
        changed = f;
    };
    Source->OnStateChange = [&](TObject*) { ++stateChanges; };
    Fill(2);
    EXPECT_EQ(Source->State(), TDataSetState::dsBrowse);
    EXPECT_GE(dataChanges, 1);
    EXPECT_GE(stateChanges, 1);

    Cds->Edit();
    Rate->SetAsFloat(3);
    EXPECT_EQ(changed, Rate);
    EXPECT_TRUE(Link.Editing());
    // A read-only link reports that it is not editing even while the dataset is in edit state.
    Link.SetReadOnly(true);
    EXPECT_FALSE(Link.Editing());
    Cds->Post();
    Link.SetReadOnly(false);

    // Edit through a link follows AutoEdit.
    Source->SetAutoEdit(false);
    // Edit through a link fails when AutoEdit is off; otherwise it puts the dataset in edit state,
    // which the Cancel below undoes.
    EXPECT_FALSE(Link.Edit());
    Source->SetAutoEdit(true);
    EXPECT_TRUE(Link.Edit());
    Cds->Cancel();

    Take();
    // A disabled source reports inactive, and scrolling meanwhile reaches no link; enabling it
    // again makes the links active.
    Source->SetEnabled(false);
    EXPECT_EQ(Source->State(), TDataSetState::dsInactive);
    Cds->Next();
    Source->SetEnabled(true);
    EXPECT_EQ(Take(), (Heard{"inactive", "active"}));

    // Another open dataset: the links pass through inactive.
    TClientDataSet other;
    other.AddField("X", TFieldType::ftInteger);
    other.CreateDataSet();
    Source->SetDataSet(&other);
    EXPECT_EQ(Take(), (Heard{"inactive", "active"}));
    EXPECT_EQ(Link.DataSet(), &other);
    // The link reads the record count from whichever dataset the source currently holds.
    EXPECT_EQ(Link.RecordCount(), 0);
    Source->SetDataSet(Cds);
    EXPECT_EQ(Link.RecordCount(), 2);
}
