#pragma once
// File paths. The system writes paths with "\" (its texts and configuration
// files come from a platform that uses it); every function here accepts "\"
// and "/" alike and produces paths with the platform separator "/".
#include <string>
#include <vector>
#include <string_view>

namespace os {

constexpr char PathDelim = '/';

inline bool IsPathDelimiter(char c) { return c == '/' || c == '\\'; }
// Replaces every "\" by "/".
std::string NativePath(std::string_view path);
// Appends "/" unless the path already ends in "/" or "\".
std::string IncludeTrailingPathDelimiter(std::string_view path);
std::string ExcludeTrailingPathDelimiter(std::string_view path);
// Folder part including its final separator ("" when there is none).
std::string ExtractFilePath(std::string_view path);
std::string ExtractFileName(std::string_view path);
// Extension including its dot ("" when there is none).
std::string ExtractFileExt(std::string_view path);
std::string ChangeFileExt(std::string_view path, std::string_view ext);

// The local path a location names: a "file://" URL ("file:///dir/x",
// "file://localhost/dir/x", "%XX" escapes decoded) or a plain path, returned
// as given. Empty for a URL of another scheme, of another host or with a NUL
// character.
std::string PathOfFileLocation(std::string_view location);

bool FileExists(std::string_view path);
bool DirectoryExists(std::string_view path);
// Creates the folder and any missing parents; true when it exists afterwards.
bool ForceDirectories(std::string_view path);
// Appends the bytes to the file, creating it when absent; false on failure.
bool AppendToFile(std::string_view path, std::string_view bytes);
// The whole file, or false when it cannot be read.
bool ReadFileBytes(std::string_view path, std::string& bytes);

// From now on the files and folders this process creates are its user's
// only (0600 and 0700): programs that hold passwords, databases and logs
// call it first thing (the process's umask).
void UsePrivateFileModes();
// The files and folders among these (folders with the files directly in
// them) that users other than the owner may read, write or enter, each as
// "name (mode 0644)"; missing ones are left out.
std::vector<std::string> OpenToOthers(const std::vector<std::string>& folders);

// The running executable's full file name and folder (with its separator).
std::string ExecutableFileName();
std::string ExecutableDir();

} // namespace os
