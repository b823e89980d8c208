/*
 * Runs a minimal SMTP responder on a background thread, so a test can point a mail client at
 * Port() and read the results from Mails(). The constructor binds the listener and starts Serve,
 * which accepts connections one after another and passes each to Converse. Converse fills a
 * TReceivedMail and appends it to FMails under FLock. Stop, also run by the destructor, shuts the
 * listener down and joins the thread.
 */
#pragma once
// A small SMTP server on a loopback port for the tests: it serves one
// connection at a time, accepts every sender, receiver and message, and
// keeps what it was given.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace smtptest {

struct TReceivedMail {
    std::string From;
    std::vector<std::string> To;
    std::string Data; // headers and body as sent, without the final "."
};

class TSmtpSink {
public:
    TSmtpSink()
    {
        FListener = socket(AF_INET, SOCK_STREAM, 0);
        // Zero-initialised, so port 0 asks the system for a free port; getsockname then reads back
        // the one it chose.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (FListener < 0 || bind(FListener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(FListener, 4) != 0 || getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("the SMTP sink cannot listen");
        FPort = ntohs(address.sin_port);
        FThread = std::thread([this] { Serve(); });
    }
    ~TSmtpSink() { Stop(); }
    TSmtpSink(const TSmtpSink&) = delete;
    TSmtpSink& operator=(const TSmtpSink&) = delete;

    int Port() const { return FPort; }
    // Stops listening; the port refuses connections from then on.
    void Stop()
    {
        // exchange makes any later call, such as the destructor after an explicit Stop, return at
        // once.
        if (FStopped.exchange(true)) return;
        // Shutting the listener down makes the blocked accept fail, so Serve leaves its loop and
        // join can return.
        shutdown(FListener, SHUT_RDWR);
        FThread.join();
        close(FListener);
    }
    // Returns a copy taken under FLock, because the server thread may append at the same time.
    std::vector<TReceivedMail> Mails() const
    {
        std::lock_guard guard(FLock);
        return FMails;
    }

private:
    void Serve()
    {
        while (!FStopped) {
            const int c = accept(FListener, nullptr, nullptr);
            if (c < 0) break;
            Converse(c);
            close(c);
        }
    }
    void Converse(int c)
    {
        std::string buffer;
        auto send = [c](const std::string& line) { return write(c, line.data(), line.size()) >= 0; };
        // Yields the text before the marker and drops the marker. Bytes after it stay in buffer
        // for the next call, so pipelined commands are kept. Returns false if the peer closes or
        // read fails.
        auto readUntil = [&](const std::string& end, std::string& out) {
            for (;;) {
                const std::size_t at = buffer.find(end);
                if (at != std::string::npos) {
                    out = buffer.substr(0, at);
                    buffer.erase(0, at + end.size());
                    return true;
                }
                char chunk[4096];
                const ssize_t n = read(c, chunk, sizeof chunk);
                if (n <= 0) return false;
                buffer.append(chunk, static_cast<std::size_t>(n));
            }
        };
        TReceivedMail mail;
        std::string line;
        send("220 sink ready\r\n");
        while (readUntil("\r\n", line)) {
            // Commands are told apart by their first four characters only. Anything else, such as
            // EHLO, still gets the 250 reply below.
            const std::string verb = line.substr(0, 4);
            if (verb == "QUIT") {
                send("221 bye\r\n");
                return;
            } else if (verb == "MAIL") {
                mail = {};
                // With no colon, npos + 1 wraps to 0, so the whole line is kept.
                mail.From = line.substr(line.find(':') + 1);
            } else if (verb == "RCPT") {
                mail.To.push_back(line.substr(line.find(':') + 1));
            } else if (verb == "DATA") {
                send("354 go on\r\n");
                // The data ends with a line holding a single ".".
                buffer.insert(0, "\r\n");
                // The inserted CRLF lets the terminator match even when "." is the first data
                // line. For example, "Subject: x\r\n.\r\n" yields "\r\nSubject: x", and the erase
                // strips the added CRLF.
                if (!readUntil("\r\n.\r\n", mail.Data)) return;
                mail.Data.erase(0, 2);
                std::lock_guard guard(FLock);
                FMails.push_back(mail);
            }
            send("250 ok\r\n");
        }
    }

    int FListener = -1;
    int FPort = 0;
    std::atomic<bool> FStopped{false};
    std::thread FThread;
    // Mutable so that the const Mails() can lock it.
    mutable std::mutex FLock;
    std::vector<TReceivedMail> FMails;
};

} // namespace smtptest
