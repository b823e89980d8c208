/*
 * An in-memory table whose records are rows of Variant values, one per field, loaded from a
 * provider's data packet by Open or started empty by CreateDataSet. A cursor (FCurrent) moves over
 * the records. Edit, Insert and Append copy a row into FBuffer, fields write to it through
 * SetValue, and Post stores it while Cancel drops it. Every value passes through TField::Convert,
 * so each record holds values of its field's type. Every change is reported to the attached data
 * sources through Notify, which DisableControls and EnableControls can hold back and sum up into
 * one event.
 */
#include "platform/data/DataSet.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/core/DateRules.h"
#include "platform/core/SysUtils.h"
#include "platform/data/DataSource.h"
#include "platform/os/CodePage.h"
#include "platform/os/Registry.h"

namespace {

// A function-local static, so CurrentValue can return a reference to a null value that is still
// valid after the call returns.
const Variant& NullValue()
{
    static const Variant value = Variant::Null();
    return value;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads up to maxDigits digits at pos; false when there is none.
bool ReadNumber(std::string_view s, std::size_t& pos, int maxDigits, int& value, int* digits = nullptr)
{
    const std::size_t start = pos;
    value = 0;
    // Stops at the end of the text, at a non-digit or after maxDigits digits. For example, "12345"
    // with maxDigits 4 gives 1234 and leaves pos on the '5'.
    while (pos < s.size() && IsDigit(s[pos]) && static_cast<int>(pos - start) < maxDigits)
        value = value * 10 + (s[pos++] - '0');
    // The caller needs the digit count to scale a fraction, because "5" and "500" have the same
    // value but different meanings.
    if (digits) *digits = static_cast<int>(pos - start);
    return pos > start;
}

// Accepts eight bare digits (handed to TryDate8) or year, month and day joined by a separator,
// with an optional time after spaces or 'T'. The time has hour and minute, then optional seconds
// and fraction. result is written only on success.
bool TryParseDateTimeText(std::string_view text, TDateTime& result)
{
    const std::string s = Trim(text);
    if (s.size() == 8 && std::all_of(s.begin(), s.end(), IsDigit)) return TryDate8(s, result);
    std::size_t pos = 0;
    int year, month, day;
    // '-', '/' and '.' are always accepted, along with whatever separator the current format
    // settings name.
    auto dateSep = [&](char c) { return c == '-' || c == '/' || c == '.' || c == FormatSettings().DateSeparator; };
    // The year takes at most four digits, so a fifth digit fails the separator test and the parse
    // is refused.
    if (!ReadNumber(s, pos, 4, year) || pos >= s.size() || !dateSep(s[pos++])) return false;
    if (!ReadNumber(s, pos, 2, month) || pos >= s.size() || !dateSep(s[pos++])) return false;
    if (!ReadNumber(s, pos, 2, day)) return false;
    TDateTime date;
    if (!TryEncodeDate(year, month, day, date)) return false;
    int hour = 0, minute = 0, second = 0, msec = 0;
    if (pos < s.size()) {
        // Text after the day is allowed only when it starts a time part; any other trailing
        // character makes the whole parse fail.
        if (s[pos] != ' ' && s[pos] != 'T') return false;
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == 'T')) ++pos;
        auto timeSep = [&](char c) { return c == ':' || c == FormatSettings().TimeSeparator; };
        if (!ReadNumber(s, pos, 2, hour) || pos >= s.size() || !timeSep(s[pos++])) return false;
        if (!ReadNumber(s, pos, 2, minute)) return false;
        if (pos < s.size() && timeSep(s[pos])) {
            ++pos;
            if (!ReadNumber(s, pos, 2, second)) return false;
            if (pos < s.size() && s[pos] == '.') {
                ++pos;
                int fraction = 0, digits = 0;
                if (!ReadNumber(s, pos, 9, fraction, &digits)) return false;
                double ms = fraction;
                // Scales the fraction to milliseconds. For example, ".5" reads fraction 5 with 1
                // digit, and two multiplications give 500. ".1234" reads 4 digits, one division
                // gives 123.4, and the cast truncates it to 123.
                for (int i = digits; i < 3; ++i) ms *= 10;
                for (int i = 3; i < digits; ++i) ms /= 10;
                msec = std::min(999, static_cast<int>(ms));
            }
        }
        // The time part has to use up the rest of the text, so "10:30x" is refused.
        if (pos != s.size()) return false;
    }
    TDateTime time;
    // When there is no time part, hour, minute, second and msec all stay 0, so a bare date gives
    // midnight of that day.
    if (!TryEncodeTime(hour, minute, second, msec, time)) return false;
    result = date + time;
    return true;
}

// Trims the text and compares it without regard to case. Any word outside the two lists returns
// false and leaves result untouched.
bool TryParseBoolean(const std::string& text, bool& result)
{
    const std::string t = UpperCase(Trim(text));
    if (t == "TRUE" || t == "T" || t == "YES" || t == "Y" || t == "1") {
        result = true;
        return true;
    }
    if (t == "FALSE" || t == "F" || t == "NO" || t == "N" || t == "0") {
        result = false;
        return true;
    }
    return false;
}

} // namespace

// Empty and null values give 0, and strings go through the date-time text parser. Any other kind
// is left to the Variant's own conversion. Text that does not parse throws EConvertError instead
// of giving 0.
TDateTime VarToDateTimeValue(const Variant& value)
{
    if (value.IsEmpty() || value.IsNull()) return 0;
    if (VarIsStr(value)) {
        TDateTime result;
        if (!TryParseDateTimeText(value.AsString(), result))
            throw EConvertError("'" + value.AsString() + "' is not a valid date and time");
        return result;
    }
    return value.AsDateTime();
}

