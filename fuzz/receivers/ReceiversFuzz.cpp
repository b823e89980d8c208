// Receiver lists as a job's parameters carry them (written by the option
// form, or by any client of the server): read by the server when the job
// ends. Each receiver's own markup becomes the list of its message record,
// so it must read back alone as the same receiver.
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "platform/core/Exceptions.h"
#include "runtime/LibXml.h"
#include "suite/appserver/JobNotices.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::TInput input(data, size);
    std::vector<TJobReceiver> receivers;
    try {
        receivers = ParseReceiverList(input.Rest());
    } catch (const EPlatformError&) {
        return 0;
    }
    if (receivers.size() > static_cast<std::size_t>(MaxJobReceivers)) std::abort();
    for (const TJobReceiver& r : receivers) {
        const std::vector<TJobReceiver> alone =
            ParseReceiverList(std::string(XmlDeclarationGB) + "<Root>" + r.Markup + "</Root>");
        if (alone.size() != 1 || alone[0].Id != r.Id || alone[0].Mobile != r.Mobile || alone[0].Mail != r.Mail ||
            alone[0].Msg != r.Msg)
            std::abort();
    }
    return 0;
}
