/*
 * Emulates a registry key tree in an INI file whose section names are key paths. TRegistry
 * resolves a key against its root or its open key, normalizes it and looks it up among the file's
 * sections. OpenKeyReadOnly must succeed before value reads return anything, and it keeps the copy
 * of the file read at that moment. GetACP reads the code page from such a key and sets a
 * thread-local flag, which ProfileCodePage checks to stop the lookup from recursing.
 */
#include "platform/os/Registry.h"

#include <cstdlib>
#include <filesystem>

#include "platform/core/StringList.h"
#include "platform/core/SysUtils.h"
#include "platform/os/internal/OsInternal.h"
#include "platform/os/Paths.h"

namespace os {

namespace {

// Set while GetACP reads the registry file, so that reading it does not ask
// for the system code page again.
thread_local bool GReadingSystemCodePage = false;

// A key path in one spelling: parts joined by "\", without empty parts.
std::string NormalizeKeyPath(std::string_view path)
{
    std::string out;
    std::size_t pos = 0;
    while (pos < path.size()) {
        std::size_t end = pos;
        while (end < path.size() && !IsPathDelimiter(path[end])) ++end;
        const std::string part = Trim(path.substr(pos, end - pos));
        if (!part.empty()) {
            if (!out.empty()) out += '\\';
            out += part;
        }
        pos = end + 1;
    }
    return out;
}

// The value text without one pair of enclosing double quotes.
std::string StripDoubleQuotes(const std::string& value)
{
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
    return value;
}

// The section of the file that holds the key's values (empty when there is
// none) and whether the key exists at all, perhaps only as a parent.
bool FindKey(const TIniFile& file, const std::string& path, std::string& section)
{
    section.clear();
    if (path.empty()) return false;
    TStringList sections;
    file.ReadSections(sections);
    bool exists = false;
    for (int i = 0; i < sections.Count(); ++i) {
        const std::string name = NormalizeKeyPath(sections[i]);
        // Section names are normalized before they are compared, and the comparison ignores case.
        if (SameText(name, path)) {
            section = sections[i];
            return true;
        }
        // A section below the path makes the key exist as a parent without values. The separator
        // check means "A\B\C" proves "A\B", but "A\BC" does not.
        if (name.size() > path.size() && name[path.size()] == '\\' && StartsText(path, name)) exists = true;
    }
    return exists;
}

} // namespace

namespace detail {

std::optional<int> ProfileCodePage()
{
    // Gives no code page while GetACP runs on this thread, so reading the registry file cannot
    // call GetACP again.
    if (GReadingSystemCodePage) return std::nullopt;
    return GetACP();
}

} // namespace detail

std::string RegistryFileName()
{
    // A non-empty ORVANE_REGISTRY names the file; otherwise "registry.ini" beside the executable
    // is used.
    if (const char* name = std::getenv("ORVANE_REGISTRY"); name && *name) return NativePath(name);
    return ExecutableDir() + "registry.ini";
}

TRegistry::TRegistry(std::string rootKey) : FRootKey(NormalizeKeyPath(rootKey)) {}

std::string TRegistry::Section(std::string_view key) const
{
    // A key that starts with a separator, or any key while none is open, is taken from the root.
    // Example: with root "HKEY_CURRENT_USER" and open key "HKEY_CURRENT_USER\Software", "App"
    // gives "HKEY_CURRENT_USER\Software\App".
    const bool fromRoot = !FOpen || (!key.empty() && IsPathDelimiter(key.front()));
    return NormalizeKeyPath((fromRoot ? FRootKey : FCurrentKey) + "\\" + std::string(key));
}

bool TRegistry::OpenKeyReadOnly(std::string_view key)
{
    const std::string path = Section(key);
    std::string fileName = RegistryFileName();
    TIniFile file(fileName);
    std::string section;
    // The file is read again on each open, and state changes only on success, so a failed open
    // leaves the key opened before still usable.
    if (!FindKey(file, path, section)) return false;
    FFile = std::move(file);
    FFileName = std::move(fileName);
    FCurrentKey = path;
    FSection = std::move(section);
    FOpen = true;
    return true;
}

bool TRegistry::KeyExists(std::string_view key) const
{
    std::string section;
    // Reads the file again on every call and leaves the open key unchanged.
    return FindKey(TIniFile(RegistryFileName()), Section(key), section);
}

std::string TRegistry::CurrentPath() const
{
    if (!FOpen) return {};
    if (FCurrentKey.size() > FRootKey.size() && StartsText(FRootKey, FCurrentKey))
        return FCurrentKey.substr(FRootKey.size() + 1);
    return FCurrentKey;
}

void TRegistry::CloseKey()
{
    FOpen = false;
    FCurrentKey.clear();
    FSection.clear();
    FFileName.clear();
    // Drops the cached copy of the file.
    FFile = TIniFile("");
}

bool TRegistry::ValueExists(std::string_view name) const
{
    // A key that exists only as a parent has an empty section, and so it has no values.
    if (!FOpen || FSection.empty()) return false;
    const TIniFile::TEntry* e = FFile.FindEntry(FSection, name);
    return e && e->HasValue;
}

std::string TRegistry::ReadString(std::string_view name) const
{
    if (!FOpen || FSection.empty()) return {};
    const TIniFile::TEntry* e = FFile.FindEntry(FSection, name);
    return e && e->HasValue ? StripDoubleQuotes(e->Value) : std::string();
}

std::string TRegistry::ReadPath(std::string_view name) const
{
    const std::string value = NativePath(ReadString(name));
    // After NativePath, a leading "/" or a drive form such as "C:" counts as absolute.
    const bool absolute = !value.empty() && (value[0] == '/' || (value.size() >= 2 && value[1] == ':'));
    if (value.empty() || absolute) return value;
    std::string base = ExtractFilePath(FFileName);
    // Relative values are resolved against the registry file's folder, made absolute from the
    // current folder when needed. Example: file "/etc/app/registry.ini" and value "data\db" give
    // "/etc/app/data/db".
    if (base.empty() || base[0] != '/') base = std::filesystem::current_path().string() + "/" + base;
    return std::filesystem::path(base + value).lexically_normal().string();
}

void TRegistry::GetValueNames(TStringList& names) const
{
    names.Clear();
    if (!FOpen || FSection.empty()) return;
    TStringList keys;
    FFile.ReadSection(FSection, keys);
    for (int i = 0; i < keys.Count(); ++i)
        if (ValueExists(keys[i])) names.Add(keys[i]);
}

int GetACP()
{
    // Kept when the key or the value is missing, when the value is not a positive number or when
    // reading throws.
    constexpr int DefaultCodePage = 936;
    // outer records whether this call set the flag, so only the outermost call clears it.
    const bool outer = !GReadingSystemCodePage;
    GReadingSystemCodePage = true;
    int codePage = DefaultCodePage;
    try {
        TRegistry reg("HKEY_LOCAL_MACHINE");
        if (reg.OpenKeyReadOnly("\\System\\CurrentControlSet\\Control\\Nls\\CodePage")) {
            const auto value = TryStrToInt(Trim(reg.ReadString("ACP")));
            if (value && *value > 0) codePage = *value;
        }
    } catch (...) {
        // An unreadable registry leaves the default.
    }
    if (outer) GReadingSystemCodePage = false;
    return codePage;
}

} // namespace os
