// The periodic page of the run-option form: the switch btnPeriod, the page
// tsPeriodOption (run time, cycle, run range, date rules of the dynamic date
// fields), its required fields, and the schedule and date rules a periodic
// job sends to the server.
#include <algorithm>
#include <optional>

#include "forms/BaseOpt.h"
#include "forms/MakeComponent.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/ui/Graphics.h"
#include "runtime/LibStrs.h"
#include "runtime/PeriodDates.h"

namespace {

// Fields of an encoded date rule are separated by this character.
const std::string RuleSep(1, '\x03');

constexpr int PictureCalendar = 9;

// Returns field N of an encoded rule, counted from 1. RuleFromControls lays the fields out so that
// field 1 is the rule type ("0" for a range, "1" for a single date) and field 2 is the control's
// name.
std::string RuleField(const std::string& Def, int N) { return GetField(Def, RuleSep, N); }

// The width of a text in a control's font.
int TextWidthIn(const TControl* Control, const std::string& Text)
{
    // A 1x1 bitmap is used only for its canvas: the canvas takes the control's font so that
    // TextWidth measures in the same font the control draws with.
    TBitmap probe(1, 1);
    probe.Canvas()->Font()->Assign(*Control->Font());
    return probe.Canvas()->TextWidth(Text);
}

TLabel* MakeLabel(TComponent* owner, TWinControl* parent, const char* name, const char* caption)
{
    auto* label = MakeComponent<TLabel>(owner, parent, name);
    label->SetCaption(caption);
    // A placeholder size only; PlaceRow later sets a label's width to its caption's width and its
    // height to 13.
    label->SetBounds(0, 0, 20, 13);
    return label;
}

template <class T>
T* MakeSpin(TComponent* owner, TWinControl* parent, const char* name, int minValue, int maxValue, int digits,
            int value)
{
    auto* edit = MakeComponent<T>(owner, parent, name);
    edit->SetMinValue(minValue);
    edit->SetMaxValue(maxValue);
    edit->SetMaxLength(digits);
    edit->SetValue(value);
    // Room for the digits plus the spin buttons: 2 digits give 32 pixels, 3 give 40, 4 give 48.
    edit->SetBounds(0, 0, 16 + 8 * digits, 21);
    return edit;
}

TComboBox* MakeList(TComponent* owner, TWinControl* parent, const char* name, std::initializer_list<const char*> items,
                    int width)
{
    auto* combo = MakeComponent<TComboBox>(owner, parent, name);
    // The drop-down list style lets the user only pick items, so every ItemIndex read later comes
    // from the item list.
    combo->SetStyle(csDropDownList);
    for (const char* item : items) combo->Items()->Add(item);
    combo->SetItemIndex(0);
    combo->SetBounds(0, 0, width, 21);
    return combo;
}

const std::initializer_list<const char*> Weekdays = {"星期日", "星期一", "星期二", "星期三",
                                                     "星期四", "星期五", "星期六"};

// Places the controls of one row left to right from Left, each vertically
// centred on a 21-pixel line at Top; labels and check boxes as wide as
// their captions.
void PlaceRow(std::initializer_list<TControl*> Row, int Left, int Top, int Gap = 3)
{
    // x advances by each control's width plus Gap. With the default Gap of 3, a 20-pixel label at
    // Left 8 leaves the next control at 31.
    int x = Left;
    for (TControl* c : Row) {
        int width = c->Width(), height = c->Height();
        if (auto* label = dynamic_cast<TLabel*>(c)) {
            width = TextWidthIn(c, label->Caption());
            height = 13;
        } else if (auto* box = dynamic_cast<TBitCheckBox*>(c)) {
            width = box->FitWidth();
        } else if (auto* radio = dynamic_cast<TKvRadioButton*>(c)) {
            // A radio button is as wide as its box offset for the font size, plus its caption,
            // plus 4 pixels of slack.
            width = TKvRadioButton::CaptionOffset(c->Font()->Size()) + TextWidthIn(c, radio->Caption()) + 4;
        } else if (auto* combo = dynamic_cast<TComboBox*>(c); combo && combo->Items()->Count() > 0) {
            // As wide as its longest item and the arrow.
            width = 0;
            for (int i = 0; i < combo->Items()->Count(); ++i)
                width = std::max(width, TextWidthIn(c, (*combo->Items())[i]));
            // The 30 pixels leave room for the drop-down arrow. An empty combo box, such as
            // cbocondition before it is filled, keeps its own width.
            width += 30;
        }
        // Vertical centring on the 21-pixel line: a 13-pixel label at Top 0 is placed at y 4, and
        // a 21-pixel edit at y 0.
        c->SetBounds(x, Top + (21 - height) / 2, width, height);
        x += width + Gap;
    }
}

// A count or offset typed into a spin edit: the whole number it holds, or
// nothing when it holds none or zero.
std::optional<std::int32_t> NonZero(const TEdit* Edit)
{
    // Text that is empty or not a whole number gives nullopt, just as "0" does; " 5 " is trimmed
    // and gives 5.
    const auto n = TryStrToInt(Trim(Edit->Text()));
    if (!n || *n == 0) return std::nullopt;
    return n;
}

} // namespace

// ---------------------------------------------------------------------------
// The controls

