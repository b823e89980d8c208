#pragma once
#include <string>

#include "platform/core/DateTime.h"
#include "platform/ui/Controls.h"

// A month calendar: a month's days under weekday heads, with buttons and a
// drop-down for the month and year. The arrow keys move the day, Page Up and
// Page Down the month; Enter or a double click on a day runs OnDblClick.
// Month names, weekday heads and the first day of the week follow the
// calendar's language: "CHS" (simplified Chinese), "CHT" (traditional
// Chinese) or anything else for English.
class TMonthCalendar : public TWinControl {
    ORVANE_CLASS_INFO
public:
    explicit TMonthCalendar(TComponent* AOwner);

    // The selected day (no time of day).
    TDateTime Date() const;
    // Selects the day and shows its month; a day outside 1753 to 9999 is
    // ignored.
    void SetDate(TDateTime v);
    const std::string& Language() const { return FLanguage; }
    void SetLanguage(const std::string& language);
    // The month shown and the weekday heads as drawn, Sunday first.
    std::string MonthName(int month) const;
    std::string DayHead(int dayOfWeek) const;

    // OnClick runs when the selected day changes (from the user or from
    // code), OnDblClick when a day is chosen with Enter or a double click.

private:
    std::string FLanguage = "ENG";
};
