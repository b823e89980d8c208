/*
 * Reads the installation's client and server configuration files. Both loaders follow one order:
 * ResetCommon clears the shared fields, and LocateConfigFile finds the installation folder in the
 * registry and picks the per-user or shared INI file. Then the sections are read,
 * ComputeConvertTypes runs again on the code pages read, and ResolveWorkDLLPath makes the package
 * folders absolute. Failures show in ErrorCode, ErrorDetail and a false result; the constructors
 * call LoadConfig and ignore that result.
 */
#include "runtime/OrvaneINI.h"

#include <cctype>

#include "platform/core/SysUtils.h"
#include "platform/os/IniFile.h"
#include "platform/os/Paths.h"
#include "platform/os/Registry.h"
#include "platform/os/System.h"
#include "runtime/MoxenGeneratorU.h"

const TClassInfo& TOrvaneIniBase::StaticClass()
{
    // Built once on first use, with TObject's class info as its parent.
    static const TClassInfo info = TClassBuilder<TOrvaneIniBase>("TOrvaneIniBase", TObject::StaticClass()).Build();
    return info;
}

const TClassInfo& TOrvaneIniC::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TOrvaneIniC>("TOrvaneIniC", TOrvaneIniBase::StaticClass()).Build();
    return info;
}

const TClassInfo& TOrvaneIniS::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TOrvaneIniS>("TOrvaneIniS", TOrvaneIniBase::StaticClass()).Build();
    return info;
}

namespace {

// A drive letter with colon, or a UNC prefix (two separators of one kind).
bool HasDrivePart(const std::string& value)
{
    if (value.size() < 2) return false;
    if (std::isalpha(static_cast<unsigned char>(value[0])) && value[1] == ':') return true;
    // Example: "C:" and "//srv" qualify, and so do two backslashes; a backslash followed by a
    // slash does not.
    return os::IsPathDelimiter(value[0]) && value[1] == value[0];
}

// The login name as the original 32-byte buffer holds it: a name of more
// than 31 bytes does not fit and reads as empty.
std::string ProfileUserName()
{
    std::string name = os::GetUserName();
    // The whole name is dropped rather than cut to 31 bytes, so such a user gets an empty UserName
    // and the profile folder "Profile//".
    if (name.size() > 31) name.clear();
    return name;
}

bool IsTrueText(const std::string& text)
{
    const std::string s = UpperCase(text);
    // The comparison ignores case: "yes" and "True" count, while "on" or "2" do not.
    return s == "1" || s == "Y" || s == "YES" || s == "TRUE";
}

} // namespace

// Conversion kinds of the code converter: 2 GB -> Big5, 1 Big5 -> GB, 4 a
// simplified-Chinese interface on a traditional-Chinese system (no text is
// converted). DBConvertType is the direction from database to interface.
void TOrvaneIniBase::ComputeConvertTypes()
{
    // Example: UI 936 on system 950 gives 4, and UI 950 gives 2 whatever the system. For the
    // database, UI 950 with DB 936 gives 2, UI 936 with DB 950 gives 1, and any other pair gives
    // 0.
    if (UICodePage == "950") UIConvertType = 2;
    else if (UICodePage == "936" && SysCodePage == "950") UIConvertType = 4;
    else UIConvertType = 0;

    if (UICodePage == "950" && DBCodePage == "936") DBConvertType = 2;
    else if (UICodePage == "936" && DBCodePage == "950") DBConvertType = 1;
    else DBConvertType = 0;
}

void TOrvaneIniBase::ResetCommon(std::string& InstallPath)
{
    ErrorCode.clear();
    ErrorDetail.clear();
    InstallPath.clear();
    ProfilePath.clear();
    ProfileType = '0';
    UserName = "Default";
    UICodePage = DBCodePage = "936";

    // Only code pages 936 and 950 are kept; any other system code page is recorded as "437". The
    // interface code page starts equal to it until the INI file says otherwise.
    SysCodePage = std::to_string(os::GetACP());
    if (SysCodePage != "936" && SysCodePage != "950") SysCodePage = UICodePage = "437";
    UICodePage = SysCodePage;

    SupportCallBack = false;
    IniFileName.clear();
    ComputeConvertTypes();

    WorkDLLPath.Clear();
    Version.clear();
}

