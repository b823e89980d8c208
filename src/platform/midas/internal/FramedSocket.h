#pragma once
// Internal to platform_midas: a TCP socket, optionally inside TLS, that
// exchanges frames (4-byte big-endian length + payload) with blocking calls
// that give up after a timeout. Plain TCP uses blocking system calls bounded
// by the socket's receive and send timeouts (one call per frame and direction
// when the frame fits the receive buffer); TLS runs the socket's own
// io_context. Frames are read through a small buffer, so a header and a short
// body arrive with one read. Each socket is
// driven only by the thread that calls it; PostClose is the one call that is
// safe from any thread (it wakes a blocked read or write, which then fails).
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <asio.hpp>
#include <asio/ssl.hpp>

namespace midas {

using TTimeout = std::chrono::milliseconds; // zero = wait without limit

// TLS 1.2 and later only, on both sides.
inline constexpr asio::ssl::context::options TlsOptions =
    asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3 |
    asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1;

class TFramedSocket {
public:
    TFramedSocket() : FSocket(FContext) {}
    TFramedSocket(const TFramedSocket&) = delete;
    TFramedSocket& operator=(const TFramedSocket&) = delete;

    // Raises EOleError when the address does not resolve, the connection is
    // refused or it does not complete in time.
    void Connect(const std::string& host, std::uint16_t port, TTimeout timeout);
    // Runs the TLS handshake on the connected socket; every frame travels
    // inside TLS from then on. A client passes the host name its peer's
    // certificate must name (the context verifies the chain). Raises
    // EOleError, closing the socket, when the handshake fails or times out.
    void StartTls(asio::ssl::context& context, bool server, const std::string& hostName, TTimeout timeout);
    // Sends one frame; raises EOleError on failure or timeout.
    void WriteFrame(const std::vector<std::uint8_t>& payload, TTimeout timeout);
    // Waits up to idleTimeout for a frame to begin and then up to
    // frameTimeout for the rest of its header; returns the length announced,
    // or nothing when the peer closed the connection cleanly between frames.
    // Raises EOleError, with the reason, when a wait times out, the
    // connection ends inside the header or the socket fails.
    std::optional<std::size_t> ReadFrameHeader(TTimeout idleTimeout, TTimeout frameTimeout);
    // Reads a frame body of the length announced, all of it within timeout.
    // The buffer grows with the bytes that arrive, so a length announced but
    // never sent costs nothing. Raises EOleError as ReadFrameHeader.
    void ReadFrameBody(std::vector<std::uint8_t>& payload, std::size_t length, TTimeout timeout);
    // A whole frame: false when the peer closed cleanly between frames;
    // raises EOleError when the length exceeds maxSize and as the two above.
    bool ReadFrame(std::vector<std::uint8_t>& payload, std::size_t maxSize, TTimeout idleTimeout,
                   TTimeout frameTimeout);
    void Close();
    void PostClose();
    bool IsOpen() const { return FSocket.is_open(); }
    std::string PeerName() const;

    asio::ip::tcp::socket& Raw() { return FSocket; }

private:
    // Runs the context until the pending operation sets done, or closes the
    // socket (cancelling it) when the timeout passes first. Returns false on
    // timeout.
    bool RunFor(const bool& done, TTimeout timeout);
    // Sets the socket's receive or send timeout (SO_RCVTIMEO / SO_SNDTIMEO)
    // to the timeout on the first attempt and to what is left until the
    // deadline after that; the value last set is remembered, so the common
    // case costs no system call. False when the deadline has passed.
    bool ArmTimeout(int option, TTimeout& current, TTimeout timeout, std::chrono::steady_clock::time_point deadline,
                    bool first);
    // Plain TCP runs blocking: the timeouts above bound every call.
    void MakeBlocking();
    // Reads at least minimum bytes, at most buffer's size, into buffer;
    // sets the count and the error (eof when the peer closed). False, with
    // the socket closed, when it did not complete in time.
    bool ReadAtLeast(asio::mutable_buffer buffer, std::size_t minimum, TTimeout timeout, std::error_code& ec,
                     std::size_t& got);

    // Bytes received ahead of what the frames read so far consumed.
    std::size_t Buffered() const { return FInEnd - FInStart; }

    asio::io_context FContext;
    asio::ip::tcp::socket FSocket;
    std::mutex FCloseLock; // closing against PostClose from another thread
    std::vector<std::uint8_t> FIn;   // receive buffer, allocated at the first read
    std::size_t FInStart = 0, FInEnd = 0;
    std::vector<std::uint8_t> FOut;  // a small frame assembled for one TLS record
    bool FBlocking = false;
    TTimeout FReceiveTimeout{-1}, FSendTimeout{-1}; // as last set on the socket; -1 unknown
    // Set once TLS runs; declared after the socket it refers to, so it goes first.
    std::unique_ptr<asio::ssl::stream<asio::ip::tcp::socket&>> FTls;
};

} // namespace midas
