// The option controls under the code converter: their captions, items and
// fonts are published, so converting a window reaches them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ControlsTestSupport.h"
#include "../l10n/L10nTestSupport.h"
#include "controls/BtChkBox.h"
#include "controls/ExtPage.h"
#include "controls/KvRadioGroup.h"
#include "controls/KvtEdit.h"
#include "l10n/CodeConverter.h"

namespace {

// Installation "950" sets up a Big5 environment for the test's scope. The converter turns the
// simplified texts into traditional ones. The radio caption has the same characters in both forms,
// so it stays as it was.
TEST(OptionControlsConversion, ABig5InterfaceConvertsTheirTextsAndFonts)
{
    Application->Initialize();
    const l10ntest::Installation install("950");
    auto form = std::make_unique<TForm>(nullptr);
    auto* check = l10ntest::MakeControl<TBitCheckBox>(form.get(), "chkNotify");
    check->SetCaption("完成后通知");
    auto* radio = l10ntest::MakeControl<TKvRadioButton>(form.get(), "rdoDaily");
    radio->SetCaption("每天");
    auto* edit = l10ntest::MakeControl<TKvEdit>(form.get(), "edHours");
    edit->SetCaption("小时处理一次数据");
    auto* group = l10ntest::MakeControl<TKvRadioGroup>(form.get(), "rgPeriod");
    group->Items()->SetText("每周\n每月");
    auto* pages = l10ntest::MakeControl<TExtPageControl>(form.get(), "pgOption");
    // The tab sheet is owned by the form and joins the page control through SetPageControl, so the
    // conversion reaches it only through the page control.
    auto* sheet = new TTabSheet(form.get());
    sheet->SetName("tsOption3");
    sheet->SetPageControl(pages);
    sheet->SetCaption("周期性设置");

    TCodeConverter converter(form.get());
    converter.ConvertWindow(*form, false);

    EXPECT_EQ(check->Caption(), "完成後通知");
    EXPECT_EQ(radio->Caption(), "每天");
    EXPECT_EQ(edit->Caption(), "小時處理一次數據");
    // The converted items come back with CR LF line ends and a trailing break, and the group
    // rebuilds its buttons from them.
    EXPECT_EQ(group->Items()->Text(), "每週\r\n每月\r\n");
    EXPECT_EQ(group->Buttons(0)->Caption(), "每週");
    EXPECT_EQ(sheet->Caption(), "週期性設置");
    // Each converted control also gets the SimSun font with the Big5 charset.
    for (TControl* c : std::initializer_list<TControl*>{check, radio, edit}) {
        EXPECT_EQ(c->Font()->Name(), "SimSun") << c->Name();
        EXPECT_EQ(c->Font()->Charset(), CHINESEBIG5_CHARSET) << c->Name();
    }
}

} // namespace
