/*
 * Gives an edit box an input mask. SetEditMask parses the mask into one TMaskPosition per shown
 * character plus trailing ';' fields (whether Text keeps literals, and the blank character), and
 * builds the matching Qt input mask for the QLineEdit. The widget holds the shown text: Cells
 * reads it back per position, Fill lays a value onto the positions, and Show writes positions into
 * the widget. Text joins the filled positions, with blanks as spaces, and the literals when they
 * are saved. Leaving the control after a user edit validates required positions, and Escape
 * restores the text held on entering.
 */
#include "platform/ui/Mask.h"

#include <QLineEdit>
#include <QSignalBlocker>

#include "platform/ui/Messages.h"
#include "platform/ui/internal/QtBridge.h"

namespace {

// Masks and values are handled as UTF-32 so that each index is one character and lines up with one
// position.
std::u32string ToU32(const std::string& s) { return QString::fromStdString(s).toStdU32String(); }
std::string FromU32(const std::u32string& s) { return QString::fromStdU32String(s).toStdString(); }

// The characters our masks treat as input positions; any other unescaped character, apart from the
// case markers and '!', is a literal.
bool IsMaskChar(char32_t c)
{
    switch (c) {
    case U'0': case U'9': case U'#': case U'L': case U'l': case U'A': case U'a': case U'C': case U'c': return true;
    default: return false;
    }
}

// The mask character of Qt's input mask for one of ours.
QChar QtMaskChar(char32_t c)
{
    // Example: our 'L' (letter) becomes Qt's 'A' and our 'A' becomes Qt's 'N'; 0, 9 and # pass
    // through unchanged.
    switch (c) {
    case U'L': return u'A';
    case U'l': return u'a';
    case U'A': return u'N';
    case U'a': return u'n';
    case U'C': return u'X';
    case U'c': return u'x';
    default: return QChar(char16_t(c)); // 0, 9, #
    }
}

// Characters with a meaning in a Qt input mask, so a literal equal to one of them is escaped with
// a backslash there.
bool QtSpecial(char32_t c)
{
    return std::u32string_view(U"AaNnXx90Dd#HhBb><!\\;[]{}").find(c) != std::u32string_view::npos;
}

char32_t ApplyCase(char32_t c, int caseMode)
{
    // caseMode 1 forces upper case, 2 lower case, 0 keeps the character; characters beyond 0xFFFF
    // are left alone because a QChar holds one UTF-16 unit.
    if (caseMode == 0 || c > 0xFFFF) return c;
    const QChar q{char16_t(c)};
    return caseMode == 1 ? q.toUpper().unicode() : q.toLower().unicode();
}

QLineEdit* LineEdit(const TControl* c) { return WidgetAs<QLineEdit>(WidgetOf(c)); }

} // namespace

const TClassInfo& TMaskEdit::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TMaskEdit>("TMaskEdit", TEdit::StaticClass())
            .Prop<std::string>("EditMask", &TMaskEdit::EditMask, &TMaskEdit::SetEditMask)
            .Prop<std::string>("EditText", &TMaskEdit::EditText, &TMaskEdit::SetEditText)
            .Prop<std::string>("Text", &TMaskEdit::Text, &TMaskEdit::SetText)
            .Build();
    return info;
}

TMaskEdit::TMaskEdit(TComponent* AOwner) : TEdit(AOwner) {}

// Characters beyond 0xFFFF are tested against a null QChar, so they never pass the letter tests
// but can still fill a C or c position.
bool TMaskEdit::Accepts(const TMaskPosition& p, char32_t c)
{
    const bool bmp = c <= 0xFFFF;
    const QChar q(bmp ? char16_t(c) : u'\0');
    switch (p.Char) {
    case U'0':
    case U'9': return c >= U'0' && c <= U'9';
    case U'#': return (c >= U'0' && c <= U'9') || c == U'+' || c == U'-';
    case U'L':
    case U'l': return bmp && q.isLetter();
    case U'A':
    case U'a': return bmp && q.isLetterOrNumber();
    default: return c >= 0x20 && c != 0x7F; // C, c
    }
}

bool TMaskEdit::Required(const TMaskPosition& p)
{
    // Upper-case 0, L, A and C must be filled; 9, #, l, a and c may stay blank. Example: mask
    // "00/99" requires only the first two positions.
    return !p.Literal && (p.Char == U'0' || p.Char == U'L' || p.Char == U'A' || p.Char == U'C');
}

