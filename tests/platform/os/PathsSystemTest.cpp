#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/os/Paths.h"
#include "platform/os/System.h"

using namespace testsupport;

namespace {

TEST(PathsTest, SplitsPathsAtEitherSeparator)
{
    struct Case {
        const char* Path;
        const char* FilePath;
        const char* FileName;
        const char* FileExt;
    };
    // The extension comes from the last dot in the file name only: archive.tar.gz gives .gz, while
    // the dot in dir.d is no extension.
    const Case cases[] = {
        {"C:\\Orvane\\Log\\a.log", "C:\\Orvane\\Log\\", "a.log", ".log"},
        {"/opt/orvane/bin/host", "/opt/orvane/bin/", "host", ""},
        {"mixed/dir.d\\file", "mixed/dir.d\\", "file", ""},
        {"archive.tar.gz", "", "archive.tar.gz", ".gz"},
        {"folder/", "folder/", "", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(os::ExtractFilePath(c.Path), c.FilePath) << c.Path;
        EXPECT_EQ(os::ExtractFileName(c.Path), c.FileName) << c.Path;
        EXPECT_EQ(os::ExtractFileExt(c.Path), c.FileExt) << c.Path;
    }
    EXPECT_EQ(os::ChangeFileExt("dir.d\\QTVB58C.dll", ".so"), "dir.d\\QTVB58C.so");
    EXPECT_EQ(os::ChangeFileExt("dir.d/Kvlanguage", ".so"), "dir.d/Kvlanguage.so");
    // NativePath turns backslashes into slashes and leaves the drive letter as it is.
    EXPECT_EQ(os::NativePath("C:\\Orvane\\Log/x"), "C:/Orvane/Log/x");
    EXPECT_EQ(os::IncludeTrailingPathDelimiter("a"), "a/");
    EXPECT_EQ(os::IncludeTrailingPathDelimiter("a\\"), "a\\");
    // An empty path becomes the root, and removing the delimiter from the root itself leaves it.
    EXPECT_EQ(os::IncludeTrailingPathDelimiter(""), "/");
    EXPECT_EQ(os::ExcludeTrailingPathDelimiter("a\\"), "a");
    EXPECT_EQ(os::ExcludeTrailingPathDelimiter("/"), "/");
}

TEST(PathsTest, FileLocationsGiveLocalPaths)
{
    // Plain paths pass unchanged. File URLs with a scheme in any case and an empty host or
    // localhost are percent-decoded. Another host, an empty URL, another scheme or an escaped NUL
    // gives an empty string, and a cut-off escape such as %2 is kept as written.
    const std::pair<std::string, std::string> cases[] = {
        {"/srv/master/", "/srv/master/"},
        {"relative\\dir", "relative\\dir"},
        {"file:///srv/master/x.zip", "/srv/master/x.zip"},
        {"FILE://localhost/srv/Master%20Copy/", "/srv/Master Copy/"},
        {"file:///a%2", "/a%2"},
        {"file://otherhost/srv/", ""},
        {"file://", ""},
        {"http://master/lib/", ""},
        {"file:///a%00b", ""},
    };
    for (const auto& [location, path] : cases) EXPECT_EQ(os::PathOfFileLocation(location), path) << location;
}

TEST(PathsTest, CreatesAppendsAndReadsFiles)
{
    TempDir dir;
    // The backslashes are taken as separators, as the slash form checked next shows.
    const std::string folder = dir.Path() + "Log\\2024\\05";
    ASSERT_TRUE(os::ForceDirectories(folder));
    EXPECT_TRUE(os::DirectoryExists(dir.Path() + "Log/2024/05"));
    EXPECT_TRUE(os::ForceDirectories(folder)) << "an existing folder is fine";

    const std::string file = folder + "\\alert.log";
    EXPECT_FALSE(os::FileExists(file));
    ASSERT_TRUE(os::AppendToFile(file, "one\r\n"));
    ASSERT_TRUE(os::AppendToFile(file, "two\r\n"));
    EXPECT_TRUE(os::FileExists(file));
    EXPECT_FALSE(os::DirectoryExists(file));
    EXPECT_FALSE(os::FileExists(folder));

    // ReadFileBytes replaces the buffer on success and leaves it untouched for a missing file or a
    // folder.
    std::string bytes = "untouched";
    ASSERT_TRUE(os::ReadFileBytes(file, bytes));
    EXPECT_EQ(bytes, "one\r\ntwo\r\n");

    bytes = "untouched";
    EXPECT_FALSE(os::ReadFileBytes(dir.File("missing"), bytes));
    EXPECT_FALSE(os::ReadFileBytes(folder, bytes));
    EXPECT_EQ(bytes, "untouched");

    WriteFile(dir.File("plain"), "x");
    // A plain file where a folder is needed makes creation fail, and appending below it fails too;
    // an empty path is also refused.
    EXPECT_FALSE(os::ForceDirectories(dir.File("plain") + "/sub")) << "a file is in the way";
    EXPECT_FALSE(os::AppendToFile(dir.File("plain") + "/sub/f", "x"));
    EXPECT_FALSE(os::ForceDirectories(""));
}

TEST(PathsTest, ExecutableFileNameIsThisProgram)
{
    const std::string exe = os::ExecutableFileName();
    // The name is that of the test binary itself, so this check holds only in test_platform_os.
    EXPECT_EQ(os::ExtractFileName(exe), "test_platform_os");
    EXPECT_TRUE(os::FileExists(exe));
    EXPECT_EQ(os::ExecutableDir(), os::ExtractFilePath(exe));
    EXPECT_EQ(os::ExecutableDir().back(), '/');
}

TEST(SystemTest, TempPathFollowsTmpdirWithTrailingSeparator)
{
    {
        ScopedEnv env("TMPDIR", "/var/tmp/orvane");
        EXPECT_EQ(os::GetTempPath(), "/var/tmp/orvane/");
    }
    {
        ScopedEnv env("TMPDIR", "/var/tmp/");
        EXPECT_EQ(os::GetTempPath(), "/var/tmp/");
    }
    // An empty TMPDIR counts as unset and falls back to /tmp/.
    ScopedEnv env("TMPDIR", "");
    EXPECT_EQ(os::GetTempPath(), "/tmp/");
}

TEST(SystemTest, MachineAndUserNames)
{
    const std::string computer = os::GetComputerName();
    EXPECT_FALSE(computer.empty());
    // The machine name is at most 15 characters and carries no domain part.
    EXPECT_LE(computer.size(), 15u);
    EXPECT_EQ(computer.find('.'), std::string::npos);

    // The login name comes from the user database; $USER is only the
    // fallback, so setting it must not change the answer when the database
    // knows the user.
    const std::string user = os::GetUserName();
    ScopedEnv env("USER", "someone-else");
    // Only when the user database gives nothing does $USER become the answer.
    EXPECT_EQ(os::GetUserName(), user.empty() ? "someone-else" : user);

    ScopedEnv var("ORVANE_TEST_VARIABLE", "value");
    EXPECT_EQ(os::GetEnvironmentVariable("ORVANE_TEST_VARIABLE"), "value");
    EXPECT_EQ(os::GetEnvironmentVariable("ORVANE_TEST_UNSET_VARIABLE"), "");
}

} // namespace
