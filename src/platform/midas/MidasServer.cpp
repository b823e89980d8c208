#include "platform/midas/MidasServer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iostream>
#include <optional>
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include "platform/core/Automation.h"
#include "platform/midas/internal/FramedSocket.h"
#include "platform/midas/internal/MidasInternal.h"
#include "platform/midas/internal/Protocol.h"
#include "platform/os/Library.h"

namespace {

// A request that breaks the protocol: the connection is dropped.
class EProtocolError : public EOleError {
public:
    using EOleError::EOleError;
};

// Frames up to this size need no share of the transport memory.
constexpr std::size_t SmallFrame = 64u << 10;

using TClock = std::chrono::steady_clock;

struct TConnection {
    midas::TFramedSocket Socket;
    std::thread Thread;
    TClock::time_point Arrived = TClock::now();
    std::string Address; // the client's, without the port
    std::atomic<bool> Finished{false};
    std::atomic<bool> Engaged{false};  // has sent a whole message: replaced only after those that have not
    std::atomic<bool> Checking{false}; // its login is being checked: never replaced
    std::atomic<bool> Replaced{false}; // closed to make room for a newcomer
    // Set under the connections' lock once the login made an object.
    bool Working = false;
    TMidasSession Session;
    // Driven by the connection's own thread only.
    IAutoObjectPtr Object;
    bool CloseAfterReply = false; // a refused login or a login-only request
    std::vector<Variant> Args;    // the arguments of the call under way; emptied after it
};

void WriteErrorReply(std::vector<std::uint8_t>& reply, std::string_view className, std::string_view message)
{
    reply.clear();
    midas::TCborWriter out(reply);
    out.Map(3);
    out.Text("ok");
    out.Bool(false);
    out.Entry("class", className);
    out.Entry("message", message);
}

std::vector<std::uint8_t> ErrorReply(std::string_view className, std::string_view message)
{
    std::vector<std::uint8_t> reply;
    WriteErrorReply(reply, className, message);
    return reply;
}

// The fields of a request map the server reads; others are ignored.
enum TField { fOp, fName, fUser, fPassword, fToken, fCompany, fArgs, fValue, FieldCount };
constexpr std::string_view FieldNames[FieldCount] = {"op",    "name",    "user", "password",
                                                     "token", "company", "args", "value"};

// A request, read field by field from its frame, which must stay untouched
// while the request is used. A field of the wrong kind breaks the protocol.
class TRequest : public midas::TCborMessage {
public:
    TRequest(std::span<const std::uint8_t> frame, const midas::TDecodeLimits& limits)
        : TCborMessage(frame, limits, FieldNames)
    {
        if (!IsMap()) throw EProtocolError("Request is no map");
    }

    std::string_view Text(TField field)
    {
        if (!Has(field) || !Value(field).IsText())
            throw EProtocolError("Request without text field '" + std::string(FieldNames[field]) + "'");
        return Value(field).Text("");
    }
    // An optional text field: "" when absent.
    std::string OptionalText(TField field)
    {
        if (!Has(field)) return {};
        if (!Value(field).IsText())
            throw EProtocolError("Request field '" + std::string(FieldNames[field]) + "' is no text");
        return std::string(Value(field).Text(""));
    }
    // The reader at a field's value.
    midas::TCborReader& Field(TField field)
    {
        if (!Has(field)) throw EProtocolError("Request without field '" + std::string(FieldNames[field]) + "'");
        return Value(field);
    }
};

// The share of TransportMemory a connection holds while it receives and
// decodes one frame; given back when it goes.
class TMemoryShare {
public:
    explicit TMemoryShare(std::atomic<std::size_t>& pool) : FPool(pool) {}
    ~TMemoryShare() { Release(); }
    TMemoryShare(const TMemoryShare&) = delete;
    TMemoryShare& operator=(const TMemoryShare&) = delete;