void TfrmBaseOpt::CreatePeriodPage()
{
    btnPeriod = MakeComponent<TSpeedButton>(this, Panel1, "btnPeriod");
    btnPeriod->SetCaption("周期性");
    btnPeriod->SetHint("周期性工作设置");
    // A group index together with AllowAllUp makes btnPeriod a toggle that stays down when clicked
    // and comes up on the next click; PeriodicMode reads that Down state.
    btnPeriod->SetGroupIndex(2);
    btnPeriod->SetAllowAllUp(true);
    btnPeriod->SetBounds(8, 9, 75, 25);
    btnPeriod->OnClick = TNotifyEvent(this, &TfrmBaseOpt::btnPeriodClick);

    tsPeriodOption = MakeComponent<TTabSheet>(this, nullptr, "tsPeriodOption");
    tsPeriodOption->SetPageControl(pgOption);
    tsPeriodOption->SetCaption("周期性设置");
    // The page exists from the start but keeps its tab hidden until btnPeriodClick shows it on
    // switching periodic mode on.
    tsPeriodOption->SetTabVisible(false);
    tsPeriodOption->OnShow = TNotifyEvent(this, &TfrmBaseOpt::tsPeriodOptionShow);
    // This replaces pgOption's change handler; pgOptionChange calls the generic form's handler
    // first, so both run.
    pgOption->OnChange = TNotifyEvent(this, &TfrmBaseOpt::pgOptionChange);
    TTabSheet* page = tsPeriodOption;

    lblRunTime = MakeLabel(this, page, "lblRunTime", "运行时间");
    sePeriodHour = MakeSpin<TSpinEdit>(this, page, "sePeriodHour", 0, 23, 2, 0);
    lblPeriodHour = MakeLabel(this, page, "lblPeriodHour", "时");
    sePeriodMin = MakeSpin<TSpinEdit>(this, page, "sePeriodMin", 0, 59, 2, 0);
    lblPeriodMin = MakeLabel(this, page, "lblPeriodMin", "分");

    gbCycleStyle = MakeComponent<TGroupBox>(this, page, "gbCycleStyle");
    gbCycleStyle->SetCaption("循环模式");
    rdoEveryday = MakeComponent<TKvRadioButton>(this, gbCycleStyle, "rdoEveryday");
    rdoEveryday->SetCaption("每天");
    rdoEveryWeek = MakeComponent<TKvRadioButton>(this, gbCycleStyle, "rdoEveryWeek");
    rdoEveryWeek->SetCaption("每周");
    rdoEveryMonth = MakeComponent<TKvRadioButton>(this, gbCycleStyle, "rdoEveryMonth");
    rdoEveryMonth->SetCaption("每月");
    rbEveryHour = MakeComponent<TKvRadioButton>(this, gbCycleStyle, "rbEveryHour");
    rbEveryHour->SetCaption("每小时");
    // Daily is the default cycle, matching pnDay being the only cycle panel left visible and the
    // daily CycleRequired set in PreparePeriodPage.
    rdoEveryday->SetChecked(true);
    rdoEveryday->OnClick = TNotifyEvent(this, &TfrmBaseOpt::rdoEverydayClick);
    rdoEveryWeek->OnClick = TNotifyEvent(this, &TfrmBaseOpt::rdoEveryWeekClick);
    rdoEveryMonth->OnClick = TNotifyEvent(this, &TfrmBaseOpt::rdoEveryMonthClick);
    rbEveryHour->OnClick = TNotifyEvent(this, &TfrmBaseOpt::rbEveryHourClick);

    // All three cycle panels share one place in the group box, at 110,13, and ChooseCycle shows
    // only one of them at a time.
    auto panel = [this](const char* name, int width, int height) {
        auto* p = MakeComponent<TPanel>(this, gbCycleStyle, name);
        p->SetCaption("");
        p->SetBevelOuter(bvNone);
        p->SetBounds(110, 13, width, height);
        return p;
    };
    pnDay = panel("pnDay", 250, 25);
    lblDay1 = MakeLabel(this, pnDay, "lblDay1", "每");
    meDay = MakeSpin<TKvSpinEdit>(this, pnDay, "meDay", 1, 999, 3, 1);
    lblDay2 = MakeLabel(this, pnDay, "lblDay2", "天");
    pnWeek = panel("pnWeek", 250, 25);
    lblWeek1 = MakeLabel(this, pnWeek, "lblWeek1", " 重复于每");
    meWeek = MakeSpin<TKvSpinEdit>(this, pnWeek, "meWeek", 1, 99, 2, 1);
    lblWeek2 = MakeLabel(this, pnWeek, "lblWeek2", "周的");
    cboDayofWeek = MakeList(this, pnWeek, "cboDayofWeek", Weekdays, 72);
    pnMonth = panel("pnMonth", 250, 50);
    rdomonth_1 = MakeComponent<TKvRadioButton>(this, pnMonth, "rdomonth_1");
    rdomonth_1->SetCaption("每");
    meMonth_M1 = MakeSpin<TKvSpinEdit>(this, pnMonth, "meMonth_M1", 1, 99, 2, 1);
    lblMonth1 = MakeLabel(this, pnMonth, "lblMonth1", "个月的");
    meMonth_D = MakeSpin<TKvSpinEdit>(this, pnMonth, "meMonth_D", 1, 31, 2, 1);
    lblMonth2 = MakeLabel(this, pnMonth, "lblMonth2", "日");
    rdomonth_2 = MakeComponent<TKvRadioButton>(this, pnMonth, "rdomonth_2");
    rdomonth_2->SetCaption("每");
    meMonth_M2 = MakeSpin<TKvSpinEdit>(this, pnMonth, "meMonth_M2", 1, 99, 2, 1);
    lblMonth3 = MakeLabel(this, pnMonth, "lblMonth3", "个月的");
    cbo1Month_M2 = MakeList(this, pnMonth, "cbo1Month_M2", {"第 1 个", "第 2 个", "第 3 个", "第 4 个", "最后"}, 64);
    cbo2Month_M2 = MakeList(this, pnMonth, "cbo2Month_M2", Weekdays, 72);
    rdomonth_1->SetChecked(true);
    rdomonth_1->OnClick = TNotifyEvent(this, &TfrmBaseOpt::rdomonth_1Click);
    rdomonth_2->OnClick = TNotifyEvent(this, &TfrmBaseOpt::rdomonth_2Click);
    pnEveryHour = panel("pnEveryHour", 255, 25);
    // The hourly panel sits lower and further left than the others, at 103,70. rbEveryHourClick
    // puts it back to exactly this place.
    pnEveryHour->SetLeft(103);
    pnEveryHour->SetTop(70);
    edEveryHour = MakeComponent<TKvEdit>(this, pnEveryHour, "edEveryHour");
    // Its captions are the labels either side, which the language packages
    // translate by name.
    if (edEveryHour->EditLabel()) edEveryHour->EditLabel()->Free();
    edEveryHour->SetMaxLength(6);
    edEveryHour->SetBounds(0, 0, 56, 21);
    edEveryHour->SetText("1");
    edEveryHour->OnKeyPress = TKeyPressEvent(this, &TfrmBaseOpt::edEveryHourKeyPress);
    edEveryHour->OnExit = TNotifyEvent(this, &TfrmBaseOpt::edEveryHourExit);
    lblEveryHour = MakeComponent<TDBLabel>(this, pnEveryHour, "lblEveryHour");
    lblEveryHour->SetCaption("每隔");
    lblEveryHour->SetAutoAlign(false);
    lblEveryHour->SetFocusControl(edEveryHour);
    lblEveryHour2 = MakeLabel(this, pnEveryHour, "lblEveryHour2", "小时处理一次数据");
    // Only pnDay starts visible, for the checked daily choice.
    for (TPanel* p : {pnWeek, pnMonth, pnEveryHour}) p->SetVisible(false);

    gbCycleRang = MakeComponent<TGroupBox>(this, page, "gbCycleRang");
    gbCycleRang->SetCaption("循环范围");
    meStartDate = MakeComponent<TMaskEdit>(this, gbCycleRang, "meStartDate");
    meStartDate->SetBounds(0, 0, 85, 21);
    lblStartDate = MakeComponent<TDBLabel>(this, gbCycleRang, "lblStartDate");
    lblStartDate->SetCaption("开始日期");
    lblStartDate->SetAutoAlign(false);
    lblStartDate->SetFocusControl(meStartDate);
    btnStartDate = MakeComponent<TF2Button>(this, gbCycleRang, "btnStartDate");
    btnStartDate->SetGlyphIndex(PictureCalendar);
    btnStartDate->SetF2Control(meStartDate);
    rbCycleRang_1 = MakeComponent<TKvRadioButton>(this, gbCycleRang, "rbCycleRang_1");
    rbCycleRang_1->SetCaption("没有退出日期");
    rbCycleRang_2 = MakeComponent<TKvRadioButton>(this, gbCycleRang, "rbCycleRang_2");
    rbCycleRang_2->SetCaption("在反复");
    meCycleRang_2 = MakeSpin<TKvSpinEdit>(this, gbCycleRang, "meCycleRang_2", 1, 999, 3, 1);
    lblCycleRang_2 = MakeLabel(this, gbCycleRang, "lblCycleRang_2", "次后退出");
    rbCycleRang_3 = MakeComponent<TKvRadioButton>(this, gbCycleRang, "rbCycleRang_3");
    rbCycleRang_3->SetCaption("退出日期");
    meEndDate = MakeComponent<TMaskEdit>(this, gbCycleRang, "meEndDate");
    meEndDate->SetBounds(0, 0, 85, 21);
    btnEndDate = MakeComponent<TF2Button>(this, gbCycleRang, "btnEndDate");
    btnEndDate->SetGlyphIndex(PictureCalendar);
    btnEndDate->SetF2Control(meEndDate);
    // With no end date as the default range, RangeRequired starts out needing nothing.
    rbCycleRang_1->SetChecked(true);
    rbCycleRang_1->OnClick = TNotifyEvent(this, &TfrmBaseOpt::rbCycleRang_1Click);
    rbCycleRang_2->OnClick = TNotifyEvent(this, &TfrmBaseOpt::rbCycleRang_2Click);
    rbCycleRang_3->OnClick = TNotifyEvent(this, &TfrmBaseOpt::rbCycleRang_3Click);
    meCycleRang_2->OnChange = TNotifyEvent(this, &TfrmBaseOpt::meCycleRang_2Change);
    meEndDate->OnChange = TNotifyEvent(this, &TfrmBaseOpt::meEndDateChange);
    meEndDate->OnExit = TNotifyEvent(this, &TfrmBaseOpt::meEndDateExit);

    gbDynamicFields = MakeComponent<TGroupBox>(this, page, "gbDynamicFields");
    gbDynamicFields->SetCaption("变动字段");
    lblDynamicField = MakeLabel(this, gbDynamicFields, "lblDynamicField", "   条件:");
    // Starts empty; PreparePeriodPage fills it on the first preparation, keeping one entry of
    // DynamicFieldDefs per item.
    cbocondition = MakeList(this, gbDynamicFields, "cbocondition", {}, 200);
    cbocondition->OnChange = TNotifyEvent(this, &TfrmBaseOpt::cboconditionChange);
    auto rulePanel = [this](const char* name) {
        auto* p = MakeComponent<TPanel>(this, gbDynamicFields, name);
        p->SetCaption("");
        p->SetBevelOuter(bvNone);
        return p;
    };
    const std::initializer_list<const char*> units = {"周", "月"};
    // Mode index 0 is the one that uses the days spin edit; ApplyChangeBox enables the days
    // control only for that index.
    const std::initializer_list<const char*> modes = {"加/减", "第一天", "最后一天"};
    pnEdit = rulePanel("pnEdit");
    edChangeDate = MakeComponent<TBitCheckBox>(this, pnEdit, "edChangeDate");
    edChangeDate->SetCaption("变动日期");
    lblRunDay = MakeLabel(this, pnEdit, "lblRunDay", "=预定运行日");
    // The offset runs from -99 to 99, in the unit of the combo box next to it.
    seDay1 = MakeSpin<TSpinEdit>(this, pnEdit, "seDay1", -99, 99, 3, 0);
    cboDay1 = MakeList(this, pnEdit, "cboDay1", units, 44);
    cboDay2 = MakeList(this, pnEdit, "cboDay2", modes, 76);
    seDay2 = MakeSpin<TKvSpinEdit>(this, pnEdit, "seDay2", -999, 999, 4, 0);
    lblDays = MakeLabel(this, pnEdit, "lblDays", "天");
    pnSp = rulePanel("pnSp");
    spChangeDate_B = MakeComponent<TBitCheckBox>(this, pnSp, "spChangeDate_B");
    spChangeDate_B->SetCaption("变动起始日期");
    seDay_B1 = MakeSpin<TSpinEdit>(this, pnSp, "seDay_B1", -99, 99, 3, 0);
    cboDay_B1 = MakeList(this, pnSp, "cboDay_B1", units, 44);
    cboDay_B2 = MakeList(this, pnSp, "cboDay_B2", modes, 76);
    seDay_B2 = MakeSpin<TKvSpinEdit>(this, pnSp, "seDay_B2", -999, 999, 4, 0);
    lblDays_B = MakeLabel(this, pnSp, "lblDays_B", "天");
    spChangeDate_E = MakeComponent<TBitCheckBox>(this, pnSp, "spChangeDate_E");
    spChangeDate_E->SetCaption("变动截止日期");
    seDay_E1 = MakeSpin<TSpinEdit>(this, pnSp, "seDay_E1", -99, 99, 3, 0);
    cboDay_E1 = MakeList(this, pnSp, "cboDay_E1", units, 44);
    cboDay_E2 = MakeList(this, pnSp, "cboDay_E2", modes, 76);
    seDay_E2 = MakeSpin<TKvSpinEdit>(this, pnSp, "seDay_E2", -999, 999, 4, 0);
    lblDays_E = MakeLabel(this, pnSp, "lblDays_E", "天");
    // pnSp holds the two rules of a range field; it stays hidden until a range field is selected,
    // and pnEdit serves single date fields.
    pnSp->SetVisible(false);
    for (TBitCheckBox* box : {edChangeDate, spChangeDate_B, spChangeDate_E})
        box->OnClick = TNotifyEvent(this, &TfrmBaseOpt::ChangeDateClick);
    for (TComboBox* mode : {cboDay2, cboDay_B2, cboDay_E2})
        mode->OnChange = TNotifyEvent(this, &TfrmBaseOpt::RuleModeChange);
    // Every rule control starts disabled, and ApplyChangeBox enables them when their change box is
    // checked. Entering any of them sets DynamicEditArmed, so only changes the user makes are
    // stored.
    for (TWinControl* c : std::initializer_list<TWinControl*>{seDay1, cboDay1, cboDay2, seDay2, seDay_B1, cboDay_B1,
                                                             cboDay_B2, seDay_B2, seDay_E1, cboDay_E1, cboDay_E2,
                                                             seDay_E2}) {
        c->OnEnter = TNotifyEvent(this, &TfrmBaseOpt::RuleControlEnter);
        c->SetEnabled(false);
    }
    // Offsets fall back to "0" on exit, and a typed change is stored into the rule once armed.
    for (TEdit* e : std::initializer_list<TEdit*>{seDay1, seDay2, seDay_B1, seDay_B2, seDay_E1, seDay_E2}) {
        e->OnChange = TNotifyEvent(this, &TfrmBaseOpt::RuleControlChange);
        e->OnExit = TNotifyEvent(this, &TfrmBaseOpt::OffsetExit);
    }
    for (TComboBox* unit : {cboDay1, cboDay_B1, cboDay_E1})
        unit->OnChange = TNotifyEvent(this, &TfrmBaseOpt::RuleControlChange);

    // Counts fall back to "1" on exit, because a cycle or repeat count of zero is not allowed.
    for (TEdit* e : std::initializer_list<TEdit*>{meDay, meWeek, meMonth_M1, meMonth_M2, meCycleRang_2})
        e->OnExit = TNotifyEvent(this, &TfrmBaseOpt::CountExit);
    meMonth_D->OnExit = TNotifyEvent(this, &TfrmBaseOpt::meMonth_DExit);
    for (TEdit* e : std::initializer_list<TEdit*>{sePeriodHour, sePeriodMin})
        e->OnExit = TNotifyEvent(this, &TfrmBaseOpt::OffsetExit);
    // Lays out the captions as built; tsPeriodOptionShow lays them out again because translated
    // captions change their widths.
    ArrangePeriodPage();
}

