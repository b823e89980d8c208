/*
 * Reads and writes the stored text of a condition scheme: field lists split on ";", value texts
 * split and joined on CR LF, a range selection panel's saved value, and the per-field date rules.
 * The panel and date rule functions come in format/parse pairs that write and read the same field
 * order. Every parser goes through the local Split, which always gives one piece more than there
 * are separators, and Part, which turns an index past the end into an empty string. Together they
 * let a line that was cut short be read as far as it goes without reading out of range.
 * ApplyDateRuleSide passes one parsed side of a rule on to ApplyDateRule.
 */
#include "runtime/SchemeText.h"

#include "platform/core/SysUtils.h"
#include "runtime/PeriodDates.h"

namespace {

// The pieces of Text between separators (one piece more than separators).
std::vector<std::string> Split(std::string_view Text, char Sep)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Each separator found closes a piece and moves start past it; once no separator remains, the
    // rest becomes the last piece, even when empty. Example: "a;;b" split on ';' gives "a", "",
    // "b", and "" gives a single empty piece.
    for (;;) {
        const std::size_t at = Text.find(Sep, start);
        if (at == std::string_view::npos) {
            pieces.emplace_back(Text.substr(start));
            return pieces;
        }
        pieces.emplace_back(Text.substr(start, at - start));
        start = at + 1;
    }
}

// Bounds-checked read used by every parser here. An index past the end returns a reference to a
// function-local static empty string, which lives as long as the program, so the returned
// reference stays valid after the call.
const std::string& Part(const std::vector<std::string>& Parts, std::size_t Index)
{
    static const std::string empty;
    return Index < Parts.size() ? Parts[Index] : empty;
}

} // namespace

TSchemeField ParseSchemeField(std::string_view Entry)
{
    TSchemeField field;
    // Only the first "." splits, so "Edit1.Text.Value" gives Control "Edit1" and Property
    // "Text.Value". An entry without a dot fills only Control, and Usable() is then false.
    const std::size_t dot = Entry.find('.');
    if (dot == std::string_view::npos) {
        field.Control = Trim(std::string(Entry));
        return field;
    }
    field.Control = Trim(std::string(Entry.substr(0, dot)));
    field.Property = Trim(std::string(Entry.substr(dot + 1)));
    return field;
}

std::vector<std::string> SplitSchemeFieldList(std::string_view Fields)
{
    std::vector<std::string> entries = Split(Fields, ';');
    // A trailing ";" leaves a last piece that is empty or blank, and that piece is dropped before
    // trimming. Example: "A.x; B.y;" splits into "A.x", " B.y", "" and ends as "A.x", "B.y". A
    // blank piece in the middle stays as an empty entry.
    if (!entries.empty() && Trim(entries.back()).empty()) entries.pop_back();
    for (std::string& entry : entries) entry = Trim(entry);
    return entries;
}

std::vector<std::string> SplitSchemeLines(std::string_view Values)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The loop stops when start reaches the end, so a text ending in CR LF gets no extra empty
    // line and an empty text gives no lines at all. Example: both "a\r\nb\r\n" and "a\r\nb" give
    // "a", "b". A lone CR or LF stays inside its line.
    while (start < Values.size()) {
        const std::size_t at = Values.find("\r\n", start);
        if (at == std::string_view::npos) {
            lines.emplace_back(Values.substr(start));
            break;
        }
        lines.emplace_back(Values.substr(start, at - start));
        start = at + 2;
    }
    return lines;
}

std::string JoinSchemeLines(const std::vector<std::string>& Lines)
{
    std::string text;
    // Every line gets CR LF, the last one included. SplitSchemeLines therefore gives the same
    // lines back, unless a line holds CR LF itself.
    for (const std::string& line : Lines) text += line + "\r\n";
    return text;
}

const char* PanelStyleName(TPanelStyle Style)
{
    switch (Style) {
    case TPanelStyle::Range: return "sp_Range";
    case TPanelStyle::Discrete: return "sp_Discrete";
    case TPanelStyle::UserChoice: return "sp_UserChoice";
    case TPanelStyle::Unknown: break;
    }
    // Unknown falls through to "", and PanelStyleFromName maps "" back to Unknown because no style
    // name is empty.
    return "";
}

TPanelStyle PanelStyleFromName(std::string_view Name)
{
    // Exact, case-sensitive match against the three known names; "sp_range" or "" gives Unknown.
    for (TPanelStyle s : {TPanelStyle::Range, TPanelStyle::Discrete, TPanelStyle::UserChoice})
        if (Name == PanelStyleName(s)) return s;
    return TPanelStyle::Unknown;
}

std::string FormatPanelRows(const std::vector<TPanelRow>& Rows)
{
    std::string text;
    for (const TPanelRow& row : Rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            // Cells are separated and each row is terminated. The row ["Cap","1","2"] becomes Cap,
            // #1, 1, #1, 2, #4, where #n is the separator character. An empty row writes only the
            // row end.
            if (i > 0) text += SchemeCellSep;
            text += row[i];
        }
        text += SchemeRowEnd;
    }
    return text;
}

