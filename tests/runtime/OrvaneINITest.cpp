/*
 * Tests the client and server configuration readers, TOrvaneIniC and TOrvaneIniS, against a
 * temporary installation whose registry is an INI file named by the ORVANE_REGISTRY environment
 * variable. Each test writes that registry through the fixture, holding the system code page and
 * the installation paths. It then writes OrvaneC.ini or OrvaneS.ini in the installation folder,
 * builds a reader and checks its fields. Building a reader already loads it, and LoadConfig loads
 * again and returns whether loading succeeded. The cases cover defaults for missing files, key
 * parsing, path resolution, code pages and the E;000015 and E;000016 errors.
 */
#include "runtime/OrvaneINI.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "platform/os/System.h"
#include "runtime/MoxenGeneratorU.h"

using namespace testsupport;

namespace {

using HostList = std::vector<std::pair<std::string, int>>;

// The columns of a ServerList as (host, port) pairs; checks the bounds.
HostList Hosts(const Variant& list)
{
    HostList hosts;
    // An empty variant, which the readers leave when no host is found, gives an empty list without
    // any bound checks.
    if (list.IsEmpty()) return hosts;
    // ServerList must be two-dimensional, with rows 0..1 in the first dimension (host, then port)
    // and one column per host in the second.
    EXPECT_EQ(VarArrayDimCount(list), 2);
    EXPECT_EQ(VarArrayLowBound(list, 1), 0);
    EXPECT_EQ(VarArrayHighBound(list, 1), 1);
    EXPECT_EQ(VarArrayLowBound(list, 2), 0);
    // Column k becomes one pair: row 0 read as the host string, row 1 as the port integer.
    for (int k = 0; k <= VarArrayHighBound(list, 2); ++k) hosts.emplace_back(list(0, k).AsString(), list(1, k).AsInteger());
    return hosts;
}

// A temporary installation with its own registry file.
class OrvaneIniFixture : public ::testing::Test {
protected:
    // Each test gets a fresh directory, and Registry points ORVANE_REGISTRY at registry.ini inside
    // it. Dir is declared first so it is initialised before Registry uses it.
    TempDir Dir;
    ScopedEnv Registry{"ORVANE_REGISTRY", Dir.File("registry.ini")};
    // Installation folder as the reader reports it (with its separator).
    const std::string Install = Dir.Path() + "install/";

    // Writes the registry: the system code page and, unless orvaneKey is
    // false, the installation key with the given value lines.
    void SetRegistry(const std::string& values, int acp = 936, bool orvaneKey = true)
    {
        // The code page key is always written, so it exists even when orvaneKey is false.
        std::string text = "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Nls\\CodePage]\nACP=" +
                           std::to_string(acp) + "\n";
        // values is appended verbatim, so every line it holds must end with a newline.
        if (orvaneKey) text += "[HKEY_LOCAL_MACHINE\\Software\\KVT\\Orvane]\n" + values;
        // The whole file is rewritten, replacing any earlier registry, so one test can run several
        // cases in turn.
        WriteFile(Dir.File("registry.ini"), text);
    }
    // Both installation paths point at Install, written without the
    // trailing separator the reader adds.
    void SetInstallation(const std::string& extra = "", int acp = 936)
    {
        // Drops the final '/' of Install, so "<dir>install/" becomes "<dir>install", and the
        // reader must add the separator back.
        const std::string path = Install.substr(0, Install.size() - 1);
        // extra carries further value lines, such as ProfileType, into the same key after both
        // paths.
        SetRegistry("ClientPath=" + path + "\nServerPath=" + path + "\n" + extra, acp);
    }
    // The client reader looks for OrvaneC.ini and the server reader for OrvaneS.ini in the
    // installation folder.
    void WriteClientIni(const std::string& text) { WriteFile(Install + "OrvaneC.ini", text); }
    void WriteServerIni(const std::string& text) { WriteFile(Install + "OrvaneS.ini", text); }
};

using OrvaneIniClient = OrvaneIniFixture;
using OrvaneIniServer = OrvaneIniFixture;
using OrvaneIniBoth = OrvaneIniFixture;

} // namespace

// ---------------------------------------------------------------------------
// Client