void TfrmBaseOpt::ArrangePeriodPage()
{
    PlaceRow({lblRunTime, sePeriodHour, lblPeriodHour, sePeriodMin, lblPeriodMin}, 8, 6);

    // The groups fill the page's width (at least that of the smallest form).
    const int groupWidth = std::max(362, tsPeriodOption->Width() - 16);
    // The group boxes are stacked at tops 32, 134 and 242. With a page 500 pixels wide, groupWidth
    // is 484 and each cycle panel becomes 370 pixels wide.
    gbCycleStyle->SetBounds(8, 32, groupWidth, 98);
    for (TPanel* p : {pnDay, pnWeek, pnMonth}) p->SetWidth(groupWidth - 114);
    pnEveryHour->SetWidth(groupWidth - 107);
    int top = 13;
    // The four cycle radio buttons are 19 pixels apart, starting 2 pixels above top 13.
    for (TKvRadioButton* radio : {rdoEveryday, rdoEveryWeek, rdoEveryMonth, rbEveryHour}) {
        PlaceRow({radio}, 8, top - 2);
        top += 19;
    }
    PlaceRow({lblDay1, meDay, lblDay2}, 0, 0);
    PlaceRow({lblWeek1, meWeek, lblWeek2, cboDayofWeek}, 0, 0);
    PlaceRow({rdomonth_1, meMonth_M1, lblMonth1, meMonth_D, lblMonth2}, 0, 0);
    PlaceRow({rdomonth_2, meMonth_M2, lblMonth3, cbo1Month_M2, cbo2Month_M2}, 0, 25);
    PlaceRow({lblEveryHour, edEveryHour, lblEveryHour2}, 4, 0);

    gbCycleRang->SetBounds(8, 134, groupWidth, 104);
    PlaceRow({lblStartDate, meStartDate}, 8, 14);
    // Switching auto-alignment off and on again makes the button align anew after PlaceRow has
    // moved meStartDate.
    btnStartDate->SetAutoAlign(false);
    btnStartDate->SetAutoAlign(true);
    PlaceRow({rbCycleRang_1}, 8, 36);
    PlaceRow({rbCycleRang_2, meCycleRang_2, lblCycleRang_2}, 8, 57);
    PlaceRow({rbCycleRang_3, meEndDate}, 8, 78);
    btnEndDate->SetAutoAlign(false);
    btnEndDate->SetAutoAlign(true);

    gbDynamicFields->SetBounds(8, 242, groupWidth, 100);
    PlaceRow({lblDynamicField, cbocondition}, 4, 15);
    // The condition list is never narrower than 200 pixels, even when its items, or an empty list,
    // would measure less.
    cbocondition->SetWidth(std::max(cbocondition->Width(), 200));
    pnEdit->SetBounds(4, 40, groupWidth - 8, 56);
    pnSp->SetBounds(4, 40, groupWidth - 8, 56);
    PlaceRow({edChangeDate, lblRunDay}, 4, 2);
    PlaceRow({seDay1, cboDay1, cboDay2, seDay2, lblDays}, 22, 27);
    // The range rows start past the wider of the two change-box captions, so the begin and end
    // rules line up in one column.
    const int ruleLeft = std::max(spChangeDate_B->FitWidth(), spChangeDate_E->FitWidth()) + 8;
    PlaceRow({spChangeDate_B}, 4, 2);
    PlaceRow({seDay_B1, cboDay_B1, cboDay_B2, seDay_B2, lblDays_B}, ruleLeft, 2);
    PlaceRow({spChangeDate_E}, 4, 27);
    PlaceRow({seDay_E1, cboDay_E1, cboDay_E2, seDay_E2, lblDays_E}, ruleLeft, 27);
}

