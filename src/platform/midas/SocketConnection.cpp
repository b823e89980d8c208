#include "platform/midas/SocketConnection.h"

#include <functional>
#include <mutex>

#include "platform/core/Automation.h"
#include "platform/core/SysUtils.h"
#include "platform/midas/internal/FramedSocket.h"
#include "platform/midas/internal/MidasInternal.h"
#include "platform/midas/internal/Protocol.h"

namespace {

// The fields of a reply map the client reads; others are ignored.
enum TReplyField { rOk, rResult, rArgs, rClass, rMessage, rUser, rCompany, rToken, ReplyFieldCount };
constexpr std::string_view ReplyFieldNames[ReplyFieldCount] = {"ok",      "result", "args",    "class",
                                                               "message", "user",   "company", "token"};

// A reply, checked against the client's limits as a whole and read field by
// field from the bytes received. Raises EOleError when it is malformed.
class TReply : public midas::TCborMessage {
public:
    explicit TReply(std::span<const std::uint8_t> bytes) : TCborMessage(bytes, Limits(), ReplyFieldNames)
    {
        if (!Has(rOk) || !Value(rOk).IsBool()) throw EOleError("Malformed reply from the application server");
        Ok = Value(rOk).Bool("");
    }

    bool Ok = false;

    // A text field; "" when absent or no text.
    std::string Text(TReplyField field)
    {
        if (!Has(field) || !Value(field).IsText()) return {};
        return std::string(Value(field).Text(""));
    }
    // The reader at a field's value; raises EOleError when absent.
    midas::TCborReader& Field(TReplyField field)
    {
        if (!Has(field)) throw EOleError("Reply without '" + std::string(ReplyFieldNames[field]) + "'");
        return Value(field);
    }

private:
    static midas::TDecodeLimits Limits()
    {
        midas::TDecodeLimits limits;
        limits.MaxElements = midas::ClientMaxReplyElements;
        limits.MaxMemory = midas::ClientMaxReplyMemory;
        return limits;
    }
};

// Begins the request map {"op": op, "name": name, ...} of entries items in
// all; the caller writes the others.
void BeginRequest(midas::TCborWriter& out, const char* op, std::string_view name, std::size_t entries)
{
    out.Map(entries);
    out.Entry("op", op);
    out.Entry("name", name);
}

} // namespace

// The socket of an open connection. Proxies share it with the connection,
// so a proxy that outlives Close() or the connection raises instead of
// touching freed memory. One request is on the wire at a time, but for the
// calls a connection sends right behind its login (ExchangeAhead).
struct TMidasChannel {
    // Opens the socket again and logs in as the session when the server has
    // dropped the connection (a restart, an idle timeout); raises EOleError
    // when it cannot. Set once the connection is logged in; Close clears it.
    std::function<void(TMidasChannel&)> Reconnect;
    std::mutex Lock;
    std::unique_ptr<asio::ssl::context> Tls;      // the server's certificate is checked with it
    std::unique_ptr<midas::TFramedSocket> Socket; // null once closed
    midas::TTimeout CallTimeout{60000};
    // The last request's and reply's bytes; kept for the next call unless large.
    std::vector<std::uint8_t> Sent, Received;
    static constexpr std::size_t SmallFrame = 64u << 10;
    std::vector<Variant> Returned; // a reply's arguments while they are decoded

    bool IsOpen()
    {
        std::lock_guard guard(Lock);
        return Socket && Socket->IsOpen();
    }

    void Close()
    {
        std::lock_guard guard(Lock);
        Socket.reset();
        Reconnect = nullptr;
    }

    // As Exchange, under the channel's lock; a connection the server has
    // dropped since the last reply is made again first, so nothing is sent
    // into a connection known to be gone.
    template <class TWrite, class TRead>
    void Call(TWrite&& write, TRead&& read)
    {
        std::lock_guard guard(Lock);
        if (Reconnect && (!Socket || Socket->PeerHasEnded())) {
            Socket.reset();
            Reconnect(*this);
        }
        Exchange(write, read);
    }

