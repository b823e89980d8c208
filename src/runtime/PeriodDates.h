#pragma once
// Date arithmetic of periodic jobs: the first run date of a cycle, the date
// rules of dynamic option fields, and the run times a scheduler waits for.
// The option form and the application server both compute with these, so a
// job's dates come out the same on either side.
//
// Dates are eight-digit texts "yyyymmdd" (LibStrs). Weekdays are counted
// 1 = Sunday ... 7 = Saturday; a weekday box's index (0 = Sunday) is that
// minus 1. Run times are date-times (days with the time as the fraction).
//
// Encodings read here (as the option form writes them into a job):
// - cycle: array [mode, value]: [0, N] every N days; [1, [N, W]] every N
//   weeks on weekday index W; [2, [0, N, D]] every N months on day D;
//   [2, [1, N, k, W]] every N months on the k-th (0-3 first to fourth,
//   4 last) weekday W; [3, H] every H hours. Numbers may be texts.
// - schedule: array [0] "Y", [1] run time "hh:mm", [2] cycle, [3] range:
//   [start, 0] no end, [start, 1, count] that many runs, [start, 2, end]
//   runs up to and including the end date.
// - date rule: #3-separated fields, single date "1", name, on ("Y"/"N"),
//   offset, unit (0 weeks, 1 months), mode (0 add days, 1 first day, 2 last
//   day), days, kind ("D" date, "M" year-month) [, option index ...]; a range
//   "0", name, the begin's five fields, the end's five fields, kind
//   [, option index ...]. The first appended option index counts.
#include <cstdint>
#include <string>

#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Variant.h"

// A cycle, range or date rule that cannot be read or can never run; the
// message says which value is wrong.
ORVANE_EXCEPTION_CLASS(EScheduleError, EPlatformError);

enum class TCycleMode { Days = 0, Weeks = 1, Months = 2, Hours = 3 };

struct TRunCycle {
    TCycleMode Mode = TCycleMode::Days;
    int Interval = 1;       // every N days (1-999), weeks (1-99) or months (1-99)
    int Weekday = 0;        // weeks and months by weekday: 0 = Sunday ... 6 = Saturday
    bool ByWeekday = false; // months: on the Week-th Weekday instead of on Day
    int Day = 1;            // months by day: 1-31, the month's last day when it is shorter
    int Week = 0;           // months by weekday: 0-3 first to fourth, 4 the last
    double Hours = 1;       // every H hours (more than 0, at most 999999)
};

enum class TRangeKind { NoEnd = 0, Count = 1, EndDate = 2 };

struct TRunRange {
    std::string Start; // yyyymmdd
    TRangeKind Kind = TRangeKind::NoEnd;
    int Count = 0;   // TRangeKind::Count: 1-999 runs
    std::string End; // TRangeKind::EndDate: yyyymmdd, not before Start
};

struct TRunSchedule {
    int Hour = 0; // run time of day
    int Minute = 0;
    TRunCycle Cycle;
    TRunRange Range;
};

// Decoders of the encodings above; they raise EScheduleError for anything
// unreadable or outside the limits (zero or negative intervals, day 0 or 32,
// an end date before the start, a missing start date).
TRunCycle DecodeCycle(const Variant& Cycle);
TRunRange DecodeRange(const Variant& Range);
TRunSchedule DecodeSchedule(const Variant& Schedule);

// The date of the first run of Cycle from Start: every N days, Start itself;
// every N weeks, the first weekday W on or after Start plus N - 1 weeks;
// every N months on day D, day D (or the month's last day) of Start's month
// when D is not before Start's day, N - 1 months later, else N months later;
// on the k-th weekday, that day in Start's month plus N - 1 months, or N
// months after Start's month when it would lie before Start. Empty for an
// hourly cycle and for anything unreadable (never raises).
std::string FirstRunDate(const std::string& Start, const Variant& Cycle);
std::string FirstRunDate(const std::string& Start, const TRunCycle& Cycle);

// Base moved by Offset weeks (7 * Offset days) and then: Mode "1" the
// Sunday, any other mode the Saturday of that week. Empty for no date;
// raises EConvertError when Offset is not an integer.
std::string WeekBoundary(const std::string& Base, const std::string& Offset, const std::string& Mode);
// One date rule applied to Base:
// - Base of 6 characters or fewer (yyyymm): the month moved by Offset months.
// - Unit other than "0" (months): Base moved by Offset months, then Mode "0"
//   adds Days days, "1" takes the month's first and "2" its last day.
// - Unit "0" (weeks): Mode "0" adds 7 * Offset + Days days, any other mode
//   is WeekBoundary.
// Empty when Base is no date or the result lies outside the eight-digit
// range; raises EConvertError when a number it needs is not an integer.
std::string ShiftByRule(const std::string& Base, const std::string& Offset, const std::string& Unit,
                        const std::string& Days, const std::string& Mode);
// A rule that is on applied to Base: Base itself when Offset, Mode and Days
// are all "0", otherwise ShiftByRule.
std::string ApplyDateRule(const std::string& Base, const std::string& Offset, const std::string& Unit,
                          const std::string& Days, const std::string& Mode);

// The option values of a run on RunDate (yyyymmdd): X is [option values,
// schedule, dynamic fields] (an array of three, any low bound), the dynamic
// fields [n, definition 1 ... definition n]. Every definition whose rule is
// on sets its option (a range option: its begin and end, elements 1 and 2)
// to RunDate (its year-month for a "M" field) moved by the rule. The values
// are a copy; X is not changed. Raises EScheduleError, naming the field,
// when RunDate is no date, a definition has no option index, its option is
// missing or no range, a number of its rule is unreadable or a result lies
// outside the eight-digit dates; callers then submit or run nothing.
Variant ComputeDynamicValues(const Variant& X, const std::string& RunDate);

// Run times of a schedule -----------------------------------------------------
// Runs are counted from the first: run k lies k intervals after it (every N
// days or weeks at the run time; every H hours; every N months from the
// first run's month, on day D or the k-th weekday of each month). The range
// keeps the runs up to the count or up to the end date (its whole day).
// Times are whole seconds of local time; no function loops without bound.
// A schedule that did not come from DecodeSchedule and has no interval
// raises EScheduleError.

// The first run: the first run date at the run time, which may lie before
// Submitted; for an hourly cycle, Submitted or the start date's midnight,
// whichever is later. 0 when the range holds no run at all (an end date
// before the first run date), so such a job can never run.
TDateTime FirstRunTime(const TRunSchedule& Schedule, TDateTime Submitted);
// The first run later than After, counted from First (as FirstRunTime gave
// it); 0 when the range has ended by then.
TDateTime NextRunTime(const TRunSchedule& Schedule, TDateTime First, TDateTime After);
// The latest run not later than AtOrBefore (the one a server that was down
// over several runs makes up for); 0 when the first run lies after it.
TDateTime LatestRunTime(const TRunSchedule& Schedule, TDateTime First, TDateTime AtOrBefore);
