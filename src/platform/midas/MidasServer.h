#pragma once
// TMidasServer: the listening side of socket connections to the application
// server. The first message of a connection carries a login and, for
// "connect", the class name of the object the client wants. The server checks
// the login with its authenticator, asks its object factory for the object
// (which runs as the login's session) and then runs the client's calls,
// property reads and writes on it. A refused login or a class the factory
// does not publish is answered with an error and the connection is closed.
// Nothing is published and no login accepted until a factory and an
// authenticator are set; the server never loads code named by a client.
//
// Threading: one thread accepts, and every connection has a thread of its
// own that reads a request, runs it on the connection's object and writes
// the reply. Calls on one object are therefore serialised, while different
// clients never wait for each other. The object is created and destroyed on
// its connection's thread.
//
// Limits (TMidasLimits) keep what a client can make the server hold bounded:
// the number of connections (and so of threads), the size of a frame, the
// elements and memory of a decoded frame, the data of all frames in transit
// together, and the time a client may take to log in, to complete a frame it
// started and to stay idle. A client that goes beyond one is sent an error
// naming the limit and its connection is closed.
//
// Admission: connections that have not logged in yet (pending) are kept
// apart from the logged-in (working) ones. At most MaxPendingLogins are
// pending; a newcomer beyond them replaces the oldest pending connection
// that has sent nothing, else the oldest one waiting for its check. A pending
// connection must be logged in within LoginTimeout of its arrival, queueing
// for one of MaxConcurrentLogins checks included. At most MaxConnections are
// working, and at most MaxUserConnections of one user. Failed logins are
// counted per client address and per user: after LoginFailuresBeforeDelay
// failures each further try waits a doubling delay (1 s, 2 s ... up to a
// minute), after LoginLockoutFailures the address or user is locked out for
// LoginLockout; an address that must wait is turned away as it connects, and
// the password of a user who must wait is not checked. Both are logged.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/midas/MidasSession.h"

struct TMidasLimits {
    std::size_t MaxFrameSize = 16u << 20;       // bytes of one frame
    std::size_t MaxFrameElements = 1000000;     // decoded values, keys, arrays and maps of one frame
    std::size_t MaxDecodeMemory = 32u << 20;    // estimated bytes one frame takes once decoded
    // Frames being received and decoded, all connections together; each
    // connection may use about 1 MiB beyond it, so small calls are never refused.
    std::size_t TransportMemory = 64u << 20;
    int MaxConnections = 256;     // logged-in connections (each has a thread)
    int MaxPendingLogins = 64;    // connections not logged in yet (each has a thread)
    int MaxUserConnections = 16;  // logged-in connections of one user
    // Password logins checked at once (a password check may take much memory
    // and time); further ones wait their turn within LoginTimeout. Logins
    // with a session token do not wait.
    int MaxConcurrentLogins = 2;
    std::chrono::milliseconds LoginTimeout{5000}; // from accepting to the login's answer
    int LoginFailuresBeforeDelay = 5;              // failed logins of an address or user without delay
    int LoginLockoutFailures = 20;                 // failed logins that lock an address or user out
    std::chrono::seconds LoginLockout{900};        // how long; failures older than this are forgotten
    std::chrono::milliseconds FrameTimeout{30000}; // to complete a frame once begun, and to take a reply
    std::chrono::milliseconds IdleTimeout{900000}; // between the messages of a logged-in connection
};

// Certificate chain and private key (PEM files) a server presents over TLS.
struct TMidasTls {
    std::string CertificateFile;
    std::string KeyFile;
};

class TMidasServer {
public:
    using TLogHandler = std::function<void(const std::string&)>;

    TMidasServer();
    ~TMidasServer(); // stops
    TMidasServer(const TMidasServer&) = delete;
    TMidasServer& operator=(const TMidasServer&) = delete;

    // Listens on the address and port; port 0 picks a free port, which
    // Port() then reports. Raises EOleError when the address cannot be bound
    // or the server is already active.
    void Start(const std::string& address = "127.0.0.1", std::uint16_t port = 0);
    // Closes the listener and every connection, waits for running calls to
    // finish and joins all threads. Safe to call when not active.
    void Stop();
    bool Active() const;
    std::uint16_t Port() const;
    // True for an address of this machine only (127.0.0.0/8, ::1).
    static bool IsLoopbackAddress(const std::string& address);

    // Checks the login of every connection. Set before Start.
    void SetAuthenticator(midas::TAuthenticator authenticator);
    // Makes the object a connection asks for by class name. Set before Start.
    void SetObjectFactory(midas::TObjectFactory factory);
    // Receives the reason whenever a connection is dropped for a bad frame or
    // a transport failure; called from connection threads, one call at a
    // time. The default writes to stderr. Set before Start.
    void SetLogHandler(TLogHandler handler);
    // Set before Start.
    void SetLimits(const TMidasLimits& limits);
    // Closes every logged-in connection whose session has ended (revoked
    // tokens, a disabled user); a call under way finishes unanswered. Returns
    // how many were closed.
    std::size_t CloseConnections(const std::function<bool(const TMidasSession&)>& ended);
    // Serves every connection over TLS with the certificate and key. Raises
    // EOleError when they cannot be read or do not match. Set before Start.
    void SetTls(const TMidasTls& tls);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
