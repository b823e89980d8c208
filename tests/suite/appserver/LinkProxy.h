#pragma once
// A loopback proxy to a server port that stands for the network between a
// client and a distant server: every byte reaches the other side oneWay
// after it was sent, in either direction, and a new connection costs the
// round trip of its handshake before its first byte leaves the client. It
// counts the round trips clients make: each connection (its handshake) and
// each turn of a connection, that is each time a client sends after the
// server has answered (or first), however many frames or chunks the turn
// carries. Used by the benchmarks of the window over a slow link and by the
// tests that count the window's exchanges on the real socket path.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace appservertest {

class TLinkProxy {
public:
    TLinkProxy(int targetPort, std::chrono::milliseconds oneWay) : FTarget(targetPort), FDelay(oneWay)
    {
        FListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = Loopback(0);
        socklen_t length = sizeof address;
        if (FListener < 0 || ::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(FListener, 16) != 0 ||
            ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("the proxy cannot listen");
        FPort = ntohs(address.sin_port);
        FAcceptor = std::thread([this] { Accept(); });
    }
    ~TLinkProxy()
    {
        ::shutdown(FListener, SHUT_RDWR); // wakes the accepting thread
        FAcceptor.join();
        std::vector<std::shared_ptr<TConnection>> connections;
        {
            std::lock_guard guard(FLock);
            connections = FConnections;
        }
        for (auto& c : connections) c->Stop();
        for (auto& c : connections) c->Join();
        ::close(FListener);
    }
    TLinkProxy(const TLinkProxy&) = delete;
    TLinkProxy& operator=(const TLinkProxy&) = delete;

    int Port() const { return FPort; }
    // Handshakes plus turns, since the proxy started.
    long RoundTrips() const { return FConnectionsMade + FTurns; }
    long Connections() const { return FConnectionsMade; }

private:
    struct TChunk {
        std::chrono::steady_clock::time_point Due;
        std::vector<char> Bytes;
    };
    // One direction of a connection: a reader that stamps each chunk with
    // the time it is due on the other side, and a writer that sends it then.
    struct TDirection {
        std::mutex Lock;
        std::condition_variable Ready;
        std::deque<TChunk> Queue;
        bool Ended = false;
    };
    struct TConnection {
        int Client = -1, Server = -1;
        TDirection Up, Down; // client to server, server to client
        std::atomic<bool> ServerSpokeLast{true}; // so that the client's first bytes begin a turn
        std::vector<std::thread> Threads;
        void Stop()
        {
            ::shutdown(Client, SHUT_RDWR);
            ::shutdown(Server, SHUT_RDWR);
        }
        void Join()
        {
            for (auto& t : Threads) t.join();
            ::close(Client);
            ::close(Server);
        }
    };

    static sockaddr_in Loopback(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        return address;
    }

    void Accept()
    {
        for (;;) {
            const int client = ::accept(FListener, nullptr, nullptr);
            if (client < 0) return;
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in target = Loopback(FTarget);
            if (::connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            const int on = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            ++FConnectionsMade;
            auto c = std::make_shared<TConnection>();
            c->Client = client;
            c->Server = server;
            // The client's first byte could leave only after the handshake's
            // round trip.
            const auto opened = std::chrono::steady_clock::now() + 2 * FDelay;
            TConnection* raw = c.get();
            c->Threads.emplace_back([this, raw, opened] { Read(*raw, raw->Client, raw->Up, true, opened); });
            c->Threads.emplace_back([raw] { Write(raw->Up, raw->Server); });
            c->Threads.emplace_back([this, raw] { Read(*raw, raw->Server, raw->Down, false, {}); });
            c->Threads.emplace_back([raw] { Write(raw->Down, raw->Client); });
            std::lock_guard guard(FLock);
            FConnections.push_back(std::move(c));
        }
    }

    void Read(TConnection& c, int from, TDirection& d, bool fromClient, std::chrono::steady_clock::time_point notBefore)
    {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t n = ::recv(from, buffer.data(), buffer.size(), 0);
            if (n <= 0) break;
            if (fromClient && c.ServerSpokeLast.exchange(false)) ++FTurns;
            if (!fromClient) c.ServerSpokeLast = true;
            auto due = std::chrono::steady_clock::now() + FDelay;
            if (due < notBefore + FDelay) due = notBefore + FDelay;
            std::lock_guard guard(d.Lock);
            d.Queue.push_back({due, std::vector<char>(buffer.begin(), buffer.begin() + n)});
            d.Ready.notify_one();
        }
        std::lock_guard guard(d.Lock);
        d.Ended = true;
        d.Ready.notify_one();
    }

    // Sends each chunk when it is due; the end of one direction ends both.
    static void Write(TDirection& d, int to)
    {
        for (;;) {
            TChunk chunk;
            {
                std::unique_lock lock(d.Lock);
                d.Ready.wait(lock, [&] { return d.Ended || !d.Queue.empty(); });
                if (d.Queue.empty()) break;
                chunk = std::move(d.Queue.front());
                d.Queue.pop_front();
            }
            std::this_thread::sleep_until(chunk.Due);
            if (::send(to, chunk.Bytes.data(), chunk.Bytes.size(), MSG_NOSIGNAL) !=
                static_cast<ssize_t>(chunk.Bytes.size()))
                break;
        }
        ::shutdown(to, SHUT_RDWR);
    }

    const int FTarget;
    const std::chrono::milliseconds FDelay;
    int FListener = -1;
    int FPort = 0;
    std::atomic<long> FConnectionsMade{0}, FTurns{0};
    std::thread FAcceptor;
    std::mutex FLock;
    std::vector<std::shared_ptr<TConnection>> FConnections;
};

} // namespace appservertest
