/*
 * Decodes the option form's schedule encodings into TRunCycle, TRunRange and TRunSchedule, works
 * out first run dates and date-rule shifts on yyyymmdd texts, and counts a schedule's run times.
 * Each decoded number passes through ReadInt or ReadDate, which raise EScheduleError through Fail.
 * ComputeDynamicValues applies each dynamic field's rule to the run date and writes the results
 * into a copy of the option values. FirstRunTime, NextRunTime and LatestRunTime each build a
 * TRunSeries from the schedule and its first run, pick a run index, and let TimeOf clip that index
 * against the range, giving 0 for no run.
 */
#include "runtime/PeriodDates.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/core/SysUtils.h"
#include "runtime/LibStrs.h"

namespace {

const std::string FieldSep(1, '\x03');

[[noreturn]] void Fail(const std::string& what) { throw EScheduleError(what); }

// 1 = Sunday ... 7 = Saturday; 0 for no date. Day 0 of the date-time scale
// (30 December 1899) was a Saturday.
int WeekdayOf(const std::string& Date8)
{
    const TDateTime date = Date8ToDate(Date8);
    // A zero date-time is taken as no date and gives 0.
    if (date == 0) return 0;
    const auto day = static_cast<std::int64_t>(std::floor(date));
    // The double modulo keeps days before day 0 in 0-6. Day 0 gives (6 % 7 + 7) % 7 + 1 = 7,
    // Saturday; day 1 gives 1, Sunday.
    return static_cast<int>(((day + 6) % 7 + 7) % 7) + 1;
}

std::string AddDays(const std::string& Date8, std::int64_t Days)
{
    // ShiftDate8 takes an int, so counts outside int give the empty text, which callers treat as
    // no date.
    if (Days < std::numeric_limits<int>::min() || Days > std::numeric_limits<int>::max()) return std::string();
    return ShiftDate8(Variant(Date8), "D", static_cast<int>(Days));
}

std::string AddMonths(const std::string& Date8, std::int64_t Months)
{
    if (Months < std::numeric_limits<int>::min() || Months > std::numeric_limits<int>::max()) return std::string();
    return ShiftDate8(Variant(Date8), "M", static_cast<int>(Months));
}

// Only the year and month are kept; an empty date stays empty so failures carry through.
std::string FirstOfMonth(const std::string& Date8) { return Date8.empty() ? Date8 : Date8.substr(0, 6) + "01"; }

std::string LastOfMonth(const std::string& Date8)
{
    if (Date8.empty()) return Date8;
    const int days = DaysInMonth(StrToIntDef(Date8.substr(0, 4), 0), StrToIntDef(Date8.substr(4, 2), 0));
    // "20240215" gives DaysInMonth(2024, 2) = 29, so the result is "20240229".
    return Date8.substr(0, 6) + Format("%.2d", {days});
}

// Day D of Month's month (any date of it), or its last day when shorter.
std::string DayInMonth(const std::string& Month, int Day)
{
    if (Month.empty()) return Month;
    const std::string candidate = Month.substr(0, 6) + Format("%.2d", {Day});
    // For "20230415" and day 31, "20230431" is not a valid date, so the result is "20230430".
    return IsValidDate8(candidate) ? candidate : LastOfMonth(Month);
}

// The Week-th (0-3, 4 the last) weekday W (0 = Sunday) of Month's month.
std::string WeekdayInMonth(const std::string& Month, int Week, int W)
{
    if (Month.empty()) return Month;
    if (Week == 4) {
        const std::string last = LastOfMonth(Month);
        // e is how many days the last day lies after weekday W. Last day Saturday (7) and W = 1
        // (Monday) give e = 5, a step back 5 days. Last day Monday (2) and W = 5 (Friday) give e =
        // -4, so the step is -(-4) - 7 = -3, back to the previous Friday.
        const int e = WeekdayOf(last) - (W + 1);
        return AddDays(last, e < 0 ? -e - 7 : -e);
    }
    const std::string first = FirstOfMonth(Month);
    // c is the offset from the 1st to weekday W. When it is negative, that weekday's first
    // occurrence is a week later. For example, the 1st is a Wednesday (4) and W = 1 (Monday): c =
    // -2, and week 0 adds -2 + 7 = 5 days, giving Monday the 6th.
    const int c = W + 1 - WeekdayOf(first);
    return AddDays(first, c + 7 * (c < 0 ? Week + 1 : Week));
}

// An integer of a cycle or range: an integer variant or a text spelling one.
int ReadInt(const Variant& V, const char* What, int Min, int Max)
{
    std::optional<std::int64_t> value;
    // Texts, integer variants and doubles without a fraction are accepted. The 1e15 bound keeps
    // the cast exact; any other variant type raises.
    if (VarIsStr(V)) value = TryStrToInt64(Trim(V.AsString()));
    else if (V.Type() == varInteger || V.Type() == varInt64) value = V.AsInt64();
    else if (V.Type() == varDouble && std::floor(V.AsDouble()) == V.AsDouble() && std::fabs(V.AsDouble()) < 1e15)
        value = static_cast<std::int64_t>(V.AsDouble());
    if (!value) Fail(std::string(What) + " is not a whole number");
    // The range is checked on the 64-bit value, so the narrowing cast below is exact.
    if (*value < Min || *value > Max)
        Fail(std::string(What) + " must lie between " + IntToStr(Min) + " and " + IntToStr(Max) + ", not " +
             IntToStr(*value));
    return static_cast<int>(*value);
}

std::string ReadDate(const Variant& V, const char* What)
{
    const std::string text = VarIsStr(V) ? Trim(V.AsString()) : std::string();
    // Non-text variants become the empty text and fail here.
    if (!IsDate8(text)) Fail(std::string(What) + " is not a date (yyyymmdd)");
    return text;
}

// The rule's number texts; an unreadable one raises EConvertError.
int RuleNumber(const std::string& Text) { return StrToInt(Trim(Text)); }

} // namespace

