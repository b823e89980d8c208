#include "LayerRules.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "platform/core/SysUtils.h"

namespace layering {

namespace {

// The layers from the bottom up; a folder may include the folders of lower
// layers. Folders sharing a layer are independent of each other.
const std::vector<std::vector<std::string>>& Layers()
{
    static const std::vector<std::vector<std::string>> layers = {
        {"platform/core"},
        {"platform/os"},
        {"platform/ui", "platform/data", "platform/midas", "platform/xml"},
        {"platform/dbctrls"},
        {"runtime"},
        {"l10n"},
        {"controls"},
        {"notify"},
        {"forms"},
        {"module"},
    };
    return layers;
}

// The suite's stand-ins (host, application server, server libraries, the
// company database ...) sit beside the system's own code: they use the
// platform layer, the runtime library and each other, never l10n, controls,
// notify, forms or module.
const std::string HighestFolderBelowSuite = "runtime";

// Among themselves the suite's folders are layered too: a server library
// gets what it needs from its run context and never includes the
// application server that runs it.
const std::vector<std::vector<std::string>>& SuiteLayers()
{
    static const std::vector<std::vector<std::string>> layers = {
        {"suite/db", "suite/libs"},
        {"suite/serverlib"},
        {"suite/appserver"},
        {"suite/host", "suite/portal"},
    };
    return layers;
}

int LayerOf(const std::string& folder, const std::vector<std::vector<std::string>>& layers = Layers())
{
    for (std::size_t i = 0; i < layers.size(); ++i)
        for (const auto& f : layers[i])
            if (f == folder) return static_cast<int>(i);
    return -1;
}

bool IsSuite(const std::string& folder) { return folder.rfind("suite/", 0) == 0; }

// Top folders of src/ whose first two components name the library.
bool TwoLevel(const std::string& top) { return top == "platform" || top == "suite"; }

std::vector<std::string> Split(const std::string& path) { return SplitTrimmed(path, '/', true); }

bool IsSourceFile(const std::filesystem::path& p)
{
    const std::string ext = p.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc";
}

bool IsInternalPath(const std::string& path)
{
    for (const auto& part : Split(path))
        if (part == "internal") return true;
    return false;
}

} // namespace

std::string FolderOf(const std::string& srcRelative)
{
    const auto parts = Split(srcRelative);
    if (parts.empty()) return std::string();
    static const char* const tops[] = {"platform", "runtime", "l10n", "controls", "notify", "forms", "module", "suite"};
    bool known = false;
    for (const char* t : tops) known = known || parts[0] == t;
    if (!known) return std::string();
    if (!TwoLevel(parts[0])) return parts[0];
    // "platform/ui/Forms.h" -> "platform/ui"; a file directly in the top
    // folder belongs to no library.
    if (parts.size() < 3) return std::string();
    return parts[0] + "/" + parts[1];
}

bool MayInclude(const std::string& from, const std::string& to)
{
    if (from.empty() || to.empty()) return false;
    if (from == to) return true;
    const int target = LayerOf(to);
    if (IsSuite(from) && IsSuite(to)) {
        const int own = LayerOf(from, SuiteLayers());
        return own >= 0 && LayerOf(to, SuiteLayers()) >= 0 && LayerOf(to, SuiteLayers()) < own;
    }
    if (IsSuite(from)) return target >= 0 && target <= LayerOf(HighestFolderBelowSuite);
    const int own = LayerOf(from);
    return own >= 0 && target >= 0 && target < own;
}

std::vector<TViolation> CheckFile(const std::string& file, const std::string& text)
{
    static const std::regex includeLine(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    std::vector<TViolation> found;
    const bool inSrc = file.rfind("src/", 0) == 0;
    const bool inTests = file.rfind("tests/", 0) == 0;
    if (!inSrc && !inTests) return found;
    const std::string relative = file.substr(inSrc ? 4 : 6);
    const std::string from = FolderOf(relative);
    const bool fromInternal = IsInternalPath(relative);

    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::smatch m;
        if (!std::regex_search(line, m, includeLine)) continue;
        const std::string included = m[1];
        auto report = [&](const std::string& reason) { found.push_back({file, number, included, reason}); };
        if (inSrc && included.find("..") != std::string::npos) {
            report("an include path climbs out of its folder with \"..\"");
            continue;
        }
        const std::string to = FolderOf(included);
        if (to.empty()) continue; // a system header, a file of the same folder, a test helper
        if (IsInternalPath(included)) {
            if (from != to) report("the internal headers of " + to + " are for " + to + " alone");
            else if (inSrc && !fromInternal && relative.size() > 2 && relative.substr(relative.size() - 2) == ".h")
                report("a public header of " + to + " must not expose its internal headers");
            continue;
        }
        if (!inSrc || MayInclude(from, to)) continue;
        if (from.empty() || (!IsSuite(from) && LayerOf(from) < 0))
            report("the file's folder is not in the layer table");
        else
            report(from + " must not include " + to + ", which is not below it");
    }
    return found;
}

std::vector<TViolation> CheckTree(const std::string& root)
{
    namespace fs = std::filesystem;
    std::vector<TViolation> all;
    for (const char* top : {"src", "tests"}) {
        const fs::path base = fs::path(root) / top;
        if (!fs::exists(base)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(base)) {
            if (!entry.is_regular_file() || !IsSourceFile(entry.path())) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::string file = fs::relative(entry.path(), root).generic_string();
            for (auto& v : CheckFile(file, text)) all.push_back(std::move(v));
        }
    }
    return all;
}

std::string Describe(const TViolation& v)
{
    return v.File + ":" + std::to_string(v.Line) + ": #include \"" + v.Include + "\": " + v.Reason;
}

} // namespace layering