// ---------------------------------------------------------------------------
// Periodic mode on and off

std::string TfrmBaseOpt::ComposedRequired(bool WithProgram) const
{
    std::string list;
    // Each part is followed by a comma only when it is not empty. With ProgramRequired "edA",
    // CycleRequired "meDay,meStartDate", an empty RangeRequired and RunModeRequired "edDate", the
    // result is "edA,meDay,meStartDate,edDate".
    auto add = [&list](const std::string& part, bool comma) {
        list += part;
        if (comma && !part.empty()) list += ",";
    };
    if (WithProgram) add(ProgramRequired, true);
    add(CycleRequired, true);
    add(RangeRequired, true);
    add(RunModeRequired, false);
    return list;
}

void TfrmBaseOpt::btnPeriodClick(TObject*)
{
    // A rule panel stays hidden until cboconditionChange or StoreDynamicField shows the one that
    // fits the selected field.
    pnEdit->SetVisible(false);
    if (Panel1->CanFocus()) Panel1->SetFocus();
    try {
        const bool down = btnPeriod->Down();
        tsPeriodOption->SetTabVisible(down);
        if (down) {
            if (PeriodPrepPending) {
                // On the first switch after Initialize, the program's current list is kept as
                // ProgramRequired and the cycle panels go back to their shared place.
                ProgramRequired = RequiredFields;
                for (TPanel* p : {pnDay, pnWeek, pnMonth}) p->SetBounds(110, 13, p->Width(), p->Height());
            }
            PreparePeriodPage();
            pgOption->SetActivePage(tsPeriodOption);
            // A periodic job always runs at a given time: the run mode group is locked on
            // rdoExceptTime, and edDate takes the start date.
            grpGenTime->SetEnabled(false);
            rdoExceptTime->SetChecked(true);
            std::string code;
            ValidateDateControl(edDate, true, code);
            edDate->SetText(meStartDate->Text());
            // The list without the program's part; SetOwnRequiredFields is the form's own setter,
            // which is different from the program's SetRequiredFields.
            SetOwnRequiredFields(ComposedRequired(false));
        } else {
            // Switching off returns to the first page and to queue mode, and calling rdoQueueClick
            // updates the run mode state the way a user's click would.
            pgOption->SetActivePage(pgOption->Pages(0));
            grpGenTime->SetEnabled(true);
            rdoQueue->SetChecked(true);
            rdoQueueClick(rdoQueue);
            SetOwnRequiredFields(RunModeRequired);
        }
    } catch (const EPlatformError&) {
        // The switch itself has happened; a page that could not be prepared
        // is prepared again on the next switch.
    }
}