TEST_F(OrvaneIniClient, MissingFileGivesTheDefaultOfEveryKey)
{
    // Only the registry exists and no OrvaneC.ini is written, so every value is a default and
    // LoadConfig still succeeds.
    SetInstallation();
    TOrvaneIniC ini;
    EXPECT_TRUE(ini.LoadConfig());
    EXPECT_EQ(ini.ErrorCode, "");
    EXPECT_EQ(ini.ClientPath, Install);
    EXPECT_EQ(ini.ProfilePath, Install);
    EXPECT_EQ(ini.IniFileName, Install + "OrvaneC.ini");
    EXPECT_EQ(ini.ProfileType, ""); // value absent from the registry
    EXPECT_EQ(ini.UserName, "Default");
    EXPECT_EQ(ini.LangType, "ENG");
    EXPECT_EQ(ini.Version, "");
    EXPECT_EQ(ini.CreateGifBeforeSendEF, "Y");
    EXPECT_EQ(ini.AutoCheckNewMsg, "1");
    EXPECT_EQ(ini.CheckInterval, "1");
    EXPECT_EQ(ini.PopupMsg, "1");
    EXPECT_EQ(ini.LoginCheck, "0");
    EXPECT_EQ(ini.TlsCaFile, "");
    EXPECT_FALSE(ini.SupportCallBack);
    EXPECT_EQ(Hosts(ini.ServerList), (HostList{{"127.0.0.1", 211}}));
    // The default package folder is C_PKG under the client path, with a trailing separator.
    EXPECT_EQ(ini.WorkDLLPath.ToVector(), std::vector<std::string>{Install + "C_PKG/"});
}

TEST_F(OrvaneIniClient, ReadsEveryKeyOfTheFile)
{
    SetInstallation();
    // Every section the client reads gets a non-default value, so each check proves its key was
    // actually read.
    WriteClientIni("[Client Components]\nLangType=CHT\n"
                   "[ProductVersion]\nVersion=5.8.1\n"
                   "[UserDefine]\nCreateGifBeforeSendEF=N\n"
                   "[Server Information]\nComputerName=app1\nServerPort=9000\nSupportCallBack=1\nTlsCaFile=certs\\ca.pem\n"
                   "[TaskMessageCenter Setting]\nAutoCheckNewMsg=0\nCheckInterval=15\nPopupMsg=0\nLoginCheck=1\n");
    // LoadConfig is not called because the constructor has already read the file.
    TOrvaneIniC ini;
    EXPECT_EQ(ini.LangType, "CHT");
    EXPECT_EQ(ini.Version, "5.8.1");
    EXPECT_EQ(ini.CreateGifBeforeSendEF, "N");
    EXPECT_TRUE(ini.SupportCallBack);
    // ComputerName and ServerPort combine into a single column of ServerList.
    EXPECT_EQ(Hosts(ini.ServerList), (HostList{{"app1", 9000}}));
    EXPECT_EQ(ini.AutoCheckNewMsg, "0");
    EXPECT_EQ(ini.CheckInterval, "15");
    EXPECT_EQ(ini.PopupMsg, "0");
    EXPECT_EQ(ini.LoginCheck, "1");
    // A relative TlsCaFile resolves against the installation folder, and its backslash becomes
    // '/'.
    EXPECT_EQ(ini.TlsCaFile, Install + "certs/ca.pem");
}

TEST_F(OrvaneIniClient, ServerListFromComputerName)
{
    struct Case {
        std::string Section; // lines of [Server Information]
        HostList Expected;
    };
    // An empty section gives the default host. A trailing ';' adds no empty host, one ServerPort
    // applies to every host, and a port that is not a number falls back to 211.
    const Case cases[] = {
        {"", {{"127.0.0.1", 211}}},
        {"ComputerName=srv1;srv2;\nServerPort=300\n", {{"srv1", 300}, {"srv2", 300}}},
        {"ComputerName=srv1;\n", {{"srv1", 211}}},
        // Hosts stay as written between the separators.
        {"ComputerName=a; b;c\n", {{"a", 211}, {" b", 211}, {"c", 211}}},
        {"ComputerName=srv1\nServerPort=abc\n", {{"srv1", 211}}},
    };
    SetInstallation();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Section);
        // Each pass overwrites the file so that no case sees another's lines.
        WriteClientIni("[Server Information]\n" + c.Section);
        TOrvaneIniC ini;
        EXPECT_TRUE(ini.LoadConfig());
        EXPECT_EQ(ini.ErrorCode, "");
        EXPECT_EQ(Hosts(ini.ServerList), c.Expected);
    }
}

