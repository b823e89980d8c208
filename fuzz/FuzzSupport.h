#pragma once
// Shared by the fuzz targets: the input split into parts, and a scratch
// folder of this process for readers that take a file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <cstdlib>
#include <unistd.h>

namespace fuzz {

// Reads the input front to back: a byte, or a text up to the next "\n"
// separator (the rest when there is none).
class TInput {
public:
    TInput(const std::uint8_t* data, std::size_t size) : FText(reinterpret_cast<const char*>(data), size) {}
    std::uint8_t Byte()
    {
        if (FText.empty()) return 0;
        const auto b = static_cast<std::uint8_t>(FText.front());
        FText.remove_prefix(1);
        return b;
    }
    std::string Line()
    {
        const std::size_t end = FText.find('\n');
        std::string line(FText.substr(0, end));
        FText.remove_prefix(end == std::string_view::npos ? FText.size() : end + 1);
        return line;
    }
    std::string Rest()
    {
        std::string rest(FText);
        FText = {};
        return rest;
    }

private:
    std::string_view FText;
};

// A folder of its own for this process, made on first use and emptied by
// Clear; libFuzzer runs inputs one after another in one process.
// The folder goes when the process ends normally.
inline const std::filesystem::path& ScratchDir()
{
    struct TScratch {
        TScratch() : Path(std::filesystem::temp_directory_path() / ("orvane-fuzz-" + std::to_string(::getpid())))
        {
            std::filesystem::create_directories(Path);
        }
        ~TScratch()
        {
            std::error_code ec;
            std::filesystem::remove_all(Path, ec);
        }
        std::filesystem::path Path;
    };
    static const TScratch scratch;
    return scratch.Path;
}

// Points the temporary folder (where alert logs go without an installation)
// at the scratch folder, so nothing is left behind.
inline void KeepTemporaryFilesInScratch() { ::setenv("TMPDIR", ScratchDir().c_str(), 1); }

inline void ClearScratch()
{
    for (const auto& entry : std::filesystem::directory_iterator(ScratchDir())) std::filesystem::remove_all(entry);
}

// Writes the bytes to a file of the scratch folder and returns its path.
inline std::string WriteScratchFile(const std::string& name, std::string_view bytes)
{
    const std::string path = (ScratchDir() / name).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

} // namespace fuzz
