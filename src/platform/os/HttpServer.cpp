/*
 * Serves HTTP/1.1 POST requests on one background thread. Start binds a listener and launches
 * Serve, which polls every 200 ms so it sees Stop's FStopping flag. Serve accepts connections one
 * at a time and passes each to Answer. Answer reads the request within size and time bounds,
 * parses it into a THttpRequest, calls the handler and sends the THttpAnswer through Reply. Each
 * connection is closed after one exchange.
 */
#include "platform/os/HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"

namespace os {

namespace {

// Unlisted statuses fall back by class: 404 gives "Client Error", 503 "Server Error".
const char* Reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    default: return status < 500 ? "Client Error" : "Server Error";
    }
}

// A failed send just ends the reply, since the connection is closed next. MSG_NOSIGNAL keeps a
// vanished peer from raising SIGPIPE.
void SendAll(int connection, const std::string& data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

void Reply(int connection, const THttpAnswer& answer)
{
    SendAll(connection, "HTTP/1.1 " + std::to_string(answer.Status) + " " + Reason(answer.Status) +
                            "\r\nContent-Type: " + answer.ContentType +
                            "\r\nContent-Length: " + std::to_string(answer.Body.size()) +
                            "\r\nConnection: close\r\n\r\n" + answer.Body);
}

THttpAnswer Error(int status) { return {status, "text/plain; charset=UTF-8", std::string(Reason(status)) + "\n"}; }

} // namespace

THttpServer::THttpServer(THandler handler, THttpServerLimits limits)
    : FHandler(std::move(handler)), FLimits(limits)
{
}

THttpServer::~THttpServer() { Stop(); }

void THttpServer::Start(const std::string& address, std::uint16_t port)
{
    const std::string where = address + ":" + std::to_string(port);
    sockaddr_storage storage{};
    socklen_t size = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        size = sizeof(sockaddr_in);
    } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        size = sizeof(sockaddr_in6);
    } else {
        throw EPlatformError("Cannot listen on " + where + ": not an IP address");
    }
    const int listener = socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) throw EPlatformError("Cannot listen on " + where + ": " + std::strerror(errno));
    const int yes = 1;
    // Lets a restarted server bind the port again while old connections linger in TIME_WAIT.
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (bind(listener, reinterpret_cast<sockaddr*>(&storage), size) != 0 || listen(listener, 16) != 0) {
        const std::string reason = std::strerror(errno);
        close(listener);
        throw EPlatformError("Cannot listen on " + where + ": " + reason);
    }
    // Reads the bound address back, so FPort holds the port the system chose when 0 was asked for.
    getsockname(listener, reinterpret_cast<sockaddr*>(&storage), &size);
    FPort = ntohs(storage.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
    FListener = listener;
    FStopping = false;
    FThread = std::thread([this] { Serve(); });
}

void THttpServer::Stop()
{
    FStopping = true;
    // Joined before the listener is closed, so Serve never polls a closed descriptor. A second
    // Stop finds nothing to join and FListener at -1.
    if (FThread.joinable()) FThread.join();
    if (FListener >= 0) close(FListener);
    FListener = -1;
}

void THttpServer::Serve()
{
    while (!FStopping) {
        pollfd waiting{FListener, POLLIN, 0};
        // The 200 ms timeout bounds how long Stop waits for the loop to see FStopping.
        if (poll(&waiting, 1, 200) <= 0) continue;
        const int connection = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        try {
            Answer(connection);
        } catch (...) {
            // One failed request never stops the server.
        }
        close(connection);
    }
}

void THttpServer::Answer(int connection)
{
    // One deadline covers header and body together, so a slow client holds the single serving
    // thread at most RequestTimeoutMs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FLimits.RequestTimeoutMs);
    std::string data;
    // Reads more of the request; false when the time is up or the client
    // closed.
    auto more = [&]() {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || FStopping) return false;
        pollfd readable{connection, POLLIN, 0};
        // A quiet poll returns true so the caller loops and checks the deadline again, unless the
        // server is stopping.
        if (poll(&readable, 1, static_cast<int>(std::min<long long>(left.count(), 200))) <= 0) return !FStopping;
        char buffer[8192];
        const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        data.append(buffer, static_cast<std::size_t>(n));
        return true;
    };
    std::size_t end;
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
        // Checked before each read, so the buffer passes MaxHeaderBytes by at most one 8192-byte
        // read.
        if (data.size() > FLimits.MaxHeaderBytes) return Reply(connection, Error(431));
        if (!more()) return;
    }
    // The terminator can arrive in the read that crossed the limit, which the loop never checks,
    // so the header length is checked again.
    if (end > FLimits.MaxHeaderBytes) return Reply(connection, Error(431));
    THttpRequest request;
    std::size_t length = 0;
    bool hasLength = false;
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> out;
        for (std::size_t p = 0; p < end;) {
            const std::size_t q = std::min(data.find("\r\n", p), end);
            out.push_back(data.substr(p, q - p));
            p = q + 2;
        }
        return out;
    }();
    if (lines.empty()) return Reply(connection, Error(400));
    // "POST /svc HTTP/1.1" gives s1 = 4 and s2 = 9, so Method "POST" and Path "/svc".
    const std::size_t s1 = lines[0].find(' '), s2 = lines[0].find(' ', s1 + 1);
    if (s1 == std::string::npos || s2 == std::string::npos) return Reply(connection, Error(400));
    request.Method = lines[0].substr(0, s1);
    request.Path = lines[0].substr(s1 + 1, s2 - s1 - 1);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t colon = lines[i].find(':');
        if (colon == std::string::npos) return Reply(connection, Error(400));
        const std::string name = LowerCase(Trim(lines[i].substr(0, colon)));
        const std::string value = Trim(lines[i].substr(colon + 1));
        // A repeated Content-Length takes its last value.
        if (name == "content-length") {
            const auto n = TryStrToInt64(value);
            if (!n || *n < 0) return Reply(connection, Error(400));
            // Refused before any body is read, so an oversized body is never received.
            if (static_cast<std::uint64_t>(*n) > FLimits.MaxBodyBytes) return Reply(connection, Error(413));
            length = static_cast<std::size_t>(*n);
            hasLength = true;
        } else if (name == "soapaction") {
            request.Action = value.size() >= 2 && value.front() == '"' && value.back() == '"'
                                 ? value.substr(1, value.size() - 2)
                                 : value;
        } else if (name == "transfer-encoding") {
            return Reply(connection, Error(411)); // a body of known length only
        }
    }
    if (request.Method != "POST") return Reply(connection, Error(405));
    if (!hasLength) return Reply(connection, Error(411));
    // The body starts at end + 4, past the blank line. Bytes that arrived with the header count
    // toward it; bytes beyond length are ignored.
    while (data.size() - (end + 4) < length)
        if (!more()) return;
    request.Body = data.substr(end + 4, length);
    THttpAnswer answer;
    try {
        answer = FHandler(request);
    } catch (const std::exception&) {
        answer = Error(500);
    }
    Reply(connection, answer);
}

} // namespace os