TEST_F(OrvaneIniClient, NoHostSetsE000016AndLeavesWorkDLLPathUnresolved)
{
    SetInstallation();
    // Quotes keep the blanks around the ";" so the value trims to ";".
    for (const std::string computerName : {"\" ; \"", "", ";"}) {
        SCOPED_TRACE(computerName);
        WriteClientIni("[Server Information]\nComputerName=" + computerName + "\n[WorkDLLPath]\nPkg=Lib\n");
        TOrvaneIniC ini;
        EXPECT_FALSE(ini.LoadConfig());
        EXPECT_EQ(ini.ErrorCode, "E;000016");
        // The detail names the file actually read, so it is built from ini.IniFileName rather than
        // a fixed path.
        EXPECT_EQ(ini.ErrorDetail, "no host in ComputerName of [Server Information] in " + ini.IniFileName);
        EXPECT_TRUE(ini.ServerList.IsEmpty());
        // With no host, WorkDLLPath keeps the raw name=value line instead of a resolved folder.
        EXPECT_EQ(ini.WorkDLLPath.ToVector(), std::vector<std::string>{"Pkg=Lib"});
    }
}

TEST_F(OrvaneIniClient, SupportCallBackValues)
{
    // Only yes, true, 1 and y turn callbacks on, and "True" shows the match ignores case. Anything
    // else is false, including an empty value, "2" and a longer word such as YESS.
    const std::pair<std::string, bool> cases[] = {
        {"yes", true}, {"True", true}, {"1", true}, {"y", true},
        {"2", false}, {"no", false}, {"", false}, {"YESS", false},
    };
    SetInstallation();
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        WriteClientIni("[Server Information]\nSupportCallBack=" + value + "\n");
        // A temporary reader is enough, since construction loads the file.
        EXPECT_EQ(TOrvaneIniC().SupportCallBack, expected);
    }
}

TEST_F(OrvaneIniClient, ProfileTypeSelectsThePerUserFile)
{
    // The per-user folder is named after the login name that os::GetUserName reports.
    const std::string user = os::GetUserName();
    // The per-user folder; a name longer than 31 bytes reads as empty.
    const std::string profileUser = user.size() > 31 ? std::string() : user;
    const std::string userDir = Install + "Profile/" + profileUser + "/";

    struct Case {
        std::string ProfileType;
        bool PerUserFile;
        std::string ExpectedProfilePath;
        std::string ExpectedUserName;
        std::string ExpectedLang;
    };
    // ProfileType 1 with a per-user file moves ProfilePath and IniFileName to that folder. An
    // empty value or 0 keeps the shared file and the Default user.
    const Case cases[] = {
        {"", true, Install, "Default", "SHARED"},
        {"0", true, Install, "Default", "SHARED"},
        {"1", true, userDir, profileUser, "OWN"},
        // No file in the user's folder: the shared file is read, the user
        // name is still the login name.
        {"1", false, Install, profileUser, "SHARED"},
    };
    // The shared file's LangType differs from the per-user one, so LangType shows which file was
    // read.
    WriteClientIni("[Client Components]\nLangType=SHARED\n");
    for (const Case& c : cases) {
        SCOPED_TRACE("ProfileType=" + c.ProfileType + (c.PerUserFile ? " with" : " without") + " user file");
        // Clears the per-user folder left by the previous case, so the last case really has no
        // user file.
        std::filesystem::remove_all(Install + "Profile");
        if (c.PerUserFile) WriteFile(userDir + "OrvaneC.ini", "[Client Components]\nLangType=OWN\n");
        // The registry is rewritten for each case with that case's ProfileType.
        SetInstallation("ProfileType=" + c.ProfileType + "\n");
        TOrvaneIniC ini;
        EXPECT_EQ(ini.ProfileType, c.ProfileType);
        EXPECT_EQ(ini.ProfilePath, c.ExpectedProfilePath);
        EXPECT_EQ(ini.IniFileName, c.ExpectedProfilePath + "OrvaneC.ini");
        EXPECT_EQ(ini.UserName, c.ExpectedUserName);
        EXPECT_EQ(ini.LangType, c.ExpectedLang);
    }
}

