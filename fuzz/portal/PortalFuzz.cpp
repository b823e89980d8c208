// The portal's answer to the user directory request, as the web-service
// library hands it over: read for its status and for the users it lists.
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "forms/KvNotify.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::TInput input(data, size);
    const std::string answer = input.Rest();
    std::string reason;
    PortalAnswerOk(answer, reason);
    try {
        if (PortalAnswerUsers(answer).size() > MaxPortalUsers) std::abort();
    } catch (const std::exception&) {
    }
    return 0;
}