    bool Take(std::size_t bytes, std::size_t limit)
    {
        std::size_t used = FPool.load();
        do {
            if (used + bytes > limit) return false;
        } while (!FPool.compare_exchange_weak(used, used + bytes));
        FHeld += bytes;
        return true;
    }
    void Release()
    {
        FPool -= FHeld;
        FHeld = 0;
    }

private:
    std::atomic<std::size_t>& FPool;
    std::size_t FHeld = 0;
};

// Failed logins per client address and per user. After FreeFailures
// failures each further try must wait a delay that doubles from one second
// up to a minute, counted from the last failure; after LockoutFailures the
// key is locked out for Lockout. A key without failures for Lockout is
// forgotten; a success forgets it at once. The tables stay bounded however
// many addresses and names clients make up.
class TLoginThrottle {
public:
    void Configure(const TMidasLimits& limits)
    {
        FFree = std::max(1, limits.LoginFailuresBeforeDelay);
        FLockoutFailures = std::max(FFree, limits.LoginLockoutFailures);
        FLockout = limits.LoginLockout;
    }
    // Seconds the address (or the user, when given) must still wait before a
    // login of it is checked; 0: none.
    long long AddressWait(const std::string& address) { return Wait(FByAddress, address); }
    long long UserWait(const std::string& user) { return Wait(FByUser, user); }
    // Counts a failure; returns a line for the log once delays begin.
    std::string Failed(const std::string& address, const std::string& user)
    {
        std::lock_guard guard(FLock);
        const auto now = TClock::now();
        std::string line;
        auto count = [&](std::map<std::string, TFailures>& table, const std::string& key, const std::string& what) {
            if (key.empty()) return;
            if (table.size() >= MaxKeys && !table.count(key)) Forget(table, now);
            TFailures& f = table[key];
            if (now - f.Last > FLockout) f.Count = 0;
            ++f.Count;
            f.Last = now;
            if (f.Count < FFree) return;
            const long long wait = WaitOf(f, now);
            line += (line.empty() ? "" : "; ") + what + ": " + std::to_string(f.Count) + " failed logins, " +
                    (f.Count >= FLockoutFailures ? "locked out for " : "next login checked in ") +
                    std::to_string(wait) + " s";
        };
        count(FByAddress, address, "client " + address);
        count(FByUser, user, "user '" + user + "'");
        return line;
    }
    void Succeeded(const std::string& address, const std::string& user)
    {
        std::lock_guard guard(FLock);
        FByAddress.erase(address);
        FByUser.erase(user);
    }

private:
    struct TFailures {
        int Count = 0;
        TClock::time_point Last;
    };
    static constexpr std::size_t MaxKeys = 10000;

    long long WaitOf(const TFailures& f, TClock::time_point now) const
    {
        if (f.Count < FFree) return 0;
        const std::chrono::seconds delay =
            f.Count >= FLockoutFailures
                ? FLockout
                : std::min(std::chrono::seconds(60), std::chrono::seconds(1LL << std::min(6, f.Count - FFree)));
        return std::max<long long>(0, std::chrono::ceil<std::chrono::seconds>(f.Last + delay - now).count());
    }
    long long Wait(std::map<std::string, TFailures>& table, const std::string& key)
    {
        std::lock_guard guard(FLock);
        const auto it = table.find(key);
        if (it == table.end()) return 0;
        const auto now = TClock::now();
        if (now - it->second.Last > FLockout) {
            table.erase(it);
            return 0;
        }
        return WaitOf(it->second, now);
    }
    // Makes room: forgets expired keys, else the one that failed longest ago.
    void Forget(std::map<std::string, TFailures>& table, TClock::time_point now)
    {
        for (auto it = table.begin(); it != table.end();)
            it = now - it->second.Last > FLockout ? table.erase(it) : std::next(it);
        if (table.size() < MaxKeys) return;
        table.erase(std::min_element(table.begin(), table.end(),
                                     [](const auto& a, const auto& b) { return a.second.Last < b.second.Last; }));
    }

    std::mutex FLock;
    std::map<std::string, TFailures> FByAddress, FByUser;
    int FFree = 5, FLockoutFailures = 20;
    std::chrono::seconds FLockout{900};
};

} // namespace

struct TMidasServer::TImpl {
    // Made afresh by Start, so nothing queued for an earlier listener remains.
    std::unique_ptr<asio::io_context> AcceptContext;
    std::unique_ptr<asio::ip::tcp::acceptor> Acceptor;
    std::thread AcceptThread;
    std::atomic<bool> Stopping{false};
    bool IsActive = false;
    std::uint16_t BoundPort = 0;