TEST_F(OrvaneIniClient, WorkDLLPathResolvesAgainstClientPath)
{
    struct Case {
        std::string Value;
        std::string Expected; // "~" stands for the installation folder
    };
    const Case cases[] = {
        {"Pkg", "~Pkg/"},
        {"Rel\\Sub\\", "~Rel/Sub/"},
        {"\\Sub\\Dir", "~Sub/Dir/"},
        {"\\", "~"},
        {"", "~"},
        {"D:\\Pkgs", "D:\\Pkgs/"},
        {"d:pkg\\", "d:pkg\\"},
        {"\\\\srv\\share\\pkg", "\\\\srv\\share\\pkg/"},
        {"//srv/share", "//srv/share/"},
        {"/opt/pkgs", "/opt/pkgs/"},
    };
    std::string section = "[WorkDLLPath]\n";
    std::vector<std::string> expected;
    // All cases go into one section under the names Path0, Path1 and so on, and the resulting list
    // must keep their order.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        section += "Path" + std::to_string(i) + "=" + cases[i].Value + "\n";
        std::string e = cases[i].Expected;
        // Expands the '~' shorthand into Install.
        if (!e.empty() && e[0] == '~') e = Install + e.substr(1);
        expected.push_back(e);
    }
    SetInstallation();
    WriteClientIni(section);
    TOrvaneIniC ini;
    EXPECT_TRUE(ini.LoadConfig());
    EXPECT_EQ(ini.WorkDLLPath.ToVector(), expected);
}

// ---------------------------------------------------------------------------
// Server

