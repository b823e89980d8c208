/*
 * Implements the update library's three exports: a stamp-versus-file age check, a copy of an
 * archive from a master folder, and a guarded unpack of a zip archive. The copy and the unpack
 * share one pattern: data is read in 64 KiB chunks, counted against byte limits as it arrives,
 * written with WriteAll into a mkstemp file beside its destination, then fsynced, closed and
 * renamed over the destination. TTemporaries owns those temporary files and unlinks any still
 * listed when it goes out of scope, so clearing its list after the renames is what keeps the
 * results. Internal failures are thrown as TFailure and each export catches them and turns them
 * into error text.
 */
#include "suite/libs/KVDownLoad/KVDownLoad.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/SysUtils.h"
#include "platform/os/Paths.h"

namespace {

namespace fs = std::filesystem;
using kvdownload::ErrorBufferSize;

// Thrown for every failure the exports report, so its message is the text the caller sees.
struct TFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void SetError(char* buffer, const std::string& text)
{
    if (!buffer) return;
    // snprintf truncates to ErrorBufferSize - 1 bytes and always terminates.
    std::snprintf(buffer, ErrorBufferSize, "%s", text.c_str());
}

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

// The file in the folder whose name matches without regard to case (the
// exact name first); empty when none.
std::string FindFile(const std::string& folder, const std::string& name)
{
    std::error_code ec;
    // The exact name is tried before scanning the folder, and the scan ends at the first directory
    // error.
    if (fs::is_regular_file(folder + name, ec)) return folder + name;
    // An empty folder is scanned as "." but the result stays the bare name, relative like the
    // input.
    for (fs::directory_iterator it(folder.empty() ? std::string(".") : folder, ec), end; !ec && it != end; it.increment(ec))
        if (SameText(it->path().filename().string(), name) && it->is_regular_file(ec)) return folder + it->path().filename().string();
    return {};
}

// A new file beside `target` ("<folder>.<name>.XXXXXX"), open for writing.
int MakeTemporary(const std::string& target, std::string& name)
{
    // mkstemp replaces the trailing six X's with a unique suffix and creates the file exclusively,
    // so an existing file is never reused.
    name = os::ExtractFilePath(target) + "." + os::ExtractFileName(target) + ".XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = ::mkstemp(buffer.data());
    if (fd < 0) throw TFailure("Cannot create a file beside " + target + ": " + std::strerror(errno));
    name = buffer.data();
    return fd;
}

void WriteAll(int fd, const char* data, std::size_t size, const std::string& name)
{
    // write may accept fewer bytes than asked, so the loop advances through the buffer and retries
    // after EINTR; a zero-byte write is treated as a failure to avoid spinning.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw TFailure("Cannot write " + name + ": " + std::strerror(errno));
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Closes and removes the temporary files that were not yet moved in place.
struct TTemporaries {
    // Each pair is a temporary name and the path it will be renamed to; an entry still listed at
    // destruction is unlinked.
    std::vector<std::pair<std::string, std::string>> Files; // temporary, final
    int OpenFd = -1;
    ~TTemporaries()
    {
        if (OpenFd >= 0) ::close(OpenFd);
        for (const auto& f : Files) ::unlink(f.first.c_str());
    }
    void Close()
    {
        // OpenFd is reset before the sync so the destructor never closes this descriptor a second
        // time, even when fsync or close throws.
        const int fd = OpenFd;
        OpenFd = -1;
        if (::fsync(fd) != 0 || ::close(fd) != 0) throw TFailure(std::string("Cannot write a file: ") + std::strerror(errno));
    }
};

// Whether an archive entry's name is a plain file name that may be written
// into the folder.
bool IsPlainEntryName(const std::string& name)
{
    // Rejects names longer than 255 bytes, the two dot names and anything with a separator, so
    // "a/b.txt" or "c:x" fail while "a..b" passes.
    if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
    for (const unsigned char c : name)
        if (c < 0x20 || c == '/' || c == '\\' || c == ':' || c == 0x7F) return false;
    return true;
}

std::time_t ParseStamp(const std::string& stamp)
{
    std::tm t{};
    int y, mo, d, h, mi, s;
    char tail;
    // A seventh conversion means text after the seconds, such as a trailing space, so only exactly
    // six fields are accepted.
    if (std::sscanf(stamp.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) return -1;
    if (y < 1900 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || h < 0 || mi < 0 || s < 0)
        return -1;
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    // Lets mktime decide daylight saving for the local time.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

} // namespace

extern "C" int CompareFileToDown(const char* stamp, const char* localFile)
{
    try {
        const std::time_t master = ParseStamp(Trim(Text(stamp)));
        // A missing or unparseable stamp answers 0, so nothing is replaced.
        if (master < 0) return 0;
        struct stat st {};
        // Any stat failure, including a missing file, answers 1.
        if (::stat(Text(localFile).c_str(), &st) != 0) return 1;
        return st.st_mtime < master ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" int KVDownLoadFileEx(int, const char*, const char*, const char*, const char* remote, const char* local,
                                int* size, char* error, int*, unsigned char)
{
    SetError(error, "");
    if (size) *size = 0;
    try {
        // An empty result from a non-empty remote means a form the path helper does not accept,
        // such as a non-file URL.
        const std::string remotePath = os::PathOfFileLocation(Trim(Text(remote)));
        if (remotePath.empty() && !Trim(Text(remote)).empty())
            throw TFailure("Only folders and local file:// URLs are supported: " + Text(remote));
        const std::string localPath = Text(local);
        if (remotePath.empty() || localPath.empty()) throw TFailure("No archive named");
        const std::string found = FindFile(os::ExtractFilePath(remotePath), os::ExtractFileName(remotePath));
        if (found.empty()) throw TFailure("The archive " + remotePath + " cannot be found");
        const int in = ::open(found.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) throw TFailure("Cannot open " + found + ": " + std::strerror(errno));
        TTemporaries temporaries;
        std::string temporary;
        // Registered at once so the temporary is removed if copying throws.
        temporaries.OpenFd = MakeTemporary(localPath, temporary);
        temporaries.Files.push_back({temporary, localPath});
        std::int64_t total = 0;
        char buffer[65536];
        std::string failure;
        for (;;) {
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failure = "Cannot read " + found + ": " + std::strerror(errno);
            if (n <= 0) break;
            total += n;
            // The limit is checked before writing, so a 300 MiB archive fails with at most 256 MiB
            // written to the temporary.
            if (total > kvdownload::MaxArchiveBytes) {
                failure = "The archive " + found + " is larger than " + std::to_string(kvdownload::MaxArchiveBytes) + " bytes";
                break;
            }
            try {
                WriteAll(temporaries.OpenFd, buffer, static_cast<std::size_t>(n), temporary);
            } catch (const TFailure& e) {
                failure = e.what();
                break;
            }
        }
        ::close(in);
        // The source descriptor is closed before any failure is raised.
        if (!failure.empty()) throw TFailure(failure);
        temporaries.Close();
        // rename replaces a link at the local name rather than writing through it.
        if (::rename(temporary.c_str(), localPath.c_str()) != 0)
            throw TFailure("Cannot replace " + localPath + ": " + std::strerror(errno));
        // Cleared only after the rename, so the destructor no longer unlinks the now-moved file.
        temporaries.Files.clear();
        // total is at most MaxArchiveBytes (268435456), which fits in an int.
        if (size) *size = static_cast<int>(total);
        return 1;
    } catch (const std::exception& e) {
        SetError(error, e.what());
        return 0;
    }
}

extern "C" int UnZipFilesOrDir(const char* archive, const char* folder, char* error, int* count)
{
    SetError(error, "");
    if (count) *count = 0;
    zip_t* zip = nullptr;
    try {
        const std::string archivePath = Text(archive);
        const std::string target = os::IncludeTrailingPathDelimiter(Text(folder));
        std::error_code ec;
        if (Text(folder).empty() || !fs::is_directory(target, ec)) throw TFailure("The folder " + Text(folder) + " does not exist");
        int zerr = 0;
        // ZIP_CHECKCONS makes libzip check the archive's consistency on open.
        zip = zip_open(archivePath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
        if (!zip) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, zerr);
            const std::string reason = zip_error_strerror(&ze);
            zip_error_fini(&ze);
            throw TFailure("The archive " + archivePath + " cannot be opened: " + reason);
        }
        const zip_int64_t entries = zip_get_num_entries(zip, 0);
        // A negative count from libzip is reported with the same too-many-entries message.
        if (entries < 0 || entries > kvdownload::MaxEntries)
            throw TFailure("The archive holds more than " + std::to_string(kvdownload::MaxEntries) + " entries");
        TTemporaries temporaries;
        std::int64_t total = 0;
        for (zip_int64_t i = 0; i < entries; ++i) {
            const char* rawName = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
            const std::string name = Text(rawName);
            if (!name.empty() && name.back() == '/') {
                // Folder entries are skipped but still rejected when they contain ".." or start at
                // the root.
                if (name.find("..") != std::string::npos || name[0] == '/')
                    throw TFailure("The archive entry \"" + name + "\" points outside the folder");
                continue; // a folder entry: nothing to write
            }
            // Files inside subfolders fail here, so the whole archive is refused rather than
            // partly unpacked.
            if (!IsPlainEntryName(name)) throw TFailure("The archive entry \"" + name + "\" is not a plain file name");
            zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
            if (!file) throw TFailure("The archive entry \"" + name + "\" cannot be read: " + zip_strerror(zip));
            std::string temporary;
            // Each entry gets its own temporary beside its final name; an entry name that appears
            // twice is written twice and the later rename wins, and both are counted.
            temporaries.OpenFd = MakeTemporary(target + name, temporary);
            temporaries.Files.push_back({temporary, target + name});
            std::int64_t written = 0;
            std::string failure;
            char buffer[65536];
            for (;;) {
                const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
                if (n < 0) failure = "The archive entry \"" + name + "\" is damaged: " + zip_file_strerror(file);
                if (n <= 0) break;
                written += n;
                total += n;
                // Limits are counted on bytes actually read, not on sizes the archive claims: a
                // 300 MiB entry stops past MaxEntryBytes, and two 300 MiB entries stop past
                // MaxTotalBytes.
                if (written > kvdownload::MaxEntryBytes || total > kvdownload::MaxTotalBytes) {
                    failure = "The archive entry \"" + name + "\" unpacks to more than the limit";
                    break;
                }
                try {
                    WriteAll(temporaries.OpenFd, buffer, static_cast<std::size_t>(n), temporary);
                } catch (const TFailure& e) {
                    failure = e.what();
                    break;
                }
            }
            zip_fclose(file);
            if (!failure.empty()) throw TFailure(failure);
            // The mode is set on the open temporary before it is synced and closed.
            if (::fchmod(temporaries.OpenFd, 0755) != 0) throw TFailure("Cannot set the mode of " + temporary);
            temporaries.Close();
        }
        // Every entry is already written and closed, so no temporary is renamed while the archive
        // could still fail.
        zip_close(zip);
        zip = nullptr;
        // Every file is whole: put them in place.
        for (const auto& [temporary, final] : temporaries.Files)
            if (::rename(temporary.c_str(), final.c_str()) != 0)
                throw TFailure("Cannot replace " + final + ": " + std::strerror(errno));
        // The count is taken before the list is cleared; clearing keeps the destructor from
        // unlinking the moved names.
        if (count) *count = static_cast<int>(temporaries.Files.size());
        temporaries.Files.clear();
        return 1;
    } catch (const std::exception& e) {
        // On failure the archive handle is discarded without writing.
        if (zip) zip_discard(zip);
        SetError(error, e.what());
        return 0;
    }
}