void TfrmBaseOpt::tsPeriodOptionShow(TObject*)
{
    // Enforces a minimum form size of 538 by 424 so that the periodic page's groups fit.
    if (Height() < 424) SetHeight(424);
    if (Width() < 538) SetWidth(538);
    // The captions may have been translated since the page was built.
    ArrangePeriodPage();
}

void TfrmBaseOpt::pgOptionChange(TObject* Sender)
{
    TfrmBaseGene::pgOptionChange(Sender);
    // Only in periodic mode does the system page mirror the schedule.
    if (!PeriodicMode()) return;
    EncodeCycle();
    // The start date is converted to storage form before the first run is computed from it and
    // from Cycle, so EncodeCycle must run first.
    const std::string first = FirstRunDate(DisplayToStorageDate(meStartDate->Text()), Cycle);
    std::string code;
    ValidateDateControl(edDate, true, code);
    // A daily, weekly or monthly cycle shows its first run date at the chosen run time; an hourly
    // cycle shows the current date and time.
    if (!HourlyCycle()) {
        edDate->SetText(StorageToDisplayDate(first));
        edHour->SetText(sePeriodHour->Text());
        edMin->SetText(sePeriodMin->Text());
    } else {
        const TDateTime now = Now();
        edDate->SetText(FormatDateByType(GetDateFormatType(), GetDateSeparator(), now));
        edHour->SetText(FormatDateTime("hh", now));
        edMin->SetText(FormatDateTime("nn", now));
    }
}

// ---------------------------------------------------------------------------
// Preparing the page

std::string TfrmBaseOpt::RuleFromControls(bool Range, const std::string& Name, const std::string& Kind) const
{
    auto rule = [](const TBitCheckBox* box, const TEdit* offset, const TComboBox* unit, const TComboBox* mode,
                   const TEdit* days) {
        // One rule is five fields: "Y" or "N" for the box, the offset text, the unit index, the
        // mode index and the days text.
        return std::string(box->Checked() ? "Y" : "N") + RuleSep + offset->Text() + RuleSep +
               IntToStr(unit->ItemIndex()) + RuleSep + IntToStr(mode->ItemIndex()) + RuleSep + days->Text();
    };
    // A range rule is "0", the name, the begin rule (fields 3-7), the end rule (fields 8-12) and
    // the kind (field 13). A single rule is "1", the name, the rule (fields 3-7) and the kind
    // (field 8); fields are joined by RuleSep.
    if (Range)
        return "0" + RuleSep + Name + RuleSep + rule(spChangeDate_B, seDay_B1, cboDay_B1, cboDay_B2, seDay_B2) +
               RuleSep + rule(spChangeDate_E, seDay_E1, cboDay_E1, cboDay_E2, seDay_E2) + RuleSep + Kind;
    return "1" + RuleSep + Name + RuleSep + rule(edChangeDate, seDay1, cboDay1, cboDay2, seDay2) + RuleSep + Kind;
}

void TfrmBaseOpt::AddDynamicField(const std::string& Name, const Variant& Texts, const std::string& Kind)
{
    // An empty name or one with no component on the form adds nothing.
    TComponent* c = Name.empty() ? nullptr : FindComponent(Name);
    if (!c) return;
    // A range selection panel is offered under its own caption; an edit
    // under the caption of the option that holds it.
    if (IsOfClass(c, "TSelectPanel")) {
        // A selection panel without a published Caption is listed under its component name.
        const std::string caption = IsPublishedProp(c, "Caption") ? GetStrProp(c, "Caption") : Name;
        cbocondition->Items()->Add(caption);
        DynamicFieldDefs->Add(RuleFromControls(true, Name, Kind));
        return;
    }
    // A component that is neither a selection panel nor an edit is skipped.
    if (!dynamic_cast<TEdit*>(c)) return;
    // Only the program's own options are searched, and each entry of Texts is read as [caption,
    // component name].
    const int n = OptionCount - BaseOptionCount;
    for (int i = 1; i <= n; ++i) {
        const Variant& text = Texts[i];
        if (!VarIsArray(text) || VarArrayCount(text) < 2 || VarToStr(VarArrayItem(text, 1)) != Name) continue;
        cbocondition->Items()->Add(VarToStr(VarArrayItem(text, 0)));
        // An edit that belongs to more than one option is listed once for each, each entry with
        // its own rule.
        DynamicFieldDefs->Add(RuleFromControls(false, Name, Kind));
    }
}