    // Sends the request (one CBOR map) that write(TCborWriter&) writes and
    // hands the successful reply to read(TReply&); the caller holds Lock.
    // An error reply raises EMidasRemoteError; a transport failure, a
    // malformed reply or an EOleError from read closes the channel and
    // raises EOleError.
    template <class TWrite, class TRead>
    void Exchange(TWrite&& write, TRead&& read)
    {
        if (!Socket || !Socket->IsOpen()) throw EOleError("Not connected to the application server");
        const auto release = [this] {
            if (Sent.capacity() > SmallFrame) std::vector<std::uint8_t>().swap(Sent);
            if (Received.capacity() > SmallFrame) std::vector<std::uint8_t>().swap(Received);
        };
        Sent.clear();
        midas::TCborWriter out(Sent);
        try {
            write(out); // raises for what cannot travel; nothing has been sent then
        } catch (...) {
            release();
            throw;
        }
        // The server would drop the connection for a longer frame.
        if (Sent.size() > midas::DefaultMaxFrameSize) {
            const std::size_t size = Sent.size();
            release();
            throw EOleError("Request of " + std::to_string(size) + " bytes exceeds the frame limit");
        }
        std::string remoteMessage, remoteClass;
        try {
            Socket->WriteFrame(Sent, CallTimeout);
            if (NextReply(read, remoteClass, remoteMessage)) {
                release();
                return;
            }
        } catch (const EOleError& e) {
            Socket.reset();
            release();
            throw EOleError(e.Message());
        }
        release();
        throw EMidasRemoteError(std::move(remoteMessage), std::move(remoteClass));
    }

    // As Exchange for the request write writes, with the calls sent right
    // behind it in the same write and answered from the replies that follow
    // its own, in order. Raises as Exchange when the first request fails
    // (the calls are then unanswered: a server stops reading after a refusal
    // of the first request of a connection).
    template <class TWrite, class TRead>
    void ExchangeAhead(TWrite&& write, TRead&& read, std::vector<TMidasCall>& calls)
    {
        if (!Socket || !Socket->IsOpen()) throw EOleError("Not connected to the application server");
        if (calls.size() > MaxCallsAhead)
            throw EOleError(std::to_string(calls.size()) + " calls cannot go ahead at once; at most " +
                            std::to_string(MaxCallsAhead));
        std::vector<std::vector<std::uint8_t>> frames(calls.size() + 1);
        midas::TCborWriter first(frames[0]);
        write(first);
        std::size_t total = frames[0].size();
        for (std::size_t i = 0; i < calls.size(); ++i) {
            midas::TCborWriter out(frames[i + 1]);
            WriteInvoke(out, calls[i].Name, calls[i].Args);
            total += frames[i + 1].size();
        }
        // Requests that fit the peer's receive buffer are all read by it
        // while it answers them, so the replies never wait for this write.
        if (total > MaxBytesAhead)
            throw EOleError("Calls of " + std::to_string(total) + " bytes cannot go ahead at once; at most " +
                            std::to_string(MaxBytesAhead));
        std::string remoteMessage, remoteClass;
        bool firstOk = false;
        try {
            Socket->WriteFrames(frames, CallTimeout);
            firstOk = NextReply(read, remoteClass, remoteMessage);
            for (std::size_t i = 0; firstOk && i < calls.size(); ++i) {
                TMidasCall& call = calls[i];
                call.ArgsBack = call.Args;
                call.Ok = NextReply([&](TReply& reply) { ReadInvokeReply(reply, call.Result, call.ArgsBack); },
                                    call.ErrorClass, call.ErrorMessage);
                call.Answered = true;
            }
        } catch (const EOleError& e) {
            Socket.reset();
            throw EOleError(e.Message());
        }
        if (!firstOk) {
            Socket.reset();
            throw EMidasRemoteError(std::move(remoteMessage), std::move(remoteClass));
        }
    }

    // {"op": "invoke", "name": name, "args": [...]}.
    static void WriteInvoke(midas::TCborWriter& out, std::string_view name, const std::vector<Variant>& args)
    {
        BeginRequest(out, "invoke", name, 3);
        out.Text("args");
        out.Array(args.size());
        for (const Variant& arg : args) out.Value(arg);
    }

    // The result and the arguments of an invoke's reply. All arguments are
    // decoded before any is written back, so a bad reply leaves the caller's
    // values untouched.
    void ReadInvokeReply(TReply& reply, Variant& result, std::vector<Variant>& args)
    {
        result = midas::ReadVariant(reply.Field(rResult));
        midas::TCborReader& in = reply.Field(rArgs);
        if (!in.IsArray() || in.ArrayHead("") != args.size())
            throw EOleError("Reply carries the wrong number of arguments");
        std::vector<Variant>& back = Returned;
        back.clear();
        back.resize(args.size());
        for (Variant& arg : back) arg = midas::ReadVariant(in);
        for (std::size_t i = 0; i < args.size(); ++i) args[i] = std::move(back[i]);
        back.clear();
    }

private:
    static constexpr std::size_t MaxBytesAhead = 64u << 10;