// Parses text typed by a user: an optional sign, digits with optional comma thousands grouping, an
// optional '.' fraction and an optional exponent. The commas are dropped before TryStrToFloat. For
// example, "-1,234.5e2" becomes "-1234.5e2". value is written only on success.
bool TryParseEditNumber(std::string_view text, double& value)
{
    const std::string t = Trim(text);
    std::string clean;
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) clean += t[i++];
    int intDigits = 0;
    int groupDigits = 0;
    bool grouped = false;
    while (i < t.size() && (IsDigit(t[i]) || t[i] == ',')) {
        if (t[i] == ',') {
            // A separator needs digits before it and a full group of three
            // before the next separator or the end of the integer part, so
            // "1,5" (a decimal comma) is refused instead of read as 15.
            if (intDigits == 0 || (grouped && groupDigits != 3)) return false;
            grouped = true;
            groupDigits = 0;
        } else {
            clean += t[i];
            ++intDigits;
            ++groupDigits;
        }
        ++i;
    }
    // The last group is checked too. In "12,34", the group after the comma has only two digits, so
    // the text is refused.
    if (grouped && groupDigits != 3) return false;
    int fracDigits = 0;
    if (i < t.size() && t[i] == '.') {
        clean += t[i++];
        while (i < t.size() && IsDigit(t[i])) {
            clean += t[i++];
            ++fracDigits;
        }
    }
    // At least one digit is needed in the integer or fraction part, so "+", "." and "-." are all
    // refused.
    if (intDigits + fracDigits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        clean += t[i++];
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) clean += t[i++];
        // An exponent marker must be followed by at least one digit; "1e" and "1e+" are refused.
        if (i >= t.size() || !IsDigit(t[i])) return false;
        while (i < t.size() && IsDigit(t[i])) clean += t[i++];
    }
    // Any character left over (spaces inside the number, letters, a second '.') makes the parse
    // fail.
    if (i != t.size()) return false;
    const auto parsed = TryStrToFloat(clean);
    // Overflowing input such as a huge exponent is refused unless it gives a finite number.
    if (!parsed || !std::isfinite(*parsed)) return false;
    value = *parsed;
    return true;
}

// Formats value by a pattern in which the placeholders '0', '#', '.' and ',' form the number.
// Quoted text and other characters before them become a prefix, and those after become a suffix.
// Example: "#,##0.0#" and 1234.567 give intPart "#,##0" and fracPart "0#", so minInt is 1, minFrac
// is 1 and maxFrac is 2. The number is printed as "1234.57" and grouped as "1,234.57". With 5 the
// text "5.00" is cut back to minFrac, giving "5.0".
std::string FormatFloat(std::string_view pattern, double value)
{
    if (pattern.empty()) return FloatToStr(value);
    // Literal text before and after the digit placeholders.
    std::string prefix, suffix, core;
    bool inQuote = false;
    char quote = 0;
    for (char c : pattern) {
        if (inQuote) {
            if (c == quote) inQuote = false;
            else (core.empty() ? prefix : suffix) += c;
        } else if (c == '"' || c == '\'') {
            inQuote = true;
            quote = c;
        } else if (c == '0' || c == '#' || c == '.' || c == ',') {
            // Scanning stops here, so the rest of the pattern, including any further literal text,
            // is dropped.
            if (!suffix.empty()) break; // placeholders after the suffix are not supported
            core += c;
        } else {
            (core.empty() ? prefix : suffix) += c;
        }
    }
    const std::size_t point = core.find('.');
    const std::string intPart = core.substr(0, point);
    const std::string fracPart = point == std::string::npos ? std::string() : core.substr(point + 1);
    const bool thousands = intPart.find(',') != std::string::npos;
    const int minInt = static_cast<int>(std::count(intPart.begin(), intPart.end(), '0'));
    const int minFrac = static_cast<int>(std::count(fracPart.begin(), fracPart.end(), '0'));
    const int maxFrac = static_cast<int>(std::count_if(fracPart.begin(), fracPart.end(),
                                                       [](char c) { return c == '0' || c == '#'; }));
    char buf[400];
    // Only the absolute value is printed; the sign is added at the end, once the result is known
    // not to show as zero.
    std::snprintf(buf, sizeof buf, "%.*f", maxFrac, std::fabs(value));
    std::string digits = buf;
    std::string intDigits = digits.substr(0, digits.find('.'));
    std::string fracDigits = digits.find('.') == std::string::npos ? std::string() : digits.substr(digits.find('.') + 1);
    while (static_cast<int>(fracDigits.size()) > minFrac && fracDigits.back() == '0') fracDigits.pop_back();
    // Leading zeros are removed down to minInt. With "#.##" and 0.5, "0.50" loses its '0' and the
    // trailing zero, and gives ".5".
    while (static_cast<int>(intDigits.size()) > minInt && !intDigits.empty() && intDigits.front() == '0')
        intDigits.erase(0, 1);
    while (static_cast<int>(intDigits.size()) < minInt) intDigits.insert(0, 1, '0');
    if (thousands)
        for (int pos = static_cast<int>(intDigits.size()) - 3; pos > 0; pos -= 3) intDigits.insert(pos, 1, ',');
    std::string number = intDigits;
    if (!fracDigits.empty()) number += "." + fracDigits;
    // A negative value that rounds to all zeros, such as -0.001 with "0.00", gets no minus sign.
    // An empty number also counts as zero here.
    const bool isZero = std::all_of(number.begin(), number.end(), [](char c) { return c == '0' || c == '.' || c == ','; });
    return (value < 0 && !isZero ? "-" : "") + prefix + number + suffix;
}

IDataProvider::~IDataProvider() = default;

// TField -------------------------------------------------------------------

TField::TField(TClientDataSet* DataSet, std::string FieldName, TFieldType DataType, int Size)
    : FDataSet(DataSet), FFieldName(std::move(FieldName)), FDataType(DataType), FSize(Size)
{
}

TField::~TField() = default;

