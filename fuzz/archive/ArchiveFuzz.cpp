// Update archives as a master folder holds them, which anyone with write
// access there may have made: unpacked by the update library into a folder
// of their own. Whatever the archive holds, nothing may be written outside
// that folder.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "FuzzSupport.h"
#include "platform/os/Library.h"

namespace {

using TUnZipFilesOrDir = int(const char*, const char*, char*, int*);

TUnZipFilesOrDir* UnZip()
{
    static const std::unique_ptr<os::TLibrary> library = os::TLibrary::LoadFile(ORVANE_KVDOWNLOAD);
    if (!library) std::abort();
    static TUnZipFilesOrDir* const unzip = library->GetProc<TUnZipFilesOrDir>("UnZipFilesOrDir");
    if (!unzip) std::abort();
    return unzip;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::ClearScratch();
    const std::string archive =
        fuzz::WriteScratchFile("update.zip", std::string_view(reinterpret_cast<const char*>(data), size));
    const std::filesystem::path folder = fuzz::ScratchDir() / "out";
    std::filesystem::create_directories(folder);
    char error[256] = {};
    int count = -1;
    UnZip()(archive.c_str(), folder.c_str(), error, &count);
    for (const auto& entry : std::filesystem::directory_iterator(fuzz::ScratchDir()))
        if (entry.path() != archive && entry.path() != folder) std::abort();
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (!entry.is_regular_file()) std::abort();
    return 0;
}
