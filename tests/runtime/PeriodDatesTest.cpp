#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "runtime/PeriodDates.h"

namespace {

// Cycles as the option form encodes them: numbers typed in edits are texts,
// box indexes are integers.
Variant Days(const char* n) { return VarArrayOf({0, n}); }
Variant Weeks(const char* n, int weekday) { return VarArrayOf({1, VarArrayOf({n, weekday})}); }
Variant MonthDay(const char* n, const char* day) { return VarArrayOf({2, VarArrayOf({0, n, day})}); }
Variant MonthWeekday(const char* n, int week, int weekday) { return VarArrayOf({2, VarArrayOf({1, n, week, weekday})}); }

constexpr int Sunday = 0, Monday = 1, Thursday = 4, Friday = 5, Saturday = 6;
constexpr int Last = 4;

// A #3-separated definition from its fields.
std::string Def(std::initializer_list<const char*> fields)
{
    std::string text;
    for (const char* f : fields) text += (text.empty() ? "" : "\x03") + std::string(f);
    return text;
}

} // namespace

TEST(PeriodDates, FirstRunDate)
{
    // 20030515 is a Thursday.
    struct Case {
        const char* Start;
        Variant Cycle;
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
    for (const auto& c : cases)
        EXPECT_EQ(ShiftByRule(c.Base, c.Offset, c.Unit, c.Days, c.Mode), c.Expected)
            << c.Base << " " << c.Offset << " " << c.Unit << " " << c.Days << " " << c.Mode;
    EXPECT_EQ(WeekBoundary("20030515", "0", "1"), "20030511");
    EXPECT_EQ(WeekBoundary("20030515", "-1", "2"), "20030510");
    EXPECT_THROW(ShiftByRule("20030515", "one", "1", "0", "0"), EConvertError);
    EXPECT_THROW(ShiftByRule("20030515", "1", "1", "", "0"), EConvertError);

    // A rule that is on but moves nothing keeps the date as it is.
    EXPECT_EQ(ApplyDateRule("20030515", "0", "1", "0", "0"), "20030515");
    EXPECT_EQ(ApplyDateRule("20030115", "1", "1", "0", "2"), "20030228");
}

TEST(PeriodDates, ComputeDynamicValues)
{
    Variant values = VarArrayCreate({0, 3});
    values[0] = "USD";
    values[1] = "20030101";
    values[2] = VarArrayOf({"sp_Range", "20030101", "20030131"});
    values[3] = "200301";
    Variant defs = VarArrayOf({4,
                               // last day of the previous month; indexed twice by two submissions
                               Def({"1", "edDate", "Y", "-1", "1", "2", "0", "D", "1", "3"}),
                               // the previous month, first to last day
                               Def({"0", "spRange", "Y", "-1", "1", "1", "0", "Y", "-1", "1", "2", "0", "D", "2"}),
                               Def({"1", "edYm", "Y", "-1", "1", "0", "0", "M", "3"}),
                               Def({"1", "edOther", "N", "-1", "1", "2", "0", "D", "0"})});
    const Variant x = VarArrayOf({values, Variant("schedule"), defs});

    const Variant run = ComputeDynamicValues(x, "20030515");
    EXPECT_EQ(run[0].AsString(), "USD");
    EXPECT_EQ(run[1].AsString(), "20030430");
    EXPECT_EQ(run[2], VarArrayOf({"sp_Range", "20030401", "20030430"}));
    EXPECT_EQ(run[3].AsString(), "200304");
    EXPECT_EQ(VarArrayItem(x, 0), values); // a copy is computed
    EXPECT_EQ(ComputeDynamicValues(x, "20040315")[1].AsString(), "20040229");

    // A rule that moves nothing gives the run date itself.
    Variant same = x;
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
    late[2][1] = Def({"1", "edDate", "Y", "0", "0", "0", "999", "D", "1"});
    EXPECT_THROW(ComputeDynamicValues(late, "99991201"), EScheduleError); // past 99991231
    // An hourly job has no first run date: the caller must pass a real one.
    EXPECT_THROW(ComputeDynamicValues(x, ""), EScheduleError);
    EXPECT_THROW(ComputeDynamicValues(VarArrayOf({values, 0, VarArrayOf({5, "x"})}), "20030515"), EScheduleError);
}