// Encodings -----------------------------------------------------------------

TRunCycle DecodeCycle(const Variant& Cycle)
{
    if (VarArrayCount(Cycle) < 2) Fail("the cycle is not a pair of mode and value");
    TRunCycle c;
    // The mode is cast only after its range check, so the switch below sees one of the four enum
    // values.
    c.Mode = static_cast<TCycleMode>(ReadInt(VarArrayItem(Cycle, 0), "the cycle mode", 0, 3));
    const Variant value = VarArrayItem(Cycle, 1);
    switch (c.Mode) {
    case TCycleMode::Days: c.Interval = ReadInt(value, "the number of days", 1, 999); break;
    case TCycleMode::Weeks:
        if (VarArrayCount(value) < 2) Fail("the weekly cycle needs the number of weeks and the weekday");
        c.Interval = ReadInt(VarArrayItem(value, 0), "the number of weeks", 1, 99);
        c.Weekday = ReadInt(VarArrayItem(value, 1), "the weekday", 0, 6);
        break;
    case TCycleMode::Months:
        if (VarArrayCount(value) < 3) Fail("the monthly cycle needs its kind, the number of months and the day");
        // Element 2 is the day for kind 0 and the week for kind 1, so only kind 1 needs a fourth
        // element.
        c.ByWeekday = ReadInt(VarArrayItem(value, 0), "the kind of monthly cycle", 0, 1) == 1;
        c.Interval = ReadInt(VarArrayItem(value, 1), "the number of months", 1, 99);
        if (!c.ByWeekday) c.Day = ReadInt(VarArrayItem(value, 2), "the day of the month", 1, 31);
        else {
            if (VarArrayCount(value) < 4) Fail("the monthly cycle by weekday needs the week and the weekday");
            c.Week = ReadInt(VarArrayItem(value, 2), "the week of the month", 0, 4);
            c.Weekday = ReadInt(VarArrayItem(value, 3), "the weekday", 0, 6);
        }
        break;
    case TCycleMode::Hours: {
        std::optional<double> hours;
        if (VarIsStr(value)) hours = TryStrToFloat(Trim(value.AsString()));
        else if (VarIsNumeric(value) && value.Type() != varBoolean) hours = value.AsDouble();
        if (!hours || !std::isfinite(*hours)) Fail("the number of hours is not a number");
        // Steps under a second cannot be told apart on the schedule.
        if (*hours * 3600 < 1 || *hours > 999999) Fail("the number of hours must lie between 1 second and 999999");
        c.Hours = *hours;
        break;
    }
    }
    return c;
}

