#pragma once
// Sending e-mail through an SMTP server (libcurl). The message is plain
// text in UTF-8: the subject encoded as RFC 2047 words, the body in base64,
// so any text goes through any server unchanged.
#include <string>
#include <vector>

namespace os {

struct TMailServer {
    std::string Url; // "smtp://host:port" (or "smtps://")
    std::string From;
    int TimeoutMs = 10000; // for connecting and for the whole exchange
};

struct TMailMessage {
    std::vector<std::string> To;
    std::string Subject, Body;
};

// An address a message may be sent to: one "local@domain" without blanks,
// control characters or the characters that separate or quote addresses.
bool IsMailAddress(const std::string& address);

// The message as it goes over the wire (headers and body, CR LF lines).
std::string MailText(const TMailServer& server, const TMailMessage& message);

// Sends the message to all its receivers; raises EPlatformError with the
// reason (an address refused, the server unreachable or slow, its answer).
void SendMail(const TMailServer& server, const TMailMessage& message);

} // namespace os
