#pragma once
// Bringing a local file up to date from its master copy through the suite's
// update library "KVDownLoad.dll" (KVDownLoad.so), loaded for each call.
//
// The host describes the master copy of a file with a file-list text: the
// master's modification stamp and its full file name, each in the tag
// notation "<Modify>…</Modify>", "<Path>…</Path>" or the quote notation
// "Modify = '…'", "Path = '…'" (the tag notation is looked for first; only
// the first occurrence counts). The master folder (a path or a file:// URL)
// holds the file's zip archive "<name>.zip"; an update copies it to the
// temporary folder and unpacks it over the local file. Updates happen only
// while the update client's registry switch
// HKEY_LOCAL_MACHINE\Software\RULO\Halvern "GoAhead" is "1".
#include <functional>
#include <string>

// Asked, with the failure's message, after a failed download or unpack:
// true repeats the step, false gives up.
using TRetryQuestion = std::function<bool(const std::string& Message)>;

inline constexpr const char* UpgraderRegistryKey = "Software\\RULO\\Halvern";

// Whether the registry switch allows updates; a missing key is logged.
bool UpdatesAllowed();

// True when the local file is current or was updated, or when updates are
// switched off; false after a failure, with ErrorText set and logged to the
// alert log "KVDownLoadNewFileU". Without Ask a failure is not retried.
bool DownloadNewFile(const std::string& Stamp, const std::string& MasterFolder, const std::string& LocalFile,
                     const TRetryQuestion& Ask, std::string& ErrorText);

// Parses the file-list text and calls DownloadNewFile with the stamp and the
// master file's folder.
bool UpdateFileFromList(const std::string& ListText, const std::string& LocalFile, std::string& ErrorText,
                        const TRetryQuestion& Ask);

// An item of a file-list text: the text between "<Tag>" and "</Tag>", else
// after "Tag = '" up to the next "'"; "" when absent.
std::string FileListItem(const std::string& ListText, const std::string& Tag);
