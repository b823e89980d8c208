/*
 * Checks the period-date routines that turn a job's cycle, run time and run range into dates and
 * times. Cycles are built as variant arrays of a mode number and its fields, the way the option
 * form encodes them. FirstRunDate, ShiftByRule, WeekBoundary and ApplyDateRule work on eight-digit
 * date texts. ComputeDynamicValues fills a copy of the option values from #3-separated date rules.
 * The run-time tests decode a schedule and then walk a chain: FirstRunTime from the submission,
 * then NextRunTime from the first run and the previous one, with 0 meaning no run.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/Exceptions.h"
#include "runtime/LibStrs.h"
#include "runtime/PeriodDates.h"

namespace {

// Cycles as the option form encodes them: numbers typed in edits are texts,
// box indexes are integers.
Variant Days(const char* n) { return VarArrayOf({0, n}); }
// Weekly cycles are mode 1 with a pair: the interval text and a weekday number. Days uses mode 0
// with the interval alone, and the hourly mode 3 is built inline in the tests below.
Variant Weeks(const char* n, int weekday) { return VarArrayOf({1, VarArrayOf({n, weekday})}); }
// Monthly cycles are mode 2 with a leading sub-kind: 0 picks a day of the month here, and 1 picks
// a week and weekday in MonthWeekday.
Variant MonthDay(const char* n, const char* day) { return VarArrayOf({2, VarArrayOf({0, n, day})}); }
Variant MonthWeekday(const char* n, int week, int weekday) { return VarArrayOf({2, VarArrayOf({1, n, week, weekday})}); }

// Weekdays count from Sunday as 0. 20030515 is a Thursday, so Weeks("1", Saturday) gives 20030517
// and Weeks("1", Sunday) gives 20030518.
constexpr int Sunday = 0, Monday = 1, Thursday = 4, Friday = 5, Saturday = 6;
// Week index 4 picks the month's last such weekday, and 0 to 3 pick the first to fourth.
// MonthWeekday("1", 2, Thursday) from 20030515 gives the third Thursday of May, which is the 15th
// itself. DecodeSchedule rejects index 5.
constexpr int Last = 4;

// A #3-separated definition from its fields.
std::string Def(std::initializer_list<const char*> fields)
{
    std::string text;
    // Puts the separator only between fields, never before the first one, so Def({"1", "edDate"})
    // gives "1", byte 3, "edDate".
    for (const char* f : fields) text += (text.empty() ? "" : "\x03") + std::string(f);
    return text;
}

} // namespace

// A weekly or monthly cycle of N takes the first matching date on or after the start, then moves
// it N - 1 weeks or months on. Weeks("2", Thursday) from Thursday 20030515 gives 20030522.
// MonthWeekday("3", 0, Monday) goes from 20030602, May's first Monday being already past, two
// months on to 20030707.
TEST(PeriodDates, FirstRunDate)
{
    // 20030515 is a Thursday.
    struct Case {
        const char* Start;
        // A day already past moves to the next month, so day 10 from 20030515 gives 20030610. A
        // day past the month's end is clamped to that month's last day.
        Variant Cycle;
        // An empty expected date stands for every case with no date: an hourly cycle, a number
        // that is zero, out of range or not a number, a cycle that is no array, and a start that
        // is empty or no real date, such as 20030230.
        const char* Expected;
    } cases[] = {
        {"20030515", Days("1"), "20030515"},
        {"20030515", Days("7"), "20030515"},
        {"20030515", Weeks("1", Monday), "20030519"},
        {"20030515", Weeks("2", Monday), "20030526"},
        {"20030515", Weeks("1", Thursday), "20030515"},
        {"20030515", Weeks("2", Thursday), "20030522"},
        {"20030515", Weeks("1", Saturday), "20030517"},
        {"20030515", Weeks("1", Sunday), "20030518"},
        {"20030515", MonthDay("1", "20"), "20030520"},
        {"20030515", MonthDay("1", "15"), "20030515"},
        {"20030515", MonthDay("1", "10"), "20030610"},
        {"20030415", MonthDay("1", "31"), "20030430"}, // April has 30 days
        {"20040115", MonthDay("2", "30"), "20040229"}, // N - 1 months on, clamped in a leap February
        {"20031215", MonthDay("1", "10"), "20040110"},
        {"20030515", MonthWeekday("1", 0, Monday), "20030602"}, // 5 May lies before the start
        {"20030505", MonthWeekday("1", 0, Monday), "20030505"},
        {"20030515", MonthWeekday("1", Last, Friday), "20030530"},
        {"20030531", MonthWeekday("1", Last, Friday), "20030627"},
        {"20030515", MonthWeekday("1", 2, Thursday), "20030515"},
        {"20030515", MonthWeekday("1", 1, Sunday), "20030608"},
        {"20030515", MonthWeekday("3", 0, Monday), "20030707"},
        {"20031215", MonthWeekday("1", 0, Monday), "20040105"},
        {"20030515", VarArrayOf({3, 1.5}), ""}, // hourly: no date
        {"20030515", Days("0"), ""},
        {"20030515", MonthDay("1", "32"), ""},
        {"20030515", Weeks("x", Monday), ""},
        {"20030515", Variant("not a cycle"), ""},
        {"20030230", Days("1"), ""},
        {"", Days("1"), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FirstRunDate(c.Start, c.Cycle), c.Expected) << c.Start;
    // Integer numbers read like the form's texts.
    EXPECT_EQ(FirstRunDate("20030515", VarArrayOf({1, VarArrayOf({2, Monday})})), "20030526");
}

TEST(PeriodDates, ShiftByRuleAndWeekBoundary)
{
    struct Case {
        // Unit 1 moves by months and 0 by weeks. Mode 1 or 2 then takes the first or last day of
        // that month, or the Sunday or Saturday of that week, and mode 0 keeps the day, clamped.
        // Days then moves by whole days: 20030331 one month on is 20030430, and one day less gives
        // 20030429.
        const char *Base, *Offset, *Unit, *Days, *Mode, *Expected;
    } cases[] = {
        {"20030515", "-1", "1", "0", "1", "20030401"}, // first day of the previous month
        {"20030515", "-1", "1", "0", "2", "20030430"}, // last day of the previous month
        {"20030331", "-1", "1", "0", "0", "20030228"},
        {"20030331", "1", "1", "-1", "0", "20030429"},
        {"20040115", "1", "1", "0", "2", "20040229"},
        {"20030515", "2", "1", "0", "9", "20030715"}, // another mode: the month moved only
        {"20030515", "0", "0", "3", "0", "20030518"},
        {"20030515", "-1", "0", "-2", "0", "20030506"},
        {"20030515", "1", "0", "0", "1", "20030518"}, // Sunday of the next week
        {"20030515", "1", "0", "0", "2", "20030524"}, // Saturday of the next week
        {"20030518", "0", "0", "0", "2", "20030524"},
        {"200305", "-1", "x", "x", "x", "200304"},
        {"200301", "-1", "1", "0", "0", "200212"},
        {"20030230", "1", "1", "0", "0", ""},
        {"99991231", "0", "0", "1", "0", ""},
    };
    // A six-digit year-month base moves by Offset months alone and ignores the other fields, even
    // when they are not numbers. A base that is no real date, or a result past 99991231, gives an
    // empty text.
    for (const auto& c : cases)
        EXPECT_EQ(ShiftByRule(c.Base, c.Offset, c.Unit, c.Days, c.Mode), c.Expected)
            << c.Base << " " << c.Offset << " " << c.Unit << " " << c.Days << " " << c.Mode;
    // Weeks run Sunday to Saturday. Zero weeks with mode 1 from Thursday 20030515 gives that
    // week's Sunday, 20030511; one week back with mode 2 gives the previous Saturday, 20030510.
    EXPECT_EQ(WeekBoundary("20030515", "0", "1"), "20030511");
    EXPECT_EQ(WeekBoundary("20030515", "-1", "2"), "20030510");
    // Unreadable numbers throw EConvertError, while a bad base date gives an empty text instead.
    EXPECT_THROW(ShiftByRule("20030515", "one", "1", "0", "0"), EConvertError);
    EXPECT_THROW(ShiftByRule("20030515", "1", "1", "", "0"), EConvertError);

    // A rule that is on but moves nothing keeps the date as it is.
    EXPECT_EQ(ApplyDateRule("20030515", "0", "1", "0", "0"), "20030515");
    // One month on from 20030115 is February, and mode 2 takes its last day, 20030228.
    EXPECT_EQ(ApplyDateRule("20030115", "1", "1", "0", "2"), "20030228");
}

TEST(PeriodDates, ComputeDynamicValues)
{
    Variant values = VarArrayCreate({0, 3});
    values[0] = "USD";
    values[1] = "20030101";
    values[2] = VarArrayOf({"sp_Range", "20030101", "20030131"});
    values[3] = "200301";
    // The leading 4 matches the four rule texts after it. Each rule holds a kind (1 single, 0
    // range), a name, the on flag, offset, unit, mode and days for each side, a format letter and
    // the option indexes it writes.
    Variant defs = VarArrayOf({4,
                               // last day of the previous month; indexed twice by two submissions
                               Def({"1", "edDate", "Y", "-1", "1", "2", "0", "D", "1", "3"}),
                               // the previous month, first to last day
                               Def({"0", "spRange", "Y", "-1", "1", "1", "0", "Y", "-1", "1", "2", "0", "D", "2"}),
                               Def({"1", "edYm", "Y", "-1", "1", "0", "0", "M", "3"}),
                               Def({"1", "edOther", "N", "-1", "1", "2", "0", "D", "0"})});
    // ComputeDynamicValues takes this triple: option values first, a second item, then the rule
    // list.
    const Variant x = VarArrayOf({values, Variant("schedule"), defs});

    // Against run date 20030515, edDate goes one month back and takes April's last day. spRange
    // sets both ends inside the stored sp_Range array. edYm with format M writes a six-digit
    // year-month. edOther is off (N), so index 0 keeps USD.
    const Variant run = ComputeDynamicValues(x, "20030515");
    EXPECT_EQ(run[0].AsString(), "USD");
    EXPECT_EQ(run[1].AsString(), "20030430");
    EXPECT_EQ(run[2], VarArrayOf({"sp_Range", "20030401", "20030430"}));
    EXPECT_EQ(run[3].AsString(), "200304");
    EXPECT_EQ(VarArrayItem(x, 0), values); // a copy is computed
    // One month back from 20040315 with mode 2 lands on the leap-year 20040229.
    EXPECT_EQ(ComputeDynamicValues(x, "20040315")[1].AsString(), "20040229");

    // A rule that moves nothing gives the run date itself.
    Variant same = x;
    // Item 1 of the rule list is its first rule, because item 0 holds the leading 4.
    same[2][1] = Def({"1", "edDate", "Y", "0", "1", "0", "0", "D", "1"});
    EXPECT_EQ(ComputeDynamicValues(same, "20030515")[1].AsString(), "20030515");

    // Each failure names the field and leaves nothing half computed.
    const struct {
        const char* Def;
        const char* Message;
    } bad[] = {
        {"1\x03" "edDate\x03Y\x03-1\x03" "1\x03" "2\x03" "0\x03" "D", "edDate cannot be set: it has no option index"},
        {"1\x03" "edDate\x03Y\x03-1\x03" "1\x03" "2\x03" "0\x03" "D\x03" "9", "edDate cannot be set: Variant or safe"},
        {"1\x03" "edDate\x03Y\x03one\x03" "1\x03" "2\x03" "0\x03" "D\x03" "1", "edDate cannot be set: 'one'"},
        {"0\x03spRange\x03Y\x03-1\x03" "1\x03" "1\x03" "0\x03N\x03" "0\x03" "0\x03" "0\x03" "0\x03" "D\x03" "0",
         "spRange cannot be set: its option value is no range"},
    };
    // Each broken rule replaces the first rule in a fresh copy of x, so it alone can cause the
    // error. Returning without an exception counts as a failure.
    for (const auto& b : bad) {
        Variant broken = x;
        broken[2][1] = b.Def;
        try {
            ComputeDynamicValues(broken, "20030515");
            ADD_FAILURE() << "no error for " << b.Message;
        } catch (const EScheduleError& e) {
            EXPECT_NE(e.Message().find(b.Message), std::string::npos) << e.Message();
        }
    }
    Variant late = x;
    // Adding 999 days to 99991201 passes 99991231. Here that throws, whereas ShiftByRule only
    // returns an empty text.
    late[2][1] = Def({"1", "edDate", "Y", "0", "0", "0", "999", "D", "1"});
    EXPECT_THROW(ComputeDynamicValues(late, "99991201"), EScheduleError); // past 99991231
    // An hourly job has no first run date: the caller must pass a real one.
    EXPECT_THROW(ComputeDynamicValues(x, ""), EScheduleError);
    // A rule list with a leading 5 but only the text x as its one rule throws as well.
    EXPECT_THROW(ComputeDynamicValues(VarArrayOf({values, 0, VarArrayOf({5, "x"})}), "20030515"), EScheduleError);
}

namespace {

TRunSchedule Schedule(const char* time, const Variant& cycle, const Variant& range)
{
    // The schedule array is a leading Y, the hh:mm run time, the cycle and the run range. With N
    // instead of Y, DecodeSchedule throws, as its test shows.
    return DecodeSchedule(VarArrayOf({"Y", time, cycle, range}));
}

TDateTime At(const char* date8, int hour = 0, int minute = 0, int second = 0)
{
    return Date8ToDate(date8) + EncodeTime(hour, minute, second, 0);
}

// The run-time functions return 0 when there is no run, so 0 prints as "none" rather than as a
// date.
std::string Text(TDateTime time) { return time == 0 ? "none" : FormatDateTime("yyyymmdd hh:nn:ss", time); }

// The first run and the ones after it, by asking for the run after each.
std::vector<std::string> Runs(const TRunSchedule& schedule, TDateTime submitted, int count)
{
    std::vector<std::string> runs;
    const TDateTime first = FirstRunTime(schedule, submitted);
    // Each next run is asked from the first run and the previous one. The loop stops at 0 or after
    // count runs, so an endless cycle still ends.
    for (TDateTime t = first; t != 0 && static_cast<int>(runs.size()) < count; t = NextRunTime(schedule, first, t))
        runs.push_back(Text(t));
    return runs;
}

} // namespace

TEST(PeriodDates, DecodeSchedule)
{
    // The run range is the start date, a kind, and a third item for kinds that need one: kind 0
    // has no end, 1 counts runs, 2 ends at a date, and kind 3 is rejected.
    const TRunSchedule s = Schedule("08:05", MonthWeekday("2", Last, Friday), VarArrayOf({"20030515", 1, "3"}));
    EXPECT_EQ(s.Hour, 8);
    EXPECT_EQ(s.Minute, 5);
    EXPECT_EQ(s.Cycle.Mode, TCycleMode::Months);
    EXPECT_TRUE(s.Cycle.ByWeekday);
    EXPECT_EQ(s.Cycle.Interval, 2);
    EXPECT_EQ(s.Cycle.Week, Last);
    EXPECT_EQ(s.Cycle.Weekday, Friday);
    EXPECT_EQ(s.Range.Start, "20030515");
    EXPECT_EQ(s.Range.Kind, TRangeKind::Count);
    EXPECT_EQ(s.Range.Count, 3);
    // Hourly cycles keep a fractional number of hours read from the text.
    EXPECT_EQ(DecodeCycle(VarArrayOf({3, "1.5"})).Hours, 1.5);

    const Variant noEnd = VarArrayOf({"20030515", 0});
    const struct {
        const char* Time;
        Variant Cycle, Range;
        const char* Message;
    } bad[] = {
        {"08:05", Days("0"), noEnd, "the number of days must lie between 1 and 999, not 0"},
        {"08:05", Days("-2"), noEnd, "not -2"},
        {"08:05", Days(""), noEnd, "the number of days is not a whole number"},
        {"08:05", Weeks("1", 7), noEnd, "the weekday"},
        {"08:05", MonthDay("1", "0"), noEnd, "the day of the month must lie between 1 and 31, not 0"},
        {"08:05", MonthDay("1", "32"), noEnd, "not 32"},
        {"08:05", MonthDay("0", "1"), noEnd, "the number of months"},
        {"08:05", MonthWeekday("1", 5, Monday), noEnd, "the week of the month"},
        {"08:05", VarArrayOf({2, VarArrayOf({1, "1", 0})}), noEnd, "needs the week and the weekday"},
        {"08:05", VarArrayOf({3, "0"}), noEnd, "the number of hours must lie"},
        {"08:05", VarArrayOf({3, "-1"}), noEnd, "the number of hours must lie"},
        {"08:05", VarArrayOf({3, "x"}), noEnd, "the number of hours is not a number"},
        {"08:05", VarArrayOf({4, "1"}), noEnd, "the cycle mode"},
        {"08:05", Variant(), noEnd, "the cycle is not"},
        {"08:05", Days("1"), VarArrayOf({"20030515", 2, "20030501"}),
         "the end date 20030501 lies before the start date 20030515"},
        {"08:05", Days("1"), VarArrayOf({"20030515", 1, "0"}), "the number of runs"},
        {"08:05", Days("1"), VarArrayOf({"20030515", 1}), "lacks its count"},
        {"08:05", Days("1"), VarArrayOf({"2003-05-15", 0}), "the start date is not a date"},
        {"08:05", Days("1"), VarArrayOf({"20030515", 3}), "the kind of run range"},
        {"24:00", Days("1"), noEnd, "the hour of the run time"},
        {"0805", Days("1"), noEnd, "the run time is not hh:mm"},
    };
    // Each malformed field must throw EScheduleError whose message contains the expected phrase.
    for (const auto& b : bad) {
        try {
            Schedule(b.Time, b.Cycle, b.Range);
            ADD_FAILURE() << "no error for " << b.Message;
        } catch (const EScheduleError& e) {
            EXPECT_NE(e.Message().find(b.Message), std::string::npos) << e.Message();
        }
    }
    EXPECT_THROW(DecodeSchedule(VarArrayOf({"N", "08:05", Days("1"), noEnd})), EScheduleError);
}

TEST(PeriodDates, MonthlyRunsAcrossFebruaryAndLeapYears)
{
    // Day 31 falls back to each month's last day and comes back after it.
    EXPECT_EQ(Runs(Schedule("22:00", MonthDay("1", "31"), VarArrayOf({"20231115", 0})), At("20231101"), 10),
              (std::vector<std::string>{"20231130 22:00:00", "20231231 22:00:00", "20240131 22:00:00",
                                        "20240229 22:00:00", "20240331 22:00:00", "20240430 22:00:00",
                                        "20240531 22:00:00", "20240630 22:00:00", "20240731 22:00:00",
                                        "20240831 22:00:00"}));
    // Every month on the last Friday at 22:00 from 2027/01/01.
    const TRunSchedule lastFriday = Schedule("22:00", MonthWeekday("1", Last, Friday), VarArrayOf({"20270101", 0}));
    // The submission on 20261220 lies before the start, so the first run is January's last Friday,
    // not December's.
    const std::vector<std::string> fridays = Runs(lastFriday, At("20261220"), 10);
    EXPECT_EQ(fridays, (std::vector<std::string>{"20270129 22:00:00", "20270226 22:00:00", "20270326 22:00:00",
                                                  "20270430 22:00:00", "20270528 22:00:00", "20270625 22:00:00",
                                                  "20270730 22:00:00", "20270827 22:00:00", "20270924 22:00:00",
                                                  "20271029 22:00:00"}));
    // Asked from any moment, the next run is the one the chain gives.
    const TDateTime first = FirstRunTime(lastFriday, At("20261220"));
    // Asked exactly at a run time, NextRunTime gives the following run. One second earlier, it
    // gives that same day's run.
    EXPECT_EQ(Text(NextRunTime(lastFriday, first, At("20270226", 22))), "20270326 22:00:00");
    EXPECT_EQ(Text(NextRunTime(lastFriday, first, At("20270226", 21, 59, 59))), "20270226 22:00:00");
    EXPECT_EQ(Text(NextRunTime(lastFriday, first, At("20270101"))), "20270129 22:00:00");
    // Asked years past the first run, the chain still yields the next last Friday at 22:00.
    EXPECT_EQ(Text(NextRunTime(lastFriday, first, At("20301231", 23))), "20310131 22:00:00");
    // Every 2 months on the first Monday: the first run N - 1 months on.
    EXPECT_EQ(Runs(Schedule("06:30", MonthWeekday("2", 0, Monday), VarArrayOf({"20031215", 0})), At("20031201"), 3),
              (std::vector<std::string>{"20040105 06:30:00", "20040301 06:30:00", "20040503 06:30:00"}));
}

TEST(PeriodDates, WeeklyAndHourlyRuns)
{
    const TRunSchedule everyOtherMonday = Schedule("08:05", Weeks("2", Monday), VarArrayOf({"20030515", 0}));
    EXPECT_EQ(Runs(everyOtherMonday, At("20030515", 12), 3),
              (std::vector<std::string>{"20030526 08:05:00", "20030609 08:05:00", "20030623 08:05:00"}));
    const TDateTime first = FirstRunTime(everyOtherMonday, At("20030515", 12));
    // 20030602 is a Monday in an off week, so the next run after it is 20030609.
    EXPECT_EQ(Text(NextRunTime(everyOtherMonday, first, At("20030602", 8, 5))), "20030609 08:05:00");
    // A moment before the first run gives the first run itself.
    EXPECT_EQ(Text(NextRunTime(everyOtherMonday, first, At("20030501"))), "20030526 08:05:00");

    // Hourly runs start at the submission, counted in whole seconds.
    const TRunSchedule hourly = Schedule("00:00", VarArrayOf({3, "1.5"}), VarArrayOf({"20030515", 0}));
    EXPECT_EQ(Runs(hourly, At("20030515", 23, 10, 30), 3),
              (std::vector<std::string>{"20030515 23:10:30", "20030516 00:40:30", "20030516 02:10:30"}));
    const TDateTime hourlyFirst = FirstRunTime(hourly, At("20030515", 23, 10, 30));
    // From 20030515 23:10:30 to 20030601 12:40:30 is 397.5 hours, or 265 steps of 1.5 hours. This
    // is the first step after 12:00.
    EXPECT_EQ(Text(NextRunTime(hourly, hourlyFirst, At("20030601", 12))), "20030601 12:40:30");
    // ... but not before the start date.
    EXPECT_EQ(Text(FirstRunTime(Schedule("08:00", VarArrayOf({3, 2.0}), VarArrayOf({"20030520", 0})),
                                At("20030515", 9))),
              "20030520 00:00:00");
}

TEST(PeriodDates, RangeEndsAndMissedRuns)
{
    const TRunSchedule threeRuns = Schedule("08:00", Days("1"), VarArrayOf({"20030515", 1, "3"}));
    EXPECT_EQ(Runs(threeRuns, At("20030515"), 10),
              (std::vector<std::string>{"20030515 08:00:00", "20030516 08:00:00", "20030517 08:00:00"}));
    const TRunSchedule untilEnd = Schedule("08:00", Days("2"), VarArrayOf({"20030515", 2, "20030519"}));
    EXPECT_EQ(Runs(untilEnd, At("20030515"), 10),
              (std::vector<std::string>{"20030515 08:00:00", "20030517 08:00:00", "20030519 08:00:00"}));
    // An end date before the first run date: a job that can never run.
    EXPECT_EQ(FirstRunTime(Schedule("08:00", MonthDay("1", "10"), VarArrayOf({"20030515", 2, "20030520"})),
                           At("20030515")),
              0);
    // The last eight-digit date ends every schedule.
    const TRunSchedule late = Schedule("08:00", Days("999"), VarArrayOf({"99991201", 0}));
    // A 999-day step from 99991201 passes 99991231, so only one run is left.
    EXPECT_EQ(Runs(late, At("99991201"), 10), std::vector<std::string>{"99991201 08:00:00"});

    // A server down from before the 16th's run until after the 18th's makes
    // up for the 18th's only, then goes on with the 19th's.
    const TRunSchedule daily = Schedule("08:00", Days("1"), VarArrayOf({"20030515", 0}));
    const TDateTime first = FirstRunTime(daily, At("20030515"));
    // LatestRunTime gives the last run at or before the moment, so three missed days come down to
    // one catch-up run.
    const TDateTime missed = LatestRunTime(daily, first, At("20030518", 9));
    EXPECT_EQ(Text(missed), "20030518 08:00:00");
    EXPECT_EQ(Text(NextRunTime(daily, first, missed)), "20030519 08:00:00");
    // A run exactly at the moment counts as the latest, unlike NextRunTime, which skips it.
    EXPECT_EQ(Text(LatestRunTime(daily, first, At("20030518", 8))), "20030518 08:00:00");
    EXPECT_EQ(LatestRunTime(daily, first, At("20030515", 7)), 0);
    // Both ranges cap the latest run at their last run, the third counted one or the end date,
    // however late the moment is.
    EXPECT_EQ(Text(LatestRunTime(threeRuns, first, At("20040101"))), "20030517 08:00:00");
    EXPECT_EQ(Text(LatestRunTime(untilEnd, first, At("20040101"))), "20030519 08:00:00");
    const TRunSchedule monthly = Schedule("22:00", MonthDay("1", "31"), VarArrayOf({"20231115", 0}));
    EXPECT_EQ(Text(LatestRunTime(monthly, FirstRunTime(monthly, At("20231101")), At("20240315"))),
              "20240229 22:00:00");
}
