#pragma once
// A client of the framed CBOR protocol that writes whatever bytes it is
// given, the way any program on the network could, and reads framed replies.
#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <vector>

#include <asio.hpp>
#include <nlohmann/json.hpp>

namespace midastest {

// A client that writes whatever bytes it is given and reads framed replies.
class TRawClient {
public:
    // from: the local address the connection comes from ("127.0.0.2": another
    // client of this machine); empty: the system's choice.
    explicit TRawClient(int port, const char* from = "") : FSocket(FContext)
    {
        if (*from) {
            FSocket.open(asio::ip::tcp::v4());
            FSocket.bind({asio::ip::make_address(from), 0});
        }
        FSocket.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
        // Reads give up after 20 s rather than hang the test.
        timeval tv{20, 0};
        setsockopt(FSocket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    void Send(const std::vector<std::uint8_t>& bytes) { asio::write(FSocket, asio::buffer(bytes)); }
    void SendFrame(const nlohmann::json& message) { Send(Frame(nlohmann::json::to_cbor(message))); }
    // The next reply; nothing when the server closed the connection first.
    std::optional<nlohmann::json> ReadReply()
    {
        std::uint8_t header[4];
        std::error_code ec;
        asio::read(FSocket, asio::buffer(header), ec);
        if (ec) return std::nullopt;
        std::vector<std::uint8_t> payload((std::size_t{header[0]} << 24) | (std::size_t{header[1]} << 16) |
                                          (std::size_t{header[2]} << 8) | header[3]);
        asio::read(FSocket, asio::buffer(payload), ec);
        if (ec) return std::nullopt;
        return nlohmann::json::from_cbor(payload);
    }
    // True when the server closed the connection (reads until end of stream).
    bool ClosedByServer()
    {
        std::error_code ec;
        std::uint8_t b[4096];
        while (!ec) FSocket.read_some(asio::buffer(b), ec);
        return ec == asio::error::eof || ec == asio::error::connection_reset;
    }

    void Close() { FSocket.close(); }
    asio::ip::tcp::socket& Socket() { return FSocket; }

    // A frame header announcing length bytes, followed by payload.
    static std::vector<std::uint8_t> Frame(const std::vector<std::uint8_t>& payload,
                                           std::optional<std::uint32_t> length = std::nullopt)
    {
        const std::uint32_t n = length ? *length : static_cast<std::uint32_t>(payload.size());
        std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                                         static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
        out.insert(out.end(), payload.begin(), payload.end());
        return out;
    }

private:
    asio::io_context FContext;
    asio::ip::tcp::socket FSocket;
};

} // namespace midastest
