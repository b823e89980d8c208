/*
 * Converts between calendar fields and TDateTime, a day count from 30 December 1899 whose fraction
 * is the time of day, and turns such values into text. Encoding checks the fields and then builds
 * the value. Decoding and formatting pass every value through SplitDateTime, which raises
 * EConvertError for anything outside the years 1 to 9999 before any arithmetic runs.
 * FormatDateTime and DateTimeToStr take their separators and formats from the one process-wide
 * TFormatSettings that FormatSettings returns.
 */
#include "platform/core/DateTime.h"

#include "platform/core/DateRules.h"

#include <chrono>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>

#include "platform/core/Exceptions.h"

namespace {

constexpr int DateDelta = 693594; // days from 0001-01-01 to 1899-12-30
constexpr double MSecsPerDay = 86400000.0;

// Row 1 is used in leap years. Index 0 is padding, so months 1 to 12 index the table directly.
const int MonthDays[2][13] = {{0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                              {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

} // namespace

TFormatSettings& FormatSettings()
{
    // A function-local static: it is built on first use, and every caller reads and may change the
    // same settings.
    static TFormatSettings settings;
    return settings;
}

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInAMonth(int year, int month)
{
    // Returns 0 for a month outside 1-12, so TryEncodeDate's day check then fails.
    if (month < 1 || month > 12) return 0;
    return MonthDays[IsLeapYear(year) ? 1 : 0][month];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
        return false;
    // Counts days with 0001-01-01 as day 1: the day of the month, plus the full months before it,
    // plus the full years before it with their leap days (y/4 - y/100 + y/400). Subtracting
    // DateDelta makes 1899-12-30 zero, so 1900-01-01 comes out as 2.
    long days = day;
    for (int m = 1; m < month; ++m) days += DaysInAMonth(year, m);
    const long y = year - 1;
    days += y * 365 + y / 4 - y / 100 + y / 400;
    result = static_cast<double>(days - DateDelta);
    return true;
}

bool IsValidDateTime(TDateTime value)
{
    // 0001-01-01 and the day after 9999-12-31, in days from 1899-12-30.
    constexpr double first = -693593.0, end = 2958466.0;
    // The lower bound is exclusive and lies one day before the first day, so -693593.5 (noon of 1
    // January 0001) passes. NaN and the infinities fail isfinite.
    return std::isfinite(value) && value > first - 1 && value < end;
}

bool TryDate8(std::string_view text, TDateTime& result)
{
    // All eight characters are checked as digits before parsing, so number never meets a sign or
    // blank. The calendar check is left to TryEncodeDate: "20230229" fails there, and so does year
    // 0000.
    if (text.size() != 8 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    auto number = [&text](std::size_t at, std::size_t digits) {
        int n = 0;
        for (std::size_t i = at; i < at + digits; ++i) n = n * 10 + (text[i] - '0');
        return n;
    };
    return TryEncodeDate(number(0, 4), number(4, 2), number(6, 2), result);
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r)) throw EConvertError("Invalid argument to date encode");
    return r;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result)
{
    // Only the field ranges are checked, so the result is always a fraction in [0, 1).
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999) return false;
    result = (((hour * 60.0 + min) * 60.0 + sec) * 1000.0 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime r;
    if (!TryEncodeTime(hour, min, sec, msec, r)) throw EConvertError("Invalid argument to time encode");
    return r;
}

namespace {

// Day count since 0001-01-01 (day 1) and milliseconds of the day, the way
// the run time splits a date-time: the integer part is the date, the
// fraction's magnitude is the time.
// Every date-time that becomes a date, a time or text passes here: one that
// is no date of the years 1 to 9999 (not finite, or far outside; a value from
// the network may be anything) raises instead of overflowing the day count.
void SplitDateTime(TDateTime value, long& dayNumber, long& msecOfDay)
{
    // The day part is truncated toward zero and the time comes from the fraction's magnitude. For
    // example, -1.25 gives day number 693593 (29 December 1899) and 21600000 ms, which is 06:00.
    if (!IsValidDateTime(value)) throw EConvertError("The value is no date between the years 1 and 9999");
    const double whole = std::trunc(value);
    dayNumber = DateDelta + static_cast<long>(whole);
    msecOfDay = static_cast<long>(std::llround(std::fabs(value - whole) * MSecsPerDay));
    // Rounding a fraction just below 1 can reach a whole day. Clamping to 86399999 keeps the time
    // at 23:59:59.999 instead of 24:00.
    if (msecOfDay >= static_cast<long>(MSecsPerDay)) msecOfDay = static_cast<long>(MSecsPerDay) - 1;
}

} // namespace

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    long dayNumber, msec;
    SplitDateTime(value, dayNumber, msec);
    if (dayNumber <= 0) {
        year = month = day = 0;
        return;
    }
    // Peels whole 400-, 100-, 4- and 1-year cycles off the zero-based day count to find the year,
    // leaving t as the day within that year.
    long t = dayNumber - 1;
    long y = 1;
    const long d400 = 146097, d100 = 36524, d4 = 1461;
    y += (t / d400) * 400;
    t %= d400;
    long n100 = t / d100;
    // The last day of a 400-year cycle (t = 146096) would give n100 = 4; clamping to 3 leaves t =
    // 36524. After 24 four-year cycles t = 1460, where the same clamp on n1 leaves t = 365, which
    // is 31 December of a leap year.
    if (n100 == 4) n100 = 3;
    y += n100 * 100;
    t -= n100 * d100;
    y += (t / d4) * 4;
    t %= d4;
    long n1 = t / 365;
    if (n1 == 4) n1 = 3;
    y += n1;
    t -= n1 * 365;
    year = static_cast<int>(y);
    // Walks the months, subtracting each month's length until t falls inside one; t is then the
    // zero-based day of that month.
    int m = 1;
    while (t >= DaysInAMonth(year, m)) t -= DaysInAMonth(year, m++);
    month = m;
    day = static_cast<int>(t) + 1;
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec)
{
    long dayNumber, ms;
    SplitDateTime(value, dayNumber, ms);
    hour = static_cast<int>(ms / 3600000);
    min = static_cast<int>(ms / 60000 % 60);
    sec = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

TDateTime Now()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    // The milliseconds come from the same clock reading, because tm holds only whole seconds.
    const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    // Seconds are capped at 59 because tm_sec may be 60 for a leap second, which EncodeTime would
    // reject. The local calendar fields come from localtime_r.
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), ms);
}

