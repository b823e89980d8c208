#pragma once
// Calling a web service over HTTP (libcurl): one POST of a text, its answer
// returned as text. Only http and https are spoken, redirects are not
// followed, and both the time and the answer's size are bounded.
#include <cstddef>
#include <string>

namespace os {

struct THttpPost {
    std::string Url;           // "http://host:port/path" or "https://…"
    std::string Action;        // sent as the SOAPAction header: the method called
    std::string Body;          // sent as text/xml in UTF-8
    int TimeoutMs = 30000;     // for connecting and for the whole exchange
    std::size_t MaxAnswerBytes = 16u << 20;
};

// The answer's body. Raises EPlatformError naming the address and the
// reason when the host cannot be reached, the time runs out, the answer is
// larger than allowed or its status is not 2xx.
std::string HttpPost(const THttpPost& request);

} // namespace os
