#pragma once
// A small HTTP/1.1 server for web-service stand-ins: it answers POSTed
// requests one at a time on one thread, one request per connection. Every
// request is bounded: the header's and the body's size and the time the
// client has to send it; a request over a bound is answered with its HTTP
// error (or dropped when the time runs out) and the next is served.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace os {

struct THttpRequest {
    std::string Method, Path;
    std::string Action; // the SOAPAction header without its quotes
    std::string Body;
};

struct THttpAnswer {
    int Status = 200;
    std::string ContentType = "text/xml; charset=UTF-8";
    std::string Body;
};

struct THttpServerLimits {
    std::size_t MaxHeaderBytes = 16u << 10;
    std::size_t MaxBodyBytes = 1u << 20;
    int RequestTimeoutMs = 5000; // to send the whole request
};

class THttpServer {
public:
    using THandler = std::function<THttpAnswer(const THttpRequest&)>;
    THttpServer(THandler handler, THttpServerLimits limits = {});
    ~THttpServer();
    THttpServer(const THttpServer&) = delete;
    THttpServer& operator=(const THttpServer&) = delete;

    // Listens on the IPv4 or IPv6 address and port (0: a free one) and
    // serves on a thread of its own; raises EPlatformError naming the
    // address when it cannot listen.
    void Start(const std::string& address, std::uint16_t port);
    std::uint16_t Port() const { return FPort; }
    void Stop();

private:
    void Serve();
    void Answer(int connection);

    THandler FHandler;
    THttpServerLimits FLimits;
    int FListener = -1;
    std::uint16_t FPort = 0;
    std::atomic<bool> FStopping{false};
    std::thread FThread;
};

} // namespace os