    std::mutex ConnectionsLock;
    std::list<std::unique_ptr<TConnection>> Connections;
    std::chrono::steady_clock::time_point LastReplacedLog{};

    std::mutex LogLock;
    TLogHandler Log;
    TMidasLimits Limits;
    std::atomic<std::size_t> TransportUsed{0};
    std::mutex LoginLock;
    std::condition_variable LoginDone;
    int LoginsRunning = 0;
    TLoginThrottle Throttle;
    std::unique_ptr<asio::ssl::context> Tls; // null: plain TCP

    void WriteLog(const std::string& text)
    {
        std::lock_guard guard(LogLock);
        if (Log)
            Log(text);
        else
            std::cerr << "TMidasServer: " << text << std::endl;
    }

    void AcceptLoop();
    // Makes room for one more connection; false when there is none.
    bool MakeRoom();
    void Serve(TConnection& c);
    // Reads the next request into frame; nothing when the client closed
    // cleanly. Raises EProtocolError when the client broke a limit or the
    // protocol.
    std::optional<TRequest> ReadRequest(TConnection& c, std::vector<std::uint8_t>& frame, TMemoryShare& share);
    midas::TAuthenticator Authenticator;
    midas::TObjectFactory Factory;

    // Writes the reply's bytes into reply; a reply above SmallFrame takes its
    // share of TransportMemory from share first.
    void Handle(TRequest& request, TConnection& c, std::vector<std::uint8_t>& reply, TMemoryShare& share);
    // Raises EOleError when a reply of so many bytes may not be built: above
    // the frame limit, or beyond what is left of the transport memory.
    void WeighReply(std::size_t bytes, TMemoryShare& share);
    void LogIn(TRequest& request, std::string_view op, TConnection& c, std::vector<std::uint8_t>& reply);
    void EndLogin()
    {
        {
            std::lock_guard guard(LoginLock);
            --LoginsRunning;
        }
        LoginDone.notify_all();
    }
    // Takes a working place for the session; raises when the server or the
    // user has no room left.
    void TakeWorkingPlace(TConnection& c, const TMidasSession& session);
    // What is left of a pending connection's time to log in.
    midas::TTimeout LoginTimeLeft(const TConnection& c) const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.Arrived + Limits.LoginTimeout -
                                                                                TClock::now());
        return midas::TTimeout{std::max<std::int64_t>(1, left.count())};
    }
    void ReapFinished();
};

void TMidasServer::TImpl::ReapFinished()
{
    std::lock_guard guard(ConnectionsLock);
    for (auto it = Connections.begin(); it != Connections.end();) {
        if ((*it)->Finished) {
            (*it)->Thread.join();
            it = Connections.erase(it);
        } else {
            ++it;
        }
    }
}

bool TMidasServer::TImpl::MakeRoom()
{
    std::lock_guard guard(ConnectionsLock);
    const std::size_t pendingLimit = static_cast<std::size_t>(std::max(1, Limits.MaxPendingLogins));
    std::size_t pending = 0;
    TConnection* oldestSilent = nullptr;  // has sent nothing
    TConnection* oldestWaiting = nullptr; // waits for its login to be checked
    for (auto& c : Connections) { // in order of arrival
        if (c->Finished || c->Working || c->Replaced) continue;
        ++pending;
        if (c->Checking) continue;
        TConnection*& oldest = c->Engaged ? oldestWaiting : oldestSilent;
        if (!oldest) oldest = c.get();
    }
    if (pending < pendingLimit) return true;
    // A pending connection gives way; it may still be closing when the
    // newcomer is let in, so the threads stay bounded.
    TConnection* victim = oldestSilent ? oldestSilent : oldestWaiting;
    const std::size_t threadLimit = static_cast<std::size_t>(std::max(1, Limits.MaxConnections)) + 2 * pendingLimit;
    if (!victim || Connections.size() >= threadLimit) return false;
    victim->Replaced = true;
    // One that has sent nothing is closed; one waiting for its check is told
    // the server is busy (by its own thread), so that its client tries again.
    if (!victim->Engaged) victim->Socket.PostClose();
    {
        std::lock_guard wake(LoginLock); // a victim waiting for its check sees Replaced
    }
    LoginDone.notify_all();
    // Logged once a minute, not once a connection: a flood must not flood the log.
    const auto now = TClock::now();
    if (now - LastReplacedLog > std::chrono::minutes(1)) {
        LastReplacedLog = now;
        WriteLog(std::to_string(pendingLimit) + " connections are waiting to log in: the oldest give way to new ones");
    }
    return true;
}

