/*
 * Builds the application server's configuration from an installation folder, or from the
 * registry's ServerPath when none is given, reading OrvaneS.ini in that folder.
 * LoadAppServerConfig checks each setting as it reads it: a missing key keeps its default, while a
 * value that is present but unusable raises EAppServerError naming the setting and its allowed
 * range. The helpers read the [Server Limits] numbers (ReadLimit, ReadLimits) and build the
 * ordered, duplicate-free list of library folders (AddFolder, ParentFolder).
 */
#include "suite/appserver/AppServerConfig.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "platform/core/StringList.h"
#include "platform/core/SysUtils.h"
#include "platform/os/IniFile.h"
#include "platform/os/Library.h"
#include "platform/os/Paths.h"
#include "runtime/OrvaneINI.h"

namespace {

// Appends the folder in native form with a trailing delimiter, skipping empty text and folders
// already listed. The comparison is on the normalized text, so "a/b" and "a/b/" count once, and
// the first occurrence keeps its place in the list.
void AddFolder(std::vector<std::string>& folders, const std::string& folder)
{
    if (folder.empty()) return;
    const std::string f = os::IncludeTrailingPathDelimiter(os::NativePath(folder));
    for (const auto& known : folders)
        if (known == f) return;
    folders.push_back(f);
}

// A whole number from minimum to maximum from [Server Limits].
long long ReadLimit(const os::TIniFile& ini, const char* key, long long fallback, long long maximum,
                    long long minimum = 1)
{
    // A missing or blank key gives the fallback unchecked. Otherwise the text must parse as a
    // 64-bit integer from minimum to maximum: MaxConnections=0 raises "... is not a number from 1
    // to 100000", because minimum is 1 by default.
    const std::string text = Trim(ini.ReadString("Server Limits", key, ""));
    if (text.empty()) return fallback;
    const auto value = TryStrToInt64(text);
    if (!value || *value < minimum || *value > maximum)
        throw EAppServerError(std::string("[Server Limits] ") + key + "=" + text + " is not a number from " +
                              std::to_string(minimum) + " to " + std::to_string(maximum));
    return *value;
}

// Starts from TMidasLimits' defaults, and each key present overrides one field. bytes accepts up
// to 2^32. seconds reads whole seconds, at most a week, and gives milliseconds, so LoginTimeout=30
// becomes 30000 ms.
TMidasLimits ReadLimits(const os::TIniFile& ini)
{
    TMidasLimits limits;
    const auto bytes = [&](const char* key, std::size_t fallback) {
        return static_cast<std::size_t>(ReadLimit(ini, key, static_cast<long long>(fallback), 1LL << 32));
    };
    const auto seconds = [&](const char* key, std::chrono::milliseconds fallback) {
        return std::chrono::milliseconds(1000 * ReadLimit(ini, key, fallback.count() / 1000, 7 * 24 * 3600));
    };
    // MaxFrameSize is capped again at UINT32_MAX, one below the 2^32 that bytes accepts.
    limits.MaxFrameSize = std::min<std::size_t>(bytes("MaxFrameSize", limits.MaxFrameSize), UINT32_MAX);
    limits.MaxFrameElements = bytes("MaxFrameElements", limits.MaxFrameElements);
    limits.MaxDecodeMemory = bytes("MaxDecodeMemory", limits.MaxDecodeMemory);
    limits.TransportMemory = bytes("TransportMemory", limits.TransportMemory);
    limits.MaxConnections = static_cast<int>(ReadLimit(ini, "MaxConnections", limits.MaxConnections, 100000));
    limits.MaxConcurrentLogins =
        static_cast<int>(ReadLimit(ini, "MaxConcurrentLogins", limits.MaxConcurrentLogins, 1000));
    limits.MaxPendingLogins = static_cast<int>(ReadLimit(ini, "MaxPendingLogins", limits.MaxPendingLogins, 100000));
    limits.MaxUserConnections =
        static_cast<int>(ReadLimit(ini, "MaxUserConnections", limits.MaxUserConnections, 100000));
    limits.LoginTimeout = seconds("LoginTimeout", limits.LoginTimeout);
    limits.LoginFailuresBeforeDelay =
        static_cast<int>(ReadLimit(ini, "LoginFailuresBeforeDelay", limits.LoginFailuresBeforeDelay, 1000));
    limits.LoginLockoutFailures =
        static_cast<int>(ReadLimit(ini, "LoginLockoutFailures", limits.LoginLockoutFailures, 1000));
    // Read straight into a seconds duration, not through the seconds helper, under the key
    // LoginLockoutSeconds.
    limits.LoginLockout =
        std::chrono::seconds(ReadLimit(ini, "LoginLockoutSeconds", limits.LoginLockout.count(), 7 * 24 * 3600));
    limits.FrameTimeout = seconds("FrameTimeout", limits.FrameTimeout);
    limits.IdleTimeout = seconds("IdleTimeout", limits.IdleTimeout);
    return limits;
}

// The parent of a folder ending in "/", itself ending in "/".
std::string ParentFolder(const std::string& folder)
{
    // Dropping the trailing delimiter first makes ExtractFilePath return the parent, so
    // "/opt/x/bin/" gives "/opt/x/".
    return os::ExtractFilePath(os::ExcludeTrailingPathDelimiter(folder));
}

} // namespace