TRunRange DecodeRange(const Variant& Range)
{
    if (VarArrayCount(Range) < 2) Fail("the run range is not [start, kind, ...]");
    TRunRange r;
    r.Start = ReadDate(VarArrayItem(Range, 0), "the start date");
    r.Kind = static_cast<TRangeKind>(ReadInt(VarArrayItem(Range, 1), "the kind of run range", 0, 2));
    if (r.Kind != TRangeKind::NoEnd && VarArrayCount(Range) < 3) Fail("the run range lacks its count or end date");
    if (r.Kind == TRangeKind::Count) r.Count = ReadInt(VarArrayItem(Range, 2), "the number of runs", 1, 999);
    if (r.Kind == TRangeKind::EndDate) {
        r.End = ReadDate(VarArrayItem(Range, 2), "the end date");
        // Both texts are eight-digit dates, so text order is date order.
        if (r.End < r.Start) Fail("the end date " + r.End + " lies before the start date " + r.Start);
    }
    return r;
}

TRunSchedule DecodeSchedule(const Variant& Schedule)
{
    if (VarArrayCount(Schedule) < 4 || VarToStr(VarArrayItem(Schedule, 0)) != "Y")
        Fail("the schedule is not [\"Y\", run time, cycle, range]");
    TRunSchedule s;
    const std::string time = VarIsStr(VarArrayItem(Schedule, 1)) ? Trim(VarArrayItem(Schedule, 1).AsString()) : "";
    const std::size_t colon = time.find(':');
    // The text is split at the first colon. "7:05" reads as hour 7, minute 5.
    if (colon == std::string::npos) Fail("the run time is not hh:mm");
    s.Hour = ReadInt(Variant(time.substr(0, colon)), "the hour of the run time", 0, 23);
    s.Minute = ReadInt(Variant(time.substr(colon + 1)), "the minute of the run time", 0, 59);
    s.Cycle = DecodeCycle(VarArrayItem(Schedule, 2));
    s.Range = DecodeRange(VarArrayItem(Schedule, 3));
    return s;
}

// First run date ------------------------------------------------------------

std::string FirstRunDate(const std::string& Start, const TRunCycle& Cycle)
{
    // A start that is no date gives the empty text, which FirstRunTime turns into 0.
    if (!IsDate8(Start)) return std::string();
    const int n = Cycle.Interval;
    switch (Cycle.Mode) {
    case TCycleMode::Days: return AddDays(Start, 0);
    case TCycleMode::Weeks: {
        // b is Start's weekday and c the wanted one, both 1-7. Start on a Wednesday (4), every 2
        // weeks on Monday (2): c < b, so t = Start + 14 days, a Wednesday. Stepping back 2 days
        // gives Start + 12, the first Monday after Start (+5) plus one week.
        const int b = WeekdayOf(Start), c = Cycle.Weekday + 1;
        const std::string t = AddDays(Start, 7 * (c < b ? n : n - 1));
        return AddDays(t, c - WeekdayOf(t));
    }
    case TCycleMode::Months:
        if (!Cycle.ByWeekday) {
            // Start 20240320, every 3 months on day 15: 15 < 20, so 3 months on, 20240620, becomes
            // 20240615. With day 25 the date moves 2 months on, to 20240525.
            const int startDay = StrToIntDef(Start.substr(6, 2), 0);
            return DayInMonth(AddMonths(Start, Cycle.Day >= startDay ? n - 1 : n), Cycle.Day);
        }
        // The weekday in the month N - 1 months on; when that lies before the
        // start, the one N months on (never before the start).
        for (const int p : {n - 1, n}) {
            const std::string result = WeekdayInMonth(AddMonths(Start, p), Cycle.Week, Cycle.Weekday);
            // Fixed-width dates compare correctly as texts.
            if (result >= Start) return result;
        }
        return std::string();
    case TCycleMode::Hours: break;
    }
    return std::string();
}