void TMidasServer::TImpl::TakeWorkingPlace(TConnection& c, const TMidasSession& session)
{
    std::lock_guard guard(ConnectionsLock);
    std::size_t working = 0, ofUser = 0;
    for (auto& other : Connections) {
        if (other->Finished || !other->Working) continue;
        ++working;
        if (other->Session.User == session.User) ++ofUser;
    }
    if (working >= static_cast<std::size_t>(std::max(1, Limits.MaxConnections)))
        throw EOleError("The server is busy: too many connections");
    // An administrator is not held to the per-user number, so that one can
    // always get in to see what a user's connections are doing.
    if (!session.Admin && ofUser >= static_cast<std::size_t>(std::max(1, Limits.MaxUserConnections)))
        throw EOleError("The user '" + session.User + "' has " + std::to_string(ofUser) +
                        " connections open, the most allowed");
    c.Working = true;
    c.Session = session;
}

void TMidasServer::TImpl::AcceptLoop()
{
    while (!Stopping) {
        auto connection = std::make_unique<TConnection>();
        std::error_code ec;
        bool done = false;
        Acceptor->async_accept(connection->Socket.Raw(), [&](const std::error_code& e) {
            ec = e;
            done = true;
        });
        AcceptContext->restart();
        AcceptContext->run();
        if (Stopping) break;
        if (!done || ec) {
            WriteLog("Accepting a connection failed: " + (ec ? ec.message() : std::string("no result")));
            // Out of descriptors and the like: do not spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        ReapFinished();
        {
            const auto peer = connection->Socket.Raw().remote_endpoint(ec);
            connection->Address = ec ? std::string() : peer.address().to_string();
        }
        // An address that failed to log in too often is turned away before it
        // costs a thread.
        if (const long long wait = Throttle.AddressWait(connection->Address)) {
            try {
                if (!Tls)
                    connection->Socket.WriteFrame(
                        ErrorReply("EOleError", "Too many failed logins from this address; try again in " +
                                                    std::to_string(wait) + " s"),
                        midas::TTimeout{100});
            } catch (const EOleError&) {
            }
            connection->Socket.Close();
            continue;
        }
        connection->Socket.Raw().set_option(asio::ip::tcp::no_delay(true), ec); // replies go out at once
        if (!MakeRoom()) {
            // Told in plain TCP (a TLS client sees a failed handshake): the
            // reply is small enough for the socket's buffer, so this never waits.
            try {
                if (!Tls)
                    connection->Socket.WriteFrame(ErrorReply("EOleError", "The server is busy: too many connections"),
                                                  midas::TTimeout{100});
            } catch (const EOleError&) {
            }
            connection->Socket.Close();
            continue;
        }
        TConnection* c = connection.get();
        std::lock_guard guard(ConnectionsLock);
        Connections.push_back(std::move(connection));
        c->Thread = std::thread([this, c] {
            Serve(*c);
            c->Finished = true;
        });
    }
}

// "login" and "connect": the login is checked, and for "connect" the object
// made. Either way the reply carries the session's token; a refusal closes
// the connection after its reply, as does a login-only request.
void TMidasServer::TImpl::LogIn(TRequest& request, std::string_view op, TConnection& c,
                                std::vector<std::uint8_t>& reply)
{
    TMidasLogin login;
    login.User = request.OptionalText(fUser);
    login.Password = request.OptionalText(fPassword);
    login.Token = request.OptionalText(fToken);
    login.Company = request.OptionalText(fCompany);
    c.CloseAfterReply = true;
    try {
        if (!Authenticator) throw EOleError("This server accepts no logins");
        // A password is not checked while its user or the address must wait.
        const long long wait = std::max(Throttle.AddressWait(c.Address),
                                        login.Token.empty() ? Throttle.UserWait(login.User) : 0);
        if (wait > 0) throw EOleError("Too many failed logins; try again in " + std::to_string(wait) + " s");
        // Password checks queue for one of the few places; a session token
        // costs only a look-up and goes straight on, so the connections of a
        // window never wait behind other people's password checks.
        const bool hashed = login.Token.empty();
        if (hashed) {
            std::unique_lock lock(LoginLock);
            const auto deadline = c.Arrived + Limits.LoginTimeout;
            if (!LoginDone.wait_until(lock, deadline, [&] {
                    return c.Replaced || Stopping || LoginsRunning < std::max(1, Limits.MaxConcurrentLogins);
                }))
                throw EOleError("The server is busy checking other logins; try again later");
            if (c.Replaced || Stopping) throw EOleError("The server is busy: too many connections waiting to log in");
            ++LoginsRunning;
        }
        if (c.Replaced) throw EOleError("The server is busy: too many connections waiting to log in");
        c.Checking = true;
        const auto endCheck = [&] {
            c.Checking = false;
            if (hashed) EndLogin();
        };
        TMidasSession session;
        try {
            session = Authenticator(login);
        } catch (const EOleError&) {
            endCheck();
            const std::string line = Throttle.Failed(c.Address, hashed ? login.User : std::string());
            if (!line.empty()) WriteLog("Failed logins: " + line);
            throw;
        } catch (...) {
            endCheck();
            throw;
        }
        endCheck();
        if (hashed) Throttle.Succeeded(c.Address, login.User);
        session.Local = false;
        if (op == "connect") {
            const std::string className(request.Text(fName));
            if (!Factory) throw EOleError("Class '" + className + "' is not published by this server");
            TakeWorkingPlace(c, session);
            IAutoObjectPtr object;
            try {
                object = VarToAutoObject(Factory(className, session));
                if (!object) throw EOleError("Class '" + className + "' created no object");
            } catch (...) {
                std::lock_guard guard(ConnectionsLock);
                c.Working = false;
                throw;
            }
            c.Object = std::move(object);
            c.CloseAfterReply = false;
        }
        midas::TCborWriter out(reply);
        out.Map(4);
        out.Text("ok");
        out.Bool(true);
        out.Entry("user", session.User);
        out.Entry("company", session.Company);
        out.Entry("token", session.Token);
    } catch (const EPlatformError& e) {
        WriteErrorReply(reply, e.ClassName(), e.Message());
    } catch (const std::exception& e) {
        WriteErrorReply(reply, "Exception", e.what());
    }
}

void TMidasServer::TImpl::WeighReply(std::size_t bytes, TMemoryShare& share)
{
    if (bytes > Limits.MaxFrameSize)
        throw EOleError("The reply of " + std::to_string(bytes) + " bytes exceeds the frame limit of " +
                        std::to_string(Limits.MaxFrameSize) + " bytes; the call ran, its result was not sent");
    if (bytes > SmallFrame && !share.Take(bytes, Limits.TransportMemory))
        throw EOleError("The server is busy: too much data in transit for a reply of " + std::to_string(bytes) +
                        " bytes; the call ran, its result was not sent");
}

void TMidasServer::TImpl::Handle(TRequest& request, TConnection& c, std::vector<std::uint8_t>& reply,
                                 TMemoryShare& share)
{
    const std::string_view op = request.Text(fOp);
    if (op == "connect" || op == "login") {
        if (c.Object) throw EProtocolError("Connection already has an application server");
        LogIn(request, op, c, reply);
        return;
    }
    const std::string_view name = request.Text(fName);
    IAutoObjectPtr& object = c.Object;
    if (!object) throw EProtocolError("Request '" + std::string(op) + "' before the application server was named");

    // Arguments are decoded before the call: a malformed variant is a broken
    // frame, not an error of the application server.
    std::vector<Variant>& args = c.Args;
    args.clear();
    Variant value;
    if (op == "invoke") {
        midas::TCborReader& in = request.Field(fArgs);
        if (!in.IsArray()) throw EProtocolError("Arguments are no array");
        args.resize(in.ArrayHead(""));
        for (Variant& arg : args) arg = midas::ReadVariant(in);
    } else if (op == "set") {
        value = midas::ReadVariant(request.Field(fValue));
    } else if (op != "get") {
        throw EProtocolError("Unknown request '" + std::string(op) + "'");
    }

    try {
        midas::TCborWriter out(reply);
        // Room for the map and its keys around the values.
        constexpr std::size_t envelope = 64;
        if (op == "invoke") {
            const Variant result = object->Invoke(name, args);
            std::size_t bytes = envelope + midas::TCborWriter::ValueSize(result);
            for (const Variant& arg : args) bytes += midas::TCborWriter::ValueSize(arg);
            WeighReply(bytes, share);
            out.Map(3);
            out.Text("ok");
            out.Bool(true);
            out.Text("result");
            out.Value(result);
            out.Text("args");
            out.Array(args.size());
            for (const Variant& arg : args) out.Value(arg);
        } else if (op == "get") {
            const Variant result = object->GetProperty(name);
            WeighReply(envelope + midas::TCborWriter::ValueSize(result), share);
            out.Map(2);
            out.Text("ok");
            out.Bool(true);
            out.Text("result");
            out.Value(result);
        } else {
            object->SetProperty(name, value);
            out.Map(1);
            out.Text("ok");
            out.Bool(true);
        }
    } catch (const EPlatformError& e) {
        WriteErrorReply(reply, e.ClassName(), e.Message());
    } catch (const std::exception& e) {
        WriteErrorReply(reply, "Exception", e.what());
    }
}

std::optional<TRequest> TMidasServer::TImpl::ReadRequest(TConnection& c, std::vector<std::uint8_t>& frame,
                                                         TMemoryShare& share)
{
    const midas::TTimeout idle = c.Object ? Limits.IdleTimeout : LoginTimeLeft(c);
    const std::optional<std::size_t> length = c.Socket.ReadFrameHeader(idle, Limits.FrameTimeout);
    if (!length) return std::nullopt;
    if (*length > Limits.MaxFrameSize)
        throw EProtocolError("Frame of " + std::to_string(*length) + " bytes exceeds the limit of " +
                             std::to_string(Limits.MaxFrameSize) + " bytes");
    if (*length > SmallFrame && !share.Take(*length, Limits.TransportMemory))
        throw EProtocolError("The server is busy: too much data in transit; try again later");
    c.Socket.ReadFrameBody(frame, *length, Limits.FrameTimeout);
    c.Engaged = true;
    midas::TDecodeLimits limits;
    limits.MaxElements = Limits.MaxFrameElements;
    limits.MaxMemory = Limits.MaxDecodeMemory;
    limits.Reserve = [&](std::size_t bytes) { return share.Take(bytes, Limits.TransportMemory); };
    try {
        return std::optional<TRequest>(std::in_place, frame, limits);
    } catch (const EProtocolError&) {
        throw;
    } catch (const EOleError& e) {
        throw EProtocolError(e.Message());
    }
}

void TMidasServer::TImpl::Serve(TConnection& c)
{
    const std::string peer = c.Socket.PeerName();
    // Kept from call to call; a large buffer is given back after its call.
    std::vector<std::uint8_t> frame, reply;
    try {
        if (Tls) c.Socket.StartTls(*Tls, true, "", LoginTimeLeft(c));
        while (!Stopping) {
            reply.clear();
            // The request's and the reply's share, held until the reply is out.
            TMemoryShare share(TransportUsed);
            try {
                std::optional<TRequest> request = ReadRequest(c, frame, share);
                if (!request) break;
                Handle(*request, c, reply, share);
            } catch (const EProtocolError& e) {
                // The client is told why before its connection is closed.
                try {
                    c.Socket.WriteFrame(ErrorReply("EOleError", e.Message()), midas::TTimeout{1000});
                } catch (const EOleError&) {
                }
                throw;
            }
            if (frame.capacity() > SmallFrame) std::vector<std::uint8_t>().swap(frame);
            // The client would drop a longer frame together with the connection.
            if (reply.size() > Limits.MaxFrameSize)
                WriteErrorReply(reply, "EOleError",
                                "Reply of " + std::to_string(reply.size()) + " bytes exceeds the frame limit");
            c.Args.clear();
            c.Socket.WriteFrame(reply, Limits.FrameTimeout);
            if (reply.capacity() > SmallFrame) std::vector<std::uint8_t>().swap(reply);
            if (c.CloseAfterReply) break;
        }
    } catch (const std::exception& e) {
        if (!Stopping && !c.Replaced) WriteLog("Connection from " + peer + " closed: " + e.what());
    }
    c.Socket.Close();
    c.Object.reset(); // released on the thread that used it
}

TMidasServer::TMidasServer() : FImpl(std::make_unique<TImpl>()) {}

TMidasServer::~TMidasServer() { Stop(); }

void TMidasServer::Start(const std::string& address, std::uint16_t port)
{
    if (FImpl->IsActive) throw EOleError("Server is already active");
    FImpl->AcceptContext = std::make_unique<asio::io_context>();
    auto acceptor = std::make_unique<asio::ip::tcp::acceptor>(*FImpl->AcceptContext);
    try {
        const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(address), port);
        acceptor->open(endpoint.protocol());
        acceptor->set_option(asio::ip::tcp::acceptor::reuse_address(true));
        acceptor->bind(endpoint);
        acceptor->listen();
        FImpl->BoundPort = acceptor->local_endpoint().port();
    } catch (const std::system_error& e) {
        throw EOleError("Cannot listen on " + address + ":" + std::to_string(port) + ": " + e.what());
    }
    FImpl->Acceptor = std::move(acceptor);
    FImpl->Stopping = false;
    FImpl->IsActive = true;
    FImpl->AcceptThread = std::thread([impl = FImpl.get()] { impl->AcceptLoop(); });
}

