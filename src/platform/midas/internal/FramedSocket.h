#pragma once
// Internal to platform_midas: a TCP socket, optionally inside TLS, that
// exchanges frames (4-byte big-endian length + payload) with blocking calls
// that give up after a timeout. Every read and write is a blocking system
// call bounded by the socket's receive and send timeouts, which are set to
// what is left of the operation's deadline (one call per frame and direction
// when the frame fits the receive buffer). TLS runs OpenSSL on the same
// calls: its records are read and written through a BIO of this socket, so
// the deadline bounds the handshake and every record too. Frames are read
// through a small buffer, so a header and a short body arrive with one read.
// Each socket is driven only by the thread that calls it; PostClose is the
// one call that is safe from any thread (it wakes a blocked read or write,
// which then fails).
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
    ~TFramedSocket();
    TFramedSocket(const TFramedSocket&) = delete;
    TFramedSocket& operator=(const TFramedSocket&) = delete;

    // Raises EOleError when the address does not resolve, the connection is
    // refused or it does not complete in time.
    // loopbackOnly: only the addresses of this machine the name resolves to
    // are tried.
    void Connect(const std::string& host, std::uint16_t port, TTimeout timeout, bool loopbackOnly = false);
    // Runs the TLS handshake on the connected socket; every frame travels
    // inside TLS from then on. A client passes the host name its peer's
    // certificate must name (the context verifies the chain). Raises
    // EOleError, closing the socket, when the handshake fails or times out.
    void StartTls(asio::ssl::context& context, bool server, const std::string& hostName, TTimeout timeout);
    // Sends one frame; raises EOleError on failure or timeout.
    void WriteFrame(const std::vector<std::uint8_t>& payload, TTimeout timeout);
    // Sends several frames back to back with one write (requests pipelined
    // ahead of their replies); raises as WriteFrame.
    void WriteFrames(const std::vector<std::vector<std::uint8_t>>& payloads, TTimeout timeout);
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
    // Between a reply and the next request: true when the peer has closed
    // the connection or sent something unasked (a server only ever answers,
    // so that is its goodbye), found without waiting.
    bool PeerHasEnded();
    void Close();
    void PostClose();
    bool IsOpen() const { return FSocket.is_open(); }
    std::string PeerName() const;

    asio::ip::tcp::socket& Raw() { return FSocket; }

private:
    // How a read or write ended.
    enum class TIo { Done, Closed, TimedOut, Failed };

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
    // The socket runs blocking: the timeouts above bound every call.
    void MakeBlocking();
    // Starts the deadline of one read, write or handshake.
    void BeginOperation(TTimeout timeout);
    // One system call's worth of the TCP stream within the operation's
    // deadline: the count moved, 0 when the peer closed (receiving, with
    // FPeerClosed set), or -1 with FTimedOut or FError set.
    long ReceiveSome(std::uint8_t* data, std::size_t size);
    // Runs call (a system call on the socket) until it succeeds, fails or
    // times out, the socket's timeout option armed before each attempt.
    template <class TCall>
    long Bounded(int option, TTimeout& current, bool& first, TCall call);
    long SendSome(const std::uint8_t* first, std::size_t firstSize, const std::uint8_t* second, std::size_t secondSize);
    // Returns when a send ended Done; otherwise closes the socket and raises
    // EOleError with the reason.
    void SendDone(TIo result);
    // Some bytes of the frames' stream, decrypted when TLS runs.
    TIo Receive(std::uint8_t* data, std::size_t size, std::size_t& got);
    // All of the bytes, as one TLS record when TLS runs and they fit one.
    TIo Send(const std::uint8_t* first, std::size_t firstSize, const std::uint8_t* second, std::size_t secondSize);
    // How the TLS call that answered result failed.
    TIo TlsFailure(int result);
    // Reads at least minimum bytes, at most size, into data within the
    // timeout; got is the count read.
    TIo ReadAtLeast(std::uint8_t* data, std::size_t size, std::size_t minimum, TTimeout timeout, std::size_t& got);
    // The connection's end after a failed read: closes the socket and raises
    // EOleError with the reason; closed names what a clean end interrupted.
    [[noreturn]] void ReadFailed(TIo result, const char* timedOut, const char* closed);

    static int BioRead(BIO* bio, char* data, int size);
    static int BioWrite(BIO* bio, const char* data, int size);

    // Bytes received ahead of what the frames read so far consumed.
    std::size_t Buffered() const { return FInEnd - FInStart; }

    asio::io_context FContext;
    asio::ip::tcp::socket FSocket;
    std::mutex FCloseLock; // closing against PostClose from another thread
    std::vector<std::uint8_t> FIn;   // receive buffer, allocated at the first read
    std::size_t FInStart = 0, FInEnd = 0;
    std::vector<std::uint8_t> FOut;  // a small frame assembled for one send
    bool FBlocking = false;
    TTimeout FReceiveTimeout{-1}, FSendTimeout{-1}; // as last set on the socket; -1 unknown
    // The operation under way: its deadline, whether each direction has made
    // its first call, and why it failed.
    TTimeout FTimeout{0};
    std::chrono::steady_clock::time_point FDeadline;
    bool FFirstReceive = true, FFirstSend = true;
    bool FTimedOut = false;
    bool FPeerClosed = false; // a receive found the end of the stream
    int FError = 0;           // errno of a failed system call
    SSL* FTls = nullptr; // set once TLS runs; owns its BIO
};

} // namespace midas