// Truncation drops the time, leaving midnight of today.
TDateTime Date() { return std::trunc(Now()); }

std::string FormatDateTime(std::string_view format, TDateTime value)
{
    int year, month, day, hour, min, sec, msec;
    // Both decodes raise EConvertError for an invalid value before any text is produced.
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, min, sec, msec);
    const TFormatSettings& fs = FormatSettings();
    std::string out;
    bool lastWasHour = false;
    auto pad = [](int v, int width) {
        std::string s = std::to_string(v);
        if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), '0');
        return s;
    };
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        // Setting bit 0x20 lowercases an ASCII letter, so "MM" and "mm" are handled alike. A run
        // is a series of the same letter in either case, and only letters form runs.
        const char lc = static_cast<char>(c | 0x20);
        std::size_t run = 1;
        while (i + run < format.size() && (format[i + run] | 0x20) == lc && std::isalpha(static_cast<unsigned char>(c)))
            ++run;
        bool isHour = false;
        switch (lc) {
        case 'y':
            // One or two y's give the last two digits of the year; three or more give the full
            // four digits.
            out += run <= 2 ? pad(year % 100, 2) : pad(year, 4);
            break;
        case 'm':
            // An m run that follows an h run means minutes. In "hh:mm" the colon does not clear
            // lastWasHour, so mm prints minutes; in "dd/mm" it prints the month.
            if (lastWasHour) out += run >= 2 ? pad(min, 2) : std::to_string(min);
            else out += run >= 2 ? pad(month, 2) : std::to_string(month);
            break;
        case 'd':
            out += run >= 2 ? pad(day, 2) : std::to_string(day);
            break;
        case 'h':
            out += run >= 2 ? pad(hour, 2) : std::to_string(hour);
            isHour = true;
            break;
        case 'n':
            out += run >= 2 ? pad(min, 2) : std::to_string(min);
            break;
        case 's':
            out += run >= 2 ? pad(sec, 2) : std::to_string(sec);
            break;
        case 'z':
            out += run >= 3 ? pad(msec, 3) : std::to_string(msec);
            break;
        default:
            // Any character that is not a pattern letter is copied one at a time, except that "/"
            // and ":" become the settings' separators.
            run = 1;
            if (c == '/') out += fs.DateSeparator;
            else if (c == ':') out += fs.TimeSeparator;
            else if (c == '"' || c == '\'') {
                // Text between matching quotes is copied literally, without the quotes. An
                // unclosed quote takes the rest of the format.
                std::size_t close = format.find(c, i + 1);
                if (close == std::string_view::npos) close = format.size();
                out += format.substr(i + 1, close - i - 1);
                run = close - i + 1;
            } else out += c;
            i += run;
            continue;
        }
        // Any other letter run ends the hour context, so "h d m" prints the month.
        if (lc != 'm' && lc != 'h' && std::isalpha(static_cast<unsigned char>(c))) lastWasHour = false;
        if (isHour) lastWasHour = true;
        if (lc == 'm') lastWasHour = false;
        i += run;
    }
    return out;
}

std::string DateTimeToStr(TDateTime value)
{
    const TFormatSettings& fs = FormatSettings();
    std::string s = FormatDateTime(fs.ShortDateFormat, value);
    // The time part is added only when the fraction is at least half a millisecond, so a value at
    // midnight prints as the date alone.
    if (std::fabs(value - std::trunc(value)) * MSecsPerDay >= 0.5) {
        s += ' ';
        s += FormatDateTime(fs.LongTimeFormat, value);
    }
    return s;
}