std::vector<TPanelRow> ParsePanelRows(std::string_view Field)
{
    std::vector<TPanelRow> rows;
    // Splitting on the row end leaves an empty last piece after the final terminator. An empty row
    // written by FormatPanelRows also leaves an empty piece. Both are skipped, so empty rows are
    // lost on a round trip.
    for (const std::string& piece : Split(Field, SchemeRowEnd))
        if (!piece.empty()) rows.push_back(Split(piece, SchemeCellSep));
    return rows;
}

std::string FormatPanelValue(const TPanelValue& Value)
{
    // The style name is always the first part. Unknown writes "" and no further parts.
    std::string line = PanelStyleName(Value.Style);
    auto add = [&line](const std::string& part) { line += SchemeFieldSep + part; };
    switch (Value.Style) {
    case TPanelStyle::Range:
        add(Value.Begin);
        add(Value.End);
        break;
    case TPanelStyle::Discrete: add(FormatPanelRows(Value.Rows)); break;
    case TPanelStyle::UserChoice:
        // For UserChoice the second part is the flag. It decides whether the third and fourth
        // parts are the two ends of the range or the third part is the rows field, the same split
        // ParsePanelValue reads back.
        add(Value.UserChoice ? "True" : "False");
        if (Value.UserChoice) {
            add(Value.Begin);
            add(Value.End);
        } else {
            add(FormatPanelRows(Value.Rows));
        }
        break;
    case TPanelStyle::Unknown: break;
    }
    return line;
}

TPanelValue ParsePanelValue(std::string_view Line)
{
    // Part fills every missing field with "", so a cut line gives empty Begin/End or no rows
    // instead of failing.
    const std::vector<std::string> parts = Split(Line, SchemeFieldSep);
    TPanelValue value;
    value.Style = PanelStyleFromName(Part(parts, 0));
    switch (value.Style) {
    case TPanelStyle::Range:
        value.Begin = Part(parts, 1);
        value.End = Part(parts, 2);
        break;
    case TPanelStyle::Discrete: value.Rows = ParsePanelRows(Part(parts, 1)); break;
    case TPanelStyle::UserChoice:
        // Any text other than exactly "True", including "true" or "", counts as false, and the
        // rows are then read from the third part.
        value.UserChoice = Part(parts, 1) == "True";
        if (value.UserChoice) {
            value.Begin = Part(parts, 2);
            value.End = Part(parts, 3);
        } else {
            value.Rows = ParsePanelRows(Part(parts, 2));
        }
        break;
    case TPanelStyle::Unknown: break;
    }
    return value;
}

std::string FormatDateRule(const TDateRule& Rule)
{
    // The leading flag is the reverse of Range: "0" marks a range panel and "1" a single date.
    // Each side then adds five fields (On as Y/N, Count, Unit, Mode, Days). A single date
    // therefore has 2+5+1 = 8 fields and a range 2+10+1 = 13, always ending in "D".
    std::string line = std::string(Rule.Range ? "0" : "1") + SchemeFieldSep + Rule.Name;
    auto side = [&line](const TDateRuleSide& s) {
        for (const std::string& f : {std::string(s.On ? "Y" : "N"), s.Count, s.Unit, s.Mode, s.Days})
            line += SchemeFieldSep + f;
    };
    side(Rule.Begin);
    if (Rule.Range) side(Rule.End);
    return line + SchemeFieldSep + "D";
}

bool ParseDateRule(std::string_view Line, TDateRule& Rule)
{
    const std::vector<std::string> f = Split(Line, SchemeFieldSep);
    // The first field is checked before Rule is reset, so a line rejected here leaves the caller's
    // Rule untouched. A line rejected for having no name has already reset it.
    if (Part(f, 0) != "0" && Part(f, 0) != "1") return false;
    Rule = TDateRule();
    Rule.Range = Part(f, 0) == "0";
    Rule.Name = Trim(Part(f, 1));
    if (Rule.Name.empty()) return false;
    // A side reads On from field first and the four texts from first+1 to first+4, each trimmed. A
    // field past the end keeps the default "0". Begin starts at 2 and End at 7, matching
    // FormatDateRule's order. The closing "D" is not checked.
    auto side = [&f](std::size_t first, TDateRuleSide& s) {
        s.On = Part(f, first) == "Y";
        std::string* values[] = {&s.Count, &s.Unit, &s.Mode, &s.Days};
        for (std::size_t i = 0; i < 4; ++i)
            if (first + 1 + i < f.size()) *values[i] = Trim(f[first + 1 + i]);
    };
    side(2, Rule.Begin);
    if (Rule.Range) side(7, Rule.End);
    return true;
}

std::string ApplyDateRuleSide(const std::string& Date8, const TDateRuleSide& Side)
{
    // When the rule is off or the date is empty, the date is returned without calling
    // ApplyDateRule. ApplyDateRule takes its arguments in the order Count, Unit, Days, Mode, not
    // in the struct's field order.
    if (!Side.On || Date8.empty()) return Date8;
    return ApplyDateRule(Date8, Side.Count, Side.Unit, Side.Days, Side.Mode);
}