// Built once on first use. FieldName and Size get no setter, so only DisplayLabel and the plain
// fields can be written through the class info.
const TClassInfo& TField::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TField>("TField", TObject::StaticClass())
            .Prop<std::string>("FieldName", [](const TField& f) { return f.FieldName(); }, nullptr)
            .Prop<int>("Size", [](const TField& f) { return f.Size(); }, nullptr)
            .Prop<std::string>("DisplayLabel", [](const TField& f) { return f.DisplayLabel(); },
                               [](TField& f, std::string v) { f.SetDisplayLabel(std::move(v)); })
            .Field("DisplayFormat", &TField::DisplayFormat)
            .Field("DisplayWidth", &TField::DisplayWidth)
            .Field("ReadOnly", &TField::ReadOnly)
            .Field("Required", &TField::Required)
            .Field("Visible", &TField::Visible)
            .Field("OnValidate", &TField::OnValidate)
            .Field("OnChange", &TField::OnChange)
            .Field("OnGetText", &TField::OnGetText)
            .Field("OnSetText", &TField::OnSetText)
            .Build();
    return info;
}

// Searches the owning dataset's field list linearly and returns -1 when this field is not in it.
int TField::Index() const
{
    for (int i = 0; i < FDataSet->FieldCount(); ++i)
        if (FDataSet->Fields(i) == this) return i;
    return -1;
}

bool TField::IsNumeric() const
{
    return FDataType == TFieldType::ftSmallint || FDataType == TFieldType::ftInteger || FDataType == TFieldType::ftFloat;
}

// Turns any incoming value into this field's type. Empty, null and empty text all become Null,
// while arrays and objects are refused. Text is parsed and numbers are range-checked, and a
// failure throws EConvertError. Both SetValue and LoadPacket rely on this to keep records typed.
Variant TField::Convert(const Variant& value) const
{
    if (value.IsEmpty() || value.IsNull()) return Variant::Null();
    if (value.IsArray() || value.IsObject())
        throw EConvertError("Field '" + FFieldName + "' cannot hold an array or object");
    const bool isText = VarIsStr(value);
    const std::string text = isText ? value.AsString() : std::string();
    // Empty text is Null for every type, including memo, so an empty string is never stored.
    if (isText && text.empty()) return Variant::Null();
    switch (FDataType) {
    case TFieldType::ftString: {
        std::string s = value.AsString();
        // The stored text never exceeds the field's size in the system code
        // page; it is cut after the last whole character that fits.
        if (FSize > 0) {
            const int cp = os::GetACP();
            if (os::CodePageByteLength(s, cp) > FSize) s = os::TruncateToCodePageBytes(s, FSize, cp);
        }
        return s.empty() ? Variant::Null() : Variant(s);
    }
    case TFieldType::ftMemo:
        return Variant(value.AsString());
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger: {
        std::int64_t n;
        if (isText) {
            const auto parsed = TryStrToInt64(Trim(text));
            if (!parsed) throw EConvertError("'" + text + "' is not a valid integer value");
            n = *parsed;
        } else {
            n = value.AsInt64();
        }
        // The range follows the field type: -32768 to 32767 for Smallint and the int32 range for
        // Integer. For example, "40000" in a Smallint field throws.
        const std::int64_t lo = FDataType == TFieldType::ftSmallint ? -32768 : std::numeric_limits<std::int32_t>::min();
        const std::int64_t hi = FDataType == TFieldType::ftSmallint ? 32767 : std::numeric_limits<std::int32_t>::max();
        if (n < lo || n > hi)
            throw EConvertError(IntToStr(n) + " is not a valid value for field '" + FFieldName + "'");
        // Smallint and Integer values are both stored as int32.
        return Variant(static_cast<std::int32_t>(n));
    }
    case TFieldType::ftFloat: {
        if (isText) {
            const auto parsed = TryStrToFloat(Trim(text));
            if (!parsed) throw EConvertError("'" + text + "' is not a valid floating point value");
            return Variant(*parsed);
        }
        return Variant(value.AsDouble());
    }
    case TFieldType::ftBoolean: {
        if (isText) {
            bool b;
            if (!TryParseBoolean(text, b)) throw EConvertError("'" + text + "' is not a valid boolean value");
            return Variant(b);
        }
        return Variant(value.AsBoolean());
    }
    case TFieldType::ftDateTime:
        return Variant::FromDateTime(VarToDateTimeValue(value));
    case TFieldType::ftUnknown:
        // ftUnknown keeps the value unchanged.
        break;
    }
    return value;
}

Variant TField::Value() const
{
    // Reads through CurrentValue, so while editing it sees the edit buffer, and under a TRowReader
    // it sees the row being read.
    return FDataSet->CurrentValue(Index());
}

std::string TField::AsString() const
{
    // A null value gives empty text. Float, boolean and date-time values are formatted, and the
    // others use the Variant's own text.
    const Variant v = Value();
    if (v.IsNull()) return std::string();
    switch (FDataType) {
    case TFieldType::ftFloat:
        return FloatToStr(v.AsDouble());
    case TFieldType::ftBoolean:
        return v.AsBoolean() ? "True" : "False";
    case TFieldType::ftDateTime:
        return DateTimeToStr(v.AsDateTime());
    default:
        return v.AsString();
    }
}

std::int32_t TField::AsInteger() const
{
    const Variant v = Value();
    if (v.IsNull()) return 0;
    // Text values are trimmed and parsed. Unparsable text throws instead of giving 0.
    if (VarIsStr(v)) {
        const auto parsed = TryStrToInt(Trim(v.AsString()));
        if (!parsed) throw EConvertError("'" + v.AsString() + "' is not a valid integer value");
        return *parsed;
    }
    return v.AsInteger();
}

double TField::AsFloat() const
{
    const Variant v = Value();
    if (v.IsNull()) return 0;
    if (VarIsStr(v)) {
        const auto parsed = TryStrToFloat(Trim(v.AsString()));
        if (!parsed) throw EConvertError("'" + v.AsString() + "' is not a valid floating point value");
        return *parsed;
    }
    return v.AsDouble();
}

