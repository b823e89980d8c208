/*
 * Tests the INI-backed registry reader. Each fixture writes a registry file into a fresh temporary
 * folder and points the registry environment variable at it, so os::TRegistry, os::GetACP and
 * os::RegistryFileName all read that file. The tests show how section names match key paths
 * whatever their case, slash direction, leading or trailing delimiter. They also cover how values
 * are found, unquoted, listed and resolved as paths. Finally they show that the file is read again
 * on each open but kept unchanged while a key stays open.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/core/StringList.h"
#include "platform/os/Paths.h"
#include "platform/os/Registry.h"

using namespace testsupport;

namespace {

// Has no root, so the default root applies; the ClientPath test shows that default is the
// HKEY_LOCAL_MACHINE section, not the HKEY_CURRENT_USER one.
const char* const OrvaneKey = "Software\\KVT\\Orvane";

// Fields are built in declaration order: Dir makes the folder, File names registry.ini inside it,
// then Env sets the variable to File. Moving Env above File would hand it an empty string. Write
// replaces the file's whole text each time.
class RegistryTest : public ::testing::Test {
protected:
    RegistryTest() : File(Dir.File("registry.ini")), Env("ORVANE_REGISTRY", File) {}
    void Write(const std::string& text) { WriteFile(File, text); }

    TempDir Dir;
    std::string File;
    ScopedEnv Env;
};

TEST_F(RegistryTest, OpensKeysWrittenInAnySpellingAndReadsValues)
{
    // The first header is lower case, uses forward slashes and ends in a delimiter, yet
    // OpenKeyReadOnly with backslashes still matches it.
    Write("[hkey_local_machine/SOFTWARE/kvt/orvane/]\n"
          "ClientPath=\"C:\\Orvane Client\\\"\n"
          "Quoted='kept'\n"
          "ProfileType=1\n"
          "NoValue\n"
          "[HKEY_CURRENT_USER\\Software\\KVT\\Orvane]\n"
          "ClientPath=user\n");
    os::TRegistry reg;
    // With no key open, ReadString returns an empty string rather than failing.
    EXPECT_EQ(reg.ReadString("ClientPath"), "") << "no key open yet";
    ASSERT_TRUE(reg.OpenKeyReadOnly(OrvaneKey));
    EXPECT_TRUE(reg.IsOpen());
    // Value names compare without case. Only the outer double quotes are stripped; the backslash
    // just before the closing quote is kept, not read as an escape.
    EXPECT_EQ(reg.ReadString("clientpath"), "C:\\Orvane Client\\");
    // Single quotes are not stripped.
    EXPECT_EQ(reg.ReadString("Quoted"), "'kept'");
    EXPECT_TRUE(reg.ValueExists("PROFILETYPE"));
    // A line without '=' is not a value.
    EXPECT_FALSE(reg.ValueExists("NoValue"));
    EXPECT_EQ(reg.ReadString("Missing"), "");
    TStringList names;
    reg.GetValueNames(names);
    // Names come back spelt as in the file and in file order, and NoValue is left out.
    EXPECT_EQ(names.ToVector(), (std::vector<std::string>{"ClientPath", "Quoted", "ProfileType"}));

    reg.CloseKey();
    EXPECT_FALSE(reg.IsOpen());
    // Closing the key drops its values, so reads give "" again.
    EXPECT_EQ(reg.ReadString("ClientPath"), "");

    // A root given to the constructor selects the other section, and a leading backslash on the
    // key is accepted.
    os::TRegistry user("HKEY_CURRENT_USER");
    ASSERT_TRUE(user.OpenKeyReadOnly("\\Software\\KVT\\Orvane"));
    EXPECT_EQ(user.ReadString("ClientPath"), "user");
}

// A relative path is taken from the registry file's folder, so a moved or
// copied installation that keeps its registry file names itself.
TEST_F(RegistryTest, PathValuesAreRelativeToTheRegistryFilesFolder)
{
    // The values are ".", a bare name, ".." with backslashes, an absolute POSIX path, a
    // drive-letter path and an empty value.
    Write("[HKEY_LOCAL_MACHINE\\Software\\KVT\\Orvane]\n"
          "Here=.\nData=data\nUp=..\\other\\\nAbsolute=/opt/orvane/\nDrive=C:\\Orvane\nEmpty=\n");
    os::TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(OrvaneKey));
    const std::string dir = Dir.Path(); // ends in "/"
    // Strips the trailing slash, then keeps the folder part; for a dir of /tmp/abc/ the parent is
    // /tmp/.
    const std::string parent = os::ExtractFilePath(os::ExcludeTrailingPathDelimiter(dir));
    EXPECT_EQ(reg.ReadPath("Here"), dir);
    EXPECT_EQ(reg.ReadPath("Data"), dir + "data");
    // Backslashes become slashes, ".." is resolved, and the trailing delimiter survives.
    EXPECT_EQ(reg.ReadPath("Up"), parent + "other/");
    EXPECT_EQ(reg.ReadPath("Absolute"), "/opt/orvane/");
    // A drive-letter path counts as absolute: it is not joined to the folder, and only its
    // backslash is turned into a slash.
    EXPECT_EQ(reg.ReadPath("Drive"), "C:/Orvane");
    // Both an empty value and a missing one give "", not the registry folder.
    EXPECT_EQ(reg.ReadPath("Empty"), "");
    EXPECT_EQ(reg.ReadPath("Missing"), "");
}

TEST_F(RegistryTest, ParentKeysExistAndRelativeKeysOpenBelowTheOpenKey)
{
    Write("[HKEY_LOCAL_MACHINE\\Software\\KVT\\Orvane]\nA=1\n");
    os::TRegistry reg;
    // KeyExists needs no open key, and an ancestor of a section counts as an existing key.
    EXPECT_TRUE(reg.KeyExists("Software\\KVT"));
    // Paths are compared part by part, so "KV" does not match "KVT".
    EXPECT_FALSE(reg.KeyExists("Software\\KV")) << "a prefix of a part is no parent";
    // A path below a section that has no section of its own does not exist.
    EXPECT_FALSE(reg.KeyExists("Software\\KVT\\Orvane\\Sub"));

    // A parent key opens even though it has no section, and it holds no values.
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\KVT"));
    EXPECT_FALSE(reg.ValueExists("A"));
    // A name without a root is opened below the open key; CurrentPath joins the two with a
    // backslash.
    ASSERT_TRUE(reg.OpenKeyReadOnly("Orvane"));
    EXPECT_EQ(reg.CurrentPath(), OrvaneKey);
    EXPECT_EQ(reg.ReadString("A"), "1");

    EXPECT_FALSE(reg.OpenKeyReadOnly("Nothing"));
    EXPECT_EQ(reg.ReadString("A"), "1") << "a failed open keeps the open key";
}

TEST_F(RegistryTest, ReadsTheFileAgainOnEveryOpen)
{
    os::TRegistry reg;
    // A missing file makes every open fail.
    EXPECT_FALSE(reg.OpenKeyReadOnly(OrvaneKey)) << "no file yet";

    Write("[HKEY_LOCAL_MACHINE\\Software\\KVT\\Orvane]\nClientPath=/one\n");
    ASSERT_TRUE(reg.OpenKeyReadOnly(OrvaneKey));
    EXPECT_EQ(reg.ReadString("ClientPath"), "/one");

    Write("[HKEY_LOCAL_MACHINE\\Software\\KVT\\Orvane]\nClientPath=/two\n");
    // Values are read at open time, so rewriting the file does not change an open key.
    EXPECT_EQ(reg.ReadString("ClientPath"), "/one") << "an open key keeps what it read";
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKeyReadOnly(OrvaneKey));
    EXPECT_EQ(reg.ReadString("ClientPath"), "/two");
}

TEST_F(RegistryTest, SystemCodePageDefaultsTo936UnlessAPositiveNumberIsSet)
{
    // No file is written yet in this test, so GetACP falls back to its default.
    EXPECT_EQ(os::GetACP(), 936) << "no registry file";
    struct Case {
        const char* Value;
        int Expected;
    };
    // Surrounding spaces and double quotes are accepted. Zero, negatives, non-numbers, trailing
    // junk and an empty value all give the default.
    const Case cases[] = {{"950", 950}, {" 437 ", 437}, {"\"1252\"", 1252}, {"0", 936},
                          {"-5", 936},  {"abc", 936},   {"950x", 936},      {"", 936}};
    for (const auto& c : cases) {
        // Each case rewrites the whole file. Each GetACP call sees the new value, so nothing is
        // cached between calls.
        Write(std::string("[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Nls\\CodePage]\nACP=") + c.Value +
              "\n");
        EXPECT_EQ(os::GetACP(), c.Expected) << c.Value;
    }
}

// A registry file saved in the system code page it names is read in it.
TEST_F(RegistryTest, NonUtf8RegistryFileIsReadInTheCodePageItNames)
{
    // The code-page section comes first. The value bytes after it are not UTF-8.
    Write("[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Nls\\CodePage]\nACP=950\n"
          "[HKEY_LOCAL_MACHINE\\Software\\KVT\\Orvane]\nClientPath=/opt/\xA4\xA4\n"); // 中 in Big5
    EXPECT_EQ(os::GetACP(), 950);
    os::TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(OrvaneKey));
    // ReadString returns the value converted to UTF-8 using the code page the file names.
    EXPECT_EQ(reg.ReadString("ClientPath"), "/opt/\xE4\xB8\xAD");
}

TEST(RegistryFileNameTest, DefaultsToRegistryIniBesideTheExecutable)
{
    {
        ScopedEnv env("ORVANE_REGISTRY", "/etc/orvane/reg.ini");
        // A set variable is used exactly as given.
        EXPECT_EQ(os::RegistryFileName(), "/etc/orvane/reg.ini");
    }
    // An empty value counts as unset. The fallback joins ExecutableDir with the name directly, so
    // ExecutableDir must end in a delimiter.
    ScopedEnv env("ORVANE_REGISTRY", "");
    EXPECT_EQ(os::RegistryFileName(), os::ExecutableDir() + "registry.ini");
}

} // namespace
