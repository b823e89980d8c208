#pragma once
// Who a socket session runs as. A client's first message carries a login
// (user with password or session token, and the company); the server's
// authenticator checks it and answers the session that every later call of
// the connection runs as. Objects created in the client's own process (the
// address "127.0.0.1") have no login: their session is Local.
#include <functional>
#include <string>

#include "platform/core/Variant.h"

// What a client presents when it connects. Either Password or Token is set.
struct TMidasLogin {
    std::string User;
    std::string Password;
    std::string Token;
    std::string Company;
};

// The identity a connection's calls run as.
struct TMidasSession {
    std::string User;
    std::string Company;
    std::string Token;  // the session token a client may present instead of the password
    bool Admin = false; // may see and change every user's jobs and schemes
    bool Local = false; // created in the caller's own process: no login was made
};

namespace midas {

// Checks a login; returns the session, or raises EOleError with the reason the
// client is told ("unknown user or wrong password", ...).
using TAuthenticator = std::function<TMidasSession(const TMidasLogin&)>;

// Creates the object a client asked for by class name, running as the
// session. Raises EOleError for a class the server does not publish.
using TObjectFactory = std::function<Variant(const std::string& className, const TMidasSession& session)>;

} // namespace midas