bool TField::AsBoolean() const
{
    const Variant v = Value();
    if (v.IsNull()) return false;
    if (VarIsStr(v)) {
        bool b;
        if (!TryParseBoolean(v.AsString(), b)) throw EConvertError("'" + v.AsString() + "' is not a valid boolean value");
        return b;
    }
    return v.AsBoolean();
}

TDateTime TField::AsDateTime() const
{
    return VarToDateTimeValue(Value());
}

// The order matters. CheckEditable and Convert can throw before anything changes, and the buffer
// is written before the handlers run so they see the new value. FModified and the notification
// come only after both handlers accept the value.
void TField::SetValue(const Variant& value)
{
    FDataSet->CheckEditable(*this);
    const Variant converted = Convert(value);
    const int index = Index();
    const Variant old = FDataSet->FBuffer[index];
    FDataSet->FBuffer[index] = converted;
    try {
        OnValidate(this);
        OnChange(this);
    } catch (...) {
        // A handler refused the value: the field keeps the one it had.
        if (FDataSet->Editing()) FDataSet->FBuffer[index] = old;
        throw;
    }
    FDataSet->FModified = true;
    FDataSet->Notify(TDataChange::deFieldChange, this);
}

std::string TField::Text() const
{
    // The handler gets false here and true in DisplayText, so it can tell an editing request from
    // a display request.
    if (OnGetText) {
        std::string text;
        OnGetText(const_cast<TField*>(this), text, false);
        return text;
    }
    return AsString();
}

std::string TField::DisplayText() const
{
    if (OnGetText) {
        std::string text;
        OnGetText(const_cast<TField*>(this), text, true);
        return text;
    }
    if (IsNull()) return std::string();
    // DisplayFormat applies only to numeric and date-time fields; other fields ignore it and show
    // AsString.
    if (!DisplayFormat.empty()) {
        if (IsNumeric()) return FormatFloat(DisplayFormat, AsFloat());
        if (FDataType == TFieldType::ftDateTime) return FormatDateTime(DisplayFormat, AsDateTime());
    }
    return AsString();
}

void TField::SetText(const std::string& value)
{
    // An OnSetText handler takes over the text completely; SetAsString is then not called.
    if (OnSetText) OnSetText(this, value);
    else SetAsString(value);
}

// Numeric fields read edit text with thousands grouping, and blank text sets them to Null. Integer
// fields also refuse fractions, so "2.5" throws while "2.0" is stored as 2. Other field types go
// through SetText.
void TField::SetEditText(const std::string& value)
{
    if (!IsNumeric()) {
        SetText(value);
        return;
    }
    if (Trim(value).empty()) {
        SetValue(Variant::Null());
        return;
    }
    double number;
    if (!TryParseEditNumber(value, number)) throw EConvertError("'" + value + "' is not a valid number");
    if (FDataType != TFieldType::ftFloat) {
        if (number != std::floor(number)) throw EConvertError("'" + value + "' is not a valid integer value");
        // This bound only keeps the cast to int64 defined for huge input. Convert then checks the
        // exact range of the field type.
        if (std::fabs(number) > 2147483648.0)
            throw EConvertError("'" + value + "' is not a valid value for field '" + FFieldName + "'");
        SetValue(Variant(static_cast<std::int64_t>(number)));
        return;
    }
    SetValue(Variant(number));
}

// TClientDataSet -------------------------------------------------------------

TClientDataSet::TClientDataSet(TComponent* AOwner) : TComponent(AOwner) {}

TClientDataSet::~TClientDataSet()
{
    // BeginDestroy runs before the data sources are detached.
    BeginDestroy();
    // The sources forget the dataset and tell their links it is gone.
    while (!FDataSources.empty()) FDataSources.back()->SetDataSet(nullptr);
}

// RecordCount has no setter, while Active and RecNo map to SetActive and SetRecNo.
const TClassInfo& TClientDataSet::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TClientDataSet>("TClientDataSet", TComponent::StaticClass())
            .Prop<bool>("Active", &TClientDataSet::Active, &TClientDataSet::SetActive)
            .Prop<int>("RecordCount", &TClientDataSet::RecordCount, nullptr)
            .Prop<int>("RecNo", &TClientDataSet::RecNo, &TClientDataSet::SetRecNo)
            .Field("BeforePost", &TClientDataSet::BeforePost)
            .Field("AfterPost", &TClientDataSet::AfterPost)
            .Field("BeforeDelete", &TClientDataSet::BeforeDelete)
            .Field("OnNewRecord", &TClientDataSet::OnNewRecord)
            .Field("AfterScroll", &TClientDataSet::AfterScroll)
            .Build();
    return info;
}

TField* TClientDataSet::AddField(const std::string& name, TFieldType type, int size)
{
    // Fields can be added only while the dataset is closed.
    if (Active()) throw EDatabaseError("Cannot add field '" + name + "' to an open dataset");
    // FindField trims the name and compares it without case, so "Name" and " name " count as
    // duplicates.
    if (FindField(name)) throw EDatabaseError("Duplicate field name '" + name + "'");
    // The dataset owns the field, and the returned pointer stays valid as long as the field stays
    // in FFields.
    FFields.push_back(std::make_unique<TField>(this, name, type, size));
    return FFields.back().get();
}

TField* TClientDataSet::Fields(int index) const
{
    if (index < 0 || index >= FieldCount()) throw EDatabaseError("Field index out of range: " + IntToStr(index));
    return FFields[index].get();
}

TField* TClientDataSet::FindField(std::string_view name) const
{
    // Only the requested name is trimmed; stored field names are compared exactly as they are.
    const std::string wanted = Trim(name);
    for (const auto& f : FFields)
        if (SameText(f->FieldName(), wanted)) return f.get();
    return nullptr;
}

TField* TClientDataSet::FieldByName(std::string_view name) const
{
    if (TField* f = FindField(name)) return f;
    throw EDatabaseError("Field '" + std::string(name) + "' not found");
}