bool TOrvaneIniBase::LocateConfigFile(std::string& InstallPath, const char* PathValue, const char* FileName)
{
    os::TRegistry reg("HKEY_LOCAL_MACHINE");
    const std::string key = std::string("HKEY_LOCAL_MACHINE\\") + OrvaneRegistryKey;
    if (!reg.OpenKeyReadOnly(OrvaneRegistryKey)) {
        // Within this method only a missing key sets ErrorCode; a key without the path value fills
        // ErrorDetail alone.
        ErrorCode = "E;000015";
        const std::string file = os::RegistryFileName();
        ErrorDetail = os::FileExists(file) ? "the registry file " + file + " has no key [" + key + "]"
                                           : "the registry file " + file + " does not exist (key [" + key + "])";
        return false;
    }
    InstallPath = reg.ReadPath(PathValue);
    ProfileType = reg.ReadString("ProfileType");
    reg.CloseKey();
    if (InstallPath.empty()) {
        ErrorDetail = std::string("the registry key [") + key + "] in " + os::RegistryFileName() + " has no " + PathValue;
        return false;
    }
    InstallPath = os::IncludeTrailingPathDelimiter(InstallPath);

    // An empty or "0" ProfileType selects the shared folder. Any other value selects a per-user
    // folder under "Profile/" named after the login, and that login also becomes UserName.
    if (ProfileType.empty() || ProfileType == "0") {
        ProfilePath = InstallPath;
    } else {
        const std::string user = ProfileUserName();
        ProfilePath = InstallPath + "Profile/" + user + "/";
        UserName = user;
    }

    // A per-user profile without its own file falls back to the shared one.
    IniFileName = ProfilePath + FileName;
    // The fallback resets ProfilePath as well, so it always names the folder of the file actually
    // used.
    if (!os::FileExists(IniFileName)) {
        ProfilePath = InstallPath;
        IniFileName = InstallPath + FileName;
    }
    return true;
}

void TOrvaneIniBase::ResolveWorkDLLPath(const std::string& InstallPath, const char* DefaultFolder)
{
    // Without a WorkDLLPath section, the single entry is the default package folder, e.g.
    // "<install>/C_PKG/" for the client.
    if (WorkDLLPath.Count() == 0) {
        WorkDLLPath.Add(InstallPath + DefaultFolder);
        return;
    }
    for (int i = 0; i < WorkDLLPath.Count(); ++i) {
        // Each entry's value gets a trailing separator and is then made absolute against the
        // installation folder: "pkg" under "/opt/a/" becomes "/opt/a/" followed by the native form
        // of "pkg" plus the separator.
        const std::string value = WorkDLLPath.Values(WorkDLLPath.Names(i));
        // An empty value names the installation folder itself; appending the
        // separator first would turn it into the root folder "/".
        WorkDLLPath.Put(i, value.empty() ? InstallPath
                                         : MakeAbsolutePath(os::IncludeTrailingPathDelimiter(value), InstallPath));
    }
}

std::string MakeAbsolutePath(const std::string& Value, const std::string& Base)
{
    // Drive-letter, UNC and slash-rooted values are already absolute and are returned unchanged.
    if (HasDrivePart(Value) || (!Value.empty() && Value[0] == '/')) return Value;
    // A value with one leading backslash is taken relative to Base: the backslash is dropped and
    // the rest is appended.
    if (!Value.empty() && Value[0] == '\\') return Base + os::NativePath(std::string_view(Value).substr(1));
    return Base + os::NativePath(Value);
}

// ---------------------------------------------------------------------------
// Client

TOrvaneIniC::TOrvaneIniC()
{
    LoadConfig();
}

TOrvaneIniC::~TOrvaneIniC() = default;

