/*
 * Posts one SOAP request through libcurl's easy interface and returns the answer's body. HttpPost
 * configures a handle from the THttpPost; WriteAnswer collects the body into a TAnswer until its
 * limit. After the transfer, the outcomes are checked in order: oversize, timeout, other transfer
 * error, non-2xx status. Each raises EPlatformError naming the address.
 */
#include "platform/os/Http.h"

#include <curl/curl.h>

#include <memory>

#include "platform/core/Exceptions.h"

namespace os {

namespace {

// The body so far. TooLarge marks a transfer stopped because the next chunk would pass Limit, so
// HttpPost can tell it from a network failure.
struct TAnswer {
    std::string Text;
    std::size_t Limit;
    bool TooLarge = false;
};

// The libcurl write callback. Returning 0 instead of n makes libcurl abort the transfer. Example:
// Limit 10 with 8 bytes held, a 4-byte chunk gives 12 > 10 and stops.
std::size_t WriteAnswer(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* answer = static_cast<TAnswer*>(user);
    const std::size_t n = size * count;
    if (answer->Text.size() + n > answer->Limit) {
        answer->TooLarge = true;
        return 0; // stops the transfer
    }
    answer->Text.append(data, n);
    return n;
}

// A header value: printable ASCII only, so no text can add a header.
bool IsHeaderValue(const std::string& value)
{
    for (unsigned char c : value)
        if (c < ' ' || c > '~') return false;
    return true;
}

} // namespace

std::string HttpPost(const THttpPost& request)
{
    const std::string where = "The web service at " + request.Url;
    // A CR or LF in Action would end the SOAPAction line and start a header of its own.
    if (!IsHeaderValue(request.Action)) throw EPlatformError(where + " cannot be called: the method name is not plain text");
    const std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw EPlatformError(where + " cannot be called: libcurl did not start");
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: text/xml; charset=UTF-8");
    headers = curl_slist_append(headers, ("SOAPAction: \"" + request.Action + "\"").c_str());
    // An empty Expect header stops libcurl from sending "Expect: 100-continue" and waiting on it
    // before the body.
    headers = curl_slist_append(headers, "Expect:");
    const std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerList(headers, curl_slist_free_all);
    TAnswer answer{{}, request.MaxAnswerBytes};
    char error[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.Url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.Body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteAnswer);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.TimeoutMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.TimeoutMs));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    const CURLcode result = curl_easy_perform(c);
    // Checked before the result code, because the aborted write itself makes curl_easy_perform
    // fail.
    if (answer.TooLarge)
        throw EPlatformError(where + " answered with more than " + std::to_string(request.MaxAnswerBytes) + " bytes");
    if (result == CURLE_OPERATION_TIMEDOUT)
        throw EPlatformError(where + " did not answer within " + std::to_string(request.TimeoutMs) + " ms");
    if (result != CURLE_OK)
        throw EPlatformError(where + " cannot be reached: " + (*error ? error : curl_easy_strerror(result)));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        throw EPlatformError(where + " answered with HTTP status " + std::to_string(status));
    return answer.Text;
}

} // namespace os
