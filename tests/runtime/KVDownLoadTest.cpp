// The update of a local file from its master copy, with the real update
// library KVDownLoad.so and real zip archives.
#include "runtime/KVDownLoadNewFileU.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "platform/os/Library.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// A zip archive holding the entries (name, content), stored uncompressed so
// that a test can damage the content in place.
std::string MakeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    int err = 0;
    // ZIP_TRUNCATE empties an archive already at path, so a test can call MakeZip again on the
    // same path to replace the whole archive, as the hostile-entry loop does for each bad name.
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(zip, nullptr);
    for (const auto& [name, content] : entries) {
        // With freep 0 the source does not own the bytes, and libzip reads them only at zip_close,
        // so the entries must stay alive until then; the const reference keeps them alive for the
        // whole call.
        zip_source_t* src = zip_source_buffer(zip, content.data(), content.size(), 0);
        const zip_int64_t index = zip_file_add(zip, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        EXPECT_GE(index, 0) << name;
        // Storing without compression puts each content into the file byte for byte, which is what
        // lets the damage test find "new library" in the raw archive and change one letter.
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    EXPECT_EQ(zip_close(zip), 0);
    return path;
}

void SetAge(const std::string& path, int seconds)
{
    // Moves the modification time back by the given seconds from now. The fixture ages the local
    // file by 3600, so a master stamped now, or up to an hour ago, is newer than it.
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
}

// Each test gets its own temporary folder holding a master folder whose name contains a space, a
// local folder with an hour-old XYZR01S.so reading "old library", and an update switch that is on.
class KVDownLoadTest : public ::testing::Test {
protected:
    // The registry is read from registry.ini in the test folder, and TMPDIR is pointed at its tmp
    // subfolder, where the fetched archive is expected to land.
    KVDownLoadTest()
        : Registry("ORVANE_REGISTRY", Dir.File("registry.ini")), Temp("TMPDIR", Dir.Path() + "tmp")
    {
        // Lets the real update library be found in ORVANE_LIB_DIR.
        os::AddLibrarySearchPath(ORVANE_LIB_DIR);
        fs::create_directories(Dir.Path() + "tmp");
        fs::create_directories(Master());
        fs::create_directories(Local());
        // Padded with spaces on purpose: the switch test shows that " 1 " counts as on.
        SetSwitch(" 1 ");
        WriteFile(LocalFile(), "old library");
        SetAge(LocalFile(), 3600);
    }
    void SetSwitch(const std::string& value)
    {
        // Rewrites the whole registry file, so any key set before is gone; the same key under
        // another section does not count, as the switch test shows.
        WriteFile(Dir.File("registry.ini"), "[HKEY_LOCAL_MACHINE\\Software\\RULO\\Halvern]\nGoAhead=" + value + "\n");
    }
    std::string Master() const { return Dir.Path() + "Master Copy/"; }
    std::string Local() const { return Dir.Path() + "S_PKG/"; }
    std::string LocalFile() const { return Local() + "XYZR01S.so"; }
    // A file list as the host gives it for a master published now.
    std::string ListNow() const { return "<Modify>" + Stamp(0) + "</Modify><Path>" + Master() + "XYZR01S.so</Path>"; }
    // Local time as yyyy-mm-dd hh:mm:ss, secondsAgo before now. Stamp(7200) is two hours back and
    // so older than the hour-old local file, while Stamp(0) is newer.
    static std::string Stamp(int secondsAgo)
    {
        const std::time_t t = std::time(nullptr) - secondsAgo;
        std::tm local{};
        localtime_r(&t, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
        return text;
    }
    // The files in the local folder (a failed unpack leaves no partial ones).
    std::vector<std::string> LocalNames() const
    {
        std::vector<std::string> names;
        // Sorted so that comparisons with an expected list do not depend on directory order.
        for (const auto& e : fs::directory_iterator(Local())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir Dir;
    ScopedEnv Registry, Temp;
};

TEST_F(KVDownLoadTest, TheRegistrySwitchAllowsUpdates)
{
    // Only 1 switches updates on, with surrounding spaces allowed; 0, an empty value and any other
    // word leave them off.
    const std::pair<std::string, bool> cases[] = {{" 1 ", true}, {"1", true}, {"0", false}, {"", false}, {"yes", false}};
    for (const auto& [value, allowed] : cases) {
        SetSwitch(value);
        EXPECT_EQ(UpdatesAllowed(), allowed) << "'" << value << "'";
    }
    WriteFile(Dir.File("registry.ini"), "[HKEY_LOCAL_MACHINE\\Software\\Other]\nGoAhead=1\n");
    EXPECT_FALSE(UpdatesAllowed());
    // Switched off: nothing is fetched, and that is no failure.
    std::string error;
    // Returns true although the local file keeps its old content.
    EXPECT_TRUE(UpdateFileFromList(ListNow(), LocalFile(), error, nullptr));
    EXPECT_EQ(ReadFile(LocalFile()), "old library");
}

TEST_F(KVDownLoadTest, FileListItemsInBothNotations)
{
    // Both notations in one text: for Modify the tag form's value is returned rather than the
    // quoted one, and Path is found in the quoted form.
    const std::string both = "Modify = '2026-01-01 00:00:00' <Modify>2026-02-02 10:00:00</Modify> Path = '/q/x.so'";
    EXPECT_EQ(FileListItem(both, "Modify"), "2026-02-02 10:00:00");
    EXPECT_EQ(FileListItem(both, "Path"), "/q/x.so");
    EXPECT_EQ(FileListItem("<Path>/a/b.so</Path>", "Modify"), "");
}

TEST_F(KVDownLoadTest, AnOlderLocalFileIsReplacedFromTheMastersArchive)
{
    // The master archive is named in lower case, as the file name plus .zip, while the list still
    // names the file in upper case.
    MakeZip(Master() + "xyzr01s.so.zip", {{"XYZR01S.so", "new library"}});
    for (const std::string& list :
         {ListNow(), "Modify = '" + Stamp(0) + "' Path = 'file://" + Master() + "XYZR01S.so'"}) {
        WriteFile(LocalFile(), "old library");
        SetAge(LocalFile(), 3600);
        std::string error;
        EXPECT_TRUE(UpdateFileFromList(list, LocalFile(), error, nullptr)) << error;
        EXPECT_EQ(ReadFile(LocalFile()), "new library") << list;
    }
    EXPECT_TRUE(fs::exists(Dir.Path() + "tmp/XYZR01S.so.zip")) << "the archive is fetched into the temporary folder";
    // Only the library is left in the local folder; the archive itself stays in the temporary
    // folder.
    EXPECT_EQ(LocalNames(), std::vector<std::string>{"XYZR01S.so"});
}

TEST_F(KVDownLoadTest, ACurrentFileIsLeftAlone)
{
    std::string error;
    // The master is older than the local file; its folder does not even exist.
    EXPECT_TRUE(DownloadNewFile(Stamp(7200), Dir.Path() + "nowhere/", LocalFile(), nullptr, error)) << error;
    EXPECT_TRUE(DownloadNewFile("", Dir.Path() + "nowhere/", LocalFile(), nullptr, error)) << "no master named";
    EXPECT_EQ(ReadFile(LocalFile()), "old library");
}

TEST_F(KVDownLoadTest, AnUnreachableMasterIsRetriedWhileTheUserAsks)
{
    // The callback agrees to a retry the first three times and refuses the fourth, so it is called
    // four times in all. The last question it gets is the same text as the returned error.
    int asked = 0;
    std::string lastQuestion, error;
    const bool ok = DownloadNewFile(Stamp(0), Dir.Path() + "nowhere/", LocalFile(),
                                    [&](const std::string& m) {
                                        lastQuestion = m;
                                        return ++asked <= 3;
                                    },
                                    error);
    EXPECT_FALSE(ok);
    EXPECT_EQ(asked, 4) << "three retries, then abort";
    EXPECT_EQ(error.rfind("DownLoad new file[" + LocalFile() + "] failed. ", 0), 0u) << error;
    EXPECT_NE(error.find("cannot be found"), std::string::npos) << error;
    EXPECT_EQ(lastQuestion, error);
    EXPECT_EQ(ReadFile(LocalFile()), "old library");

    EXPECT_FALSE(DownloadNewFile(Stamp(0), "http://master/lib/", LocalFile(), nullptr, error));
    EXPECT_NE(error.find("file:// URLs"), std::string::npos) << error;
}

TEST_F(KVDownLoadTest, ADamagedOrHostileArchiveLeavesTheOldFile)
{
    // A damaged archive: the content no longer matches its checksum.
    const std::string zipPath = MakeZip(Master() + "xyzr01s.so.zip", {{"XYZR01S.so", "new library"}, {"B.txt", "b"}});
    // The archive is stored, so its plain text is in the bytes. Changing its first letter breaks
    // the checksum while keeping the archive's structure intact.
    std::string bytes = ReadFile(zipPath);
    const auto at = bytes.find("new library");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'N';
    WriteFile(zipPath, bytes);
    std::string error;
    EXPECT_FALSE(UpdateFileFromList(ListNow(), LocalFile(), error, nullptr));
    EXPECT_EQ(error.rfind("Unzip new file[" + LocalFile() + "] failed. ", 0), 0u) << error;
    EXPECT_EQ(ReadFile(LocalFile()), "old library");
    EXPECT_EQ(LocalNames(), std::vector<std::string>{"XYZR01S.so"}) << "no file of the archive is left behind";

    // Cutting the file in half drops the central directory that a zip keeps at its end, so the
    // archive cannot even be opened.
    WriteFile(zipPath, bytes.substr(0, bytes.size() / 2));
    EXPECT_FALSE(UpdateFileFromList(ListNow(), LocalFile(), error, nullptr));
    EXPECT_NE(error.find("cannot be opened"), std::string::npos) << error;

    // Each name tries to leave the local folder or to use a subfolder. The whole archive is
    // refused, although it also holds a good XYZR01S.so.
    for (const std::string entry : {"../escaped.so", "/tmp/absolute.so", "sub/XYZR01S.so", "..\\win.so"}) {
        MakeZip(zipPath, {{"XYZR01S.so", "new library"}, {entry, "evil"}});
        EXPECT_FALSE(UpdateFileFromList(ListNow(), LocalFile(), error, nullptr)) << entry;
        EXPECT_NE(error.find("not a plain file name"), std::string::npos) << error;
        EXPECT_EQ(ReadFile(LocalFile()), "old library") << entry;
    }
    // The ../ entry wrote nothing above the local folder.
    EXPECT_FALSE(fs::exists(Dir.Path() + "escaped.so"));
    EXPECT_EQ(LocalNames(), std::vector<std::string>{"XYZR01S.so"});

    // An archive that holds only another file is refused too.
    MakeZip(zipPath, {{"OTHER.so", "other"}});
    EXPECT_FALSE(UpdateFileFromList(ListNow(), LocalFile(), error, nullptr));
    EXPECT_NE(error.find("holds no XYZR01S.so"), std::string::npos) << error;
}

TEST_F(KVDownLoadTest, ANetworkPathIsNotUpdated)
{
    std::string error;
    // A local path that starts with two backslashes is refused with this exact text.
    EXPECT_FALSE(DownloadNewFile(Stamp(0), Master(), "\\\\server\\share\\XYZR01S.so", nullptr, error));
    EXPECT_EQ(error, "Net File can't update![\\\\server\\share\\XYZR01S.so]");
}

} // namespace
