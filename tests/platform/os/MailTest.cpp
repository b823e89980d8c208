/*
 * Tests the mail helpers. IsMailAddress accepts only a single plain address, MailText builds a
 * message no field can add headers to, and SendMail raises EPlatformError for a bad receiver, a
 * bad sender or an unreachable server.
 */
#include "platform/os/Mail.h"

#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"

namespace {

// Receiver lists come from clients: an address or a subject must not add
// receivers or headers of its own.
TEST(Mail, OnlyPlainAddressesAreTakenAndTextsCannotAddHeaders)
{
    for (const char* good : {"u07@example.com", "a.b+c@x", "会计@例子.cn"}) EXPECT_TRUE(os::IsMailAddress(good)) << good;
    // Angle brackets, quotes, spaces, separators, extra @ signs and line breaks are all refused,
    // so one entry is always exactly one receiver.
    for (const char* bad : {"", "u07", "@x", "x@", "a@b@c", "a b@x", "a@x\r\nRCPT TO:<e@x>", "<a@x>", "a@x,b@y", "a;b@x",
                            "\"a\"@x"})
        EXPECT_FALSE(os::IsMailAddress(bad)) << bad;

    const os::TMailServer server{"smtp://127.0.0.1:1", "orvane@example.com", 1000};
    const std::string text = os::MailText(server, {{"u07@example.com", "u09@example.com"}, "done\r\nBcc: e@x", "汇差"});
    EXPECT_NE(text.find("\r\nTo: u07@example.com, u09@example.com\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\r\nBcc:"), std::string::npos) << text;
    // The subject, line break included, is sent as one UTF-8 base64 encoded word, so its CR LF
    // cannot start a Bcc header.
    EXPECT_NE(text.find("Subject: =?UTF-8?B?ZG9uZQ0KQmNjOiBlQHg=?=\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n\r\n5rGH5beu\r\n"), std::string::npos) << "the body in base64: " << text;

    EXPECT_THROW(os::SendMail(server, {{"a b@x"}, "s", "b"}), EPlatformError);
    EXPECT_THROW(os::SendMail({"smtp://127.0.0.1:1", "not an address", 1000}, {{"a@x"}, "s", "b"}), EPlatformError);
    // Nothing listens on port 1.
    EXPECT_THROW(os::SendMail(server, {{"a@x"}, "s", "b"}), EPlatformError);
}

} // namespace