// Matches the field list to a set of definitions. Persistent fields must each have a definition,
// or an error is thrown before any change. Non-persistent fields whose definition is missing or
// has another type are removed. Surviving non-persistent fields take the definition's size, and
// each definition with no field gets a new non-persistent field. Persistent fields keep their own
// type and size.
void TClientDataSet::BindFields(const std::vector<TFieldDef>& defs)
{
    auto findDef = [&](const std::string& name) -> const TFieldDef* {
        for (const auto& d : defs)
            if (SameText(d.Name, name)) return &d;
        return nullptr;
    };
    for (const auto& f : FFields)
        if (f->FPersistent && !findDef(f->FieldName()))
            throw EDatabaseError("Field '" + f->FieldName() + "' not found");
    // Fields from an earlier packet that this one lacks, or has with another
    // type, go; the rest are kept so pointers to them stay valid.
    std::erase_if(FFields, [&](const std::unique_ptr<TField>& f) {
        const TFieldDef* d = findDef(f->FieldName());
        return !f->FPersistent && (!d || d->DataType != f->DataType());
    });
    for (const auto& d : defs) {
        if (TField* f = FindField(d.Name)) {
            if (!f->FPersistent) f->SetSize(d.Size);
            continue;
        }
        auto f = std::make_unique<TField>(this, d.Name, d.DataType, d.Size);
        f->FPersistent = false;
        f->Required = d.Required;
        FFields.push_back(std::move(f));
    }
}

void TClientDataSet::LoadPacket(const TDataPacket& packet)
{
    BindFields(packet.FieldDefs);
    FFieldDefs = packet.FieldDefs;
    // Column of the packet for each field.
    std::vector<int> column(FFields.size());
    // After BindFields, only fields with a definition remain, so every entry gets a column. When
    // several definitions share a name, the last one wins.
    for (std::size_t i = 0; i < FFields.size(); ++i)
        for (std::size_t c = 0; c < packet.FieldDefs.size(); ++c)
            if (SameText(packet.FieldDefs[c].Name, FFields[i]->FieldName())) column[i] = static_cast<int>(c);

    std::vector<std::vector<Variant>> records;
    const Variant& rows = packet.Rows;
    // Every packet value passes through Convert, so a bad value throws. FRecords is replaced only
    // after all rows have been converted.
    auto addRow = [&](auto valueAt) {
        std::vector<Variant> record(FFields.size());
        for (std::size_t i = 0; i < FFields.size(); ++i) record[i] = FFields[i]->Convert(valueAt(column[i]));
        records.push_back(std::move(record));
    };
    if (rows.IsArray()) {
        const TVarArray& a = rows.AsArray();
        // In a two-dimensional array, the first dimension is the rows and the second the columns.
        // Packet column c maps to element cb.LowBound + c. For example, bounds 1..3 put column 0
        // at element 1. Columns beyond the width read as Null.
        if (a.DimCount() == 2) {
            const TVarArrayBound rb = a.Bound(1), cb = a.Bound(2);
            for (int r = rb.LowBound; r <= rb.HighBound; ++r)
                addRow([&](int c) -> Variant {
                    return c < cb.ElementCount() ? a.At(r, cb.LowBound + c) : Variant::Null();
                });
        } else {
            // Otherwise each element must be a one-dimensional row array. Rows may differ in
            // length, and missing trailing columns read as Null.
            const TVarArrayBound rb = a.Bound(1);
            for (int r = rb.LowBound; r <= rb.HighBound; ++r) {
                const Variant& row = a.At(r);
                if (!row.IsArray() || row.AsArray().DimCount() != 1)
                    throw EDatabaseError("Row " + IntToStr(r) + " of the data packet is no array");
                const TVarArray& ra = row.AsArray();
                const TVarArrayBound cb = ra.Bound(1);
                addRow([&](int c) -> Variant {
                    return c < cb.ElementCount() ? ra.At(cb.LowBound + c) : Variant::Null();
                });
            }
        }
    } else if (!rows.IsEmpty() && !rows.IsNull()) {
        throw EDatabaseError("The data packet's rows are no array");
    }
    FRecords = std::move(records);
}

void TClientDataSet::Open()
{
    // Opening an open dataset does nothing. Otherwise a provider is required, and its packet
    // replaces the fields and records.
    if (Active()) return;
    if (!Provider) throw EDatabaseError("Missing data provider");
    const TDataPacket packet = Provider->GetData();
    LoadPacket(packet);
    FState = TDataSetState::dsBrowse;
    FBuffer.clear();
    // The cursor goes to the first record, or to -1 when there are none, and Eof is set only when
    // the dataset is empty.
    SetCursor(FRecords.empty() ? -1 : 0);
    FBof = true;
    FEof = FRecords.empty();
    Notify(TDataChange::deUpdateState);
}

// Opens a dataset with no records and needs no provider. Its definitions are the stored FFieldDefs
// plus every persistent field not yet listed, so fields added with AddField become columns.
void TClientDataSet::CreateDataSet()
{
    if (Active()) Close();
    std::vector<TFieldDef> defs = FFieldDefs;
    for (const auto& f : FFields) {
        const bool listed = std::any_of(defs.begin(), defs.end(), [&](const TFieldDef& d) { return SameText(d.Name, f->FieldName()); });
        if (f->FPersistent && !listed) defs.push_back({f->FieldName(), f->DataType(), f->Size(), f->Required});
    }
    BindFields(defs);
    FFieldDefs = defs;
    FRecords.clear();
    FBuffer.clear();
    FState = TDataSetState::dsBrowse;
    SetCursor(-1);
    FBof = FEof = true;
    Notify(TDataChange::deUpdateState);
}

void TClientDataSet::Close()
{
    // The state is set to inactive before the notification, so sources see a closed dataset. The
    // fields themselves are kept.
    if (!Active()) return;
    FState = TDataSetState::dsInactive;
    FRecords.clear();
    FBuffer.clear();
    FCurrent = -1;
    FBof = FEof = true;
    FModified = false;
    Notify(TDataChange::deUpdateState);
}

