// The data-aware edit: it shows the current record's field, typing edits the
// dataset, leaving writes the field, Escape takes the typing back.
#include <gtest/gtest.h>

#include <memory>

#include "CurrencyData.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/UiTestSupport.h"
#include "platform/ui/MouseTestSupport.h"

namespace {

using uitest::Type;

// A 300 × 200 form holds the data edit and a plain edit at top 40, so focus can leave the data
// edit. The data is owned by Owner, not by the form.
class DBEdit : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application->Initialize();
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(0, 0, 300, 200);
        Edit = new TDBEdit(Form.get());
        Edit->SetParent(Form.get());
        Other = new TEdit(Form.get());
        Other->SetParent(Form.get());
        Other->SetTop(40);
    }
    // Resetting the form frees both edits while Data still exists.
    void TearDown() override { Form.reset(); }

    TComponent Owner{nullptr};
    testsupport::CurrencyData Data{&Owner};
    std::unique_ptr<TForm> Form;
    TDBEdit* Edit = nullptr;
    TEdit* Other = nullptr;
};

// The text stays empty until DataField names a field, follows Next, and empties on Close. The
// DataField property keeps its name even then.
TEST_F(DBEdit, ShowsTheFieldOfTheCurrentRecord)
{
    Data.Fill(3);
    Edit->SetDataSource(Data.Source);
    EXPECT_EQ(Edit->Text(), "");
    Edit->SetDataField("MF001");
    EXPECT_EQ(Edit->Text(), "C1");
    Data.DataSet->Next();
    EXPECT_EQ(Edit->Text(), "C2");
    Data.DataSet->Close();
    EXPECT_EQ(Edit->Text(), "");
    EXPECT_EQ(Edit->Field(), nullptr);
    EXPECT_EQ(GetStrProp(Edit, "DataField"), "MF001");
}

TEST_F(DBEdit, TypingEditsAndLeavingWritesTheField)
{
    Data.Fill(2);
    Edit->SetDataSource(Data.Source);
    Edit->SetDataField("MG007");
    Form->Show();
    Edit->SetFocus();
    Type(Edit, Qt::Key_End);
    Type(Edit, Qt::Key_5, "5");
    // The first record's MG007 is 1, so End then 5 gives "15". The dataset enters dsEdit, but the
    // field keeps 1.0 until focus leaves.
    EXPECT_EQ(Edit->Text(), "15");
    EXPECT_TRUE(Edit->Modified());
    EXPECT_EQ(Data.DataSet->State(), TDataSetState::dsEdit);
    EXPECT_EQ(Data.Rate->AsFloat(), 1.0);
    Other->SetFocus();
    EXPECT_EQ(Data.Rate->AsFloat(), 15.0);
    // Escape takes back what was typed.
    Edit->SetFocus();
    Type(Edit, Qt::Key_End);
    Type(Edit, Qt::Key_7, "7");
    // Escape restores the text "15" that was already written, dropping only the 7.
    Type(Edit, Qt::Key_Escape);
    EXPECT_EQ(Edit->Text(), "15");
    Other->SetFocus();
    EXPECT_EQ(Data.Rate->AsFloat(), 15.0);
}

// MF001 is a read-only field and NOSUCH is no field. In both cases typing changes nothing and
// leaves the dataset browsing.
TEST_F(DBEdit, AReadOnlyFieldOrNoFieldTakesNoTyping)
{
    Data.Fill(1);
    Edit->SetDataSource(Data.Source);
    Form->Show();
    for (const char* field : {"MF001", "NOSUCH"}) {
        SCOPED_TRACE(field);
        Edit->SetDataField(field);
        const std::string before = Edit->Text();
        Edit->SetFocus();
        Type(Edit, Qt::Key_X, "x");
        EXPECT_EQ(Edit->Text(), before);
        EXPECT_FALSE(Edit->Modified());
        EXPECT_EQ(Data.DataSet->State(), TDataSetState::dsBrowse);
    }
}

} // namespace