void TfrmBaseOpt::PreparePeriodPage()
{
    try {
        DynamicEditArmed = false;
        // The array is sized to at least one element, so an OptionCount of 0 still gives a valid
        // array.
        Variant texts = VarArrayCreate({1, std::max(OptionCount, 1)});
        CollectOptionTexts(texts, OptionCount - BaseOptionCount);
        // The list, the defaults and the rules are rebuilt only on the first preparation after
        // Initialize; later switches keep what the user chose.
        if (PeriodPrepPending) {
            for (TComboBox* c : {cboDayofWeek, cbo1Month_M2, cbo2Month_M2}) c->SetItemIndex(0);
            for (TEdit* e : std::initializer_list<TEdit*>{meDay, meWeek, meMonth_M1, meMonth_D, meMonth_M2})
                e->SetText("1");
            for (TComboBox* c : {cboDay_B1, cboDay_B2, cboDay_E1, cboDay_E2, cboDay1, cboDay2}) c->SetItemIndex(0);
            // A new definition list replaces any old one, so its entries stay parallel to the
            // cbocondition items, which are cleared on the next line.
            DynamicFieldDefs = std::make_unique<TStringList>();
            cbocondition->Items()->Clear();
            // The program's date fields come before the four of the base
            // forms (edDate, meStartDate, meEndDate, edPrintDate).
            const std::vector<std::string> dates = SplitTrimmed(DateFields);
            // The last four names of DateFields are left out: with six names, only the first two
            // (i = 0, 1) are offered.
            for (std::size_t i = 0; i + 4 < dates.size(); ++i) AddDynamicField(dates[i], texts, "D");
            for (const std::string& name : SplitTrimmed(YearMonthFields, ',', true)) {
                // The unit combo boxes are set to their second item before a year-month field is
                // added, so its stored rule records that unit.
                cboDay_B1->SetItemIndex(1);
                cboDay1->SetItemIndex(1);
                AddDynamicField(name, texts, "M");
            }
            if (cbocondition->Items()->Count() == 0) {
                // With no dynamic fields the whole rule group is disabled.
                gbDynamicFields->SetEnabled(false);
            } else {
                cbocondition->SetItemIndex(0);
                cboconditionChange(cbocondition);
                gbDynamicFields->SetEnabled(true);
            }
        }
        std::string code;
        ValidateDateControl(meStartDate, true, code);
        // The start date is reset to today's date in the company's display format on every
        // preparation.
        meStartDate->SetText(FormatDateByType(GetDateFormatType(), GetDateSeparator(), Date()));
        CycleRequired = "meDay,meStartDate";
        // On later switches the current choices' handlers run again, so that the panels and the
        // required list match them again.
        if (!PeriodPrepPending) {
            if (cbocondition->Items()->Count() > 0) cboconditionChange(cbocondition);
            if (rdoEveryday->Checked()) rdoEverydayClick(rdoEveryday);
            else if (rdoEveryWeek->Checked()) rdoEveryWeekClick(rdoEveryWeek);
            else if (rbEveryHour->Checked()) rbEveryHourClick(rbEveryHour);
            else if (rdoEveryMonth->Checked()) {
                rdoEveryMonthClick(rdoEveryMonth);
                if (rdomonth_2->Checked()) rdomonth_2Click(rdomonth_2);
                else rdomonth_1Click(rdomonth_1);
            }
        }
    } catch (const EPlatformError&) {
        // On failure the first field is still selected.
        if (cbocondition->Items()->Count() > 0) cbocondition->SetItemIndex(0);
    }
    // Cleared in every case, so the list is built at most once per Initialize.
    PeriodPrepPending = false;
}

// ---------------------------------------------------------------------------
// Cycle and range

void TfrmBaseOpt::ChooseCycle(TPanel* Shown, const std::string& Required)
{
    // A null Shown, passed by the month sub-choices, changes only the required list and leaves the
    // panels as they are.
    if (Shown) {
        for (TPanel* p : {pnDay, pnWeek, pnMonth})
            if (p != Shown) p->SetVisible(false);
        Shown->SetBounds(110, 13, Shown->Width(), Shown->Height());
        Shown->SetVisible(true);
        // The hourly panel shares the place of the others' second row.
        pnEveryHour->SetVisible(false);
    }
    CycleRequired = Required;
    // Unlike the switch in btnPeriodClick, cycle and range changes include ProgramRequired in the
    // list.
    SetOwnRequiredFields(ComposedRequired(true));
}

void TfrmBaseOpt::rdoEverydayClick(TObject*) { ChooseCycle(pnDay, "meDay,meStartDate"); }

void TfrmBaseOpt::rdoEveryWeekClick(TObject*) { ChooseCycle(pnWeek, "meWeek,meStartDate"); }

void TfrmBaseOpt::rdoEveryMonthClick(TObject*) { ChooseCycle(pnMonth, "meMonth_M1,meMonth_D,meStartDate"); }

void TfrmBaseOpt::rdomonth_1Click(TObject*) { ChooseCycle(nullptr, "meMonth_M1,meMonth_D,meStartDate"); }

// The weekday-of-month choice needs no day number, so meMonth_D drops out of the list.
void TfrmBaseOpt::rdomonth_2Click(TObject*) { ChooseCycle(nullptr, "meMonth_M2,meStartDate"); }

void TfrmBaseOpt::rbEveryHourClick(TObject*)
{
    for (TPanel* p : {pnDay, pnWeek, pnMonth}) p->SetVisible(false);
    pnEveryHour->SetBounds(103, 70, pnEveryHour->Width(), pnEveryHour->Height());
    pnEveryHour->SetVisible(true);
    CycleRequired = "edEveryHour,meStartDate";
    SetOwnRequiredFields(ComposedRequired(true));
}

void TfrmBaseOpt::ChooseRange(const std::string& Required)
{
    // The range's required control is swapped in: none, the repeat count, or the end date.
    RangeRequired = Required;
    SetOwnRequiredFields(ComposedRequired(true));
}

void TfrmBaseOpt::rbCycleRang_1Click(TObject*) { ChooseRange(""); }

void TfrmBaseOpt::rbCycleRang_2Click(TObject*) { ChooseRange("meCycleRang_2"); }

void TfrmBaseOpt::rbCycleRang_3Click(TObject*) { ChooseRange("meEndDate"); }

void TfrmBaseOpt::meCycleRang_2Change(TObject*)
{
    // Typing a count selects the range it belongs to.
    if (!rbCycleRang_2->Checked()) rbCycleRang_2->SetChecked(true);
}

void TfrmBaseOpt::meEndDateChange(TObject*)
{
    if (!rbCycleRang_3->Checked()) rbCycleRang_3->SetChecked(true);
}

