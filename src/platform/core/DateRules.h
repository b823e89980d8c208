#pragma once
// Which values and texts are dates: the one rule of each, used wherever a
// date-time or an eight-digit date comes in.
#include <string_view>

#include "platform/core/DateTime.h"

// True for a date-time of the years 1 to 9999: finite, after the day before
// 1 January 0001 and before 1 January 10000 (a negative value's fraction is
// its time of day, so -693593.5 is noon of 1 January 0001). Every other value
// fails to become a date, a time or a text.
bool IsValidDateTime(TDateTime Value);

// An eight-digit date "yyyymmdd": exactly eight ASCII digits (no sign, blank
// or other character) whose characters 1-4, 5-6 and 7-8 are the year, month
// and day of a real calendar day from 00010101 to 99991231 (the month 01-12,
// the day one the month has, 29 February in leap years only). Result is that
// day at midnight; false (Result untouched) for any other text. Narrower
// ranges, such as the storage dates from 17530101, are their callers' rules.
bool TryDate8(std::string_view Text, TDateTime& Result);
inline bool IsDate8(std::string_view Text)
{
    TDateTime unused;
    return TryDate8(Text, unused);
}
