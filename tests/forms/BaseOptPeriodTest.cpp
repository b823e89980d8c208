// The run-option form's periodic page against the in-process application
// server: its controls, periodic mode switched on and off with the required
// fields, the cycle and range as the server decodes them, the next run shown
// on the system page, the exit checks, and periodic jobs with dynamic date
// fields as the server stores them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FormHostSupport.h"
#include "RunOptionForm.h"
#include "platform/core/DateTime.h"
#include "platform/ui/Dialogs.h"
#include "runtime/LibStrs.h"
#include "runtime/PeriodDates.h"

namespace {

using formtest::HostParams;

// The test program with a date option: edDay, a date field whose rule the
// periodic page offers as "调整日期".
class TfrmTESTP : public TfrmTEST {
public:
    // Builds the test program with two edits on tsOption1: edDay, with the typed date 2003/05/01
    // the later tests expect the form to keep, and edNote. OwnOptions is set to 2 to match slot 2,
    // which the two overrides below fill.
    explicit TfrmTESTP(TComponent* AOwner) : TfrmTEST(AOwner)
    {
        edDay = MakeComponent<TEdit>(this, tsOption1, "edDay");
        edDay->SetTop(30);
        edDay->SetText("2003/05/01");
        edNote = MakeComponent<TEdit>(this, tsOption1, "edNote");
        edNote->SetTop(60);
        OwnOptions = 2;
    }
    void DeclareProgram() override
    {
        // The base declarations come first; the date-field list is then added on top of them.
        TfrmTEST::DeclareProgram();
        // edNote is a date field that no option holds: not offered.
        SetDateFields("edDay,edNote");
    }
    bool CollectOptionTexts(Variant& Texts, std::int32_t N) override
    {
        const bool ok = TfrmTEST::CollectOptionTexts(Texts, N);
        // Slot 2 pairs the caption with the field name. That caption is the only entry the
        // periodic page then lists in cbocondition, and edNote, having no slot, is left out.
        Texts[2] = VarArrayOf({"调整日期", "edDay"});
        return ok;
    }
    bool CollectOptionValues(Variant& Values, std::int32_t N) override
    {
        const bool ok = TfrmTEST::CollectOptionValues(Values, N);
        // Slot 2 carries edDay's text in storage form. The periodic tests still expect the date
        // worked out from the rule (20300430) in the submitted values, not this typed date.
        Values[2] = DisplayToStorageDate(edDay->Text());
        return ok;
    }
    TEdit* edDay = nullptr;
    TEdit* edNote = nullptr;
};

// A single 0x03 byte that joins the fields of a dynamic-field definition and of the rule string
// sent in parameter row 4.
const std::string Sep(1, '\x03');

class BaseOptPeriodTest : public runoptiontest::TRunFormTest {
protected:
    // Periodic mode on, starting on the given day (yyyy/mm/dd).
    void PeriodicFrom(TfrmBaseOpt& form, const std::string& start)
    {
        // The start date is typed only after the switch, because switching periodic mode on resets
        // it to today. A failed ASSERT here leaves only this helper, and the calling test goes on.
        form.btnPeriod->Click();
        ASSERT_TRUE(form.btnPeriod->Down());
        form.meStartDate->SetText(start);
    }
};

// Checks the page's captions, spin limits and defaults before it is shown, then its layout once
// periodic mode is on.
TEST_F(BaseOptPeriodTest, ThePeriodicPageAndItsControls)
{
    auto* form = InitializedForm();
    struct Caption {
        const char* name;
        const char* caption;
    };
    const Caption captions[] = {
        {"btnPeriod", "周期性"},      {"tsPeriodOption", "周期性设置"}, {"lblRunTime", "运行时间"},
        {"gbCycleStyle", "循环模式"}, {"rdoEveryday", "每天"},          {"rdoEveryWeek", "每周"},
        {"rdoEveryMonth", "每月"},    {"rbEveryHour", "每小时"},        {"lblWeek1", " 重复于每"},
        {"lblMonth1", "个月的"},      {"lblEveryHour", "每隔"},         {"lblEveryHour2", "小时处理一次数据"},
        {"gbCycleRang", "循环范围"},  {"lblStartDate", "开始日期"},     {"rbCycleRang_1", "没有退出日期"},
        {"rbCycleRang_2", "在反复"},  {"lblCycleRang_2", "次后退出"},   {"rbCycleRang_3", "退出日期"},
        {"gbDynamicFields", "变动字段"}, {"lblDynamicField", "   条件:"}, {"edChangeDate", "变动日期"},
        {"lblRunDay", "=预定运行日"}, {"spChangeDate_B", "变动起始日期"}, {"spChangeDate_E", "变动截止日期"},
    };
    for (const Caption& c : captions) {
        TComponent* component = form->FindComponent(c.name);
        // ASSERT stops the test on an unknown name so that GetStrProp is never given null.
        ASSERT_NE(nullptr, component) << c.name;
        EXPECT_EQ(c.caption, GetStrProp(component, "Caption")) << c.name;
    }
    EXPECT_EQ("周期性工作设置", form->btnPeriod->Hint());
    EXPECT_EQ(2, form->btnPeriod->GroupIndex());
    EXPECT_TRUE(form->btnPeriod->AllowAllUp());
    EXPECT_EQ(form->Panel1, form->btnPeriod->Parent());
    // The periodic page must be the last page of pgOption.
    EXPECT_EQ(form->tsPeriodOption, form->pgOption->Pages(form->pgOption->PageCount() - 1));
    EXPECT_FALSE(form->tsPeriodOption->TabVisible()) << "the tab only in periodic mode";

    struct Limits {
        TSpinEdit* edit;
        int min, max, digits, value;
    };
    const Limits limits[] = {
        {form->sePeriodHour, 0, 23, 2, 0}, {form->sePeriodMin, 0, 59, 2, 0},  {form->meDay, 1, 999, 3, 1},
        {form->meWeek, 1, 99, 2, 1},       {form->meMonth_M1, 1, 99, 2, 1},   {form->meMonth_D, 1, 31, 2, 1},
        {form->meMonth_M2, 1, 99, 2, 1},   {form->meCycleRang_2, 1, 999, 3, 1}, {form->seDay1, -99, 99, 3, 0},
        {form->seDay2, -999, 999, 4, 0},   {form->seDay_B1, -99, 99, 3, 0},   {form->seDay_E2, -999, 999, 4, 0},
    };
    // MaxLength is a character count wide enough for the extreme value. For example, -999 needs
    // four characters, so seDay2 has 4, and 999 needs three, so meDay has 3.
    for (const Limits& l : limits) {
        SCOPED_TRACE(l.edit->Name());
        EXPECT_EQ(l.min, l.edit->MinValue());
        EXPECT_EQ(l.max, l.edit->MaxValue());
        EXPECT_EQ(l.digits, l.edit->MaxLength());
        EXPECT_EQ(l.value, l.edit->Value());
    }
    EXPECT_EQ(6, form->edEveryHour->MaxLength());
    EXPECT_EQ(7, form->cboDayofWeek->Items()->Count());
    EXPECT_EQ("星期日", (*form->cboDayofWeek->Items())[0]);
    EXPECT_EQ("星期六", (*form->cbo2Month_M2->Items())[6]);
    EXPECT_EQ("最后", (*form->cbo1Month_M2->Items())[4]);
    EXPECT_EQ("月", (*form->cboDay_E1->Items())[1]);
    EXPECT_EQ("最后一天", (*form->cboDay2->Items())[2]);
    EXPECT_TRUE(form->rdoEveryday->Checked());
    EXPECT_TRUE(form->rdomonth_1->Checked());
    EXPECT_TRUE(form->rbCycleRang_1->Checked());
    // The rule controls stay disabled until a date rule is picked with edChangeDate; the later job
    // test shows seDay1 enabled after that click.
    for (TWinControl* c : std::initializer_list<TWinControl*>{form->seDay1, form->cboDay1, form->cboDay2, form->seDay2,
                                                             form->seDay_B1, form->cboDay_E2, form->seDay_E2})
        EXPECT_FALSE(c->Enabled()) << c->Name();
    EXPECT_TRUE(form->edChangeDate->Enabled());

    // Switched on, the page shows the daily cycle in its place; the hourly
    // one has its own.
    form->Show();
    form->btnPeriod->Click();
    // Lets queued messages run before the page, size and panels are read.
    Application->ProcessMessages();
    EXPECT_TRUE(form->tsPeriodOption->TabVisible());
    EXPECT_EQ(form->tsPeriodOption, form->pgOption->ActivePage());
    EXPECT_GE(form->Width(), 538);
    EXPECT_GE(form->Height(), 424);
    EXPECT_TRUE(form->pnDay->Visible());
    EXPECT_EQ(110, form->pnDay->Left());
    EXPECT_EQ(13, form->pnDay->Top());
    // The daily and hourly cycles use different panels: pnDay sits at 110,13 and pnEveryHour at
    // 103,70, and only the chosen one is visible.
    form->rbEveryHour->SetChecked(true);
    EXPECT_FALSE(form->pnDay->Visible());
    EXPECT_TRUE(form->pnEveryHour->Visible());
    EXPECT_EQ(103, form->pnEveryHour->Left());
    EXPECT_EQ(70, form->pnEveryHour->Top());
    form->rdoEveryMonth->SetChecked(true);
    EXPECT_TRUE(form->pnMonth->Visible());
    EXPECT_FALSE(form->pnEveryHour->Visible());
    EXPECT_EQ(110, form->pnMonth->Left());
    // Nothing on the page sticks out of its group or overlaps.
    for (TWinControl* group : std::initializer_list<TWinControl*>{form->gbCycleStyle, form->gbCycleRang,
                                                                 form->gbDynamicFields, form->tsPeriodOption})
        for (int i = 0; i < group->ControlCount(); ++i) {
            // Each child's right edge, Left plus Width, must lie within the width of its group or
            // page.
            TControl* c = group->Controls(i);
            EXPECT_LE(c->Left() + c->Width(), group->Width()) << c->Name();
        }
    // Nothing in this test may raise a dialog.
    EXPECT_TRUE(Dialogs.Records().empty());
}

TEST_F(BaseOptPeriodTest, SwitchingPeriodicModeOnAndOffRestoresTheQueueAndTheProgramsRequiredFields)
{
    auto* form = InitializedForm();
    form->Show();
    // The program's own required field is set before the switch, so the form must keep it in
    // ProgramRequired and put it back when the switch is turned off.
    form->SetRequiredFields("edAction");
    form->btnPeriod->Click();
    EXPECT_TRUE(form->btnPeriod->Down());
    EXPECT_EQ("edAction", form->ProgramRequired);
    EXPECT_FALSE(form->grpGenTime->Enabled());
    EXPECT_TRUE(form->rdoExceptTime->Checked());
    const std::string today = FormatDateTime("yyyy/mm/dd", Date());
    EXPECT_EQ(today, form->meStartDate->Text());
    EXPECT_EQ(today, form->edDate->Text());

    // The required fields follow the cycle and the range, the program's stay.
    struct Step {
        const char* name;
        std::function<void()> choose;
        const char* required;
    };
    // The steps build on each other and are never reset. For example, the count step still has the
    // hourly cycle from the step before, so its list holds edEveryHour and adds meCycleRang_2.
    const Step steps[] = {
        {"on", [] {}, "meDay,meStartDate,edDate,edAction"},
        {"weekly", [&] { form->rdoEveryWeek->SetChecked(true); }, "edAction,meWeek,meStartDate,edDate"},
        {"monthly", [&] { form->rdoEveryMonth->SetChecked(true); },
         "edAction,meMonth_M1,meMonth_D,meStartDate,edDate"},
        {"on the k-th weekday", [&] { form->rdomonth_2->SetChecked(true); }, "edAction,meMonth_M2,meStartDate,edDate"},
        {"hourly", [&] { form->rbEveryHour->SetChecked(true); }, "edAction,edEveryHour,meStartDate,edDate"},
        {"a count", [&] { form->meCycleRang_2->SetText("3"); },
         "edAction,edEveryHour,meStartDate,meCycleRang_2,edDate"},
        {"an end date", [&] { form->rbCycleRang_3->SetChecked(true); },
         "edAction,edEveryHour,meStartDate,meEndDate,edDate"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.choose();
        std::vector<std::string> names;
        // Repeated names are dropped and the first-seen order is kept, so the joined string can be
        // compared exactly.
        for (const std::string& item : SplitTrimmed(form->RequiredFields, ',', true))
            if (std::find(names.begin(), names.end(), item) == names.end()) names.push_back(item);
        std::string got;
        for (const std::string& n : names) got += (got.empty() ? "" : ",") + n;
        EXPECT_EQ(s.required, got);
    }
    EXPECT_TRUE(form->rbCycleRang_3->Checked()) << "typing a count checked its radio, the end date's radio then";

    // Off: the queue again, only the program's fields required, the tab gone.
    form->btnPeriod->Click();
    EXPECT_FALSE(form->btnPeriod->Down());
    EXPECT_TRUE(form->rdoQueue->Checked());
    EXPECT_TRUE(form->grpGenTime->Enabled());
    EXPECT_FALSE(form->pnlTime->Enabled());
    // The exact string, leading comma included, is what is left once the periodic fields are
    // removed.
    EXPECT_EQ(",edAction", form->RequiredFields);
    EXPECT_FALSE(form->tsPeriodOption->TabVisible());
    EXPECT_EQ(form->tsOption1, form->pgOption->ActivePage());
    EXPECT_EQ(clWindow, form->meStartDate->Color()) << "no periodic field is marked any more";

    // On again: the page keeps its cycle, its start is today again.
    form->meStartDate->SetText("2003/05/15");
    form->btnPeriod->Click();
    EXPECT_TRUE(form->rbEveryHour->Checked());
    EXPECT_TRUE(form->pnEveryHour->Visible());
    EXPECT_EQ(today, form->meStartDate->Text());
    EXPECT_NE(std::string::npos, form->RequiredFields.find("edEveryHour"));
    // The streamed message is built only when the check fails, so front() is reached only when at
    // least one dialog exists.
    EXPECT_TRUE(Dialogs.Records().empty()) << DialogTexts().front();
}

// The cycle as the form encodes it is what the server decodes, and the
// system page shows the first run from the start date.
TEST_F(BaseOptPeriodTest, TheEncodedCycleIsWhatTheServerReadsAndTheSystemPageShowsTheFirstRun)
{
    auto* form = InitializedForm();
    form->Show();
    // Hour and minute are set once here and apply to every case below; the cases are cumulative,
    // each changing only what its lambda touches.
    PeriodicFrom(*form, "2003/05/15"); // a Thursday
    form->sePeriodHour->SetText("8");
    form->sePeriodMin->SetText("5");
    struct Case {
        const char* name;
        std::function<void()> choose;
        TRunCycle cycle;
        const char* first; // shown in edDate; nullptr: today
    };
    // Builds an expected cycle; fields a mode does not use keep the defaults the decoder is
    // expected to give (Day 1, Week 0, Hours 1).
    auto cycle = [](TCycleMode mode, int interval, int weekday, bool byWeekday, int day, int week, double hours) {
        TRunCycle c;
        c.Mode = mode;
        c.Interval = interval;
        c.Weekday = weekday;
        c.ByWeekday = byWeekday;
        c.Day = day;
        c.Week = week;
        c.Hours = hours;
        return c;
    };
    // Worked first runs from Thursday 2003/05/15: day 10 has already passed in May, so the monthly
    // run is 2003/06/10. June 30, 2003 is a Monday, so June's last Friday is the 27th. Item 4 of
    // cbo1Month_M2 is "最后" and item 5 of cbo2Month_M2 is Friday, giving Week 4 and Weekday 5.
    const Case cases[] = {
        {"every day", [&] { form->rdoEveryday->SetChecked(true); }, cycle(TCycleMode::Days, 1, 0, false, 1, 0, 1),
         "2003/05/15"},
        {"every 3 days", [&] { form->meDay->SetText("3"); }, cycle(TCycleMode::Days, 3, 0, false, 1, 0, 1),
         "2003/05/15"},
        {"every 2 weeks on Monday",
         [&] {
             form->rdoEveryWeek->SetChecked(true);
             form->meWeek->SetText("2");
             form->cboDayofWeek->SetItemIndex(1);
         },
         cycle(TCycleMode::Weeks, 2, 1, false, 1, 0, 1), "2003/05/26"},
        {"monthly on day 10",
         [&] {
             form->rdoEveryMonth->SetChecked(true);
             form->meMonth_D->SetText("10");
         },
         cycle(TCycleMode::Months, 1, 0, false, 10, 0, 1), "2003/06/10"},
        {"every 2 months on the last Friday",
         [&] {
             form->rdomonth_2->SetChecked(true);
             form->meMonth_M2->SetText("2");
             form->cbo1Month_M2->SetItemIndex(4);
             form->cbo2Month_M2->SetItemIndex(5);
         },
         cycle(TCycleMode::Months, 2, 5, true, 1, 4, 1), "2003/06/27"},
        {"every 1.5 hours",
         [&] {
             form->rbEveryHour->SetChecked(true);
             form->edEveryHour->SetText("1.5");
         },
         cycle(TCycleMode::Hours, 1, 0, false, 1, 0, 1.5), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.choose();
        form->EncodeCycle();
        const TRunCycle got = DecodeCycle(form->Cycle);
        EXPECT_EQ(c.cycle.Mode, got.Mode);
        // Interval is not compared for hourly cycles, where Hours carries the spacing, and Day is
        // not compared for weekday-based months.
        if (c.cycle.Mode != TCycleMode::Hours) { EXPECT_EQ(c.cycle.Interval, got.Interval); }
        EXPECT_EQ(c.cycle.Weekday, got.Weekday);
        EXPECT_EQ(c.cycle.ByWeekday, got.ByWeekday);
        if (!c.cycle.ByWeekday) { EXPECT_EQ(c.cycle.Day, got.Day); }
        EXPECT_EQ(c.cycle.Week, got.Week);
        EXPECT_DOUBLE_EQ(c.cycle.Hours, got.Hours);

        // Another page, then the system page: the next run is shown there.
        form->pgOption->SetActivePage(form->tsOption1);
        form->pgOption->SetActivePage(form->tsOption2);
        form->pgOptionChange(form->pgOption);
        if (c.first) {
            EXPECT_EQ(c.first, form->edDate->Text());
            EXPECT_EQ("8", form->edHour->Text());
            EXPECT_EQ("5", form->edMin->Text());
        } else {
            // For an hourly cycle only the date is checked, since the first run is taken from the
            // current time.
            EXPECT_EQ(FormatDateTime("yyyy/mm/dd", Date()), form->edDate->Text()) << "an hourly cycle runs from now";
        }
    }
}

TEST_F(BaseOptPeriodTest, AnEndDateBeforeTheStartIsRefusedOnLeavingIt)
{
    auto* form = InitializedForm();
    form->Show();
    // From this start, an end of 2027/01/09 is one day early and is refused, while 2027/01/10
    // itself is allowed.
    PeriodicFrom(*form, "2027/01/10");
    struct Case {
        const char* name;
        bool endDateRange;
        const char* end;
        bool refused;
    };
    const Case cases[] = {
        {"before the start", true, "2027/01/09", true},
        {"on the start", true, "2027/01/10", false},
        {"a year later", true, "2028/01/01", false},
        {"no end date chosen", false, "2026/12/31", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder for each case keeps one case's dialogs out of the next.
        TDialogRecorder dialogs;
        form->meEndDate->SetText(c.end); // typing an end date chooses it
        // Choosing "no end date" after typing makes the early date irrelevant, so it passes.
        if (!c.endDateRange) form->rbCycleRang_1->SetChecked(true);
        form->meEndDateExit(form->meEndDate);
        // The flag must agree with the dialog: set only when the error is shown.
        EXPECT_EQ(c.refused, form->ValidationFailed);
        if (c.refused) {
            ASSERT_EQ(1u, dialogs.Records().size());
            EXPECT_EQ("E;100082:退出日期|开始日期|", dialogs.Records()[0].Text);
        } else {
            EXPECT_TRUE(dialogs.Records().empty());
        }
    }
}

TEST_F(BaseOptPeriodTest, ExitChecksAndTheHourIntervalsKeys)
{
    auto* form = InitializedForm();
    struct Exit {
        TEdit* edit;
        const char* typed;
        const char* after;
    };
    // Exit handlers clamp to the spin limits: meDay's 0 becomes its minimum 1, meMonth_D's 45
    // becomes its maximum 31, and blanks become the minimum or 0. edEveryHour turns 0 into 1 but
    // keeps a fraction such as 0.25.
    const Exit exits[] = {
        {form->meDay, "0", "1"},       {form->meDay, "", "1"},         {form->meDay, "12", "12"},
        {form->meCycleRang_2, "x", "1"}, {form->meMonth_D, "0", "1"},  {form->meMonth_D, "45", "31"},
        {form->meMonth_D, "31", "31"}, {form->seDay1, "", "0"},        {form->seDay1, "-3", "-3"},
        {form->sePeriodMin, "", "0"},  {form->edEveryHour, "0", "1"},  {form->edEveryHour, "0.25", "0.25"},
    };
    for (const Exit& e : exits) {
        SCOPED_TRACE(e.edit->Name() + " \"" + e.typed + "\"");
        e.edit->SetText(e.typed);
        // The exit handler is called directly; no focus change is needed.
        e.edit->OnExit(e.edit);
        EXPECT_EQ(e.after, e.edit->Text());
    }

    struct Key {
        const char* text;
        char key;
        bool accepted;
    };
    // A refused key is cleared to '\0'. A first dot is refused on empty text but accepted after a
    // digit, a second dot is refused, and only digits and backspace pass otherwise.
    const Key keys[] = {{"", '7', true},  {"", '.', false},  {"1", '.', true},  {"1.5", '.', false},
                        {"1", '\b', true}, {"1", 'a', false}, {"1", '-', false}, {"1", ' ', false}};
    for (const Key& k : keys) {
        SCOPED_TRACE(std::string("\"") + k.text + "\" + " + k.key);
        form->edEveryHour->SetText(k.text);
        char key = k.key;
        form->edEveryHour->OnKeyPress(form->edEveryHour, key);
        EXPECT_EQ(k.accepted ? k.key : '\0', key);
    }
}

// Periodic jobs as the server stores them: the schedule, the date rules with
// their option indexes, and the option values of the first run.
TEST_F(BaseOptPeriodTest, APeriodicJobCarriesItsScheduleAndRulesAndTheFirstRunsValues)
{
    auto* form = InitializedForm<TfrmTESTP>();
    form->Show();
    PeriodicFrom(*form, "2030/05/15");
    // Only edDay is offered, because edNote has no option slot.
    ASSERT_EQ(1, form->cbocondition->Items()->Count()) << "edNote is not an option";
    EXPECT_EQ("调整日期", (*form->cbocondition->Items())[0]);
    EXPECT_TRUE(form->pnEdit->Visible());
    // The default definition for edDay is flagged "N" with zero offsets.
    EXPECT_EQ("1" + Sep + "edDay" + Sep + "N" + Sep + "0" + Sep + "0" + Sep + "0" + Sep + "0" + Sep + "D",
              (*form->DynamicFieldDefs)[0]);

    // Every month on day 20 at 08:05, three runs; the adjustment date is the
    // last day of the month before each run.
    form->rdoEveryMonth->SetChecked(true);
    form->meMonth_D->SetText("20");
    form->sePeriodHour->SetText("8");
    form->sePeriodMin->SetText("5");
    form->meCycleRang_2->SetText("3");
    form->edChangeDate->Click();
    EXPECT_TRUE(form->seDay1->Enabled());
    // Entering the control before editing is part of the sequence; the end of this test shows an
    // edit after entering rebuilds the definition.
    form->RuleControlEnter(form->seDay1);
    form->seDay1->SetText("-1");
    form->cboDay1->SetItemIndex(1);
    form->RuleControlChange(form->cboDay1);
    form->cboDay2->SetItemIndex(2);
    form->RuleModeChange(form->cboDay2);
    EXPECT_FALSE(form->seDay2->Enabled()) << "no days to add for the month's last day";
    const std::string rule = "1" + Sep + "edDay" + Sep + "Y" + Sep + "-1" + Sep + "1" + Sep + "2" + Sep + "0" + Sep + "D";
    EXPECT_EQ(rule, (*form->DynamicFieldDefs)[0]);

    // Submits while keeping the form open, so the same form can submit a second time below.
    form->miOKNoExit->Click();
    ASSERT_EQ(1, form->ResultCode) << (DialogTexts().empty() ? "" : DialogTexts().back());
    const std::string first = form->ResultValue.AsString();
    const Variant& sent = form->Parameters;
    // Five parameter rows are sent, indexes 0 to 4.
    ASSERT_EQ(4, VarArrayHighBound(sent, 1));
    EXPECT_EQ("b", sent[0][9].AsString()) << "a lower-case kind marks a periodic job";
    EXPECT_EQ(2, sent[0][10].AsInteger());
    // The stored next run is the first run date joined with the 08:05 time.
    EXPECT_EQ("2030-05-20 08:05:00.000", StoredDateTime(sent[0][11].AsDateTime()));
    EXPECT_EQ("20300520", form->FirstRunDateText);
    EXPECT_EQ("20300430", sent[2][2].AsString()) << "the first run's adjustment date";
    EXPECT_EQ("2003/05/01", form->edDay->Text()) << "the form keeps what was typed";
    // Row 3 holds the schedule: the time, the cycle day, and a count range of 3 starting on the
    // typed start date.
    const TRunSchedule schedule = DecodeSchedule(sent[3]);
    EXPECT_EQ(8, schedule.Hour);
    EXPECT_EQ(5, schedule.Minute);
    EXPECT_EQ(20, schedule.Cycle.Day);
    EXPECT_EQ(TRangeKind::Count, schedule.Range.Kind);
    EXPECT_EQ(3, schedule.Range.Count);
    EXPECT_EQ("20300515", schedule.Range.Start);
    EXPECT_EQ(1, sent[4][0].AsInteger());
    // Row 4 holds the option index 1 and the rule string with the option slot 2 appended after a
    // separator.
    EXPECT_EQ(rule + Sep + "2", sent[4][1].AsString());

    // The job the server stored under the returned key must match what was sent.
    const auto stored = runoptiontest::StoredJob(Data(), first);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ("b", stored->Kind);
    EXPECT_EQ("2030-05-20 08:05:00.000", stored->NextRun);
    EXPECT_EQ("20300430", VarToStr(stored->Params[2][2]));

    // Again from the same form: the index is appended a second time; the
    // first one counts.
    form->btnOk->Click();
    ASSERT_EQ(1, form->ResultCode);
    EXPECT_NE(first, form->ResultValue.AsString());
    EXPECT_EQ(rule + Sep + "2" + Sep + "2", form->Parameters[4][1].AsString());
    EXPECT_EQ("20300430", form->Parameters[2][2].AsString());

    // Editing the rule rebuilds it without any index.
    form->RuleControlEnter(form->seDay1);
    form->seDay1->SetText("0");
    EXPECT_EQ("1" + Sep + "edDay" + Sep + "Y" + Sep + "0" + Sep + "1" + Sep + "2" + Sep + "0" + Sep + "D",
              (*form->DynamicFieldDefs)[0]);
}

TEST_F(BaseOptPeriodTest, AnHourlyJobRunsFromTheSubmissionWithItsRulesOnThatDay)
{
    auto* form = InitializedForm<TfrmTESTP>();
    form->Show();
    // Starts today with a two-hour cycle and a rule set only through cboDay2.
    PeriodicFrom(*form, FormatDateTime("yyyy/mm/dd", Date()));
    form->rbEveryHour->SetChecked(true);
    form->edEveryHour->SetText("2");
    form->edChangeDate->Click();
    form->RuleControlEnter(form->cboDay2);
    form->cboDay2->SetItemIndex(1);
    form->RuleModeChange(form->cboDay2);
    const double before = Now();
    form->miOKNoExit->Click();
    ASSERT_EQ(1, form->ResultCode) << (DialogTexts().empty() ? "" : DialogTexts().back());
    const Variant& sent = form->Parameters;
    EXPECT_EQ("", form->FirstRunDateText) << "an hourly cycle has no first run date";
    // One second is 1/86400 of a day in date-time units, so element 11 must lie between the moment
    // before submitting, less that second, and now.
    EXPECT_GE(sent[0][11].AsDateTime(), before - 1.0 / 86400) << "element 11 is the submission's time";
    EXPECT_LE(sent[0][11].AsDateTime(), Now());
    // The first day of this week (unit weeks, mode first day: its Sunday).
    const std::string sunday = WeekBoundary(FormatDateTime("yyyymmdd", Date()), "0", "1");
    EXPECT_EQ(sunday, sent[2][2].AsString());
}

TEST_F(BaseOptPeriodTest, ARuleThatCannotBeAppliedSubmitsNothing)
{
    auto* form = InitializedForm<TfrmTESTP>();
    form->Show();
    PeriodicFrom(*form, "2030/05/15");
    // The job count is read first, so the test can show that nothing was stored.
    const int jobs = runoptiontest::StoredJobCount(Data());
    // A rule whose offset is no number (as a damaged scheme could leave it).
    form->edChangeDate->Click();
    // The offset "x" is not a number, so the rule cannot be applied.
    form->DynamicFieldDefs->Put(0, "1" + Sep + "edDay" + Sep + "Y" + Sep + "x" + Sep + "1" + Sep + "0" + Sep + "0" +
                                       Sep + "D");
    form->btnOk->Click();
    // The submission is refused: result code 0, no new stored job, and one error dialog whose text
    // names edDay.
    EXPECT_EQ(0, form->ResultCode);
    EXPECT_EQ(jobs, runoptiontest::StoredJobCount(Data()));
    ASSERT_EQ(1u, Dialogs.Records().size());
    EXPECT_EQ(mtError, Dialogs.Records()[0].Type);
    EXPECT_NE(std::string::npos, Dialogs.Records()[0].Text.find("edDay")) << Dialogs.Records()[0].Text;
}

} // namespace
