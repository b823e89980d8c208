#pragma once
// Coded messages of the server libraries. A server library's reasons and
// reports (its GetMessages, the text of what it raises) are read by people
// in any language and by operators in logs, so each line that stands for a
// catalogue message carries both: the readable English text, then the code
// and its arguments in brackets,
//     The adjustment date 20261015 lies before the first open month 202611 (Sys027) [E;200602;20261015;202611]
// A client shows such a line as the catalogue's text for the code in the
// user's language; a line without a code is shown as it is, so texts stored
// before the codes (or by other libraries) stay readable.
//
// In the brackets the fields are separated by ";"; an argument's "%", ";",
// "[", "]", CR and LF are written as "%25", "%3B", "%5B", "%5D", "%0D" and
// "%0A".
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct TSvrMessage {
    std::string Kind;   // "E", "I", "W" ...
    std::string Number; // six digits
    std::vector<std::string> Args;
    std::string Text; // the readable English text
};

// The line of a message (without a line end).
std::string SvrMessageLine(const TSvrMessage& Message);
// The message of a line ending in a code in brackets; none for any other line.
std::optional<TSvrMessage> ParseSvrMessageLine(const std::string& Line);

// The text with each coded line replaced by what Render gives for its
// message; other lines and the line ends are kept.
std::string RenderSvrMessages(const std::string& Text, const std::function<std::string(const TSvrMessage&)>& Render);
// The text with each coded line reduced to its readable text (for logs).
std::string PlainSvrMessages(const std::string& Text);
