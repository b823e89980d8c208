// An INI file written by hand or by another program: every section, key and
// value read back through the reader's whole interface.
#include <cstdint>

#include "FuzzSupport.h"
#include "platform/core/StringList.h"
#include "platform/os/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string file =
        fuzz::WriteScratchFile("fuzz.ini", std::string_view(reinterpret_cast<const char*>(data), size));
    const os::TIniFile ini(file);
    TStringList sections, keys, lines;
    ini.ReadSections(sections);
    for (int s = 0; s < sections.Count(); ++s) {
        const std::string section = sections[s];
        ini.ReadSection(section, keys);
        ini.ReadSectionValues(section, lines);
        for (int k = 0; k < keys.Count(); ++k) {
            ini.ReadString(section, keys[k], "");
            ini.ReadInteger(section, keys[k], -1);
            ini.ReadBool(section, keys[k], false);
            ini.ValueExists(section, keys[k]);
        }
    }
    return 0;
}