bool TOrvaneIniC::LoadConfig()
{
    try {
        // Every field is reset first, so a reload after a failure keeps no values from an earlier
        // load.
        ResetCommon(ClientPath);
        ServerList = Unassigned();
        LangType.clear();
        CreateGifBeforeSendEF.clear();
        AutoCheckNewMsg.clear();
        CheckInterval.clear();
        PopupMsg.clear();
        LoginCheck.clear();
        TlsCaFile.clear();
        AllowClearTextLogin = false;

        if (!LocateConfigFile(ClientPath, "ClientPath", "OrvaneC.ini")) return false;

        const os::TIniFile ini(IniFileName);
        LangType = ini.ReadString("Client Components", "LangType", "ENG");
        Version = ini.ReadString("ProductVersion", "Version", "");
        CreateGifBeforeSendEF = ini.ReadString("UserDefine", "CreateGifBeforeSendEF", "Y");
        UICodePage = ini.ReadString("CodePage", "UICodePage", SysCodePage);
        DBCodePage = ini.ReadString("CodePage", "DBCodePage", "936");
        const std::string callBack = ini.ReadString("Server Information", "SupportCallBack", "0");
        const std::string computers = ini.ReadString("Server Information", "ComputerName", "127.0.0.1");
        const int port = ini.ReadInteger("Server Information", "ServerPort", 211);
        const std::string caFile = Trim(ini.ReadString("Server Information", "TlsCaFile", ""));
        // A relative CA file path is resolved against the client folder, like the package folders.
        if (!caFile.empty()) TlsCaFile = MakeAbsolutePath(caFile, ClientPath);
        // Only the exact text "1", after trimming, allows clear-text login; "Y" or "true" do not,
        // unlike SupportCallBack.
        AllowClearTextLogin = Trim(ini.ReadString("Server Information", "AllowClearTextLogin", "0")) == "1";
        ini.ReadSectionValues("WorkDLLPath", WorkDLLPath);
        AutoCheckNewMsg = ini.ReadString("TaskMessageCenter Setting", "AutoCheckNewMsg", "1");
        CheckInterval = ini.ReadString("TaskMessageCenter Setting", "CheckInterval", "1");
        PopupMsg = ini.ReadString("TaskMessageCenter Setting", "PopupMsg", "1");
        LoginCheck = ini.ReadString("TaskMessageCenter Setting", "LoginCheck", "0");

        SupportCallBack = IsTrueText(callBack);
        ComputeConvertTypes();

        std::string hosts = Trim(computers);
        // One trailing ";" is dropped, so "a;b;" lists two hosts rather than a third empty one;
        // "a;;b" still yields an empty host in the middle.
        if (!hosts.empty() && hosts.back() == ';') hosts.pop_back();
        if (hosts.empty()) {
            ErrorCode = "E;000016";
            ErrorDetail = "no host in ComputerName of [Server Information] in " + IniFileName;
            return false;
        }
        // One column per host, in the order written; hosts are kept as
        // written between the separators.
        ServerList = VarArrayCreate({0, 1, 0, 0});
        int k = 0;
        std::size_t start = 0;
        for (;;) {
            const std::size_t sep = hosts.find(';', start);
            if (k > 0) VarArrayRedim(ServerList, k);
            ServerList(0, k) = hosts.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
            ServerList(1, k) = port;
            if (sep == std::string::npos) break;
            start = sep + 1;
            ++k;
        }

        ResolveWorkDLLPath(ClientPath, "C_PKG/");
        return true;
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------------------
// Server

TOrvaneIniS::TOrvaneIniS()
{
    LoadConfig();
}

TOrvaneIniS::~TOrvaneIniS() = default;

bool TOrvaneIniS::LoadConfig()
{
    try {
        ResetCommon(ServerPath);
        DBInfo = Unassigned();
        DBKind = 0;
        SystemControlAddress.clear();
        OtherSystemControlAddress.clear();

        if (!LocateConfigFile(ServerPath, "ServerPath", "OrvaneS.ini")) return false;

        const os::TIniFile ini(IniFileName);
        const char* const dbe = "DBE Setting";
        const char* const pwd = "DBPasswordCtrl";
        Version = ini.ReadString("ProductVersion", "Version", "");
        UICodePage = ini.ReadString("CodePage", "UICodePage", SysCodePage);
        DBCodePage = ini.ReadString("CodePage", "DBCodePage", "936");

        // Four rows of eight: row 0 is the main database, row 1 the temporary one, row 2 the
        // password-control server and row 3 the Ect connection.
        DBInfo = VarArrayCreate({0, 3, 0, 7});
        Variant& db = DBInfo;
        db(0, 0) = ini.ReadString(dbe, "MainAlias", "Pavok");
        db(0, 1) = ini.ReadString(dbe, "MainUserName", "sa");
        // An unreadable stored value becomes the decode-error marker rather than failing the load.
        db(0, 2) = DecodeSQLSa(ini.ReadString(dbe, "XXXXXX", ""));
        db(0, 3) = ini.ReadString(dbe, "MainDBType", "MSSQL");
        db(0, 4) = ini.ReadString(dbe, "MainDBName", "");
        const std::string mainServer = ini.ReadString(dbe, "MainServerName", "");
        db(0, 5) = mainServer;
        SystemControlAddress = ini.ReadString(dbe, "SystemControlAddress", "");
        if (Trim(SystemControlAddress).empty()) SystemControlAddress = mainServer;
        OtherSystemControlAddress = ini.ReadString(dbe, "OtherSystemControlAddress", "");
        if (Trim(OtherSystemControlAddress).empty()) OtherSystemControlAddress = mainServer;
        db(0, 6) = ini.ReadInteger(dbe, "MainConnectionTimeOut", 300);
        db(0, 7) = ini.ReadInteger(dbe, "MainCommandTimeOut", 3000);

        db(1, 0) = ini.ReadString(dbe, "TempAlias", "PavokTemp");
        db(1, 1) = ini.ReadString(dbe, "TempUserName", "sa");
        db(1, 2) = DecodeSQLSa(ini.ReadString(dbe, "TempPassword", ""));
        db(1, 3) = ini.ReadString(dbe, "TempDBType", "PARADOX");
        db(1, 4) = ini.ReadString(dbe, "TempDBName", "");
        db(1, 5) = ini.ReadString(dbe, "TempDriverName", "PostgreSQL");
        db(1, 6) = ini.ReadInteger(dbe, "TempConnectionTimeOut", 300);
        db(1, 7) = ini.ReadInteger(dbe, "TempCommandTimeOut", 3000);

        db(2, 0) = Trim(ini.ReadString(pwd, "ComputerName", ""));
        db(2, 1) = ini.ReadInteger(pwd, "ServerPort", 211);
        db(2, 2) = ini.ReadInteger(pwd, "ClientSocketPort", 1024);
        const std::string callBack = ini.ReadString(pwd, "SupportCallBack", "0");
        db(2, 3) = ini.ReadString(dbe, "DataBaseCodeOrder", "Chinese_Taiwan_Stroke_BIN");

        db(3, 0) = ini.ReadString(dbe, "EctAlias", "EDIDATA");
        db(3, 1) = ini.ReadString(dbe, "EctUserName", "sa");
        db(3, 2) = ini.ReadString(dbe, "EctPassword", "");

        ini.ReadSectionValues("WorkDLLPath", WorkDLLPath);

        const std::string mainType = db(0, 3).AsString();
        // The match ignores case; any type other than ORACLE or DB2, including the default MSSQL,
        // gives 0.
        if (SameText(mainType, "ORACLE")) DBKind = 1;
        else if (SameText(mainType, "DB2")) DBKind = 2;
        else DBKind = 0;

        SupportCallBack = IsTrueText(callBack);
        ComputeConvertTypes();
        ResolveWorkDLLPath(ServerPath, "S_PKG/");
        return true;
    } catch (...) {
        return false;
    }
}

void TOrvaneIniS::GetWorkDLLPaths(TStringList& Paths) const
{
    Paths.Assign(WorkDLLPath);
}