std::string FirstRunDate(const std::string& Start, const Variant& Cycle)
{
    try {
        return FirstRunDate(Start, DecodeCycle(Cycle));
    } catch (const EPlatformError&) {
        return std::string();
    }
}

// Date rules ----------------------------------------------------------------

std::string WeekBoundary(const std::string& Base, const std::string& Offset, const std::string& Mode)
{
    // The product is formed in 64 bits; AddDays then turns down anything outside int.
    const std::string t = AddDays(Base, 7 * std::int64_t{RuleNumber(Offset)});
    if (t.empty()) return t;
    const int weekday = WeekdayOf(t);
    // Mode "1" steps back to Sunday, other modes step forward to Saturday: from a Wednesday (4),
    // -3 or +3 days.
    return AddDays(t, Mode == "1" ? 1 - weekday : 7 - weekday);
}

std::string ShiftByRule(const std::string& Base, const std::string& Offset, const std::string& Unit,
                        const std::string& Days, const std::string& Mode)
{
    // A yyyymm base gets day 01 so that AddMonths can shift it, and the day is then cut off again:
    // "202401" with offset -1 gives "20231201", then "202312".
    if (Base.size() < 7) return AddMonths(Base + "01", RuleNumber(Offset)).substr(0, 6);
    if (Unit != "0") {
        const std::string t = AddMonths(Base, RuleNumber(Offset));
        if (Mode == "0") return AddDays(t, RuleNumber(Days));
        if (Mode == "1") return FirstOfMonth(t);
        if (Mode == "2") return LastOfMonth(t);
        return t;
    }
    if (Mode != "0") return WeekBoundary(Base, Offset, Mode);
    return AddDays(Base, 7 * std::int64_t{RuleNumber(Offset)} + RuleNumber(Days));
}

std::string ApplyDateRule(const std::string& Base, const std::string& Offset, const std::string& Unit,
                          const std::string& Days, const std::string& Mode)
{
    if (Offset == "0" && Mode == "0" && Days == "0") return Base;
    return ShiftByRule(Base, Offset, Unit, Days, Mode);
}

Variant ComputeDynamicValues(const Variant& X, const std::string& RunDate)
{
    if (!IsDate8(RunDate)) Fail("the run date \"" + RunDate + "\" for the dynamic fields is no date");
    Variant values = VarArrayItem(X, 0);
    const Variant defs = VarArrayItem(X, 2);
    if (!values.IsArray() || VarArrayCount(defs) < 1) Fail("the option values or the dynamic fields are no list");
    // The count is capped at the number of definitions, so every index from 1 to count exists.
    const int count = ReadInt(VarArrayItem(defs, 0), "the number of dynamic fields", 0, VarArrayCount(defs) - 1);
    for (int i = 1; i <= count; ++i) {
        const std::string def = VarToStr(VarArrayItem(defs, i));
        const auto field = [&def](int n) { return GetField(def, FieldSep, n); };
        const bool range = field(1) == "0";
        // The kind follows the rule's fields 3-7 (a range's begin 3-7 and
        // end 8-12); the option index follows the kind.
        const int kindField = range ? 13 : 8;
        // A "M" field uses yyyymm, which sends ShiftByRule into its month-only branch: run date
        // 20240315 with offset 1 gives "202404".
        const std::string base = field(kindField) == "D" ? RunDate : RunDate.substr(0, 6);
        const auto applied = [&](int first) -> std::string {
            const std::string date =
                ApplyDateRule(base, field(first + 1), field(first + 2), field(first + 4), field(first + 3));
            if (date.empty()) Fail("its rule leads outside the dates");
            return date;
        };
        try {
            const std::optional<std::int32_t> index = TryStrToInt(field(kindField + 1));
            if (!index) Fail("it has no option index");
            Variant& value = values.AsArray().At(*index);
            if (range) {
                if (!value.IsArray()) Fail("its option value is no range");
                if (field(3) == "Y") value.AsArray().At(1) = applied(3);
                if (field(8) == "Y") value.AsArray().At(2) = applied(8);
            } else if (field(3) == "Y") {
                value = applied(3);
            }
        } catch (const EPlatformError& e) {
            // Platform errors from this field, Fail's included, are raised again with the field's
            // name (field 2) in the message.
            Fail("the dynamic field " + field(2) + " cannot be set: " + e.Message());
        }
    }
    return values;
}