TEST_F(OrvaneIniServer, MissingFileGivesTheDefaultOfEveryCell)
{
    SetInstallation();
    // No OrvaneS.ini exists, so every cell of DBInfo holds its default.
    TOrvaneIniS ini;
    EXPECT_TRUE(ini.LoadConfig());
    EXPECT_EQ(ini.ServerPath, Install);
    EXPECT_EQ(ini.IniFileName, Install + "OrvaneS.ini");
    EXPECT_EQ(ini.ErrorCode, "");
    EXPECT_FALSE(ini.SupportCallBack);
    EXPECT_EQ(ini.DBKind, 0);
    // The server's default package folder is S_PKG, where the client's is C_PKG.
    EXPECT_EQ(ini.WorkDLLPath.ToVector(), std::vector<std::string>{Install + "S_PKG/"});

    // DBInfo is a 4 by 8 array: rows 0..3 and columns 0..7.
    const Variant& db = ini.DBInfo;
    ASSERT_EQ(VarArrayDimCount(db), 2);
    EXPECT_EQ(VarArrayLowBound(db, 1), 0);
    EXPECT_EQ(VarArrayHighBound(db, 1), 3);
    EXPECT_EQ(VarArrayLowBound(db, 2), 0);
    EXPECT_EQ(VarArrayHighBound(db, 2), 7);
    // Expected string cells; nullptr marks cells that are checked below as integers or empties, or
    // not checked at all.
    const char* const texts[4][8] = {
        {"Pavok", "sa", "", "MSSQL", "", "", nullptr, nullptr},
        {"PavokTemp", "sa", "", "PARADOX", "", "PostgreSQL", nullptr, nullptr},
        {"", nullptr, nullptr, "Chinese_Taiwan_Stroke_BIN", nullptr, nullptr, nullptr, nullptr},
        {"EDIDATA", "sa", "", nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j) {
            SCOPED_TRACE("cell " + std::to_string(i) + "," + std::to_string(j));
            if (texts[i][j]) {
                EXPECT_TRUE(db(i, j).IsString());
                EXPECT_EQ(db(i, j).AsString(), texts[i][j]);
            }
        }
    // Each entry is a (row, column, value) triple whose cell must hold an integer variant, not a
    // string.
    const int numbers[][3] = {{0, 6, 300}, {0, 7, 3000}, {1, 6, 300}, {1, 7, 3000}, {2, 1, 211}, {2, 2, 1024}};
    for (const auto& [i, j, value] : numbers) {
        EXPECT_EQ(VarType(db(i, j)), varInteger);
        EXPECT_EQ(db(i, j).AsInteger(), value);
    }
    // These cells must stay unset.
    for (const auto& [i, j] : {std::pair{2, 4}, {2, 5}, {2, 6}, {2, 7}, {3, 3}, {3, 4}, {3, 5}, {3, 6}, {3, 7}})
        EXPECT_TRUE(db(i, j).IsEmpty()) << i << "," << j;
}

TEST_F(OrvaneIniServer, ReadsCellsDecodingOnlyTheTwoPasswords)
{
    SetInstallation();
    // Only XXXXXX and TempPassword are decoded, while EctPassword is read in its encoded form.
    WriteServerIni("[ProductVersion]\nVersion=2.0\n"
                   "[DBE Setting]\nMainAlias=Main\nMainUserName=u1\nXXXXXX=" + EncodeSQLSa("s3cret") + "\n"
                   "MainDBType=MSSQL\nMainDBName=acct\nMainServerName=dbhost\n"
                   "MainConnectionTimeOut=x12\nMainCommandTimeOut=60\n"
                   "TempPassword=" + EncodeSQLSa("") + "\nTempDriverName=SQLite\n"
                   "DataBaseCodeOrder=Latin1_General_BIN\n"
                   "EctAlias=Ect\nEctPassword=" + EncodeSQLSa("plain") + "\n"
                   "[DBPasswordCtrl]\nComputerName=\"  pwdhost  \"\nServerPort=500\nSupportCallBack=yes\n");
    TOrvaneIniS ini;
    const Variant& db = ini.DBInfo;
    EXPECT_EQ(ini.Version, "2.0");
    EXPECT_EQ(db(0, 0).AsString(), "Main");
    EXPECT_EQ(db(0, 1).AsString(), "u1");
    EXPECT_EQ(db(0, 2).AsString(), "s3cret");
    EXPECT_EQ(db(0, 4).AsString(), "acct");
    EXPECT_EQ(db(0, 5).AsString(), "dbhost");
    EXPECT_EQ(db(0, 6).AsInteger(), 300); // not a number: the default
    EXPECT_EQ(db(0, 7).AsInteger(), 60);
    EXPECT_EQ(db(1, 2).AsString(), "");   // the encoded empty password
    EXPECT_EQ(db(1, 5).AsString(), "SQLite");
    // Row 2 takes its host and port from [DBPasswordCtrl], with the blanks inside the quotes
    // trimmed away.
    EXPECT_EQ(db(2, 0).AsString(), "pwdhost");
    EXPECT_EQ(db(2, 1).AsInteger(), 500);
    EXPECT_EQ(db(2, 3).AsString(), "Latin1_General_BIN");
    EXPECT_EQ(db(3, 0).AsString(), "Ect");
    EXPECT_EQ(db(3, 2).AsString(), EncodeSQLSa("plain"));
    // On the server, SupportCallBack comes from [DBPasswordCtrl].
    EXPECT_TRUE(ini.SupportCallBack);
}

TEST_F(OrvaneIniServer, UndecodablePasswordGivesTheMarkerAndReadingGoesOn)
{
    SetInstallation();
    // zz cannot be decoded, and TempPassword and EctAlias follow it to show that later keys are
    // still read.
    WriteServerIni("[DBE Setting]\nXXXXXX=zz\nTempPassword=" + EncodeSQLSa("tmp") + "\nEctAlias=Ect\n");
    TOrvaneIniS ini;
    // The failed password cell holds SQLSaDecodeErrorMarker instead of an empty string.
    EXPECT_EQ(ini.DBInfo(0, 2).AsString(), SQLSaDecodeErrorMarker);
    EXPECT_EQ(ini.DBInfo(1, 2).AsString(), "tmp");
    EXPECT_EQ(ini.DBInfo(3, 0).AsString(), "Ect");
    // The report lands in the installation's Log folder.
    ASSERT_TRUE(std::filesystem::is_directory(Install + "Log"));
    EXPECT_FALSE(std::filesystem::is_empty(Install + "Log"));
}

TEST_F(OrvaneIniServer, DBKindAndSystemControlAddressFallbacks)
{
    struct Case {
        std::string Lines; // lines of [DBE Setting]
        int DBKind;
        std::string SystemControlAddress;
        std::string OtherSystemControlAddress;
    };
    // oracle gives DBKind 1 and Db2 gives 2 regardless of case, while other types, ORACLE8
    // included, give 0. A control address that is missing or only blanks falls back to
    // MainServerName, and each address falls back independently.
    const Case cases[] = {
        {"MainDBType=oracle\n", 1, "main", "main"},
        {"MainDBType=Db2\nSystemControlAddress=\" \"\n", 2, "main", "main"},
        {"MainDBType=MSSQL\nSystemControlAddress=ctl\n", 0, "ctl", "main"},
        {"MainDBType=ORACLE8\nOtherSystemControlAddress=other\n", 0, "main", "other"},
    };
    SetInstallation();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Lines);
        // MainServerName=main is the fallback value for both addresses.
        WriteServerIni("[DBE Setting]\nMainServerName=main\n" + c.Lines);
        TOrvaneIniS ini;
        EXPECT_EQ(ini.DBKind, c.DBKind);
        EXPECT_EQ(ini.SystemControlAddress, c.SystemControlAddress);
        EXPECT_EQ(ini.OtherSystemControlAddress, c.OtherSystemControlAddress);
    }
}