void TMaskEdit::SetEditMask(const std::string& v)
{
    // Text and EditText are read before the mask changes so the value carries over to the new mask
    // and Change fires only when the shown text differs.
    if (v == FEditMask) return;
    const std::string value = Text();
    const std::string shownBefore = EditText();
    FEditMask = v;
    FPositions.clear();
    // Defaults when the mask has no fields: literals kept in Text, '_' as the blank.
    FSaveLiterals = true;
    FBlank = U'_';

    // The fields after the positions, separated by unescaped ';'.
    const std::u32string m = ToU32(v);
    std::u32string body;
    std::vector<std::u32string> fields;
    // An escape copies both characters into the body, so an escaped ';' stays in it; the first
    // unescaped ';' ends the body and each further ';' starts a new field. Example: "!99\;99;0;*"
    // gives body "!99\;99" and fields "0" and "*".
    for (size_t i = 0; i < m.size(); ++i) {
        if (!fields.empty()) {
            if (m[i] == U';') fields.emplace_back();
            else fields.back() += m[i];
            continue;
        }
        if (m[i] == U'\\' && i + 1 < m.size()) {
            body += m[i];
            body += m[++i];
        } else if (m[i] == U';') fields.emplace_back();
        else body += m[i];
    }
    // Only a first field of exactly "0" drops literals from Text; an empty second field keeps '_'.
    if (fields.size() >= 1) FSaveLiterals = fields[0] != U"0";
    if (fields.size() >= 2 && !fields[1].empty()) FBlank = fields[1][0];

    QString qtMask;
    int caseMode = 0;
    // Markers add no position: "<>" ends case forcing, '>' and '<' force upper or lower case on
    // the following positions, and '!' is dropped. The case markers are copied into the Qt mask as
    // well.
    for (size_t i = 0; i < body.size(); ++i) {
        const char32_t c = body[i];
        TMaskPosition p;
        if (c == U'\\' && i + 1 < body.size()) {
            p.Literal = true;
            // An escaped character is always a literal, even a mask character.
            p.Char = body[++i];
        } else if (c == U'<' && i + 1 < body.size() && body[i + 1] == U'>') {
            ++i;
            caseMode = 0;
            qtMask += u'!';
            continue;
        } else if (c == U'>' || c == U'<') {
            caseMode = c == U'>' ? 1 : 2;
            qtMask += QChar(char16_t(c));
            continue;
        } else if (c == U'!') {
            continue;
        } else if (IsMaskChar(c)) {
            p.Char = c;
            p.Case = caseMode;
        } else {
            p.Literal = true;
            // An unescaped '_' is shown as a space.
            p.Char = c == U'_' ? U' ' : c;
        }
        if (p.Literal) {
            if (QtSpecial(p.Char)) qtMask += u'\\';
            qtMask += QChar(char16_t(p.Char));
        } else {
            qtMask += QtMaskChar(p.Char);
        }
        FPositions.push_back(p);
    }

    QLineEdit* w = LineEdit(this);
    {
        // The widget's signals are silenced while mask and text are replaced; Change is raised
        // once below instead.
        const QSignalBlocker block(w);
        if (FPositions.empty()) {
            w->setInputMask(QString());
            w->setText(QString::fromStdString(value));
        } else {
            // The Qt mask ends with ';' and the blank character, which Qt shows in empty
            // positions.
            w->setInputMask(qtMask + u';' + QChar(char16_t(FBlank)));
            Show(Fill(ToU32(value)));
        }
        // A new mask is not a user edit, so DoExit and Escape do not act on it.
        w->setModified(false);
    }
    if (EditText() != shownBefore) Change();
}

TMaskEdit::TCells TMaskEdit::Cells() const
{
    // displayText has one character per position, literals included. A cell stays 0 for a literal
    // or for a character equal to the blank.
    const std::u32string shown = LineEdit(this)->displayText().toStdU32String();
    TCells cells(FPositions.size(), 0);
    for (size_t i = 0; i < FPositions.size() && i < shown.size(); ++i)
        if (!FPositions[i].Literal && shown[i] != FBlank) cells[i] = shown[i];
    return cells;
}

TMaskEdit::TCells TMaskEdit::Fill(const std::u32string& value) const
{
    TCells cells(FPositions.size(), 0);
    size_t k = 0;
    // k walks the value while i walks the positions. A literal consumes a value character only
    // when it matches, so values with or without literals fit. Example: for mask "00/00", "1234"
    // and "12/34" both fill 1, 2, 3, 4.
    for (size_t i = 0; i < FPositions.size() && k < value.size(); ++i) {
        const TMaskPosition& p = FPositions[i];
        if (p.Literal) {
            if (value[k] == p.Char) ++k;
            continue;
        }
        // Every input position consumes one value character; a space, the blank or a refused
        // character leaves that position empty.
        const char32_t c = ApplyCase(value[k++], p.Case);
        if (c != U' ' && c != FBlank && Accepts(p, c)) cells[i] = c;
    }
    return cells;
}