    // Reads the next reply: a successful one goes to read(TReply&) and gives
    // true; an error reply gives false with the server's exception class and
    // message. Raises EOleError when the connection fails or the reply is
    // malformed.
    template <class TRead>
    bool NextReply(TRead&& read, std::string& remoteClass, std::string& remoteMessage)
    {
        if (!Socket->ReadFrame(Received, midas::DefaultMaxFrameSize, CallTimeout, CallTimeout))
            throw EOleError("The application server closed the connection");
        TReply reply(Received);
        if (reply.Ok) {
            read(reply);
            return true;
        }
        remoteMessage = reply.Text(rMessage);
        remoteClass = reply.Text(rClass);
        return false;
    }
};

namespace {

std::mutex GDefaultLoginLock; // also guards GDefaultTlsCaFile and GAllowClearText
TMidasLogin GDefaultLogin;
std::string GDefaultTlsCaFile;
bool GAllowClearText = false;

// The first request of a connection: "connect" (with the class name) or
// "login", carrying the login's fields.
void WriteLoginRequest(midas::TCborWriter& out, const char* op, const TMidasLogin& login, std::string_view className)
{
    out.Map(className.empty() ? 4 : 5);
    out.Entry("op", op);
    out.Entry("user", login.User);
    out.Entry("company", login.Company);
    if (!login.Token.empty())
        out.Entry("token", login.Token);
    else
        out.Entry("password", login.Password);
    if (!className.empty()) out.Entry("name", className);
}

// Logs in with the first request of the channel, the calls sent right
// behind it; returns the session.
TMidasSession LogIn(TMidasChannel& channel, const char* op, const TMidasLogin& login, std::string_view className,
                    std::vector<TMidasCall>& calls)
{
    TMidasSession session;
    std::lock_guard guard(channel.Lock);
    channel.ExchangeAhead([&](midas::TCborWriter& out) { WriteLoginRequest(out, op, login, className); },
                          [&](TReply& reply) {
                              session.User = reply.Text(rUser);
                              session.Company = reply.Text(rCompany);
                              session.Token = reply.Text(rToken);
                          },
                          calls);
    return session;
}

// Connects the channel's socket to host:port (inside TLS when a CA file is
// given, as OpenChannel).
void OpenSocket(TMidasChannel& channel, const std::string& host, int port, const std::string& caFile,
                int connectTimeoutMs)
{
    midas::CheckLoginTransport(host, caFile);
    const bool loopback = midas::IsLoopbackHost(host);
    const midas::TTimeout connectTimeout{connectTimeoutMs > 0 ? connectTimeoutMs : 0};
    if (!caFile.empty() && !channel.Tls) {
        auto tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
        try {
            tls->set_options(midas::TlsOptions);
            tls->load_verify_file(caFile);
            tls->set_verify_mode(asio::ssl::verify_peer);
        } catch (const std::system_error& e) {
            throw EOleError("Cannot read the certificate authority file '" + caFile + "': " + e.what());
        }
        channel.Tls = std::move(tls);
    }
    auto socket = std::make_unique<midas::TFramedSocket>();
    // Without TLS a name such as localhost is only ever connected to on this machine.
    socket->Connect(host, static_cast<std::uint16_t>(port), connectTimeout, caFile.empty() && loopback);
    if (channel.Tls) socket->StartTls(*channel.Tls, false, host, connectTimeout);
    channel.Socket = std::move(socket);
}

// An open channel to host:port, inside TLS when a CA file is given: the
// server must then present a certificate for host signed by that CA. Raises
// EOleError when it cannot be reached or its certificate is refused.
std::shared_ptr<TMidasChannel> OpenChannel(const std::string& host, int port, const std::string& caFile,
                                           int connectTimeoutMs, int callTimeoutMs)
{
    auto channel = std::make_shared<TMidasChannel>();
    channel->CallTimeout = midas::TTimeout{callTimeoutMs > 0 ? callTimeoutMs : 0};
    OpenSocket(*channel, host, port, caFile, connectTimeoutMs);
    return channel;
}

class TRemoteAppServer : public IAutoObject {
public:
    explicit TRemoteAppServer(std::shared_ptr<TMidasChannel> channel) : FChannel(std::move(channel)) {}

