/*
 * Writes and reads message lines that end in a bracketed code "[Kind;Number;args...]", escaping
 * the characters that would break the brackets or the line. ParseSvrMessageLine accepts a line
 * only when its last non-blank character is "]" and the bracket holds a single upper-case letter
 * and six digits. RenderSvrMessages walks a text line by line, replaces each accepted line with
 * the renderer's output, and copies every other line and every line end unchanged.
 */
#include "runtime/SvrMessages.h"

#include <cctype>

namespace {

// Escape table shared by Escaped and Unescaped. "%" is in it too, so an argument holding a literal
// "%3B" is written as "%253B" and reads back as "%3B", not ";".
const struct {
    char Plain;
    const char* Coded;
} Escapes[] = {{'%', "%25"}, {';', "%3B"}, {'[', "%5B"}, {']', "%5D"}, {'\r', "%0D"}, {'\n', "%0A"}};

std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        const char* coded = nullptr;
        for (const auto& e : Escapes)
            if (e.Plain == c) coded = e.Coded;
        if (coded) out += coded;
        else out += c;
    }
    return out;
}

// Undoes Escaped; a "%" not followed by one of its codes is kept.
std::string Unescaped(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool done = false;
        if (text[i] == '%')
            for (const auto& e : Escapes)
                if (text.compare(i, 3, e.Coded) == 0) {
                    out += e.Plain;
                    // Skips the two code characters after "%", and the loop's ++i skips the third.
                    // Example: "a%3Bb" becomes "a;b".
                    i += 2;
                    done = true;
                    break;
                }
        if (!done) out += text[i];
    }
    return out;
}

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t p = text.find(';', from);
        // When no ";" is left, npos - from makes substr take the rest. The result therefore always
        // has one piece more than there are separators.
        parts.push_back(text.substr(from, p - from));
        if (p == std::string::npos) return parts;
        from = p + 1;
    }
}

bool IsKind(const std::string& s) { return s.size() == 1 && std::isupper(static_cast<unsigned char>(s[0])); }

bool IsNumber(const std::string& s)
{
    if (s.size() != 6) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

} // namespace

std::string SvrMessageLine(const TSvrMessage& Message)
{
    std::string code = Message.Kind + ";" + Message.Number;
    for (const std::string& arg : Message.Args) code += ";" + Escaped(arg);
    return Message.Text + " [" + code + "]";
}

std::optional<TSvrMessage> ParseSvrMessageLine(const std::string& Line)
{
    // Trailing spaces, tabs and CR are ignored when finding the closing bracket. The opening "["
    // is the last one before it, so an escaped argument or a "[" earlier in the readable text does
    // not move it.
    std::size_t end = Line.find_last_not_of(" \t\r");
    if (end == std::string::npos || Line[end] != ']') return std::nullopt;
    const std::size_t open = Line.rfind('[', end);
    if (open == std::string::npos) return std::nullopt;
    std::vector<std::string> fields = Split(Line.substr(open + 1, end - open - 1));
    if (fields.size() < 2 || !IsKind(fields[0]) || !IsNumber(fields[1])) return std::nullopt;
    TSvrMessage message;
    message.Kind = fields[0];
    message.Number = fields[1];
    for (std::size_t i = 2; i < fields.size(); ++i) message.Args.push_back(Unescaped(fields[i]));
    // Text is everything before "[" with trailing spaces removed. "Done [I;000001]" gives Text
    // "Done", while a line that starts with "[" or has only spaces before it gets an empty Text.
    const std::size_t textEnd = Line.find_last_not_of(' ', open == 0 ? std::string::npos : open - 1);
    message.Text = open == 0 || textEnd == std::string::npos ? std::string() : Line.substr(0, textEnd + 1);
    return message;
}

std::string RenderSvrMessages(const std::string& Text, const std::function<std::string(const TSvrMessage&)>& Render)
{
    std::string out;
    std::size_t from = 0;
    while (from < Text.size()) {
        std::size_t end = Text.find('\n', from);
        if (end == std::string::npos) end = Text.size();
        std::size_t lineEnd = end;
        // The CR is stripped before parsing, but the line end is copied back from lineEnd, so
        // "\r\n", "\n" or nothing at the very end is kept exactly as it was.
        if (lineEnd > from && Text[lineEnd - 1] == '\r') --lineEnd;
        const std::string line = Text.substr(from, lineEnd - from);
        const std::optional<TSvrMessage> message = ParseSvrMessageLine(line);
        out += message ? Render(*message) : line;
        out += Text.substr(lineEnd, end == Text.size() ? end - lineEnd : end + 1 - lineEnd);
        from = end + 1;
    }
    return out;
}

std::string PlainSvrMessages(const std::string& Text)
{
    return RenderSvrMessages(Text, [](const TSvrMessage& m) { return m.Text; });
}
