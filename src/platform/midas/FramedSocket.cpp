#include "platform/midas/internal/FramedSocket.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include "platform/core/Exceptions.h"

namespace midas {

namespace {

// Frames up to this size are assembled into one buffer and sent with one
// call (as one record inside TLS); larger ones go as header and body.
constexpr std::size_t CoalesceLimit = 16u << 10;
// The receive buffer: large enough for the header and body of a usual call.
constexpr std::size_t InBufferSize = 8u << 10;

// The monotonic clock at its coarse resolution (a few milliseconds): enough
// for deadlines counted in milliseconds, and much cheaper to read than the
// precise one, which every frame would otherwise read on both sides.
std::chrono::steady_clock::time_point Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::chrono::steady_clock::time_point(std::chrono::seconds(now.tv_sec) +
                                                 std::chrono::nanoseconds(now.tv_nsec));
}

// OpenSSL's errors are queued per thread; a TLS call is judged by what it
// adds, so the queue must be empty before it. Looking is much cheaper than
// clearing an empty queue.
void ClearTlsErrors()
{
    if (ERR_peek_error() != 0) ERR_clear_error();
}

// What OpenSSL reported last on this thread, for the message of a failure.
std::string TlsErrorText()
{
    unsigned long last = 0;
    while (const unsigned long e = ERR_get_error()) last = e;
    if (last == 0) return "TLS error";
    const char* reason = ERR_reason_error_string(last);
    return reason ? reason : "TLS error " + std::to_string(last);
}

} // namespace

TFramedSocket::~TFramedSocket()
{
    if (FTls) SSL_free(FTls);
}

void TFramedSocket::MakeBlocking()
{
    if (FBlocking) return;
    std::error_code ignored;
    FSocket.native_non_blocking(false, ignored);
    FBlocking = true;
}

bool TFramedSocket::ArmTimeout(int option, TTimeout& current, TTimeout timeout,
                               std::chrono::steady_clock::time_point deadline, bool first)
{
    TTimeout wanted{0}; // zero waits without limit
    if (timeout.count() > 0) {
        wanted = first ? timeout
                       : std::chrono::duration_cast<TTimeout>(deadline - Now());
        if (wanted.count() <= 0) return false;
    }
    if (wanted == current) return true;
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(wanted.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((wanted.count() % 1000) * 1000);
    if (::setsockopt(FSocket.native_handle(), SOL_SOCKET, option, &tv, sizeof tv) != 0) return true; // the call fails next
    current = wanted;
    return true;
}

bool TFramedSocket::RunFor(const bool& done, TTimeout timeout)
{
    FContext.restart();
    if (timeout.count() > 0)
        FContext.run_for(timeout);
    else
        FContext.run();
    if (done) return true;
    // Timed out: closing cancels the operation; run once more so its handler
    // completes before the buffers it uses go away.
    Close();
    FContext.restart();
    FContext.run();
    return false;
}

void TFramedSocket::Connect(const std::string& host, std::uint16_t port, TTimeout timeout, bool loopbackOnly)
{
    asio::ip::tcp::resolver resolver(FContext);
    std::error_code ec;
    asio::ip::tcp::resolver::results_type endpoints;
    bool done = false;
    resolver.async_resolve(host, std::to_string(port),
                           [&](const std::error_code& e, asio::ip::tcp::resolver::results_type r) {
                               ec = e;
                               endpoints = std::move(r);
                               done = true;
                           });
    FContext.restart();
    if (timeout.count() > 0)
        FContext.run_for(timeout);
    else
        FContext.run();
    if (!done) {
        resolver.cancel();
        FContext.restart();
        FContext.run();
        throw EOleError("Cannot resolve address '" + host + "': timed out");
    }
    if (ec) throw EOleError("Cannot resolve address '" + host + "': " + ec.message());
    std::vector<asio::ip::tcp::endpoint> candidates;
    for (const auto& entry : endpoints)
        if (!loopbackOnly || entry.endpoint().address().is_loopback()) candidates.push_back(entry.endpoint());
    if (candidates.empty()) throw EOleError("The address '" + host + "' names no address of this machine");

    done = false;
    asio::async_connect(FSocket, candidates, [&](const std::error_code& e, const asio::ip::tcp::endpoint&) {
        ec = e;
        done = true;
    });
    if (!RunFor(done, timeout))
        throw EOleError("Cannot connect to " + host + ":" + std::to_string(port) + ": timed out");
    if (ec) {
        Close();
        throw EOleError("Cannot connect to " + host + ":" + std::to_string(port) + ": " + ec.message());
    }
    FSocket.set_option(asio::ip::tcp::no_delay(true), ec);
}

// ---------------------------------------------------------------------------
// System calls within the operation's deadline

void TFramedSocket::BeginOperation(TTimeout timeout)
{
    MakeBlocking();
    FTimeout = timeout;
    if (timeout.count() > 0) FDeadline = Now() + timeout;
    FFirstReceive = FFirstSend = true;
    FTimedOut = FPeerClosed = false;
    FError = 0;
}

template <class TCall>
long TFramedSocket::Bounded(int option, TTimeout& current, bool& first, TCall call)
{
    for (;;) {
        if (!ArmTimeout(option, current, FTimeout, FDeadline, first)) {
            FTimedOut = true;
            return -1;
        }
        first = false;
        const ssize_t r = call();
        if (r >= 0) return r;
        // The socket's timeout passed: the deadline has.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            FTimedOut = true;
            return -1;
        }
        if (errno != EINTR) {
            FError = errno;
            return -1;
        }
    }
}