void TClientDataSet::SetActive(bool value)
{
    if (value) Open();
    else Close();
}

void TClientDataSet::EmptyDataSet()
{
    CheckActive();
    // Any pending edit or insert is dropped before the records are cleared.
    Cancel();
    FRecords.clear();
    SetCursor(-1);
    FBof = FEof = true;
    Notify(TDataChange::deDataSetChange);
}

void TClientDataSet::CheckActive() const
{
    if (!Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

// The checks run in this order: the dataset must be open and editing, the row must not be one
// shown for reading through a TRowReader, and the field must not be read-only.
void TClientDataSet::CheckEditable(const TField& field) const
{
    CheckActive();
    if (!Editing()) throw EDatabaseError("Dataset not in edit or insert mode");
    if (FReadRow >= 0 && FReadRow != CurrentRow())
        throw EDatabaseError("Field '" + field.FieldName() + "' cannot be modified in a row shown for reading");
    if (field.ReadOnly) throw EDatabaseError("Field '" + field.FieldName() + "' cannot be modified");
}

Variant& TClientDataSet::CurrentValue(int fieldIndex)
{
    // Shares the lookup with the const overload and casts the result back to writable.
    return const_cast<Variant&>(static_cast<const TClientDataSet*>(this)->CurrentValue(fieldIndex));
}

// Resolves which value a field shows. A row set by TRowReader comes first, then the edit buffer
// while editing, then the record under the cursor. Null is returned when there is no record.
const Variant& TClientDataSet::CurrentValue(int fieldIndex) const
{
    CheckActive();
    if (fieldIndex < 0 || fieldIndex >= FieldCount()) throw EDatabaseError("Field does not belong to the dataset");
    if (FReadRow >= 0 && FReadRow != CurrentRow()) {
        // Rows after an inserted record are records one place earlier.
        const int record = FState == TDataSetState::dsInsert && FReadRow > FInsertAt ? FReadRow - 1 : FReadRow;
        // A row past the last record reads as Null, which is also how a negative TRowReader row
        // ends up.
        if (record >= RecordCount()) return NullValue();
        return FRecords[record][fieldIndex];
    }
    if (Editing()) return FBuffer[fieldIndex];
    if (FCurrent < 0) return NullValue();
    return FRecords[FCurrent][fieldIndex];
}

void TClientDataSet::SetCursor(int index) { FCurrent = index; }

// info is the distance moved. Moving from 2 to 5 sends 3, and moving from 5 to 2 sends -3.
// AfterScroll runs even when the index does not change.
void TClientDataSet::ScrollTo(int index)
{
    const int from = FCurrent;
    FCurrent = index;
    Notify(TDataChange::deDataSetScroll, nullptr, index - from);
    AfterScroll(this);
}

int TClientDataSet::RowCount() const
{
    if (!Active()) return 0;
    // A pending insert counts as one extra row on top of the stored records.
    return RecordCount() + (FState == TDataSetState::dsInsert ? 1 : 0);
}

// During an insert, the current row is the place where the new record will go, not the record
// under the cursor.
int TClientDataSet::CurrentRow() const { return FState == TDataSetState::dsInsert ? FInsertAt : FCurrent; }

// Sets the row that field reads refer to, and the destructor restores the previous row so readers
// can nest. A negative row becomes INT_MAX, which no row reaches, so fields read Null and RecNo
// returns 0.
TClientDataSet::TRowReader::TRowReader(TClientDataSet& dataSet, int row) : FDataSet(dataSet), FPrevious(dataSet.FReadRow)
{
    FDataSet.FReadRow = row < 0 ? std::numeric_limits<int>::max() : row;
}

TClientDataSet::TRowReader::~TRowReader() { FDataSet.FReadRow = FPrevious; }

void TClientDataSet::First()
{
    CheckActive();
    // CheckBrowseMode posts a pending edit first. If Post throws, the cursor does not move.
    CheckBrowseMode();
    FBof = true;
    FEof = FRecords.empty();
    ScrollTo(FRecords.empty() ? -1 : 0);
}

void TClientDataSet::Last()
{
    CheckActive();
    CheckBrowseMode();
    FEof = true;
    FBof = FRecords.empty();
    // On an empty dataset this scrolls to -1.
    ScrollTo(RecordCount() - 1);
}

void TClientDataSet::Next()
{
    CheckActive();
    CheckBrowseMode();
    // At the last record, only Eof is set; there is no scroll and no AfterScroll.
    if (FCurrent + 1 < RecordCount()) {
        FBof = FEof = false;
        ScrollTo(FCurrent + 1);
    } else {
        FEof = true;
    }
}

void TClientDataSet::Prior()
{
    CheckActive();
    CheckBrowseMode();
    if (FCurrent > 0) {
        FBof = FEof = false;
        ScrollTo(FCurrent - 1);
    } else {
        FBof = true;
    }
}

// Returns a one-based record number, or 0 when there is none: during an insert, with no current
// record, or for a read row past the end. Example: with FInsertAt 2, read row 4 is record 3 and
// gives 4, while read row 1 gives 2.
int TClientDataSet::RecNo() const
{
    if (!Active()) return 0;
    if (FReadRow >= 0 && FReadRow != CurrentRow()) {
        if (FState == TDataSetState::dsInsert && FReadRow > FInsertAt) return FReadRow <= RecordCount() ? FReadRow : 0;
        return FReadRow < RecordCount() ? FReadRow + 1 : 0;
    }
    if (FState == TDataSetState::dsInsert || FCurrent < 0) return 0;
    return FCurrent + 1;
}

void TClientDataSet::SetRecNo(int value)
{
    CheckActive();
    CheckBrowseMode();
    if (FRecords.empty()) return;
    FBof = FEof = false;
    // The number is clamped to the records. With 5 records, 0 goes to the first and 99 to the
    // fifth.
    ScrollTo(std::clamp(value, 1, RecordCount()) - 1);
}

bool TClientDataSet::Locate(const std::string& keyFields, const Variant& keyValues, TLocateOptions options)
{
    CheckActive();
    CheckBrowseMode();
    std::vector<TField*> fields;
    // Field names are separated by ';' and blank entries are skipped. The condition start <= size
    // lets the last entry, after the final ';', be read. An unknown name throws through
    // FieldByName.
    for (std::size_t start = 0; start <= keyFields.size();) {
        std::size_t end = keyFields.find(';', start);
        if (end == std::string::npos) end = keyFields.size();
        const std::string name = Trim(std::string_view(keyFields).substr(start, end - start));
        if (!name.empty()) fields.push_back(FieldByName(name));
        start = end + 1;
    }
    if (fields.empty()) return false;
    std::vector<Variant> keys;
    // An array is split into one key per field when there are several fields, or when it holds
    // exactly one element. Otherwise the whole value is the single key.
    if (keyValues.IsArray() && keyValues.AsArray().DimCount() == 1 &&
        (fields.size() > 1 || keyValues.AsArray().Count() == 1)) {
        const TVarArray& a = keyValues.AsArray();
        for (int i = a.Bound(1).LowBound; i <= a.Bound(1).HighBound; ++i) keys.push_back(a.At(i));
    } else {
        keys.push_back(keyValues);
    }
    if (keys.size() != fields.size())
        throw EDatabaseError("Locate needs one value for each of the fields '" + keyFields + "'");

    const bool caseInsensitive = options & static_cast<unsigned>(TLocateOption::loCaseInsensitive);
    const bool partial = options & static_cast<unsigned>(TLocateOption::loPartialKey);
    // Keys converted to the type of their field; a key no field value can
    // equal means no record matches.
    std::vector<Variant> converted(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const TFieldType t = fields[k]->DataType();
        // Text keys are kept as text as they are, without the size cut that Convert applies. An
        // empty key becomes Null, just as Convert would make it.
        if (t == TFieldType::ftString || t == TFieldType::ftMemo) {
            converted[k] = keys[k].IsEmpty() || keys[k].IsNull() ? Variant::Null() : Variant(keys[k].AsString());
            if (converted[k].IsString() && converted[k].AsString().empty()) converted[k] = Variant::Null();
        } else {
            try {
                converted[k] = fields[k]->Convert(keys[k]);
            } catch (const EConvertError&) {
                return false;
            }
        }
    }
    for (int r = 0; r < RecordCount(); ++r) {
        bool match = true;
        for (std::size_t k = 0; k < fields.size() && match; ++k) {
            // Only stored records are searched; CheckBrowseMode has already posted any pending
            // edit.
            const Variant& stored = FRecords[r][fields[k]->Index()];
            const Variant& key = converted[k];
            // Null matches only null.
            if (key.IsNull() || stored.IsNull()) {
                match = key.IsNull() && stored.IsNull();
            } else if (key.IsString()) {
                std::string s = stored.AsString(), w = key.AsString();
                if (caseInsensitive) {
                    s = UpperCase(s);
                    w = UpperCase(w);
                }
                // A partial key matches a prefix, so "Sm" finds "Smith". With loCaseInsensitive,
                // both sides are upper-cased first.
                match = partial ? s.compare(0, w.size(), w) == 0 && s.size() >= w.size() : s == w;
            } else {
                // Other types compare with Variant equality. Both sides went through Convert, so
                // they have the same type.
                match = stored == key;
            }
        }
        if (match) {
            FBof = FEof = false;
            ScrollTo(r);
            return true;
        }
    }
    return false;
}

void TClientDataSet::CheckBrowseMode()
{
    // Leaves edit mode by posting. If Post fails, it throws and the caller's operation does not go
    // ahead.
    if (Editing()) Post();
}

void TClientDataSet::UpdateRecord()
{
    if (!Editing()) throw EDatabaseError("Dataset not in edit or insert mode");
    // Sources get deUpdateRecord so they can write pending input into the fields, and anything
    // they throw passes on to the caller.
    Notify(TDataChange::deUpdateRecord);
}

// Starts a new record in a buffer of nulls. Insert places it before the current record, while
// Append or an empty cursor places it at the end. FBeforeInsert remembers the cursor so Cancel can
// return to it.
void TClientDataSet::BeginInsert(bool append)
{
    CheckActive();
    CheckBrowseMode();
    FBeforeInsert = FCurrent;
    FInsertAt = append || FCurrent < 0 ? RecordCount() : FCurrent;
    FBuffer.assign(FFields.size(), Variant::Null());
    FState = TDataSetState::dsInsert;
    FBof = FEof = false;
    Notify(TDataChange::deUpdateState);
    try {
        OnNewRecord(this);
    } catch (...) {
        // If the new-record handler throws, the insert is undone and the cursor goes back.
        Cancel();
        throw;
    }
    // Values set by OnNewRecord through SetValue do not count as a modification.
    FModified = false;
    Notify(TDataChange::deDataSetChange);
}

void TClientDataSet::Insert() { BeginInsert(false); }
void TClientDataSet::Append() { BeginInsert(true); }

void TClientDataSet::Edit()
{
    CheckActive();
    if (Editing()) return;
    // Editing an empty dataset starts an insert instead.
    if (FRecords.empty()) {
        Insert();
        return;
    }
    // The buffer is a copy, so the stored record stays unchanged until Post.
    FBuffer = FRecords[FCurrent];
    FState = TDataSetState::dsEdit;
    FModified = false;
    Notify(TDataChange::deUpdateState);
}

void TClientDataSet::Post()
{
    CheckActive();
    if (!Editing()) return;
    // Input pending in a bound control goes into the fields first; when it
    // is refused the edit stays as it is.
    UpdateRecord();
    try {
        BeforePost(this);
        // If a handler ended the edit, Post returns without storing anything and without calling
        // AfterPost.
        if (!Editing()) return; // a handler ended the edit
        // The check covers every Required field and names the field by its DisplayLabel in the
        // error.
        for (std::size_t i = 0; i < FFields.size(); ++i)
            if (FFields[i]->Required && FBuffer[i].IsNull())
                throw EDatabaseError("Field '" + FFields[i]->DisplayLabel() + "' must have a value");
    } catch (...) {
        // A failure in BeforePost or in the required check drops the whole edit, unlike a failure
        // in UpdateRecord above.
        Cancel();
        throw;
    }
    if (FState == TDataSetState::dsInsert) {
        // The new record goes at FInsertAt, and the cursor moves onto it.
        FRecords.insert(FRecords.begin() + FInsertAt, std::move(FBuffer));
        SetCursor(FInsertAt);
    } else {
        FRecords[FCurrent] = std::move(FBuffer);
    }
    FBuffer.clear();
    FState = TDataSetState::dsBrowse;
    FModified = false;
    FBof = FEof = false;
    Notify(TDataChange::deUpdateState);
    Notify(TDataChange::deDataSetChange);
    AfterPost(this);
}

void TClientDataSet::Cancel()
{
    if (!Editing()) return;
    // After an insert, the cursor goes back to where it was, clamped to the last record. An empty
    // dataset keeps -1. Cancelling an edit leaves the cursor where it is.
    if (FState == TDataSetState::dsInsert) SetCursor(std::min(FBeforeInsert, RecordCount() - 1));
    FBuffer.clear();
    FState = TDataSetState::dsBrowse;
    FModified = false;
    FBof = FEof = FRecords.empty();
    Notify(TDataChange::deUpdateState);
    Notify(TDataChange::deDataSetChange);
}

void TClientDataSet::Delete()
{
    CheckActive();
    // Deleting during an insert only drops the new record; any other pending edit is cancelled
    // before the delete.
    if (FState == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    Cancel();
    if (FRecords.empty()) throw EDatabaseError("Cannot perform this operation on an empty dataset");
    // If BeforeDelete throws, no record is removed.
    BeforeDelete(this);
    const int deleted = FCurrent;
    FRecords.erase(FRecords.begin() + deleted);
    // The cursor stays on the same index, now the next record, or moves back to the last one.
    // Example: with 3 records, deleting index 2 leaves the cursor on 1 with Eof set, and deleting
    // index 0 leaves it on 0 without Eof.
    SetCursor(std::min(deleted, RecordCount() - 1));
    // Deleting the last record leaves the cursor at the end, so a loop
    // "delete or move next until Eof" ends there.
    FEof = deleted >= RecordCount();
    FBof = FRecords.empty();
    Notify(TDataChange::deDataSetChange);
}

// Each ControlType line reads "field;type;...". The second part is returned trimmed; for example,
// "Active; CheckBox; Y; N" gives "CheckBox". A line with no ';', or a field with no line, gives
// empty text. The first matching line wins.
std::string TClientDataSet::ControlTypeOf(std::string_view fieldName) const
{
    for (int i = 0; i < ControlType.Count(); ++i) {
        const std::string& line = ControlType[i];
        const std::size_t sep = line.find(';');
        if (SameText(Trim(std::string_view(line).substr(0, sep)), Trim(fieldName)))
            return sep == std::string::npos ? std::string() : Trim(line.substr(sep + 1, line.find(';', sep + 1) - sep - 1));
    }
    return std::string();
}

// Finds the first line for the field whose type is CheckBox. The third and fourth parts are
// returned untrimmed as the checked and unchecked values, or as empty text when missing. For
// example, "Active;CheckBox;Y;N" gives "Y" and "N".
bool TClientDataSet::CheckBoxValues(std::string_view fieldName, std::string& checked, std::string& unchecked) const
{
    for (int i = 0; i < ControlType.Count(); ++i) {
        std::vector<std::string> parts;
        const std::string& line = ControlType[i];
        for (std::size_t start = 0;;) {
            const std::size_t end = line.find(';', start);
            parts.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        if (parts.size() >= 2 && SameText(Trim(parts[0]), Trim(fieldName)) && SameText(Trim(parts[1]), "CheckBox")) {
            checked = parts.size() > 2 ? parts[2] : std::string();
            unchecked = parts.size() > 3 ? parts[3] : std::string();
            return true;
        }
    }
    return false;
}

void TClientDataSet::DisableControls()
{
    // Calls nest. Only the outermost call records the state and sets the default event sent on
    // re-enable.
    if (FDisableCount++ > 0) return;
    FDisableState = FState;
    FEnableEvent = TDataChange::deDataSetChange;
}

void TClientDataSet::EnableControls()
{
    // An unmatched call while the count is 0 is ignored. Only the call that brings the count back
    // to 0 sends anything.
    if (FDisableCount == 0 || --FDisableCount > 0) return;
    // A state change during the pause is reported first. The pending event is sent only when the
    // dataset was open both before the pause and now.
    if (FDisableState != FState) Notify(TDataChange::deUpdateState);
    if (FDisableState != TDataSetState::dsInactive && FState != TDataSetState::dsInactive) Notify(FEnableEvent);
}

void TClientDataSet::Notify(TDataChange change, TField* field, int info)
{
    // While controls are disabled, events are dropped. A close or a layout change makes the
    // pending event deLayoutChange, so the controls rebuild their view when they come back.
    if (FDisableCount > 0) {
        // Closed meanwhile: the fields may differ when controls come back.
        if ((change == TDataChange::deUpdateState && FState == TDataSetState::dsInactive) ||
            change == TDataChange::deLayoutChange)
            FEnableEvent = TDataChange::deLayoutChange;
        return;
    }
    // A copy, so a source may leave while it is told.
    const auto sources = FDataSources;
    for (TDataSource* source : sources)
        if (std::find(FDataSources.begin(), FDataSources.end(), source) != FDataSources.end())
            source->DataEvent(change, field, info);
}
