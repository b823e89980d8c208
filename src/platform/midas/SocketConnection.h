#pragma once
// TSocketConnection: the client side of a connection to the application
// server. Open() connects over TCP to Address:Port and asks the server to
// create the object named by ServerName; AppServer() then returns a variant
// holding a proxy whose calls, property reads and writes travel over the
// socket. Arguments of calls are by reference: the values the server's
// object leaves in them are written back into the caller's vector.
//
// Logins: Open() presents the connection's own login when one was set with
// SetLogin, otherwise the process's default login (midas::SetDefaultLogin),
// so a host that logged in once makes every connection its modules open run
// as its user. The server answers the session, whose token Session() shows.
//
// TLS: when TlsCaFile (or, when that is empty, the process's default set
// with midas::SetDefaultTlsCaFile) names a file of PEM certificates, the
// connection runs inside TLS and Open refuses a server whose certificate is
// not signed by one of them or does not name the address connected to.
// Without a CA file a connection (and so its password or session token)
// goes only to this machine (midas::IsLoopbackHost): any other address is
// refused before connecting, unless midas::SetAllowClearTextLogin allows it.
//
// In-process use: the caller may create the application server object itself
// and hand it over with SetAppServer; AppServer() then returns that object
// and no socket is used.
//
// Errors raised by the server's object arrive as EMidasRemoteError (an
// EOleError) with the server's message unchanged. Transport failures and
// timeouts raise EOleError and close the connection.
//
// Reconnecting: a call that finds the connection closed (by a failure of an
// earlier call, or by the server since its last reply: a restart, an idle
// timeout) first connects again and logs in with the session's token, then
// sends; when that fails it raises EOleError saying the connection was lost.
// A call whose reply is cut off is not sent again (it may have run): it
// raises, and the next call reconnects. Only Close() ends a connection for
// good.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Properties.h"
#include "platform/core/StringList.h"
#include "platform/midas/MidasSession.h"

class EMidasRemoteError : public EOleError {
public:
    EMidasRemoteError(std::string message, std::string remoteClassName)
        : EOleError(std::move(message)), RemoteClassName(std::move(remoteClassName)) {}
    // Class name of the exception raised on the server ("EPlatformError" ...).
    std::string RemoteClassName;
};

// Names the application servers a connection may use. Each line of Servers
// is "address" or "address:port"; the connection takes the first.
class TSimpleObjectBroker : public TObject {
    ORVANE_CLASS_INFO
public:
    TStringList& Servers() { return FServers; }
    const TStringList& Servers() const { return FServers; }
    // The first server's line; raises EOleError when the list is empty.
    std::string GetServer() const;

private:
    TStringList FServers;
};

struct TMidasChannel; // the open socket, shared with the proxies handed out

// A late-bound call of the application server object sent ahead of its
// reply (see Open with calls): its method name and arguments, and once
// answered its result and the arguments as the server's object left them
// (ArgsBack), or the server's refusal (the exception's class and message).
struct TMidasCall {
    std::string Name;
    std::vector<Variant> Args;
    bool Answered = false;
    std::vector<Variant> ArgsBack;
    bool Ok = false;
    Variant Result;
    std::string ErrorClass, ErrorMessage;
};
// The most calls that go ahead with one login.
inline constexpr std::size_t MaxCallsAhead = 32;

// Answers of calls kept for a short while (a window's start-up): a call with
// the same method name and arguments as a kept one is answered from it.
class TMidasAnswers {
public:
    // Keeps the answered calls among these, in place of those kept so far.
    void Keep(std::vector<TMidasCall> calls);
    void Add(TMidasCall call);
    void Clear() { FCalls.clear(); }
    // True with the result and the arguments as the server left them when a
    // kept call fits; its refusal raises EMidasRemoteError as the server's
    // reply would. False when none fits.
    bool Answer(std::string_view name, std::vector<Variant>& args, Variant& result) const;

private:
    std::vector<TMidasCall> FCalls;
};

