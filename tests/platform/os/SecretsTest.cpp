// Password hashes, session tokens and where a password is read from.
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/core/Exceptions.h"
#include "platform/os/Secrets.h"

namespace {

TEST(Secrets, APasswordHashIsSaltedAndMatchesOnlyItsPassword)
{
    const std::string hash = os::HashPassword("correct horse");
    // rfind with position 0 is a starts-with check for the argon2id prefix.
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
    EXPECT_NE(hash, os::HashPassword("correct horse")); // its own salt each time
    EXPECT_TRUE(os::VerifyPassword(hash, "correct horse"));
    // Near misses: a dropped letter, a changed case, a trailing space and the empty password.
    const char* wrong[] = {"correct hors", "Correct horse", "correct horse ", ""};
    for (const char* w : wrong) EXPECT_FALSE(os::VerifyPassword(hash, w)) << w;
    // Empty, non-hash, truncated and oversized hashes must all verify as false rather than throw.
    for (const std::string& bad : {std::string(), std::string("plain text"), hash.substr(0, hash.size() - 4),
                                   std::string(4096, '$')})
        EXPECT_FALSE(os::VerifyPassword(bad, "correct horse")) << bad;
    // The dummy hash matches not even the empty password.
    EXPECT_FALSE(os::VerifyPassword(os::DummyPasswordHash(), ""));
}

TEST(Secrets, TokensAreRandomAndKeptOnlyAsDigests)
{
    const std::string a = os::RandomToken(), b = os::RandomToken();
    EXPECT_EQ(a.size(), 64u);
    EXPECT_NE(a, b);
    EXPECT_EQ(os::TokenDigest(a), os::TokenDigest(a));
    EXPECT_NE(os::TokenDigest(a), os::TokenDigest(b));
    // The digest must not contain the token itself.
    EXPECT_EQ(os::TokenDigest(a).find(a), std::string::npos);
}

TEST(Secrets, APasswordComesFromAFileTheEnvironmentOrNowhere)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.File("pw"), "from file\r\nsecond line\n");
    testsupport::WriteFile(dir.File("empty"), "\n");
    // One character over the limit.
    testsupport::WriteFile(dir.File("long"), std::string(os::MaxPasswordLength + 1, 'x'));
    setenv("ORVANE_TEST_PASSWORD", "from environment", 1);
    // The file wins over the environment.
    EXPECT_EQ(os::ReadPassword({dir.File("pw"), "ORVANE_TEST_PASSWORD", "", false}), "from file");
    EXPECT_EQ(os::ReadPassword({"", "ORVANE_TEST_PASSWORD", "", false}), "from environment");
    const char* refused[] = {"empty", "long", "missing"};
    // An empty, an oversized and a missing file each throw EOSError; there is no fallback to other
    // sources.
    for (const char* f : refused) EXPECT_THROW(os::ReadPassword({dir.File(f), "", "", false}), EOSError) << f;
    unsetenv("ORVANE_TEST_PASSWORD");
    // No file, no variable and no terminal (the tests' input is not one).
    if (!isatty(0)) { EXPECT_THROW(os::ReadPassword({"", "ORVANE_TEST_PASSWORD", "", false}), EOSError); }
}

} // namespace