TEST_F(OrvaneIniServer, GetWorkDLLPathsReplacesTheCallersList)
{
    SetInstallation();
    WriteServerIni("[WorkDLLPath]\nA=Libs\nB=/srv/libs\n");
    TOrvaneIniS ini;
    // The list starts with a stale entry to show that GetWorkDLLPaths clears it rather than
    // appending.
    TStringList paths{"stale"};
    ini.GetWorkDLLPaths(paths);
    EXPECT_EQ(paths.ToVector(), (std::vector<std::string>{Install + "Libs/", "/srv/libs/"}));
}

// ---------------------------------------------------------------------------
// Both readers

namespace {

// Acp is the system code page written to the registry. Sys, UI and DB are the expected code page
// strings, and UIConvert and DBConvert the expected conversion kinds.
struct CodePageCase {
    int Acp;
    std::string IniLines; // lines of [CodePage]
    std::string Sys, UI, DB;
    int UIConvert, DBConvert;
};

// In the first case, ACP 1252 gives system and UI page 437, and DB page 936 with both kinds 0.
// When [CodePage] omits them, UI defaults to the system page and DB to 936.
const CodePageCase CodePageCases[] = {
    {1252, "", "437", "437", "936", 0, 0},
    {437, "UICodePage=950\n", "437", "950", "936", 2, 2},
    {950, "UICodePage=936\nDBCodePage=950\n", "950", "936", "950", 4, 1},
    {950, "", "950", "950", "936", 2, 2},
    {936, "UICodePage=950\nDBCodePage=950\n", "936", "950", "950", 2, 0},
    {936, "DBCodePage=950\n", "936", "936", "950", 0, 1},
    {936, "", "936", "936", "936", 0, 0},
};

// Both readers expose the same code page fields, so one template checks either.
template <class TReader>
void CheckCodePages(const CodePageCase& c, const TReader& ini)
{
    EXPECT_EQ(ini.SysCodePage, c.Sys);
    EXPECT_EQ(ini.UICodePage, c.UI);
    EXPECT_EQ(ini.DBCodePage, c.DB);
    EXPECT_EQ(ini.UIConvertType, c.UIConvert);
    EXPECT_EQ(ini.DBConvertType, c.DBConvert);
}

} // namespace

TEST_F(OrvaneIniBoth, CodePagesAndConversionKinds)
{
    for (const CodePageCase& c : CodePageCases) {
        SCOPED_TRACE("ACP " + std::to_string(c.Acp) + " " + c.IniLines);
        // Only ACP changes per case, and both files receive the same [CodePage] lines.
        SetInstallation("", c.Acp);
        WriteClientIni("[CodePage]\n" + c.IniLines);
        WriteServerIni("[CodePage]\n" + c.IniLines);
        // Both readers must derive identical code pages and kinds from the same input.
        CheckCodePages(c, TOrvaneIniC());
        CheckCodePages(c, TOrvaneIniS());
    }
}

