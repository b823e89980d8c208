// A registry file written by hand: every key it names (and every parent of
// one) opened, and every value read as text and as a path.
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "platform/core/StringList.h"
#include "platform/os/IniFile.h"
#include "platform/os/Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string file =
        fuzz::WriteScratchFile("registry.ini", std::string_view(reinterpret_cast<const char*>(data), size));
    ::setenv("ORVANE_REGISTRY", file.c_str(), 1);
    TStringList sections, names;
    os::TIniFile(file).ReadSections(sections);
    for (int s = 0; s < sections.Count(); ++s) {
        std::string key = sections[s];
        // The key below the root, then each of its parents.
        const std::size_t root = key.find_first_of("\\/");
        if (root == std::string::npos) continue;
        key.erase(0, root);
        while (!key.empty()) {
            os::TRegistry registry;
            if (registry.OpenKeyReadOnly(key)) {
                registry.CurrentPath();
                registry.GetValueNames(names);
                for (int n = 0; n < names.Count(); ++n) {
                    registry.ReadString(names[n]);
                    registry.ReadPath(names[n]);
                }
            }
            registry.KeyExists(key);
            const std::size_t parent = key.find_last_of("\\/");
            key.erase(parent == std::string::npos ? 0 : parent);
        }
    }
    os::GetACP();
    return 0;
}