void TfrmBaseOpt::EncodeCycle()
{
    // Cycle becomes a two-element array [mode, value]. Weekly gives [count, weekday index],
    // monthly gives [0, months, day] or [1, months, ordinal index, weekday index], and hourly
    // gives the number of hours as a float, such as 1.5.
    Cycle = VarArrayCreate({0, 1});
    try {
        if (rdoEveryday->Checked()) {
            Cycle[0] = static_cast<int>(TCycleMode::Days);
            Cycle[1] = meDay->Text();
        } else if (rdoEveryWeek->Checked()) {
            Cycle[0] = static_cast<int>(TCycleMode::Weeks);
            Cycle[1] = VarArrayOf({meWeek->Text(), cboDayofWeek->ItemIndex()});
        } else if (rdoEveryMonth->Checked()) {
            Cycle[0] = static_cast<int>(TCycleMode::Months);
            if (rdomonth_1->Checked())
                Cycle[1] = VarArrayOf({0, meMonth_M1->Text(), meMonth_D->Text()});
            else
                Cycle[1] = VarArrayOf({1, meMonth_M2->Text(), cbo1Month_M2->ItemIndex(), cbo2Month_M2->ItemIndex()});
        } else if (rbEveryHour->Checked()) {
            Cycle[0] = static_cast<int>(TCycleMode::Hours);
            // StrToFloat throws on text it cannot read, and the catch keeps the mode already set
            // in Cycle[0].
            Cycle[1] = StrToFloat(Trim(edEveryHour->Text()));
        }
    } catch (const EPlatformError&) {
        // What was filled so far stays; the exit checks keep the numbers
        // readable, and the server refuses a cycle it cannot read.
    }
}

bool TfrmBaseOpt::HourlyCycle() const
{
    // An empty array or an unset mode counts as not hourly.
    if (VarArrayCount(Cycle) == 0 || VarIsEmpty(Cycle[0])) return false;
    const auto mode = TryStrToInt(VarToStr(Cycle[0]));
    return mode && *mode == static_cast<int>(TCycleMode::Hours);
}

Variant TfrmBaseOpt::EncodeRange()
{
    // Range as [start, kind(, value)], with dates in storage form: kind 1 carries the repeat count
    // and kind 2 the end date.
    const std::string start = DisplayToStorageDate(meStartDate->Text());
    if (rbCycleRang_2->Checked()) return VarArrayOf({start, 1, meCycleRang_2->Text()});
    if (rbCycleRang_3->Checked()) return VarArrayOf({start, 2, DisplayToStorageDate(meEndDate->Text())});
    return VarArrayOf({start, 0});
}

// ---------------------------------------------------------------------------
// Date rules of the dynamic fields

void TfrmBaseOpt::ApplyChangeBox(TBitCheckBox* Box)
{
    // Any box other than edChangeDate belongs to the range panel, so the kind is read from field
    // 13 rather than field 8.
    const bool range = Box != edChangeDate;
    const int index = cbocondition->ItemIndex();
    std::string kind = "D";
    // When no rule is selected the kind is taken as "D".
    if (DynamicFieldDefs && index >= 0 && index < DynamicFieldDefs->Count())
        kind = RuleField((*DynamicFieldDefs)[index], range ? 13 : 8);
    TSpinEdit* offset = Box == edChangeDate ? seDay1 : Box == spChangeDate_B ? seDay_B1 : seDay_E1;
    TComboBox* unit = Box == edChangeDate ? cboDay1 : Box == spChangeDate_B ? cboDay_B1 : cboDay_E1;
    TComboBox* mode = Box == edChangeDate ? cboDay2 : Box == spChangeDate_B ? cboDay_B2 : cboDay_E2;
    TKvSpinEdit* days = Box == edChangeDate ? seDay2 : Box == spChangeDate_B ? seDay_B2 : seDay_E2;
    const bool on = Box->Checked();
    offset->SetEnabled(on);
    if (kind == "M") {
        // A year-month moves by whole months: the offset alone counts.
        for (TWinControl* c : std::initializer_list<TWinControl*>{unit, mode, days}) c->SetEnabled(false);
        if (Box == spChangeDate_E) cboDay_E1->SetItemIndex(1);
        return;
    }
    unit->SetEnabled(on);
    mode->SetEnabled(on);
    // The days control is usable only with the first mode. For example, a checked box with mode
    // index 1 enables the offset, unit and mode but not the days.
    days->SetEnabled(on && mode->ItemIndex() == 0);
}

void TfrmBaseOpt::ChangeDateClick(TObject* Sender)
{
    auto* box = dynamic_cast<TBitCheckBox*>(Sender);
    if (!box) return;
    ApplyChangeBox(box);
    // A click on a box is always stored, whether or not DynamicEditArmed is set.
    StoreDynamicField();
}

void TfrmBaseOpt::RuleModeChange(TObject* Sender)
{
    // Any other sender is taken as cboDay_E2, the end date mode box.
    TBitCheckBox* box = Sender == cboDay2 ? edChangeDate : Sender == cboDay_B2 ? spChangeDate_B : spChangeDate_E;
    ApplyChangeBox(box);
    if (DynamicEditArmed) StoreDynamicField();
}

void TfrmBaseOpt::RuleControlEnter(TObject*) { DynamicEditArmed = true; }

void TfrmBaseOpt::RuleControlChange(TObject*)
{
    if (DynamicEditArmed) StoreDynamicField();
}

void TfrmBaseOpt::cboconditionChange(TObject*)
{
    // Disarmed so the programmatic sets during loading are not stored one by one through
    // RuleControlChange; the single StoreDynamicField at the end writes the rule back once.
    DynamicEditArmed = false;
    try {
        const int index = cbocondition->ItemIndex();
        if (!DynamicFieldDefs || index < 0 || index >= DynamicFieldDefs->Count()) return;
        const std::string def = (*DynamicFieldDefs)[index];
        auto field = [&def](int n) { return RuleField(def, n); };
        auto load = [&field](int first, TBitCheckBox* box, TEdit* offset, TComboBox* unit, TComboBox* mode,
                             TEdit* days) {
            // The stored rule's fields fill the controls starting at field first, which is 3 for
            // the begin or single rule and 8 for the end rule.
            box->SetChecked(field(first) == "Y");
            offset->SetText(field(first + 1));
            // A unit or mode field that is not a number makes StrToInt throw, and the catch leaves
            // the controls as they are.
            unit->SetItemIndex(StrToInt(field(first + 2)));
            mode->SetItemIndex(StrToInt(field(first + 3)));
            days->SetText(field(first + 4));
        };
        if (field(1) == "0") {
            pnSp->SetVisible(true);
            load(3, spChangeDate_B, seDay_B1, cboDay_B1, cboDay_B2, seDay_B2);
            load(8, spChangeDate_E, seDay_E1, cboDay_E1, cboDay_E2, seDay_E2);
            ApplyChangeBox(spChangeDate_B);
            ApplyChangeBox(spChangeDate_E);
        } else {
            pnSp->SetVisible(false);
            load(3, edChangeDate, seDay1, cboDay1, cboDay2, seDay2);
            ApplyChangeBox(edChangeDate);
        }
        pnEdit->SetVisible(!pnSp->Visible());
        StoreDynamicField();
    } catch (const EPlatformError&) {
        // A definition that cannot be shown leaves the controls as they are.
    }
}