TEST_F(OrvaneIniBoth, MissingKeyGivesE000015AndDefaults)
{
    struct Case {
        const char* Name;
        bool RegistryFile;
        const char* Detail; // says what was looked for, where
    };
    // Two ways to lack the installation key: no registry file at all, or a file holding only the
    // code page key.
    for (const Case c : {Case{"no registry file", false, " does not exist (key [HKEY_LOCAL_MACHINE\\Software\\KVT\\Orvane])"},
                         Case{"no installation key", true, " has no key [HKEY_LOCAL_MACHINE\\Software\\KVT\\Orvane]"}}) {
        SCOPED_TRACE(c.Name);
        // Removing the file first makes the first case start with no registry at all.
        std::filesystem::remove(Dir.File("registry.ini"));
        // The code page key alone: ACP 950 shows through in the code pages.
        if (c.RegistryFile) SetRegistry("", 950, false);
        // Without a registry file the system page falls back to 936.
        const std::string sys = c.RegistryFile ? "950" : "936";

        TOrvaneIniC client;
        EXPECT_FALSE(client.LoadConfig());
        EXPECT_EQ(client.ErrorCode, "E;000015");
        EXPECT_EQ(client.ErrorDetail, "the registry file " + Dir.File("registry.ini") + c.Detail);
        EXPECT_EQ(client.ClientPath, "");
        EXPECT_EQ(client.ProfilePath, "");
        // ProfileType reads "0" here, unlike the empty value seen when the key exists without
        // ProfileType.
        EXPECT_EQ(client.ProfileType, "0");
        EXPECT_EQ(client.UserName, "Default");
        EXPECT_EQ(client.IniFileName, "");
        EXPECT_EQ(client.LangType, "");
        EXPECT_EQ(client.SysCodePage, sys);
        EXPECT_EQ(client.UICodePage, sys);
        EXPECT_EQ(client.DBCodePage, "936");
        // The kinds follow the system page, matching the table: 950 gives 2 and 936 gives 0.
        EXPECT_EQ(client.UIConvertType, sys == "950" ? 2 : 0);
        EXPECT_EQ(client.DBConvertType, sys == "950" ? 2 : 0);
        EXPECT_TRUE(client.ServerList.IsEmpty());
        EXPECT_EQ(client.WorkDLLPath.Count(), 0);

        TOrvaneIniS server;
        EXPECT_FALSE(server.LoadConfig());
        EXPECT_EQ(server.ErrorCode, "E;000015");
        // The server reports exactly the same detail as the client for the same registry.
        EXPECT_EQ(server.ErrorDetail, client.ErrorDetail);
        EXPECT_EQ(server.ServerPath, "");
        EXPECT_TRUE(server.DBInfo.IsEmpty());
        EXPECT_EQ(server.WorkDLLPath.Count(), 0);
        EXPECT_EQ(server.SysCodePage, sys);
    }
}

TEST_F(OrvaneIniBoth, EmptyInstallationPathReadsNoFile)
{
    // ClientPath is present but empty, and ProfileType=1 shows that the key's other values are
    // still read.
    SetRegistry("ClientPath=\nProfileType=1\n");
    TOrvaneIniC client;
    EXPECT_FALSE(client.LoadConfig());
    // Unlike a missing key, an empty path sets no error code, only the detail, yet LoadConfig
    // still fails.
    EXPECT_EQ(client.ErrorCode, "");
    EXPECT_EQ(client.ErrorDetail, "the registry key [HKEY_LOCAL_MACHINE\\Software\\KVT\\Orvane] in " +
                                      Dir.File("registry.ini") + " has no ClientPath");
    EXPECT_EQ(client.ProfileType, "1");
    EXPECT_EQ(client.IniFileName, "");
    EXPECT_EQ(client.LangType, "");
    EXPECT_TRUE(client.ServerList.IsEmpty());

    TOrvaneIniS server;
    EXPECT_FALSE(server.LoadConfig());
    EXPECT_EQ(server.ErrorCode, "");
    EXPECT_EQ(server.IniFileName, "");
    EXPECT_TRUE(server.DBInfo.IsEmpty());
}

TEST_F(OrvaneIniBoth, LoadConfigAgainStartsOverFromTheDefaults)
{
    SetInstallation();
    WriteClientIni("[Client Components]\nLangType=CHS\n[WorkDLLPath]\nA=Libs\n");
    WriteServerIni("[WorkDLLPath]\nA=Libs\n");
    TOrvaneIniC client;
    TOrvaneIniS server;
    ASSERT_EQ(client.LangType, "CHS");

    // Drops the installation key after a good load, so the second LoadConfig must clear the
    // earlier values instead of keeping them.
    SetRegistry("", 936, false);
    EXPECT_FALSE(client.LoadConfig());
    EXPECT_EQ(client.ErrorCode, "E;000015");
    EXPECT_EQ(client.LangType, "");
    EXPECT_TRUE(client.ServerList.IsEmpty());
    EXPECT_EQ(client.WorkDLLPath.Count(), 0);

    // The server reader, loaded earlier with the same installation, must also drop its earlier
    // DBInfo and package list.
    EXPECT_FALSE(server.LoadConfig());
    EXPECT_TRUE(server.DBInfo.IsEmpty());
    EXPECT_EQ(server.WorkDLLPath.Count(), 0);
}