void TMidasServer::Stop()
{
    if (!FImpl->IsActive) return;
    FImpl->Stopping = true;
    asio::post(*FImpl->AcceptContext, [impl = FImpl.get()] {
        std::error_code ignored;
        impl->Acceptor->close(ignored);
    });
    FImpl->AcceptThread.join();
    FImpl->Acceptor.reset();
    FImpl->AcceptContext.reset();
    // The accept thread has ended, so the list no longer grows.
    std::list<std::unique_ptr<TConnection>> connections;
    {
        std::lock_guard guard(FImpl->ConnectionsLock);
        connections.swap(FImpl->Connections);
    }
    for (auto& c : connections) c->Socket.PostClose();
    for (auto& c : connections) c->Thread.join();
    FImpl->IsActive = false;
    FImpl->BoundPort = 0;
}

bool TMidasServer::IsLoopbackAddress(const std::string& address)
{
    std::error_code ec;
    const asio::ip::address a = asio::ip::make_address(address, ec);
    return !ec && a.is_loopback();
}

bool TMidasServer::Active() const { return FImpl->IsActive; }
std::uint16_t TMidasServer::Port() const { return FImpl->BoundPort; }
void TMidasServer::SetLogHandler(TLogHandler handler) { FImpl->Log = std::move(handler); }
void TMidasServer::SetAuthenticator(midas::TAuthenticator authenticator)
{
    FImpl->Authenticator = std::move(authenticator);
}
void TMidasServer::SetObjectFactory(midas::TObjectFactory factory) { FImpl->Factory = std::move(factory); }
void TMidasServer::SetLimits(const TMidasLimits& limits)
{
    FImpl->Limits = limits;
    FImpl->Throttle.Configure(limits);
}

std::size_t TMidasServer::CloseConnections(const std::function<bool(const TMidasSession&)>& ended)
{
    std::lock_guard guard(FImpl->ConnectionsLock);
    std::size_t closed = 0;
    for (auto& c : FImpl->Connections) {
        if (c->Finished || !c->Working || c->Replaced || !ended(c->Session)) continue;
        c->Socket.PostClose();
        ++closed;
    }
    return closed;
}

void TMidasServer::SetTls(const TMidasTls& tls)
{
    auto context = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    try {
        context->set_options(midas::TlsOptions);
        context->use_certificate_chain_file(tls.CertificateFile);
        context->use_private_key_file(tls.KeyFile, asio::ssl::context::pem);
    } catch (const std::system_error& e) {
        throw EOleError("Cannot use the TLS certificate '" + tls.CertificateFile + "' with the key '" + tls.KeyFile +
                        "': " + e.what());
    }
    FImpl->Tls = std::move(context);
}