// Run times -----------------------------------------------------------------

namespace {

constexpr std::int64_t SecondsPerDay = 86400;
// 1 January 10000, the first moment after the eight-digit dates.
constexpr std::int64_t EndOfDates = std::int64_t{2958466} * SecondsPerDay;

// Times are rounded to whole seconds, so run arithmetic is exact integer work.
std::int64_t ToSeconds(TDateTime Time) { return std::llround(Time * SecondsPerDay); }
TDateTime FromSeconds(std::int64_t Seconds) { return static_cast<double>(Seconds) / SecondsPerDay; }

// C++ division truncates toward zero; this floors instead. -1 / 86400 gives -1, so a moment just
// before day 0 falls on day -1.
std::int64_t FloorDiv(std::int64_t A, std::int64_t B) { return A / B - ((A % B != 0) && ((A < 0) != (B < 0))); }

std::string Date8Of(std::int64_t Seconds) { return FormatDateTime("yyyymmdd", FromSeconds(FloorDiv(Seconds, SecondsPerDay) * SecondsPerDay)); }

std::int64_t MonthNumber(const std::string& Date8)
{
    // March 2024 becomes 2024 * 12 + 3 = 24291, so a difference of two of these is a count of
    // months.
    return std::int64_t{StrToIntDef(Date8.substr(0, 4), 0)} * 12 + StrToIntDef(Date8.substr(4, 2), 0);
}

// The runs of one schedule counted from its first run, in whole seconds.
class TRunSeries {
public:
    TRunSeries(const TRunSchedule& Schedule, TDateTime First)
        : FCycle(Schedule.Cycle), FRange(Schedule.Range), FFirst(ToSeconds(First))
    {
        switch (FCycle.Mode) {
        case TCycleMode::Days: FStep = FCycle.Interval * SecondsPerDay; break;
        case TCycleMode::Weeks: FStep = 7 * FCycle.Interval * SecondsPerDay; break;
        // 1.5 hours gives a step of 5400 seconds.
        case TCycleMode::Hours: FStep = std::llround(FCycle.Hours * 3600); break;
        // Monthly runs have no fixed step; At works them out on the calendar.
        case TCycleMode::Months: FStep = 0; break;
        }
        // Interval is checked for every mode but hours, the step for every mode but months.
        if ((FCycle.Mode != TCycleMode::Hours && FCycle.Interval < 1) || (FCycle.Mode != TCycleMode::Months && FStep < 1))
            Fail("the cycle has no interval");
        FFirstDate = Date8Of(FFirst);
        // The first run's seconds after midnight, reused for each monthly run: 08:30 gives 30600.
        FTimeOfDay = FFirst - FloorDiv(FFirst, SecondsPerDay) * SecondsPerDay;
    }

    // Run K (from 0) whatever the range; nothing past the eight-digit dates.
    std::optional<std::int64_t> At(std::int64_t K) const
    {
        if (K < 0) return std::nullopt;
        std::int64_t t;
        if (FStep > 0) {
            // The bound is tested before multiplying, so First + K * Step cannot overflow.
            if (K > (EndOfDates - FFirst) / FStep) return std::nullopt;
            t = FFirst + K * FStep;
        } else {
            // Capping K keeps K * Interval (Interval at most 99) inside int for AddMonths.
            if (K > 12 * 10000) return std::nullopt;
            // Stepping from the 1st of the first run's month keeps one short month from pulling
            // later runs off their day: every month on day 31 from 20240131, run 1 is 20240229 and
            // run 2 is 20240331.
            const std::string month = AddMonths(FirstOfMonth(FFirstDate), K * FCycle.Interval);
            const std::string date = FCycle.ByWeekday ? WeekdayInMonth(month, FCycle.Week, FCycle.Weekday)
                                                      : DayInMonth(month, FCycle.Day);
            if (date.empty()) return std::nullopt;
            t = ToSeconds(Date8ToDate(date)) + FTimeOfDay;
        }
        if (t >= EndOfDates) return std::nullopt;
        return t;
    }

