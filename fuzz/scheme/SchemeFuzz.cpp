// Scheme texts as the application server returns them, possibly cut short
// or made up: field lists, value lines, panel values and date rules. A
// panel value or date rule that reads must be written back so that it reads
// the same again.
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "platform/core/Exceptions.h"
#include "runtime/SchemeText.h"

namespace {

bool SameSide(const TDateRuleSide& a, const TDateRuleSide& b)
{
    return a.On == b.On && a.Count == b.Count && a.Unit == b.Unit && a.Mode == b.Mode && a.Days == b.Days;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::TInput input(data, size);
    const std::string fields = input.Line();
    const std::string values = input.Rest();
    for (const std::string& entry : SplitSchemeFieldList(fields)) ParseSchemeField(entry);
    for (const std::string& line : SplitSchemeLines(values)) {
        const TPanelValue value = ParsePanelValue(line);
        if (value.Style != TPanelStyle::Unknown) {
            const TPanelValue again = ParsePanelValue(FormatPanelValue(value));
            if (again.Style != value.Style || again.RangeShown() != value.RangeShown()) std::abort();
        }
        ParsePanelRows(line);
        TDateRule rule;
        if (ParseDateRule(line, rule)) {
            TDateRule again;
            if (!ParseDateRule(FormatDateRule(rule), again) || again.Name != rule.Name || again.Range != rule.Range ||
                !SameSide(again.Begin, rule.Begin) || (rule.Range && !SameSide(again.End, rule.End)))
                std::abort();
            try {
                ApplyDateRuleSide("20240229", rule.Begin);
            } catch (const EConvertError&) {
            }
        }
    }
    return 0;
}