TAppServerConfig LoadAppServerConfig(const std::string& installFolder)
{
    TAppServerConfig config;
    std::string install = installFolder;
    // With no folder given, the registry reader supplies ServerPath; a reader error or an empty
    // value raises.
    if (install.empty()) {
        TOrvaneIniS reader;
        if (!reader.ErrorCode.empty() || reader.ServerPath.empty())
            throw EAppServerError("The application server's installation folder is not configured (registry value "
                                  "ServerPath of HKEY_LOCAL_MACHINE\\Software\\KVT\\Orvane)");
        install = reader.ServerPath;
    }
    // The trailing delimiter lets later concatenations such as install + "OrvaneS.ini" form valid
    // paths.
    install = os::IncludeTrailingPathDelimiter(os::NativePath(install));
    if (!os::DirectoryExists(install))
        throw EAppServerError("The installation folder '" + install + "' does not exist");
    config.InstallPath = install;
    config.IniFileName = install + "OrvaneS.ini";

    const os::TIniFile ini(config.IniFileName);
    // MainDBType is trimmed and upper-cased, and a blank value counts as SQLITE; only SQLITE
    // passes the two checks below.
    config.DBType = UpperCase(Trim(ini.ReadString("DBE Setting", "MainDBType", "SQLITE")));
    if (config.DBType.empty()) config.DBType = "SQLITE";
    if (config.DBType == "POSTGRESQL")
        throw EAppServerError("The database type POSTGRESQL is not available yet; set MainDBType=SQLITE in " +
                              config.IniFileName);
    if (config.DBType != "SQLITE")
        throw EAppServerError("The database type '" + config.DBType + "' is not supported; set MainDBType=SQLITE in " +
                              config.IniFileName);
    const std::string dbName = Trim(ini.ReadString("DBE Setting", "MainDBName", ""));
    // MainDBName names a folder, resolved relative to the installation folder; when blank, the
    // installation folder itself is used.
    config.DataPath = dbName.empty() ? install : os::IncludeTrailingPathDelimiter(MakeAbsolutePath(dbName, install));
    if (!os::DirectoryExists(config.DataPath))
        throw EAppServerError("The database folder '" + config.DataPath + "' (MainDBName) does not exist");

    // The default port is 211; values outside 0..65535 raise.
    config.Port = ini.ReadInteger("Server Information", "ServerPort", 211);
    if (config.Port < 0 || config.Port > 65535)
        throw EAppServerError("The server port " + IntToStr(config.Port) + " is out of range");
    // Defaults to loopback, including when the key is present but blank.
    config.ListenAddress = Trim(ini.ReadString("Server Information", "ListenAddress", "127.0.0.1"));
    if (config.ListenAddress.empty()) config.ListenAddress = "127.0.0.1";
    const std::string certificate = Trim(ini.ReadString("Server Information", "TlsCertificate", ""));
    const std::string key = Trim(ini.ReadString("Server Information", "TlsKey", ""));
    // The certificate and key must be given together or both left out; the paths are resolved
    // against the installation folder.
    if (certificate.empty() != key.empty())
        throw EAppServerError("TLS needs both TlsCertificate and TlsKey in [Server Information] of " +
                              config.IniFileName);
    if (!certificate.empty()) config.Tls = {MakeAbsolutePath(certificate, install), MakeAbsolutePath(key, install)};
    config.Limits = ReadLimits(ini);
    config.Mail.Url = Trim(ini.ReadString("Mail", "Server", ""));
    config.Mail.From = Trim(ini.ReadString("Mail", "From", "orvane@localhost"));
    // From is checked only when a mail server is set.
    if (!config.Mail.Url.empty() && !os::IsMailAddress(config.Mail.From))
        throw EAppServerError("[Mail] From=" + config.Mail.From + " is not a mail address");
    const std::string mailTimeout = Trim(ini.ReadString("Mail", "TimeoutMs", ""));
    // TimeoutMs is optional; when given, it must be 100 to 600000 ms, otherwise the default is
    // kept.
    if (!mailTimeout.empty()) {
        const auto ms = TryStrToInt64(mailTimeout);
        if (!ms || *ms < 100 || *ms > 600000)
            throw EAppServerError("[Mail] TimeoutMs=" + mailTimeout + " is not a number from 100 to 600000");
        config.Mail.TimeoutMs = static_cast<int>(*ms);
    }

    // What one client may ask of the server, in the same section.
    const auto limit = [&](const char* key, auto& value, long long maximum) {
        value = static_cast<std::remove_reference_t<decltype(value)>>(
            ReadLimit(ini, key, static_cast<long long>(value), maximum));
    };
    limit("MaxParamBytes", config.MaxParamBytes, INT32_MAX);
    limit("MaxSchemeBytes", config.MaxSchemeBytes, INT32_MAX);
    limit("MaxPeriodicJobs", config.MaxPeriodicJobs, 1000000);
    limit("SqlMaxLength", config.SqlMaxLength, INT32_MAX);
    limit("SqlMaxRows", config.SqlMaxRows, INT32_MAX);
    limit("SqlMaxBytes", config.SqlMaxBytes, INT32_MAX);
    limit("SqlMaxValueLength", config.SqlMaxValueLength, INT32_MAX);
    limit("SqlTimeLimitMs", config.SqlTimeLimitMs, 24 * 3600 * 1000);
    limit("SqlMaxMemory", config.SqlMaxMemory, INT32_MAX);
    limit("BusyTimeoutMs", config.BusyTimeoutMs, 600 * 1000);
    limit("PoolSize", config.PoolSize, 1000);
    limit("ClientLeaseSeconds", config.ClientLeaseSeconds, 7 * 24 * 3600);
    limit("SessionHours", config.SessionHours, 24 * 366);
    limit("PasswordMinLength", config.PasswordMinLength, 1024);

    // Each line's value after "=", or the whole line when there is none, is a folder relative to
    // the installation. S_PKG/ is added only when the section has no lines at all; a section whose
    // values are all blank adds no folder from it.
    TStringList lines;
    ini.ReadSectionValues("WorkDLLPath", lines);
    if (lines.Count() == 0) AddFolder(config.LibraryPaths, install + "S_PKG/");
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string line = lines[i];
        const std::size_t eq = line.find('=');
        const std::string value = Trim(eq == std::string::npos ? line : line.substr(eq + 1));
        if (!value.empty()) AddFolder(config.LibraryPaths, MakeAbsolutePath(value, install));
    }
    // The address of a static local identifies the module holding this code, so that module's
    // folder is added. Then come the lib/ folder beside the executable's folder and the
    // executable's folder itself; AddFolder drops any of them already listed.
    static const int anchor = 0;
    const std::string own = os::ModuleFileName(&anchor);
    if (!own.empty()) AddFolder(config.LibraryPaths, os::ExtractFilePath(own));
    const std::string exeDir = os::ExecutableDir();
    AddFolder(config.LibraryPaths, ParentFolder(exeDir) + "lib/");
    AddFolder(config.LibraryPaths, exeDir);
    return config;
}