long TFramedSocket::ReceiveSome(std::uint8_t* data, std::size_t size)
{
    const long r = Bounded(SO_RCVTIMEO, FReceiveTimeout, FFirstReceive,
                           [&] { return ::recv(FSocket.native_handle(), data, size, 0); });
    if (r == 0) FPeerClosed = true;
    return r;
}

long TFramedSocket::SendSome(const std::uint8_t* first, std::size_t firstSize, const std::uint8_t* second,
                             std::size_t secondSize)
{
    iovec parts[2] = {{const_cast<std::uint8_t*>(first), firstSize}, {const_cast<std::uint8_t*>(second), secondSize}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    return Bounded(SO_SNDTIMEO, FSendTimeout, FFirstSend, [&] {
        return secondSize > 0 ? ::sendmsg(FSocket.native_handle(), &message, MSG_NOSIGNAL)
                              : ::send(FSocket.native_handle(), first, firstSize, MSG_NOSIGNAL);
    });
}

// OpenSSL reads and writes its records through these, so every record is
// bounded by the operation's deadline like a plain read or write.
int TFramedSocket::BioRead(BIO* bio, char* data, int size)
{
    BIO_clear_retry_flags(bio);
    auto* self = static_cast<TFramedSocket*>(BIO_get_data(bio));
    return static_cast<int>(self->ReceiveSome(reinterpret_cast<std::uint8_t*>(data), static_cast<std::size_t>(size)));
}

int TFramedSocket::BioWrite(BIO* bio, const char* data, int size)
{
    BIO_clear_retry_flags(bio);
    auto* self = static_cast<TFramedSocket*>(BIO_get_data(bio));
    return static_cast<int>(
        self->SendSome(reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size), nullptr, 0));
}

