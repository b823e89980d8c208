// The option forms' spin edit: signs typed after the first character are
// taken away again, and a blank text raises no change event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlsTestSupport.h"
#include "controls/KvSpin.h"
#include "platform/core/Properties.h"

namespace {

class SpinTest : public ctltest::OnForm {
protected:
    TKvSpinEdit* NewSpin()
    {
        auto* spin = Make<TKvSpinEdit>("speDays");
        spin->OnChange = [this, spin](TObject*) { log.push_back(spin->Text()); };
        return spin;
    }
};

TEST_F(SpinTest, SignsAfterTheFirstCharacterDisappearAtOnce)
{
    struct Case {
        const char* typed;      // the text before the change
        const char* shown;      // the text after it
        std::vector<std::string> changes;
    };
    for (const Case& c : {
             Case{"12-", "12", {"12"}},
             Case{"12+", "12", {"12"}},
             Case{"-12", "-12", {"-12"}},
             Case{"+5", "+5", {"+5"}},
             Case{"-1-", "-1", {"-1"}},
             Case{"1-2", "1", {"1"}}, // the last character goes, not the sign
             Case{"", "", {}},
             Case{"  ", "  ", {}},
         }) {
        SCOPED_TRACE(c.typed);
        SetUp();
        TKvSpinEdit* spin = NewSpin();
        spin->SetText("7");
        log.clear();
        spin->SetText(c.typed);
        EXPECT_EQ(spin->Text(), c.shown);
        EXPECT_EQ(log, c.changes);
    }
}

TEST_F(SpinTest, TypingASignAfterTheNumberLeavesTheNumber)
{
    TKvSpinEdit* spin = NewSpin();
    spin->SetMinValue(1);
    spin->SetMaxValue(31);
    spin->SetText("12");
    form->Show();
    spin->SetFocus();
    log.clear();
    ctltest::Type(spin, Qt::Key_End);
    ctltest::Type(spin, Qt::Key_Minus, "-");
    EXPECT_EQ(spin->Text(), "12");
    EXPECT_EQ(spin->Value(), 12);
    EXPECT_EQ(log, (std::vector<std::string>{"12"}));
    // The spin edit's own stepping and range still hold.
    SetPropValue(spin, "Value", Variant(40));
    EXPECT_EQ(spin->Value(), 31);
    spin->DownClick();
    EXPECT_EQ(spin->Value(), 30);
}

} // namespace