    // The number of the first run later than T, whatever the range.
    std::int64_t IndexAfter(std::int64_t T) const
    {
        if (T < FFirst) return 0;
        // With first run 0 and step 3600, T = 7200 gives 3 (run at 10800), and T = 7199 gives 2
        // (run at 7200).
        if (FStep > 0) return (T - FFirst) / FStep + 1;
        // Each run lies in its own month, N months after the one before: start
        // a run short of the month of T and step over the runs up to T.
        std::int64_t k = std::max<std::int64_t>(0, (MonthNumber(Date8Of(T)) - MonthNumber(FFirstDate)) / FCycle.Interval - 1);
        // The loop also ends when At finds no run; k is then past the last date, and TimeOf gives
        // 0 for it.
        for (std::optional<std::int64_t> t = At(k); t && *t <= T; t = At(++k)) {
        }
        return k;
    }

    // The number of the range's last run; -1 when it holds none.
    std::int64_t LastIndex() const
    {
        switch (FRange.Kind) {
        case TRangeKind::Count: return FRange.Count - 1;
        // The end day's last second is 86399 seconds after its midnight. When the first run
        // already lies after that second, IndexAfter gives 0 and the range holds no run (-1).
        case TRangeKind::EndDate: return IndexAfter(ToSeconds(Date8ToDate(FRange.End)) + SecondsPerDay - 1) - 1;
        case TRangeKind::NoEnd: break;
        }
        // Without an end, only At's date limit stops the runs.
        return std::numeric_limits<std::int64_t>::max();
    }

    TDateTime TimeOf(std::int64_t K) const
    {
        if (K < 0 || K > LastIndex()) return 0;
        const std::optional<std::int64_t> t = At(K);
        return t ? FromSeconds(*t) : 0;
    }

private:
    TRunCycle FCycle;
    TRunRange FRange;
    std::int64_t FFirst;
    std::int64_t FStep = 0;
    std::string FFirstDate;
    std::int64_t FTimeOfDay = 0;
};

} // namespace

TDateTime FirstRunTime(const TRunSchedule& Schedule, TDateTime Submitted)
{
    TDateTime first;
    if (Schedule.Cycle.Mode == TCycleMode::Hours) {
        // Submitted is rounded to the second. Submitted on the 10th at 14:00 with start date the
        // 15th gives the 15th at midnight.
        first = std::max(FromSeconds(ToSeconds(Submitted)), Date8ToDate(Schedule.Range.Start));
    } else {
        const std::string date = FirstRunDate(Schedule.Range.Start, Schedule.Cycle);
        if (date.empty()) return 0;
        // The run time is added as a fraction of a day: 08:30 adds 30600 / 86400 days.
        first = Date8ToDate(date) + FromSeconds(Schedule.Hour * 3600 + Schedule.Minute * 60);
    }
    // TimeOf(0) gives 0 when the end date lies before the first run; otherwise it gives that first
    // run in whole seconds.
    return TRunSeries(Schedule, first).TimeOf(0);
}

TDateTime NextRunTime(const TRunSchedule& Schedule, TDateTime First, TDateTime After)
{
    const TRunSeries runs(Schedule, First);
    return runs.TimeOf(runs.IndexAfter(ToSeconds(After)));
}

TDateTime LatestRunTime(const TRunSchedule& Schedule, TDateTime First, TDateTime AtOrBefore)
{
    const TRunSeries runs(Schedule, First);
    // IndexAfter minus 1 is the last run at or before AtOrBefore, or -1 before the first run,
    // which gives 0. The minimum with LastIndex gives the range's last run once the range has
    // ended.
    return runs.TimeOf(std::min(runs.IndexAfter(ToSeconds(AtOrBefore)) - 1, runs.LastIndex()));
}