void TfrmBaseOpt::StoreDynamicField()
{
    // Nothing is stored when no rule matches the selected index.
    const int index = cbocondition->ItemIndex();
    if (!DynamicFieldDefs || index < 0 || index >= DynamicFieldDefs->Count()) return;
    const std::string old = (*DynamicFieldDefs)[index];
    const bool range = RuleField(old, 1) == "0";
    // The name and kind are kept from the old rule, and only the box, offset, unit, mode and days
    // fields are taken from the controls.
    DynamicFieldDefs->Put(index, RuleFromControls(range, RuleField(old, 2), RuleField(old, range ? 13 : 8)));
    pnSp->SetVisible(range);
    pnEdit->SetVisible(!range);
}

// ---------------------------------------------------------------------------
// Exit checks and keys

void TfrmBaseOpt::CountExit(TObject* Sender)
{
    // Empty, zero or non-numeric text becomes "1".
    if (auto* edit = dynamic_cast<TEdit*>(Sender); edit && !NonZero(edit)) edit->SetText("1");
}

void TfrmBaseOpt::meMonth_DExit(TObject*)
{
    // Empty, zero or non-numeric text becomes day 1, and values of 32 or more become 31.
    const auto day = NonZero(meMonth_D);
    if (!day) meMonth_D->SetText("1");
    else if (*day >= 32) meMonth_D->SetText("31");
}

void TfrmBaseOpt::OffsetExit(TObject* Sender)
{
    // Empty, zero or non-numeric text becomes "0".
    if (auto* edit = dynamic_cast<TEdit*>(Sender); edit && !NonZero(edit)) edit->SetText("0");
}

void TfrmBaseOpt::edEveryHourExit(TObject*)
{
    const auto hours = TryStrToFloat(Trim(edEveryHour->Text()));
    // Empty, zero or unreadable hours become "1".
    if (!hours || *hours == 0) edEveryHour->SetText("1");
}

void TfrmBaseOpt::meEndDateExit(TObject*)
{
    ValidationFailed = false;
    // The check applies only when an end date is the chosen range.
    if (!rbCycleRang_3->Checked()) return;
    // Compared as stored dates (year first), whatever the company's notation.
    const std::string end = DisplayToStorageDate(meEndDate->Text());
    const std::string start = DisplayToStorageDate(meStartDate->Text());
    // Storage dates are year first with fixed width, so comparing them as text orders them by
    // date; a date that cannot be converted, giving an empty string, is not checked.
    if (end.empty() || start.empty() || end >= start) return;
    ShowMessages("E;100082;" + rbCycleRang_3->Caption() + ";" + lblStartDate->Caption());
    if (meEndDate->CanFocus()) meEndDate->SetFocus();
    // Set after the focus moved back (entering a date field clears it).
    ValidationFailed = true;
}

void TfrmBaseOpt::edEveryHourKeyPress(TObject*, char& Key)
{
    // Digits and backspace always pass.
    if ((Key >= '0' && Key <= '9') || Key == '\b') return;
    const std::string text = edEveryHour->Text();
    // A dot passes only after at least one digit and only when the text has no dot yet; setting
    // Key to 0 drops every other key.
    if (Key == '.' && !text.empty() && text.find('.') == std::string::npos) return;
    Key = 0;
}

// ---------------------------------------------------------------------------
// The periodic job's parameters

bool TfrmBaseOpt::BuildParameters()
{
    const bool ok = TfrmBaseGene::BuildParameters();
    // A failed generic build, or a job that is not periodic, returns unchanged.
    if (!ok || !PeriodicMode()) return ok;
    try {
        Variant S = VarArrayCreate({0, 3});
        S[0] = "Y";
        // Zero-padded run time: hour 7 and minute 5 give "07:05".
        S[1] = Format("%.2d:%.2d", {sePeriodHour->Value(), sePeriodMin->Value()});
        // Uses Cycle as EncodeCycle last left it, which pgOptionChange refreshes.
        S[2] = Cycle;
        S[3] = EncodeRange();
        // Each rule gets the index of its field's option appended.
        const Variant& texts = Parameters[1];
        const int n = DynamicFieldDefs ? DynamicFieldDefs->Count() : 0;
        for (int i = 0; i < n; ++i) {
            // Each rule is matched by its component name against every [caption, name] entry of
            // Parameters[1], and the matching entry's index is appended to the rule.
            const std::string name = RuleField((*DynamicFieldDefs)[i], 2);
            for (int j = VarArrayLowBound(texts, 1); j <= VarArrayHighBound(texts, 1); ++j) {
                const Variant& text = texts[j];
                if (VarIsArray(text) && VarArrayCount(text) >= 2 && VarToStr(VarArrayItem(text, 1)) == name)
                    DynamicFieldDefs->Put(i, (*DynamicFieldDefs)[i] + RuleSep + IntToStr(j));
            }
        }
        // D is the count followed by the rules: with 2 rules, D spans 0..2 and D[0] is 2.
        Variant D = VarArrayCreate({0, n});
        D[0] = n;
        for (int i = 0; i < n; ++i) D[i + 1] = (*DynamicFieldDefs)[i];
        // The values of the first run; an hourly cycle has no first run
        // date, so its rules apply to the day of the submission (the server
        // applies them to each run's own day).
        const std::string runDate =
            FirstRunDateText.empty() ? FormatDateTime("yyyymmdd", Date()) : FirstRunDateText;
        // b is the last element of the generic parameters. X bundles it with S and D so that
        // ComputeDynamicValues can give the first run's values, which replace that element.
        const int b = VarArrayHighBound(Parameters, 1);
        Variant X = VarArrayCreate({1, 3});
        X[1] = Parameters[b];
        X[2] = S;
        X[3] = D;
        Parameters[b] = ComputeDynamicValues(X, runDate);
        // Grows the array by two: with a high bound of 2, S becomes element 3 and D element 4.
        VarArrayRedim(Parameters, b + 2);
        Parameters[b + 1] = S;
        Parameters[b + 2] = D;
        return true;
    } catch (const EPlatformError& e) {
        // Any platform error while building the schedule is shown to the user, and the submission
        // does not go ahead.
        ShowDialog(e.Message(), mtError, MsgDlgButton(mbOK));
        return false;
    }
}
