/*
 * Builds a plain-text UTF-8 mail and sends it over SMTP with libcurl. SendMail checks the sender
 * and every receiver with IsMailAddress, then renders headers and body with MailText, which uses
 * Base64 for the subject word and Base64Lines for the body. The text reaches libcurl through
 * ReadUpload, which copies successive slices of a TUpload until none is left. Any libcurl failure
 * becomes an EPlatformError.
 */
#include "platform/os/Mail.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "platform/core/Exceptions.h"

namespace os {

namespace {

// Encodes three bytes at a time into four digits; a short last group is padded with zero bits and
// its unused digits become "=". Example: "Ma" has n=2 and v=0x4D6100, giving "TWE=".
std::string Base64(const std::string& data)
{
    static const char* const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, data.size() - i);
        unsigned v = 0;
        for (std::size_t k = 0; k < 3; ++k) v = (v << 8) | (k < n ? static_cast<unsigned char>(data[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? digits[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// The body's base64 in lines of 76 characters.
std::string Base64Lines(const std::string& data)
{
    const std::string all = Base64(data);
    std::string out;
    // Every line, the last one included, ends in CR LF.
    for (std::size_t i = 0; i < all.size(); i += 76) out += all.substr(i, 76) + "\r\n";
    return out;
}

// Sent is the offset of the next byte to hand to libcurl. It only grows, so once the text is used
// up each call returns 0, which ends the upload.
struct TUpload {
    std::string Text;
    std::size_t Sent = 0;
};

std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* user)
{
    auto* upload = static_cast<TUpload*>(user);
    // size * count is the room libcurl offers; the copy takes the smaller of that room and what is
    // left.
    const std::size_t n = std::min(size * count, upload->Text.size() - upload->Sent);
    std::copy_n(upload->Text.data() + upload->Sent, n, buffer);
    upload->Sent += n;
    return n;
}

} // namespace

bool IsMailAddress(const std::string& address)
{
    // Exactly one "@", with text on both sides. Example: "a@b" passes, while "@b", "a@" and
    // "a@b@c" fail.
    if (address.empty() || address.size() > 254) return false;
    const std::size_t at = address.find('@');
    if (at == 0 || at == std::string::npos || at + 1 == address.size() || address.find('@', at + 1) != std::string::npos)
        return false;
    // Rejecting blanks, control bytes and these separators keeps an address from splitting the To
    // header or the "<...>" envelope paths built in SendMail.
    for (unsigned char c : address)
        if (c <= ' ' || c == 0x7f || std::string("<>()[],;:\\\"").find(static_cast<char>(c)) != std::string::npos)
            return false;
    return true;
}

std::string MailText(const TMailServer& server, const TMailMessage& message)
{
    std::string to;
    for (const std::string& address : message.To) to += (to.empty() ? "" : ", ") + address;
    // The subject is an RFC 2047 encoded word so that non-ASCII text survives in a header; the
    // empty line separates the headers from the base64 body.
    return "From: " + server.From + "\r\n" +
           "To: " + to + "\r\n" +
           "Subject: =?UTF-8?B?" + Base64(message.Subject) + "?=\r\n" +
           "MIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=UTF-8\r\n"
           "Content-Transfer-Encoding: base64\r\n"
           "\r\n" +
           Base64Lines(message.Body);
}

void SendMail(const TMailServer& server, const TMailMessage& message)
{
    if (!IsMailAddress(server.From)) throw EPlatformError("The sender address '" + server.From + "' is not a mail address");
    if (message.To.empty()) throw EPlatformError("The message has no receiver");
    for (const std::string& address : message.To)
        if (!IsMailAddress(address)) throw EPlatformError("'" + address + "' is not a mail address");
    // The handle and the receiver list sit in unique_ptrs, so they are released on every way out,
    // including the throw at the end.
    const std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw EPlatformError("The mail cannot be sent: libcurl did not start");
    curl_slist* receivers = nullptr;
    for (const std::string& address : message.To) receivers = curl_slist_append(receivers, ("<" + address + ">").c_str());
    const std::unique_ptr<curl_slist, void (*)(curl_slist*)> receiverList(receivers, curl_slist_free_all);
    TUpload upload{MailText(server, message)};
    // libcurl writes its detailed message here; when it stays empty, the generic text for the
    // result code is used instead.
    char error[CURL_ERROR_SIZE] = {};
    const std::string from = "<" + server.From + ">";
    curl_easy_setopt(curl.get(), CURLOPT_URL, server.Url.c_str());
    // Only smtp and smtps are allowed, so the configured URL cannot start a transfer over any
    // other protocol.
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl.get(), CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_MAIL_RCPT, receivers);
    curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(curl.get(), CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(server.TimeoutMs));
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(server.TimeoutMs));
    // Keeps libcurl from using signals for its timeouts, which matters when other threads run in
    // the process.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
    const CURLcode result = curl_easy_perform(curl.get());
    if (result != CURLE_OK)
        throw EPlatformError("The mail to " + std::string(message.To.front()) + (message.To.size() > 1 ? " and others" : "") +
                             " was not sent through " + server.Url + ": " + (*error ? error : curl_easy_strerror(result)));
}

} // namespace os