    Variant Invoke(std::string_view name, std::vector<Variant>& args) override
    {
        Variant result;
        FChannel->Call([&](midas::TCborWriter& out) { TMidasChannel::WriteInvoke(out, name, args); },
                       [&](TReply& reply) { FChannel->ReadInvokeReply(reply, result, args); });
        return result;
    }

    Variant GetProperty(std::string_view name) override
    {
        Variant result;
        FChannel->Call([&](midas::TCborWriter& out) { BeginRequest(out, "get", name, 2); },
                       [&](TReply& reply) { result = midas::ReadVariant(reply.Field(rResult)); });
        return result;
    }

    void SetProperty(std::string_view name, const Variant& value) override
    {
        FChannel->Call(
            [&](midas::TCborWriter& out) {
                BeginRequest(out, "set", name, 3);
                out.Text("value");
                out.Value(value);
            },
            [](TReply&) {});
    }

private:
    std::shared_ptr<TMidasChannel> FChannel;
};

} // namespace

// ---------------------------------------------------------------------------
// TMidasAnswers

void TMidasAnswers::Keep(std::vector<TMidasCall> calls)
{
    FCalls.clear();
    for (TMidasCall& call : calls)
        if (call.Answered) FCalls.push_back(std::move(call));
}

void TMidasAnswers::Add(TMidasCall call)
{
    if (call.Answered) FCalls.push_back(std::move(call));
}

bool TMidasAnswers::Answer(std::string_view name, std::vector<Variant>& args, Variant& result) const
{
    for (const TMidasCall& call : FCalls) {
        if (call.Name != name || call.Args != args) continue;
        if (!call.Ok) throw EMidasRemoteError(call.ErrorMessage, call.ErrorClass);
        args = call.ArgsBack;
        result = call.Result;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// TSimpleObjectBroker

const TClassInfo& TSimpleObjectBroker::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TSimpleObjectBroker>("TSimpleObjectBroker", TObject::StaticClass()).Build();
    return info;
}

std::string TSimpleObjectBroker::GetServer() const
{
    for (int i = 0; i < FServers.Count(); ++i)
        if (!Trim(FServers[i]).empty()) return Trim(FServers[i]);
    throw EOleError("The object broker names no server");
}

// ---------------------------------------------------------------------------
// TSocketConnection

const TClassInfo& TSocketConnection::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TSocketConnection>("TSocketConnection", TObject::StaticClass())
            .Field<std::string>("Address", &TSocketConnection::Address)
            .Field<int>("Port", &TSocketConnection::Port)
            .Field<std::string>("ServerName", &TSocketConnection::ServerName)
            .Field<bool>("SupportCallbacks", &TSocketConnection::SupportCallbacks)
            .Field<int>("ConnectTimeout", &TSocketConnection::ConnectTimeout)
            .Field<int>("CallTimeout", &TSocketConnection::CallTimeout)
            .Field<std::string>("TlsCaFile", &TSocketConnection::TlsCaFile)
            .Field<TSimpleObjectBroker*>("ObjectBroker", &TSocketConnection::ObjectBroker)
            .Prop<bool>("Connected", &TSocketConnection::GetConnected, &TSocketConnection::SetConnected)
            .Build();
    return info;
}

TSocketConnection::TSocketConnection() = default;

TSocketConnection::~TSocketConnection() { Close(); }

void TSocketConnection::Open()
{
    std::vector<TMidasCall> none;
    Open(none);
}

void TSocketConnection::Open(std::vector<TMidasCall>& calls)
{
    if (GetConnected()) return;
    std::string host = Trim(Address);
    int port = Port;
    if (host.empty() && ObjectBroker) {
        host = ObjectBroker->GetServer();
        const auto colon = host.rfind(':');
        if (colon != std::string::npos) {
            const auto p = TryStrToInt(host.substr(colon + 1));
            if (!p || *p <= 0 || *p > 65535) throw EOleError("Bad port in object broker entry '" + host + "'");
            port = *p;
            host = Trim(host.substr(0, colon));
        }
    }
    if (host.empty()) throw EOleError("No address given for the socket connection");
    if (port <= 0 || port > 65535) throw EOleError("No valid port given for the socket connection");
    if (Trim(ServerName).empty()) throw EOleError("No server name given for the socket connection");

    const std::string caFile = TlsCaFile.empty() ? midas::DefaultTlsCaFile() : TlsCaFile;
    auto channel = OpenChannel(host, port, caFile, ConnectTimeout, CallTimeout);
    const TMidasLogin login = FLogin ? *FLogin : midas::DefaultLogin();
    const std::string className = Trim(ServerName);
    try {
        FSession = LogIn(*channel, "connect", login, className, calls);
    } catch (...) {
        channel->Close();
        throw;
    }
    // Made again as the same session: its token stands for the password.
    TMidasLogin again = login;
    if (!FSession.Token.empty()) {
        again.Password.clear();
        again.Token = FSession.Token;
    }
    channel->Reconnect = [host, port, caFile, timeout = ConnectTimeout, again, className](TMidasChannel& c) {
        try {
            OpenSocket(c, host, port, caFile, timeout);
            c.Exchange([&](midas::TCborWriter& out) { WriteLoginRequest(out, "connect", again, className); },
                       [](TReply&) {});
        } catch (const EOleError& e) {
            c.Socket.reset();
            throw EOleError("The connection to the application server was lost and cannot be made again: " +
                            e.Message());
        }
    };
    FChannel = std::move(channel);
    FRemote = std::make_shared<TRemoteAppServer>(FChannel);
}

