/*
 * Brings a local file up to date from a zipped master copy through the update library's three
 * exports, which a TKVDownLoad loads afresh on each call. DownloadNewFile checks the registry
 * switch and asks CompareFileToDown whether the file is stale. It then downloads the archive to
 * the temporary folder and unpacks it into the local file's folder, each step wrapped by
 * RunWithRetry. UpdateFileFromList first takes the stamp and master folder out of a file-list
 * text. Exceptions raised inside DownloadNewFile's try block, including a step the user stops
 * retrying, end in its catch, which logs them and returns false.
 */
#include "runtime/KVDownLoadNewFileU.h"

#include <memory>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/os/Library.h"
#include "platform/os/Paths.h"
#include "platform/os/Registry.h"
#include "platform/os/System.h"
#include "runtime/MoxenGeneratorU.h"

namespace {

const char* const LogName = "KVDownLoadNewFileU";
constexpr int ErrorBufferSize = 256;

using TCompareFileToDown = int(const char*, const char*);
using TKVDownLoadFileEx = int(int, const char*, const char*, const char*, const char*, const char*, int*, char*, int*,
                              unsigned char);
using TUnZipFilesOrDir = int(const char*, const char*, char*, int*);

// The update library and its exports, bound by name; a missing library
// leaves every export unbound.
struct TKVDownLoad {
    // Each instance loads the library itself, so the library stays loaded only while the
    // TKVDownLoad lives; DownloadNewFile keeps one on its stack for the whole update.
    TKVDownLoad() : Library(os::TLibrary::Load("KVDownLoad.dll"))
    {
        // When loading fails, the three function pointers stay null, and DownloadNewFile checks
        // each one before its first use.
        if (!Library) return;
        FnDownLoadFileEx = Library->GetProc<TKVDownLoadFileEx>("KVDownLoadFileEx");
        FnUnZipFilesOrDir = Library->GetProc<TUnZipFilesOrDir>("UnZipFilesOrDir");
        FnCompareFileToDown = Library->GetProc<TCompareFileToDown>("CompareFileToDown");
    }
    std::unique_ptr<os::TLibrary> Library;
    TKVDownLoadFileEx* FnDownLoadFileEx = nullptr;
    TUnZipFilesOrDir* FnUnZipFilesOrDir = nullptr;
    TCompareFileToDown* FnCompareFileToDown = nullptr;
    std::string ServerText;
};

// Runs a step until it succeeds; after a failure asks whether to repeat it
// (when it may) and otherwise raises the failure's message.
template <class Step>
void RunWithRetry(const char* Format, const std::string& LocalFile, std::string& ErrorText, const TRetryQuestion& Ask,
                  Step step)
{
    for (;;) {
        // Cleared before every attempt, so the message built after a failure carries only that
        // attempt's error text.
        ErrorText.clear();
        if (step()) return;
        const std::string message = Format + LocalFile + "] failed. " + ErrorText;
        // With no Ask, or when Ask answers false, the failure becomes an exception that
        // DownloadNewFile's catch turns into a false result.
        if (!Ask || !Ask(message)) throw EPlatformError(message);
    }
}

// Takes everything up to the first zero byte the library wrote; the buffer starts zeroed, so an
// untouched buffer gives "".
std::string BufferText(const std::vector<char>& buffer) { return std::string(buffer.data()); }

} // namespace

bool UpdatesAllowed()
{
    os::TRegistry registry;
    // A missing key counts as updates switched off, so DownloadNewFile then reports success
    // without touching the file.
    if (!registry.OpenKeyReadOnly(UpgraderRegistryKey)) {
        WriteExeAlertLog(LogName, "Read Upgrader Registry Error: No UPGRADER_REGISTRY_PATH", "D");
        return false;
    }
    // Surrounding spaces are ignored, so " 1 " allows updates; any other value forbids them.
    return Trim(registry.ReadString("GoAhead")) == "1";
}