namespace {

long BioControl(BIO*, int command, long, void*)
{
    // Writes go straight to the socket: there is nothing to flush.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

} // namespace

TFramedSocket::TIo TFramedSocket::TlsFailure(int result)
{
    if (FTimedOut) return TIo::TimedOut;
    // A peer that closes without TLS's closing message ends the stream as a
    // plain close would: the frames tell whether that cut one short.
    if (SSL_get_error(FTls, result) == SSL_ERROR_ZERO_RETURN || FPeerClosed) return TIo::Closed;
    return TIo::Failed;
}

TFramedSocket::TIo TFramedSocket::Receive(std::uint8_t* data, std::size_t size, std::size_t& got)
{
    got = 0;
    if (!FTls) {
        const long r = ReceiveSome(data, size);
        if (r > 0) got = static_cast<std::size_t>(r);
        return r > 0 ? TIo::Done : r == 0 ? TIo::Closed : FTimedOut ? TIo::TimedOut : TIo::Failed;
    }
    ClearTlsErrors();
    const int r = SSL_read(FTls, data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
    if (r <= 0) return TlsFailure(r);
    got = static_cast<std::size_t>(r);
    return TIo::Done;
}

TFramedSocket::TIo TFramedSocket::Send(const std::uint8_t* first, std::size_t firstSize, const std::uint8_t* second,
                                       std::size_t secondSize)
{
    if (firstSize + secondSize <= CoalesceLimit && secondSize > 0) {
        FOut.assign(first, first + firstSize);
        FOut.insert(FOut.end(), second, second + secondSize);
        first = FOut.data();
        firstSize = FOut.size();
        second = nullptr;
        secondSize = 0;
    }
    if (!FTls) {
        // Both parts in one call; what a full socket buffer leaves over
        // follows within the deadline.
        while (firstSize + secondSize > 0) {
            const long r = SendSome(first, firstSize, second, secondSize);
            if (r < 0) return FTimedOut ? TIo::TimedOut : TIo::Failed;
            auto sent = static_cast<std::size_t>(r);
            const std::size_t fromFirst = std::min(sent, firstSize);
            first += fromFirst;
            firstSize -= fromFirst;
            sent -= fromFirst;
            second += sent;
            secondSize -= sent;
        }
        return TIo::Done;
    }
    const auto write = [&](const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            const int chunk = static_cast<int>(std::min<std::size_t>(size, 1u << 30));
            ClearTlsErrors();
            const int r = SSL_write(FTls, data, chunk);
            if (r <= 0) return TlsFailure(r);
            data += r;
            size -= static_cast<std::size_t>(r);
        }
        return TIo::Done;
    };
    const TIo r = write(first, firstSize);
    return r == TIo::Done ? write(second, secondSize) : r;
}

// ---------------------------------------------------------------------------
// TLS

void TFramedSocket::StartTls(asio::ssl::context& context, bool server, const std::string& hostName, TTimeout timeout)
{
    static BIO_METHOD* const method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "framed socket");
        BIO_meth_set_read(m, &TFramedSocket::BioRead);
        BIO_meth_set_write(m, &TFramedSocket::BioWrite);
        BIO_meth_set_ctrl(m, &BioControl);
        return m;
    }();
    SSL* tls = method ? SSL_new(context.native_handle()) : nullptr;
    BIO* bio = tls ? BIO_new(method) : nullptr;
    if (!bio) {
        if (tls) SSL_free(tls);
        Close();
        throw EOleError("TLS handshake failed: " + TlsErrorText());
    }
    BIO_set_data(bio, this);
    BIO_set_init(bio, 1);
    SSL_set_bio(tls, bio, bio);
    FTls = tls;
    // A record is read with one call rather than its header and its body apart.
    SSL_set_read_ahead(FTls, 1);
    if (server) {
        SSL_set_accept_state(FTls);
    } else {
        // The certificate must name the address connected to: an IP address
        // as such, a host name (which also goes out as server name
        // indication, for servers that hold several certificates) as a DNS name.
        X509_VERIFY_PARAM* param = SSL_get0_param(FTls);
        std::error_code notAnAddress;
        asio::ip::make_address(hostName, notAnAddress);
        bool named = false;
        if (!notAnAddress) {
            named = X509_VERIFY_PARAM_set1_ip_asc(param, hostName.c_str()) == 1;
        } else {
            X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            named = X509_VERIFY_PARAM_set1_host(param, hostName.c_str(), hostName.size()) == 1 &&
                    SSL_set_tlsext_host_name(FTls, hostName.c_str()) == 1;
        }
        if (!named) {
            Close();
            throw EOleError("TLS handshake failed: cannot check a certificate for '" + hostName + "'");
        }
        SSL_set_connect_state(FTls);
    }
    BeginOperation(timeout);
    ClearTlsErrors();
    const int r = SSL_do_handshake(FTls);
    if (r == 1) return;
    const TIo failure = TlsFailure(r);
    std::string reason = failure == TIo::Closed ? std::string("connection closed by the peer")
                         : FError != 0          ? std::string(std::strerror(FError))
                                                : TlsErrorText();
    const long verified = SSL_get_verify_result(FTls);
    if (!server && verified != X509_V_OK) reason += std::string(" (") + X509_verify_cert_error_string(verified) + ")";
    Close();
    if (failure == TIo::TimedOut) throw EOleError("TLS handshake timed out");
    throw EOleError("TLS handshake failed: " + reason);
}

