/*
 * Posts a request to a web service through the platform HTTP client and saves the answer in a
 * file, all behind one C-linkage entry point that returns 1 for success and 0 for failure. Every
 * failure, thrown or detected, ends as text in the caller's error buffer.
 */
#include "CallWebService.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>

#include "platform/os/Http.h"

namespace {

void SetError(char* error, const std::string& text)
{
    if (!error) return;
    // Copies at most ErrorBufferSize - 1 bytes so the terminator always fits: a 300-byte message
    // keeps its first 255 bytes.
    const std::size_t n = std::min<std::size_t>(text.size(), callwebservice::ErrorBufferSize - 1);
    std::memcpy(error, text.data(), n);
    error[n] = '\0';
}

} // namespace

extern "C" __attribute__((visibility("default"))) int CallWebServiceFx(const char* address, const char* method,
                                                                       const char* request, const char* answerFile,
                                                                       char* error)
{
    // Cleared first so a successful call leaves an empty reason.
    SetError(error, "");
    try {
        if (!address || !*address || !answerFile || !*answerFile) {
            SetError(error, "No web-service address or answer file was given");
            return 0;
        }
        os::THttpPost post;
        post.Url = address;
        post.Action = method ? method : "";
        post.Body = request ? request : "";
        post.TimeoutMs = callwebservice::TimeoutMs;
        post.MaxAnswerBytes = callwebservice::MaxAnswerBytes;
        const std::string answer = os::HttpPost(post);
        // Opened only after the answer has arrived, so a failed post leaves an existing answer
        // file untouched.
        std::ofstream out(answerFile, std::ios::binary | std::ios::trunc);
        out.write(answer.data(), static_cast<std::streamsize>(answer.size()));
        out.close();
        // Checked after close so a failed final flush also counts as a write failure.
        if (!out) {
            SetError(error, std::string("The answer could not be written to ") + answerFile);
            return 0;
        }
        return 1;
    } catch (const std::exception& e) {
        SetError(error, e.what());
    } catch (...) {
        SetError(error, "The web-service call failed");
    }
    return 0;
}
