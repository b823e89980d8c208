#pragma once
// The suite's update library KVDownLoad.so ("KVDownLoad.dll" to the programs
// that load it by name). A master copy is a folder, given as a path or a
// "file://" URL, that holds each published file and its zip archive
// "<name>.zip". All functions have C linkage, take zero-terminated UTF-8
// texts, return nonzero for success (or "yes"), never throw, and write the
// reason of a failure into a 256-byte buffer.
//
//   int CompareFileToDown(const char* stamp, const char* localFile)
//        Nonzero when the local file must be replaced: it is missing, or it
//        was last modified before the stamp "yyyy-mm-dd hh:nn:ss" (local
//        time, whole seconds). An empty or unreadable stamp names no master:
//        zero.
//   int KVDownLoadFileEx(int kind, const char* server, const char* product,
//                        const char* timeout, const char* remote,
//                        const char* local, int* size, char* error,
//                        int* unused, unsigned char flag)
//        Copies the archive `remote` (a path or file:// URL; its file name
//        matched without regard to case) to the path `local`, through a new
//        file beside it that replaces `local` only when complete. At most
//        MaxArchiveBytes are copied. `*size` receives the bytes copied.
//   int UnZipFilesOrDir(const char* archive, const char* folder, char* error,
//                       int* count)
//        Unpacks every file of the archive into the folder. The archive is
//        hostile: entries must be plain file names (no folder, no "..", no
//        absolute path), at most MaxEntries of them, each at most
//        MaxEntryBytes and MaxTotalBytes together, counted as they are
//        read. Every file is written and checked under a temporary name
//        first; only when all are whole do they replace the old files, so
//        a damaged archive leaves the folder as it was. `*count` receives the
//        number of files unpacked.
#include <cstdint>

namespace kvdownload {
inline constexpr std::int64_t MaxArchiveBytes = 256ll << 20;
inline constexpr std::int64_t MaxEntryBytes = 256ll << 20;
inline constexpr std::int64_t MaxTotalBytes = 512ll << 20;
inline constexpr int MaxEntries = 1000;
inline constexpr int ErrorBufferSize = 256;
} // namespace kvdownload

extern "C" {
__attribute__((visibility("default"))) int CompareFileToDown(const char* stamp, const char* localFile);
__attribute__((visibility("default"))) int KVDownLoadFileEx(int kind, const char* server, const char* product,
                                                            const char* timeout, const char* remote,
                                                            const char* local, int* size, char* error, int* unused,
                                                            unsigned char flag);
__attribute__((visibility("default"))) int UnZipFilesOrDir(const char* archive, const char* folder, char* error,
                                                           int* count);
}
