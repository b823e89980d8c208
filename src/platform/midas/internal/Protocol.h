#pragma once
// Internal to platform_midas: the messages of a socket connection. Each
// frame carries one CBOR map.
//   requests:  {"op": "connect", "name": class name, "user", "password",
//               "token", "company"}                      first message, once
//              {"op": "login", "user", ...}              first message: checks the
//                                                        login only, then closes
//              {"op": "invoke", "name": method, "args": [variant...]}
//              {"op": "get", "name": property}
//              {"op": "set", "name": property, "value": variant}
//   replies:   {"ok": true} plus "result" (invoke, get) and "args" (invoke:
//              every argument as the callee left it); "user", "company" and
//              "token" (connect, login: the session)
//              {"ok": false, "class": exception class name, "message": text}
#include <cstddef>

namespace midas {

// Largest frame a client sends or accepts; the server's own limit is set in
// its TMidasLimits and defaults to the same.
inline constexpr std::size_t DefaultMaxFrameSize = 16u << 20;
// What a client decodes of one reply at most: generous for the largest
// result sets a server sends, but a reply can never cost it unbounded memory.
inline constexpr std::size_t ClientMaxReplyElements = 4000000;
inline constexpr std::size_t ClientMaxReplyMemory = 256u << 20;

} // namespace midas