// ---------------------------------------------------------------------------
// Frames

namespace {

// The 4-byte big-endian length that goes before a frame's payload.
std::array<std::uint8_t, 4> FrameHeader(std::size_t size)
{
    if (size > UINT32_MAX) throw EOleError("Message too long for one frame");
    const auto n = static_cast<std::uint32_t>(size);
    return {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
            static_cast<std::uint8_t>(n)};
}

} // namespace

void TFramedSocket::WriteFrame(const std::vector<std::uint8_t>& payload, TTimeout timeout)
{
    const auto header = FrameHeader(payload.size());
    BeginOperation(timeout);
    SendDone(Send(header.data(), header.size(), payload.data(), payload.size()));
}

void TFramedSocket::WriteFrames(const std::vector<std::vector<std::uint8_t>>& payloads, TTimeout timeout)
{
    std::vector<std::uint8_t> stream;
    for (const auto& payload : payloads) {
        const auto header = FrameHeader(payload.size());
        stream.insert(stream.end(), header.begin(), header.end());
        stream.insert(stream.end(), payload.begin(), payload.end());
    }
    BeginOperation(timeout);
    SendDone(Send(stream.data(), stream.size(), nullptr, 0));
}

void TFramedSocket::SendDone(TIo r)
{
    if (r == TIo::Done) return;
    const std::string reason = FError != 0 ? std::strerror(FError) : FTls ? TlsErrorText() : "connection closed";
    Close();
    if (r == TIo::TimedOut) throw EOleError("Sending timed out");
    throw EOleError("Connection lost while sending: " + reason);
}

TFramedSocket::TIo TFramedSocket::ReadAtLeast(std::uint8_t* data, std::size_t size, std::size_t minimum,
                                              TTimeout timeout, std::size_t& got)
{
    BeginOperation(timeout);
    got = 0;
    while (got < minimum) {
        std::size_t n = 0;
        const TIo r = Receive(data + got, size - got, n);
        if (r != TIo::Done) return r;
        got += n;
    }
    return TIo::Done;
}

void TFramedSocket::ReadFailed(TIo result, const char* timedOut, const char* closed)
{
    const std::string reason = FError != 0 ? std::strerror(FError) : FTls ? TlsErrorText() : "receive failed";
    Close();
    if (result == TIo::TimedOut) throw EOleError(timedOut);
    if (result == TIo::Closed) throw EOleError(closed);
    throw EOleError("Connection lost while receiving: " + reason);
}

