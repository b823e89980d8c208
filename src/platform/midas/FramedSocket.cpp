#include "platform/midas/internal/FramedSocket.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

#include "platform/core/Exceptions.h"

namespace midas {

namespace {

// Frames up to this size are assembled into one buffer so that TLS sends
// them as one record; larger ones go as header and body.
constexpr std::size_t CoalesceLimit = 16u << 10;
// The receive buffer: large enough for the header and body of a usual call.
constexpr std::size_t InBufferSize = 8u << 10;

std::error_code LastError() { return {errno, asio::error::get_system_category()}; }

} // namespace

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
                       : std::chrono::duration_cast<TTimeout>(deadline - std::chrono::steady_clock::now());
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

void TFramedSocket::Connect(const std::string& host, std::uint16_t port, TTimeout timeout)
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

    done = false;
    asio::async_connect(FSocket, endpoints, [&](const std::error_code& e, const asio::ip::tcp::endpoint&) {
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

void TFramedSocket::StartTls(asio::ssl::context& context, bool server, const std::string& hostName, TTimeout timeout)
{
    FTls = std::make_unique<asio::ssl::stream<asio::ip::tcp::socket&>>(FSocket, context);
    if (!server) {
        FTls->set_verify_callback(asio::ssl::host_name_verification(hostName));
        // Server name indication, for servers that hold several certificates.
        SSL_set_tlsext_host_name(FTls->native_handle(), hostName.c_str());
    }
    std::error_code ec;
    bool done = false;
    FTls->async_handshake(server ? asio::ssl::stream_base::server : asio::ssl::stream_base::client,
                          [&](const std::error_code& e) {
                              ec = e;
                              done = true;
                          });
    if (!RunFor(done, timeout)) throw EOleError("TLS handshake timed out");
    if (ec) {
        Close();
        throw EOleError("TLS handshake failed: " + ec.message());
    }
}

void TFramedSocket::WriteFrame(const std::vector<std::uint8_t>& payload, TTimeout timeout)
{
    if (payload.size() > UINT32_MAX) throw EOleError("Message too long for one frame");
    const auto n = static_cast<std::uint32_t>(payload.size());
    const std::uint8_t header[4] = {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                                    static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
    std::error_code ec;
    if (FTls) {
        bool done = false;
        const auto written = [&](const std::error_code& e, std::size_t) {
            ec = e;
            done = true;
        };
        if (payload.size() <= CoalesceLimit) {
            FOut.assign(header, header + sizeof header);
            FOut.insert(FOut.end(), payload.begin(), payload.end());
            asio::async_write(*FTls, asio::buffer(FOut), written);
        } else {
            asio::async_write(*FTls, std::array{asio::buffer(header), asio::buffer(payload)}, written);
        }
        if (!RunFor(done, timeout)) throw EOleError("Sending timed out");
    } else {
        // Header and body in one call; a full socket buffer blocks it within
        // the send timeout.
        MakeBlocking();
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        const std::size_t total = sizeof header + payload.size();
        std::size_t sent = 0;
        for (bool first = true; !ec && sent < total; first = false) {
            iovec parts[2];
            std::size_t count = 0;
            if (sent < sizeof header)
                parts[count++] = {const_cast<std::uint8_t*>(header) + sent, sizeof header - sent};
            const std::size_t bodySent = sent < sizeof header ? 0 : sent - sizeof header;
            if (bodySent < payload.size())
                parts[count++] = {const_cast<std::uint8_t*>(payload.data()) + bodySent, payload.size() - bodySent};
            msghdr message{};
            message.msg_iov = parts;
            message.msg_iovlen = count;
            if (!ArmTimeout(SO_SNDTIMEO, FSendTimeout, timeout, deadline, first)) {
                Close();
                throw EOleError("Sending timed out");
            }
            const ssize_t r = ::sendmsg(FSocket.native_handle(), &message, MSG_NOSIGNAL);
            if (r >= 0) {
                sent += static_cast<std::size_t>(r);
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                Close();
                throw EOleError("Sending timed out");
            } else if (errno != EINTR) {
                ec = LastError();
            }
        }
    }
    if (ec) {
        Close();
        throw EOleError("Connection lost while sending: " + ec.message());
    }
}

bool TFramedSocket::ReadAtLeast(asio::mutable_buffer buffer, std::size_t minimum, TTimeout timeout,
                                std::error_code& ec, std::size_t& got)
{
    got = 0;
    if (!FTls) {
        MakeBlocking();
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        auto* at = static_cast<std::uint8_t*>(buffer.data());
        for (bool first = true; got < minimum; first = false) {
            if (!ArmTimeout(SO_RCVTIMEO, FReceiveTimeout, timeout, deadline, first)) {
                Close();
                return false;
            }
            const ssize_t r = ::recv(FSocket.native_handle(), at + got, buffer.size() - got, 0);
            if (r > 0) {
                got += static_cast<std::size_t>(r);
            } else if (r == 0) {
                ec = asio::error::eof;
                break;
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                Close();
                return false;
            } else if (errno != EINTR) {
                ec = LastError();
                break;
            }
        }
        return true;
    }
    bool done = false;
    asio::async_read(*FTls, buffer, asio::transfer_at_least(minimum), [&](const std::error_code& e, std::size_t n) {
        ec = e;
        got = n;
        done = true;
    });
    if (!RunFor(done, timeout)) return false;
    // A TLS peer that closes without its closing message ends the stream too.
    if (ec == asio::ssl::error::stream_truncated) ec = asio::error::eof;
    return true;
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
        std::error_code ec;
        std::size_t got = 0;
        // The wait for a frame to begin is the idle one; once a byte came,
        // the rest of the header must follow within the frame's time.
        if (FInEnd == 0) {
            if (!ReadAtLeast(asio::buffer(FIn), 1, idleTimeout, ec, got))
                throw EOleError("Waiting for a message timed out");
            FInEnd = got;
            if (ec == asio::error::eof && got == 0) {
                Close();
                return std::nullopt;
            }
        }
        if (!ec && FInEnd < HeaderSize) {
            if (!ReadAtLeast(asio::buffer(FIn.data() + FInEnd, FIn.size() - FInEnd), HeaderSize - FInEnd, frameTimeout,
                             ec, got))
                throw EOleError("Receiving a message timed out");
            FInEnd += got;
        }
        if (ec) {
            Close();
            throw EOleError(ec == asio::error::eof ? std::string("Connection closed inside a frame header")
                                                   : "Connection lost while receiving: " + ec.message());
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
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // What came with the header first; the rest is read straight into the payload.
    const std::size_t early = std::min(Buffered(), length);
    payload.assign(FIn.begin() + FInStart, FIn.begin() + FInStart + early);
    FInStart += early;
    while (payload.size() < length) {
        const std::size_t at = payload.size();
        payload.resize(at + std::min(Step, length - at));
        TTimeout left{0};
        if (timeout.count() > 0) {
            left = std::chrono::duration_cast<TTimeout>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                Close();
                throw EOleError("Receiving a message timed out");
            }
        }
        std::error_code ec;
        std::size_t got = 0;
        if (!ReadAtLeast(asio::buffer(payload.data() + at, payload.size() - at), payload.size() - at, left, ec, got))
            throw EOleError("Receiving a message timed out");
        if (ec) {
            Close();
            throw EOleError(ec == asio::error::eof ? std::string("Connection closed inside a frame")
                                                   : "Connection lost while receiving: " + ec.message());
        }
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