void TSocketConnection::Close()
{
    if (FChannel) FChannel->Close();
    FChannel.reset();
    FRemote.reset();
    FLocal.reset();
    FSession = TMidasSession{};
}

bool TSocketConnection::GetConnected() const { return FLocal || (FChannel && FChannel->IsOpen()); }

void TSocketConnection::SetConnected(bool value)
{
    if (value)
        Open();
    else
        Close();
}

Variant TSocketConnection::AppServer()
{
    if (FLocal) return Variant(FLocal);
    if (!GetConnected()) Open();
    return Variant(FRemote);
}

void TSocketConnection::SetAppServer(const Variant& obj)
{
    IAutoObjectPtr object = VarToAutoObject(obj);
    Close();
    FLocal = std::move(object);
    FSession.Local = true;
}

void TSocketConnection::SetLogin(const TMidasLogin& login) { FLogin = login; }

// ---------------------------------------------------------------------------
// Logins

namespace midas {

void SetDefaultLogin(const TMidasLogin& login)
{
    std::lock_guard guard(GDefaultLoginLock);
    GDefaultLogin = login;
}

TMidasLogin DefaultLogin()
{
    std::lock_guard guard(GDefaultLoginLock);
    return GDefaultLogin;
}

void SetDefaultTlsCaFile(const std::string& path)
{
    std::lock_guard guard(GDefaultLoginLock);
    GDefaultTlsCaFile = path;
}

std::string DefaultTlsCaFile()
{
    std::lock_guard guard(GDefaultLoginLock);
    return GDefaultTlsCaFile;
}

bool IsLoopbackHost(const std::string& host)
{
    if (SameText(host, "localhost")) return true;
    std::error_code ec;
    const asio::ip::address a = asio::ip::make_address(host, ec);
    return !ec && a.is_loopback() && !(a.is_v6() && a.to_v6().is_v4_mapped());
}

void CheckLoginTransport(const std::string& host, const std::string& caFile)
{
    if (caFile.empty() && !IsLoopbackHost(host) && !AllowClearTextLogin())
        throw EOleError("Refusing to log in to '" + host +
                        "' without TLS: the password would cross the network in clear text. Set TlsCaFile (the "
                        "certificate authority of the server's certificate) in [Server Information] of OrvaneC.ini, "
                        "or AllowClearTextLogin=1 there to accept the risk");
}

void SetAllowClearTextLogin(bool allow)
{
    std::lock_guard guard(GDefaultLoginLock);
    GAllowClearText = allow;
}

bool AllowClearTextLogin()
{
    std::lock_guard guard(GDefaultLoginLock);
    return GAllowClearText;
}

TMidasSession Login(const std::string& address, int port, const TMidasLogin& login, int timeoutMs)
{
    if (Trim(address).empty()) throw EOleError("No address given for the login");
    if (port <= 0 || port > 65535) throw EOleError("No valid port given for the login");
    auto channel = OpenChannel(Trim(address), port, DefaultTlsCaFile(), timeoutMs, timeoutMs);
    std::vector<TMidasCall> none;
    const TMidasSession session = LogIn(*channel, "login", login, "", none);
    channel->Close();
    return session;
}

TMidasSession LoginAsDefault(const std::string& address, int port, const TMidasLogin& login, int timeoutMs)
{
    const TMidasSession session = Login(address, port, login, timeoutMs);
    TMidasLogin next = login;
    if (!session.Token.empty()) { // the password is not kept once a token stands for it
        next.Password.clear();
        next.Token = session.Token;
    }
    SetDefaultLogin(next);
    return session;
}

} // namespace midas
