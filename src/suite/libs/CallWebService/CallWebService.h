#pragma once
// The suite's web-service library CallWebService.so ("CallWebService.dll"
// to the programs that load it by name). Its one export has C linkage,
// takes zero-terminated UTF-8 texts, returns nonzero for success, never
// throws and writes the reason of a failure into a 256-byte buffer:
//
//   int CallWebServiceFx(const char* address, const char* method,
//                        const char* request, const char* answerFile,
//                        char* error)
//        Posts the request text to the web service at the address (http or
//        https) with the method name as its SOAP action and writes the
//        service's answer into the file. The call gives up after TimeoutMs;
//        an answer larger than MaxAnswerBytes, a status other than 2xx or
//        an unreachable host fail with the reason.
#include <cstddef>

namespace callwebservice {
inline constexpr int TimeoutMs = 30000;
inline constexpr std::size_t MaxAnswerBytes = 16u << 20;
inline constexpr int ErrorBufferSize = 256;
} // namespace callwebservice
