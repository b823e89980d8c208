#pragma once
// The company portal's web service as far as the suite uses it: the method
// "PORTAL.getAllUser" answers the portal users of the company named in the
// request (its company database's PORTAL_USER table) as
//
//   <Response><Status code="0" Description=""/><RecordSet>
//     <Record><Field name="Id" value=".."/><Field name="Name" value=".."/></Record>...
//   </RecordSet></Response>
//
// A request that cannot be read, an unknown method or an unknown company
// answers Status code "1" with the reason in Description.
#include <string>

#include "platform/os/HttpServer.h"

namespace suite::portal {

// The most users one answer lists.
inline constexpr int MaxUsers = 10000;

// The answer to one request against the company databases of dataFolder.
os::THttpAnswer Answer(const std::string& dataFolder, const os::THttpRequest& request);

} // namespace suite::portal
