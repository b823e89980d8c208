#include "platform/midas/internal/FramedSocket.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/core/Exceptions.h"

namespace midas {

namespace {

// Milliseconds left until the deadline for poll: -1 waits without limit,
// 0 when it has passed.
int PollTimeout(TTimeout timeout, std::chrono::steady_clock::time_point deadline)
{
    if (timeout.count() <= 0) return -1;
    const auto left = std::chrono::duration_cast<TTimeout>(deadline - std::chrono::steady_clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, INT32_MAX));
}

bool WouldBlock(const std::error_code& ec)
{
    return ec == asio::error::would_block || ec == asio::error::try_again;
}

} // namespace

bool TFramedSocket::WaitReady(short events, TTimeout timeout, std::chrono::steady_clock::time_point deadline)
{
    pollfd p{FSocket.native_handle(), events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, PollTimeout(timeout, deadline));
        if (r > 0) return true; // ready, or an error or hang-up the next call reports
        if (r == 0) {
            Close();
            return false;
        }
        if (errno != EINTR) return true;
    }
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
    const std::array<asio::const_buffer, 2> buffers = {asio::buffer(header), asio::buffer(payload)};
    std::error_code ec;
    if (FTls) {
        bool done = false;
        asio::async_write(*FTls, buffers, [&](const std::error_code& e, std::size_t) {
            ec = e;
            done = true;
        });
        if (!RunFor(done, timeout)) throw EOleError("Sending timed out");
    } else {
        // Non-blocking writes, waiting with poll only when the socket's
        // buffer is full.
        if (!FSocket.non_blocking()) FSocket.non_blocking(true, ec);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        const std::size_t total = sizeof header + payload.size();
        std::size_t sent = 0;
        while (!ec && sent < total) {
            std::array<asio::const_buffer, 2> rest = buffers;
            if (sent < sizeof header)
                rest[0] = asio::buffer(header + sent, sizeof header - sent);
            else
                rest = {asio::buffer(payload.data() + (sent - sizeof header), total - sent), asio::const_buffer()};
            sent += FSocket.write_some(rest, ec);
            if (WouldBlock(ec)) {
                ec.clear();
                if (!WaitReady(POLLOUT, timeout, deadline)) throw EOleError("Sending timed out");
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
        // Non-blocking reads, waiting with poll only when nothing has come.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        auto* at = static_cast<std::uint8_t*>(buffer.data());
        if (!FSocket.non_blocking()) FSocket.non_blocking(true, ec);
        while (!ec && got < minimum) {
            got += FSocket.read_some(asio::buffer(at + got, buffer.size() - got), ec);
            if (WouldBlock(ec)) {
                ec.clear();
                if (!WaitReady(POLLIN, timeout, deadline)) return false;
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
    std::uint8_t header[4];
    std::error_code ec;
    std::size_t got = 0;
    // The wait for a frame to begin is the idle one; once a byte came, the
    // rest of the header must follow within the frame's time.
    if (!ReadAtLeast(asio::buffer(header), 1, idleTimeout, ec, got)) throw EOleError("Waiting for a message timed out");
    if (ec == asio::error::eof && got == 0) {
        Close();
        return std::nullopt;
    }
    std::size_t more = 0;
    if (!ec && got < sizeof header &&
        !ReadAtLeast(asio::buffer(header + got, sizeof header - got), sizeof header - got, frameTimeout, ec, more))
        throw EOleError("Receiving a message timed out");
    if (ec) {
        Close();
        throw EOleError(ec == asio::error::eof ? std::string("Connection closed inside a frame header")
                                               : "Connection lost while receiving: " + ec.message());
    }
    return (std::size_t{header[0]} << 24) | (std::size_t{header[1]} << 16) | (std::size_t{header[2]} << 8) |
           std::size_t{header[3]};
}

void TFramedSocket::ReadFrameBody(std::vector<std::uint8_t>& payload, std::size_t length, TTimeout timeout)
{
    // Grows by at most 1 MiB ahead of the bytes received.
    constexpr std::size_t Step = std::size_t{1} << 20;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    payload.clear();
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
