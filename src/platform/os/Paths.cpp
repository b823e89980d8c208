#include "platform/os/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace os {

namespace {

// Returns -1 for a character that is not a hex digit, which PathOfFileLocation takes to mean "no
// escape here".
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Position of the last separator, or npos.
std::size_t LastDelimiter(std::string_view path)
{
    // Scans from the end, and both "/" and "\" count as separators.
    for (std::size_t i = path.size(); i > 0; --i)
        if (IsPathDelimiter(path[i - 1])) return i - 1;
    return std::string_view::npos;
}

bool StatPath(std::string_view path, struct stat& st)
{
    // An empty path counts as missing.
    if (path.empty()) return false;
    const std::string native = NativePath(path);
    return ::stat(native.c_str(), &st) == 0;
}

} // namespace

std::string NativePath(std::string_view path)
{
    std::string r(path);
    std::replace(r.begin(), r.end(), '\\', '/');
    return r;
}

std::string IncludeTrailingPathDelimiter(std::string_view path)
{
    std::string r(path);
    if (r.empty() || !IsPathDelimiter(r.back())) r += PathDelim;
    return r;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path)
{
    // The root folder "/" keeps its separator: without it the path would
    // name the current folder instead.
    if (path.size() > 1 && IsPathDelimiter(path.back())) path.remove_suffix(1);
    return std::string(path);
}

std::string ExtractFilePath(std::string_view path)
{
    const std::size_t p = LastDelimiter(path);
    // Example: "a\b\c.txt" gives "a\b\"; the separator is kept as written, not converted.
    return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p + 1));
}

std::string ExtractFileName(std::string_view path)
{
    const std::size_t p = LastDelimiter(path);
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string ExtractFileExt(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    const std::size_t delim = LastDelimiter(path);
    // A dot before the last separator belongs to a folder name. Example: "dir.d/file" gives "" and
    // "a/b.tar.gz" gives ".gz".
    if (dot == std::string_view::npos || (delim != std::string_view::npos && dot < delim)) return {};
    return std::string(path.substr(dot));
}

std::string ChangeFileExt(std::string_view path, std::string_view ext)
{
    const std::string current = ExtractFileExt(path);
    // Example: ("x.dll", ".so") gives "x.so"; a path without an extension simply gains ext.
    std::string r(path.substr(0, path.size() - current.size()));
    r += ext;
    return r;
}

bool FileExists(std::string_view path)
{
    struct stat st{};
    return StatPath(path, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(std::string_view path)
{
    struct stat st{};
    return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool ForceDirectories(std::string_view path)
{
    if (path.empty()) return false;
    const std::string native = NativePath(path);
    std::error_code ec;
    // Its error is ignored because the result comes from the check that follows, so a folder that
    // already existed also gives true.
    std::filesystem::create_directories(native, ec);
    return DirectoryExists(native);
}

bool AppendToFile(std::string_view path, std::string_view bytes)
{
    if (path.empty()) return false;
    const std::string native = NativePath(path);
    // O_APPEND makes each write land at the current end even when other writers share the file;
    // the umask narrows 0666 (see UsePrivateFileModes).
    const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may store fewer bytes than asked, so the loop goes on from done; EINTR retries the
        // same slice.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // An error from close also counts as a failure.
    if (::close(fd) != 0) ok = false;
    return ok;
}

void UsePrivateFileModes() { ::umask(077); }

std::vector<std::string> OpenToOthers(const std::vector<std::string>& folders)
{
    std::vector<std::string> open;
    auto check = [&](const std::string& path) {
        struct stat st{};
        // Paths that cannot be stat'ed, or that have no group or other permission bits, are left
        // out.
        if (::stat(path.c_str(), &st) != 0 || (st.st_mode & 077) == 0) return;
        char mode[8];
        // Example: a regular file with st_mode 0100644 is listed as "name (mode 0644)".
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        open.push_back(path + " (mode " + mode + ")");
    };
    for (const std::string& folder : folders) {
        // The folder itself is checked, then only its direct entries, never deeper levels.
        const std::string native = ExcludeTrailingPathDelimiter(NativePath(folder));
        if (!DirectoryExists(native)) continue;
        check(native);
        std::error_code ec;
        for (std::filesystem::directory_iterator it(native, ec), end; !ec && it != end; it.increment(ec))
            check(it->path().string());
    }
    return open;
}

bool ReadFileBytes(std::string_view path, std::string& bytes)
{
    if (path.empty()) return false;
    const std::string native = NativePath(path);
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string data;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false; // a folder opens but cannot be read
            break;
        }
        if (n == 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // bytes changes only after a complete read, so on failure the caller's buffer is left
    // untouched.
    if (ok) bytes = std::move(data);
    return ok;
}

std::string ExecutableFileName()
{
    // readlink neither adds a terminator nor reports truncation, so a result that fills the buffer
    // is taken as possibly cut off and the buffer doubles. Example: a 300-character path fills 256
    // and fits in 512.
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string ExecutableDir() { return ExtractFilePath(ExecutableFileName()); }

std::string PathOfFileLocation(std::string_view location)
{
    const std::string_view scheme = "file://";
    const auto lower = [](std::string_view t) {
        std::string l(t);
        for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return l;
    };
    if (lower(location.substr(0, scheme.size())) != scheme)
        return location.find("://") == std::string_view::npos ? std::string(location) : std::string();
    std::string_view rest = location.substr(scheme.size());
    if (lower(rest.substr(0, 9)) == "localhost") rest.remove_prefix(9);
    if (rest.empty() || rest[0] != '/') return {};
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // Example: "%41" becomes "A"; a "%" not followed by two hex digits is copied as it is.
        const int high = rest[i] == '%' && i + 2 < rest.size() ? HexDigit(rest[i + 1]) : -1;
        const int low = high >= 0 ? HexDigit(rest[i + 2]) : -1;
        if (low >= 0) {
            path += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            path += rest[i];
        }
    }
    // A decoded "%00" would cut the path short in system calls, so such a location gives "".
    return path.find('\0') == std::string::npos ? path : std::string();
}

} // namespace os