std::optional<std::size_t> TFramedSocket::ReadFrameHeader(TTimeout idleTimeout, TTimeout frameTimeout)
{
    constexpr std::size_t HeaderSize = 4;
    if (Buffered() < HeaderSize) {
        // Whatever is left moves to the front; the read takes as much as the
        // buffer holds, usually the header and all of a short body.
        if (FIn.empty()) FIn.resize(InBufferSize);
        std::copy(FIn.begin() + FInStart, FIn.begin() + FInEnd, FIn.begin());
        FInEnd -= FInStart;
        FInStart = 0;
        std::size_t got = 0;
        // The wait for a frame to begin is the idle one; once a byte came,
        // the rest of the header must follow within the frame's time.
        if (FInEnd == 0) {
            const TIo r = ReadAtLeast(FIn.data(), FIn.size(), 1, idleTimeout, got);
            if (r == TIo::Closed) {
                Close();
                return std::nullopt;
            }
            if (r != TIo::Done) ReadFailed(r, "Waiting for a message timed out", "");
            FInEnd = got;
        }
        if (FInEnd < HeaderSize) {
            const TIo r = ReadAtLeast(FIn.data() + FInEnd, FIn.size() - FInEnd, HeaderSize - FInEnd, frameTimeout, got);
            FInEnd += got;
            if (r != TIo::Done)
                ReadFailed(r, "Receiving a message timed out", "Connection closed inside a frame header");
        }
    }
    const std::uint8_t* header = FIn.data() + FInStart;
    FInStart += HeaderSize;
    return (std::size_t{header[0]} << 24) | (std::size_t{header[1]} << 16) | (std::size_t{header[2]} << 8) |
           std::size_t{header[3]};
}

void TFramedSocket::ReadFrameBody(std::vector<std::uint8_t>& payload, std::size_t length, TTimeout timeout)
{
    // Grows by at most 1 MiB ahead of the bytes received.
    constexpr std::size_t Step = std::size_t{1} << 20;
    // What came with the header first; the rest is read straight into the payload.
    const std::size_t early = std::min(Buffered(), length);
    payload.assign(FIn.begin() + FInStart, FIn.begin() + FInStart + early);
    FInStart += early;
    if (payload.size() == length) return;
    const auto deadline = Now() + timeout;
    while (payload.size() < length) {
        const std::size_t at = payload.size();
        payload.resize(at + std::min(Step, length - at));
        TTimeout left{0};
        if (timeout.count() > 0) {
            left = std::chrono::duration_cast<TTimeout>(deadline - Now());
            if (left.count() <= 0) {
                Close();
                throw EOleError("Receiving a message timed out");
            }
        }
        std::size_t got = 0;
        const TIo r = ReadAtLeast(payload.data() + at, payload.size() - at, payload.size() - at, left, got);
        if (r != TIo::Done) ReadFailed(r, "Receiving a message timed out", "Connection closed inside a frame");
    }
}

bool TFramedSocket::ReadFrame(std::vector<std::uint8_t>& payload, std::size_t maxSize, TTimeout idleTimeout,
                              TTimeout frameTimeout)
{
    const std::optional<std::size_t> n = ReadFrameHeader(idleTimeout, frameTimeout);
    if (!n) return false;
    if (*n > maxSize) {
        Close();
        throw EOleError("Frame of " + std::to_string(*n) + " bytes exceeds the limit of " + std::to_string(maxSize) +
                        " bytes");
    }
    ReadFrameBody(payload, *n, frameTimeout);
    return true;
}

bool TFramedSocket::PeerHasEnded()
{
    if (!IsOpen() || Buffered() > 0) return true;
    std::uint8_t byte = 0;
    const ssize_t r = ::recv(FSocket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return r >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

void TFramedSocket::Close()
{
    std::lock_guard guard(FCloseLock);
    std::error_code ignored;
    if (FSocket.is_open()) {
        FSocket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        FSocket.close(ignored);
    }
}

void TFramedSocket::PostClose()
{
    // Shutting the connection down wakes a read or write waiting on it,
    // which then fails; the descriptor stays the owner's to close.
    std::lock_guard guard(FCloseLock);
    if (FSocket.is_open()) ::shutdown(FSocket.native_handle(), SHUT_RDWR);
}

std::string TFramedSocket::PeerName() const
{
    std::error_code ec;
    const auto ep = FSocket.remote_endpoint(ec);
    if (ec) return "(unknown peer)";
    return ep.address().to_string() + ":" + std::to_string(ep.port());
}

} // namespace midas
