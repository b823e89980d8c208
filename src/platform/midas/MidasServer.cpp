#include "platform/midas/MidasServer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iostream>
#include <optional>
#include <list>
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

// Connection threads of every server in the process poll for requests
// (TMidasLimits::RequestPollTime) at most one fewer at a time than there
// are processors, so one is always left for the work they wait on.
midas::TPollBudget& RequestPollBudget()
{
    static midas::TPollBudget budget(std::max(1, midas::UsableProcessors() - 1));
    return budget;
}

struct TConnection {
    midas::TFramedSocket Socket;
    std::thread Thread;
    std::atomic<bool> Finished{false};
    std::atomic<bool> Engaged{false};  // has sent a whole message: never replaced by a newcomer
    std::atomic<bool> Replaced{false}; // closed to make room for a newcomer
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

    // Writes the reply's bytes into reply.
    void Handle(TRequest& request, TConnection& c, std::vector<std::uint8_t>& reply);
    void LogIn(TRequest& request, std::string_view op, TConnection& c, std::vector<std::uint8_t>& reply);
    void EndLogin()
    {
        {
            std::lock_guard guard(LoginLock);
            --LoginsRunning;
        }
        LoginDone.notify_one();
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
    const std::size_t limit = static_cast<std::size_t>(std::max(1, Limits.MaxConnections));
    std::size_t open = 0;
    TConnection* oldestIdle = nullptr;
    for (auto& c : Connections) {
        if (c->Finished) continue;
        ++open;
        if (!c->Engaged && !c->Replaced && !oldestIdle) oldestIdle = c.get(); // the list is in order of arrival
    }
    if (open < limit) return true;
    // A connection that has not sent a whole message gives way; it may still
    // be closing when the newcomer is let in, so the threads stay bounded by
    // twice the limit.
    if (!oldestIdle || Connections.size() >= 2 * limit) return false;
    oldestIdle->Replaced = true;
    oldestIdle->Socket.PostClose();
    // Logged once a minute, not once a connection: a flood must not flood the log.
    const auto now = std::chrono::steady_clock::now();
    if (now - LastReplacedLog > std::chrono::minutes(1)) {
        LastReplacedLog = now;
        WriteLog("All " + std::to_string(limit) +
                 " connections are taken: connections that have sent nothing give way to new ones");
    }
    return true;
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
        connection->Socket.Raw().set_option(asio::ip::tcp::no_delay(true), ec); // replies go out at once
        connection->Socket.SetPollTime(Limits.RequestPollTime, &RequestPollBudget());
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
        {
            std::unique_lock lock(LoginLock);
            if (!LoginDone.wait_for(lock, Limits.LoginTimeout,
                                    [&] { return LoginsRunning < std::max(1, Limits.MaxConcurrentLogins); }))
                throw EOleError("The server is busy checking other logins; try again later");
            ++LoginsRunning;
        }
        TMidasSession session;
        try {
            session = Authenticator(login);
        } catch (...) {
            EndLogin();
            throw;
        }
        EndLogin();
        session.Local = false;
        if (op == "connect") {
            const std::string className(request.Text(fName));
            if (!Factory) throw EOleError("Class '" + className + "' is not published by this server");
            IAutoObjectPtr object = VarToAutoObject(Factory(className, session));
            if (!object) throw EOleError("Class '" + className + "' created no object");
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

void TMidasServer::TImpl::Handle(TRequest& request, TConnection& c, std::vector<std::uint8_t>& reply)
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
        if (op == "invoke") {
            const Variant result = object->Invoke(name, args);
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
    const midas::TTimeout idle = c.Object ? Limits.IdleTimeout : Limits.LoginTimeout;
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
        if (Tls) c.Socket.StartTls(*Tls, true, "", Limits.LoginTimeout);
        while (!Stopping) {
            reply.clear();
            try {
                TMemoryShare share(TransportUsed);
                std::optional<TRequest> request = ReadRequest(c, frame, share);
                if (!request) break;
                Handle(*request, c, reply);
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
void TMidasServer::SetLimits(const TMidasLimits& limits) { FImpl->Limits = limits; }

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
