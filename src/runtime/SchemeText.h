#pragma once
// The stored text of a condition scheme, read and written without any form.
//
// A scheme is a field list and a value text, as the application server keeps
// them (SCONDITION, VCONDITION):
// - field list: entries "control.property", each followed by ";";
// - value text: one line per entry, in the same order, each ended by CR LF.
// The value line of a range selection panel is its saved value: the style's
// name, then #3-separated parts; list rows are a caption and its sub-values
// joined by #1, each row ended by #4:
//   "sp_Range" #3 begin #3 end
//   "sp_Discrete" #3 rows
//   "sp_UserChoice" #3 "True" #3 begin #3 end   |   "sp_UserChoice" #3 "False" #3 rows
// A form's date rules (DateRules) are lines of #3-separated fields, one per
// date field: "1", name, on ("Y"/"N"), count, unit, mode, days, "D" for a
// single date field; "0", name, the begin's five fields, the end's five
// fields, "D" for a range panel. The arithmetic of a rule is ApplyDateRule
// (PeriodDates.h).
//
// Every function here is pure and total over any bytes: texts that were cut
// short, come from an older form or were made up read as far as they can be
// read, and nothing raises except where a function says so.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

constexpr char SchemeFieldSep = '\x03'; // between the parts of a panel's value and of a rule
constexpr char SchemeRowEnd = '\x04';   // ends each row of a panel's list
constexpr char SchemeCellSep = '\x01';  // between a row's caption and its sub-values

// One entry of a field list, split at its first "." and trimmed. Usable when
// both parts are non-empty.
struct TSchemeField {
    std::string Control;
    std::string Property;
    bool Usable() const { return !Control.empty() && !Property.empty(); }
};
TSchemeField ParseSchemeField(std::string_view Entry);
// The entries of a field list in order (each trimmed; a trailing ";" ends the
// last entry rather than starting an empty one).
std::vector<std::string> SplitSchemeFieldList(std::string_view Fields);
// The lines of a value text; text after the last CR LF is a last line.
std::vector<std::string> SplitSchemeLines(std::string_view Values);
// Lines each followed by CR LF.
std::string JoinSchemeLines(const std::vector<std::string>& Lines);

// The saved value of a range selection panel.
enum class TPanelStyle { Unknown, Range, Discrete, UserChoice };
using TPanelRow = std::vector<std::string>; // caption, then sub-values
struct TPanelValue {
    TPanelStyle Style = TPanelStyle::Unknown;
    bool UserChoice = true; // sp_UserChoice: the range is shown
    std::string Begin, End; // the range's two ends
    std::vector<TPanelRow> Rows;
    // Whether the range (and not the rows) is the value.
    bool RangeShown() const { return Style == TPanelStyle::Range || (Style == TPanelStyle::UserChoice && UserChoice); }
};
const char* PanelStyleName(TPanelStyle Style); // "sp_Range" ...; "" for Unknown
TPanelStyle PanelStyleFromName(std::string_view Name);
// The rows field: each row's cells joined by #1 and ended by #4.
std::string FormatPanelRows(const std::vector<TPanelRow>& Rows);
// Rows from a rows field: every #4-ended piece that is not empty gives the
// row of its #1-separated cells (a trailing #1 gives an empty last cell).
std::vector<TPanelRow> ParsePanelRows(std::string_view Field);
std::string FormatPanelValue(const TPanelValue& Value);
// Style Unknown for a line whose first part names no style; missing parts
// read as empty, "UserChoice" is true only for the exact text "True".
TPanelValue ParsePanelValue(std::string_view Line);

// The date rule of one side of a date field (a single date, or a range's
// begin or end).
struct TDateRuleSide {
    bool On = false;
    std::string Count = "0"; // -99 ... 99
    std::string Unit = "0";  // "0" weeks, "1" months
    std::string Mode = "0";  // "0" plus/minus days, "1" first day, "2" last day
    std::string Days = "0";  // -999 ... 999
};
struct TDateRule {
    bool Range = false; // a range panel: Begin and End; a single date: Begin
    std::string Name;
    TDateRuleSide Begin, End;
};
std::string FormatDateRule(const TDateRule& Rule);
// False for a line that is no rule (first field neither "0" nor "1", or no
// name); missing fields keep the defaults above.
bool ParseDateRule(std::string_view Line, TDateRule& Rule);
// Date8 ("YYYYMMDD") passed through the side's rule: unchanged when the rule
// is off or the date empty, else ApplyDateRule. Raises EConvertError when
// a number of the rule is not an integer; "" when the result is no date.
std::string ApplyDateRuleSide(const std::string& Date8, const TDateRuleSide& Side);
