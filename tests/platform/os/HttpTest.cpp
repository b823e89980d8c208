// A web-service call over loopback HTTP: what the server is given, and each
// way a call fails with its reason; the server's bounds on requests.
#include "platform/os/Http.h"
#include "platform/os/HttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/core/Exceptions.h"

namespace {

// Runs the call and returns the EPlatformError text, or "no failure" when it succeeds, so each
// check can search the message for its reason.
std::string Failure(const os::THttpPost& post)
{
    try {
        os::HttpPost(post);
    } catch (const EPlatformError& e) {
        return e.what();
    }
    return "no failure";
}

TEST(Http, APostReachesTheServerAndItsAnswerComesBack)
{
    os::THttpRequest seen;
    // The handler copies each request into seen, so the test can check afterwards what reached the
    // server, including the Action and the non-ASCII body byte for byte.
    os::THttpServer server([&](const os::THttpRequest& r) {
        seen = r;
        return os::THttpAnswer{200, "text/xml", "<a>汇差</a>"};
    });
    // Port 0 lets the system pick a free port, and Port() reports the one bound.
    server.Start("127.0.0.1", 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/ws";
    EXPECT_EQ("<a>汇差</a>", os::HttpPost({url, "PORTAL.getAllUser", "<Request user=\"张\"/>"}));
    EXPECT_EQ("POST", seen.Method);
    EXPECT_EQ("/ws", seen.Path);
    EXPECT_EQ("PORTAL.getAllUser", seen.Action);
    EXPECT_EQ("<Request user=\"张\"/>", seen.Body);

    // A method name that would add a header is never sent.
    EXPECT_NE(std::string::npos, Failure({url, "m\r\nX-Evil: 1", "b"}).find("not plain text"));
}

TEST(Http, EveryFailureRaisesWithItsReason)
{
    int status = 200;
    std::string body = "ok";
    int delayMs = 0;
    // The handler reads status, body and delayMs by reference on every request, so the test
    // changes the answer between calls without restarting the server.
    os::THttpServer server([&](const os::THttpRequest&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        return os::THttpAnswer{status, "text/plain", body};
    });
    server.Start("127.0.0.1", 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";

    status = 500;
    EXPECT_NE(std::string::npos, Failure({url, "m", "b"}).find("answered with HTTP status 500"));
    status = 200;
    body.assign(2000, 'x');
    os::THttpPost small{url, "m", "b"};
    // The 2000-byte answer is over the 1000-byte cap, so the call fails instead of returning it.
    small.MaxAnswerBytes = 1000;
    EXPECT_NE(std::string::npos, Failure(small).find("more than 1000 bytes"));
    body = "ok";
    delayMs = 1500;
    os::THttpPost hurried{url, "m", "b"};
    // The handler sleeps 1500 ms, five times the 300 ms the call allows.
    hurried.TimeoutMs = 300;
    EXPECT_NE(std::string::npos, Failure(hurried).find("did not answer within 300 ms"));
    server.Stop();
    // Nothing listens there any more.
    EXPECT_NE(std::string::npos, Failure({url, "m", "b"}).find("cannot be reached"));
    // A non-HTTP URL fails with the same reason as a host that does not answer.
    EXPECT_NE(std::string::npos, Failure({"file:///etc/passwd", "m", "b"}).find("cannot be reached"));
}

TEST(Http, TheServerRefusesRequestsOverItsBounds)
{
    int handled = 0;
    os::THttpServerLimits limits;
    limits.MaxBodyBytes = 100;
    // The comma expression counts the call, then returns a default answer.
    os::THttpServer server([&](const os::THttpRequest&) { return ++handled, os::THttpAnswer{}; }, limits);
    server.Start("127.0.0.1", 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    // 101 bytes is one over MaxBodyBytes, and a 20000-byte action is too large for the headers.
    // Both get an error status before the handler runs, so handled stays 0, while exactly 100
    // bytes is accepted.
    EXPECT_NE(std::string::npos, Failure({url, "m", std::string(101, 'x')}).find("status 413"));
    EXPECT_NE(std::string::npos, Failure({url, std::string(20000, 'm'), "b"}).find("status 431"));
    EXPECT_EQ(0, handled);
    os::HttpPost({url, "m", std::string(100, 'x')});
    EXPECT_EQ(1, handled);
}

} // namespace