bool DownloadNewFile(const std::string& Stamp, const std::string& MasterFolder, const std::string& LocalFile,
                     const TRetryQuestion& Ask, std::string& ErrorText)
{
    if (!UpdatesAllowed()) return true;
    try {
        TKVDownLoad lib;
        if (!lib.FnCompareFileToDown) throw EPlatformError("function KvDownLoad.CompareFileToDown not found!");
        // A zero answer means the local file already matches the stamp; a nonzero one means it
        // must be replaced.
        if (!lib.FnCompareFileToDown(Stamp.c_str(), LocalFile.c_str())) return true;
        // A file name holding a doubled backslash, as a network share path does, is refused before
        // anything is downloaded.
        if (LocalFile.find("\\\\") != std::string::npos) throw EPlatformError("Net File can't update![" + LocalFile + "]");

        const std::string name = os::ExtractFileName(LocalFile);
        std::string folder = Trim(MasterFolder);
        // A folder without a trailing separator gets "/": "m" becomes "m/", while an empty folder
        // stays empty and the archive name is used alone.
        if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += "/";
        // The master's file name in lower case, as it is published; its folder
        // as given, since folder names here are case-sensitive.
        const std::string remoteArchive = folder + LowerCase(name) + ".zip";
        // The temporary copy keeps the name's own case: for "A.EXE" the remote archive is
        // "a.exe.zip" but the local one is "A.EXE.zip".
        const std::string localArchive = os::IncludeTrailingPathDelimiter(os::GetTempPath()) + name + ".zip";

        RunWithRetry("DownLoad new file[", LocalFile, ErrorText, Ask, [&] {
            if (!lib.FnDownLoadFileEx) {
                ErrorText = "function KvDownLoad.KVDownLoadFile not found!";
                return false;
            }
            std::vector<char> buffer(ErrorBufferSize + 1, '\0');
            int size = 0, unused = 0;
            const int ok = lib.FnDownLoadFileEx(0, lib.ServerText.c_str(), "RULO", "60", remoteArchive.c_str(),
                                                localArchive.c_str(), &size, buffer.data(), &unused, 0);
            ErrorText = BufferText(buffer);
            return ok != 0;
        });
        RunWithRetry("Unzip new file[", LocalFile, ErrorText, Ask, [&] {
            if (!lib.FnUnZipFilesOrDir) {
                ErrorText = "function KvDownLoad.UnZipFilesOrDir not found!";
                return false;
            }
            std::vector<char> buffer(ErrorBufferSize + 1, '\0');
            int count = 0;
            const int ok = lib.FnUnZipFilesOrDir(localArchive.c_str(), os::ExtractFilePath(LocalFile).c_str(),
                                                 buffer.data(), &count);
            ErrorText = BufferText(buffer);
            // An archive that does not hold the file leaves it as old as it was.
            if (ok && lib.FnCompareFileToDown(Stamp.c_str(), LocalFile.c_str())) {
                ErrorText = "The archive holds no " + name;
                return false;
            }
            return ok != 0;
        });
        return true;
    } catch (const std::exception& e) {
        // ErrorText is replaced by the whole message, which for a failed step already includes the
        // step's own text.
        ErrorText = e.what();
        WriteExeAlertLog(LogName, ErrorText, "D");
        return false;
    }
}

// The tag notation wins even when a quote notation comes earlier in the text. A missing closer
// returns the rest of the text: "Path = 'x/y" gives "x/y".
std::string FileListItem(const std::string& ListText, const std::string& Tag)
{
    const std::string open = "<" + Tag + ">", close = "</" + Tag + ">";
    if (const auto p = ListText.find(open); p != std::string::npos) {
        const auto start = p + open.size();
        const auto end = ListText.find(close, start);
        return ListText.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    const std::string quote = Tag + " = '";
    if (const auto p = ListText.find(quote); p != std::string::npos) {
        const auto start = p + quote.size();
        const auto end = ListText.find('\'', start);
        return ListText.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    return {};
}

bool UpdateFileFromList(const std::string& ListText, const std::string& LocalFile, std::string& ErrorText,
                        const TRetryQuestion& Ask)
{
    const std::string stamp = FileListItem(ListText, "Modify");
    // Only the folder part of Path is kept; DownloadNewFile adds the archive name itself. Missing
    // items give empty texts, and an empty stamp reaches CompareFileToDown unchanged.
    const std::string master = os::ExtractFilePath(FileListItem(ListText, "Path"));
    return DownloadNewFile(stamp, master, LocalFile, Ask, ErrorText);
}