void TMaskEdit::Show(const TCells& cells)
{
    // Qt places typed characters one after another, so empty positions
    // get a character the position takes first and are cleared after.
    QLineEdit* w = LineEdit(this);
    QString full;
    std::vector<int> empty;
    for (size_t i = 0; i < FPositions.size(); ++i) {
        const TMaskPosition& p = FPositions[i];
        char32_t c = p.Literal ? p.Char : cells[i];
        if (!p.Literal && c == 0) {
            empty.push_back(int(i));
            // The placeholder is a letter in the forced case for letter positions, and '0' for the
            // other kinds, which all accept it.
            c = (p.Char == U'L' || p.Char == U'l') ? (p.Case == 1 ? U'A' : U'a') : U'0';
        }
        full += QChar(char16_t(c));
    }
    const bool readOnly = w->isReadOnly();
    // Read-only is lifted only while the text is written and the placeholders deleted, then
    // restored.
    w->setReadOnly(false);
    w->setText(full);
    for (int i : empty) {
        w->setCursorPosition(i);
        w->del();
    }
    w->setReadOnly(readOnly);
    w->setCursorPosition(0);
    // Filling from code is not a user edit.
    w->setModified(false);
}

std::string TMaskEdit::EditText() const
{
    QLineEdit* w = LineEdit(this);
    // Masked, the shown text with literals and blanks; unmasked, the plain text.
    return (IsMasked() ? w->displayText() : w->text()).toStdString();
}

void TMaskEdit::SetEditText(const std::string& v)
{
    if (!IsMasked()) {
        TEdit::SetText(v);
        return;
    }
    const std::string before = EditText();
    {
        const QSignalBlocker block(LineEdit(this));
        Show(Fill(ToU32(v)));
    }
    // The widget's signals were blocked, so Change is raised here, and only when the shown text
    // really changed.
    if (EditText() != before) Change();
}

// Example: with mask "00/00;0" and "12/3_" shown, Text is "123 "; with literals saved it would be
// "12/3 ".
std::string TMaskEdit::Text() const
{
    if (!IsMasked()) return TEdit::Text();
    const TCells cells = Cells();
    std::u32string out;
    for (size_t i = 0; i < FPositions.size(); ++i) {
        if (FPositions[i].Literal) {
            if (FSaveLiterals) out += FPositions[i].Char;
        } else {
            out += cells[i] ? cells[i] : U' ';
        }
    }
    return FromU32(out);
}

void TMaskEdit::SetText(const std::string& v) { SetEditText(v); }

int TMaskEdit::FirstMissing(const TCells& cells) const
{
    // The index of the first required position still empty, or -1 when all are filled.
    for (size_t i = 0; i < FPositions.size(); ++i)
        if (Required(FPositions[i]) && cells[i] == 0) return int(i);
    return -1;
}

void TMaskEdit::ValidateEdit()
{
    if (!IsMasked()) return;
    const int pos = FirstMissing(Cells());
    if (pos < 0) return;
    // The cursor moves to the missing position before raising; the message counts positions from
    // 1.
    LineEdit(this)->setCursorPosition(pos);
    throw EDBEditError("Invalid input value: position " + std::to_string(pos + 1) + " of the mask \"" + FEditMask +
                       "\" must be filled. Press Escape to abandon the changes");
}

bool TMaskEdit::Modified() const { return LineEdit(this)->isModified(); }

void TMaskEdit::DoEnter()
{
    // Remembered so that Escape can bring back the text shown when the control got focus.
    FTextOnEnter = EditText();
    TEdit::DoEnter();
}

void TMaskEdit::DoExit()
{
    // Validation runs only after a user edit; when ValidateEdit raises, TEdit::DoExit is not
    // reached.
    if (IsMasked() && Modified()) ValidateEdit();
    TEdit::DoExit();
}

void TMaskEdit::KeyDown(std::uint16_t& key, TShiftState shift)
{
    TEdit::KeyDown(key, shift);
    // Escape after a user edit restores the text from entering and swallows the key by setting it
    // to 0.
    if (key == VK_ESCAPE && IsMasked() && Modified()) {
        SetEditText(FTextOnEnter);
        key = 0;
    }
}