class TSocketConnection : public TObject {
    ORVANE_CLASS_INFO
public:
    TSocketConnection();
    ~TSocketConnection() override; // closes
    TSocketConnection(const TSocketConnection&) = delete;
    TSocketConnection& operator=(const TSocketConnection&) = delete;

    // Connects when not connected yet. The address is Address, or when that
    // is empty the first server of ObjectBroker (whose "address:port" form
    // overrides Port). Raises EOleError when no address or server name is
    // given, the server cannot be reached in ConnectTimeout or refuses to
    // create the object. Nothing is done while a local object is set.
    void Open();
    // Opens as Open does, with the calls written right behind the login in
    // the same write and answered from the replies that follow the login's,
    // so that opening and the calls take one round trip. The server runs
    // them one after the other on the object the login made, as separate
    // calls; a call it refuses is answered with the refusal. When the login
    // fails no call runs and Open raises as above; it raises EOleError, and
    // sends nothing, when there are more than MaxCallsAhead calls or their
    // requests exceed 64 KB. Nothing is called when already connected or a
    // local object is set (the calls stay unanswered).
    void Open(std::vector<TMidasCall>& calls);
    // Drops the socket and any local object. Proxies handed out earlier raise
    // EOleError from then on.
    void Close();
    bool GetConnected() const;
    void SetConnected(bool value);

    // The application server: the local object when one was set, otherwise
    // the proxy of the open connection (opening it first when needed).
    Variant AppServer();
    // Uses obj (a variant holding an automation object) in-process.
    void SetAppServer(const Variant& obj);

    // The login Open presents instead of the process's default login.
    void SetLogin(const TMidasLogin& login);
    // The session of the open connection (Local for an in-process object).
    const TMidasSession& Session() const { return FSession; }

    std::string Address;
    int Port = 0;
    std::string ServerName;
    bool SupportCallbacks = false; // kept for the forms; calls back to the client are not supported
    int ConnectTimeout = 5000;    // milliseconds
    int CallTimeout = 60000;      // milliseconds, for each send and each reply
    std::string TlsCaFile;        // certificate authorities the server's certificate must come from
    TSimpleObjectBroker* ObjectBroker = nullptr; // not owned; clear it before the broker goes away

private:
    std::shared_ptr<TMidasChannel> FChannel;
    IAutoObjectPtr FRemote; // proxy over FChannel
    IAutoObjectPtr FLocal;
    std::optional<TMidasLogin> FLogin;
    TMidasSession FSession;
};

namespace midas {

// The login presented by connections that have none of their own.
void SetDefaultLogin(const TMidasLogin& login);
TMidasLogin DefaultLogin();
// The certificate authorities connections without a TlsCaFile of their own
// check the server with; empty (the default): no TLS.
void SetDefaultTlsCaFile(const std::string& path);
std::string DefaultTlsCaFile();
// True for an address of this machine only: 127.0.0.0/8 and ::1 as written,
// or the name "localhost", which is then connected to only at the loopback
// addresses it resolves to. Other names and addresses (IPv4-mapped ones
// included) are not.
bool IsLoopbackHost(const std::string& host);
// Raises EOleError, naming the settings, when a connection to the host with
// that CA file ("" for none) would send a login in clear text to another
// machine and that is not allowed. Connections check it before connecting;
// a caller may check it before it even asks for the password.
void CheckLoginTransport(const std::string& host, const std::string& caFile);
// Lets connections without TLS go to addresses other than this machine's,
// logins in clear text included (off by default).
void SetAllowClearTextLogin(bool allow);
bool AllowClearTextLogin();
// Checks the login with the server at address:port and returns the session;
// raises EMidasRemoteError when the server refuses it and EOleError when it
// cannot be reached in time.
TMidasSession Login(const std::string& address, int port, const TMidasLogin& login, int timeoutMs = 5000);
// Logs in once and makes the session's token the default login, so that
// every connection opened later runs as that session. Returns the session.
TMidasSession LoginAsDefault(const std::string& address, int port, const TMidasLogin& login, int timeoutMs = 5000);

} // namespace midas
