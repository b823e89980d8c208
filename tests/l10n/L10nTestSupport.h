#pragma once
// Shared by the tests of languages and code conversion: an installation
// whose registry names the system code page and whose client configuration
// names the interface and database code pages, with the built libraries
// (Kvlanguage.so) on the library search path.
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/os/Library.h"

namespace l10ntest {

inline const bool LibrariesFound = [] {
    os::AddLibrarySearchPath(ORVANE_LIB_DIR);
    return true;
}();

// A control of class T named `name`, owned by and placed on `form`.
template <class T, class TForm>
T* MakeControl(TForm* form, const char* name)
{
    T* c = new T(form);
    c->SetName(name);
    c->SetParent(form);
    return c;
}

class Installation {
public:
    Installation(const std::string& uiCodePage, const std::string& dbCodePage = "936",
                 const std::string& systemCodePage = "936")
        : FRegistry("ORVANE_REGISTRY", FDir.Path() + "registry.ini")
    {
        testsupport::WriteFile(FDir.Path() + "registry.ini",
                               "[HKEY_LOCAL_MACHINE\\Software\\KVT\\Orvane]\nClientPath=" + FDir.Path() +
                                   "\n[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Nls\\CodePage]\n"
                                   "ACP=" + systemCodePage + "\n");
        testsupport::WriteFile(FDir.Path() + "OrvaneC.ini", "[Server]\nComputerName=127.0.0.1\n[CodePage]\nUICodePage=" +
                                                                uiCodePage + "\nDBCodePage=" + dbCodePage + "\n");
    }
    std::string Path() const { return FDir.Path(); }

    // Writes a package into the language folder of `language` (CHS, CHT, ENG).
    std::string WritePackage(const std::string& language, const std::string& name, const std::string& bytes) const
    {
        const std::string file = FDir.Path() + "MultiLanguage/" + language + "/" + name + ".Lng";
        testsupport::WriteFile(file, bytes);
        return file;
    }

    // The lines of the language alert logs written so far.
    std::vector<std::string> AlertLines() const
    {
        std::vector<std::string> lines;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(FDir.Path() + "Log", ec)) {
            if (entry.path().filename().string().rfind("Alert_LanguageController_", 0) != 0) continue;
            const std::string text = testsupport::ReadFile(entry.path().string());
            std::size_t start = 0;
            for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
                lines.push_back(text.substr(start, end - start));
        }
        return lines;
    }

private:
    testsupport::TempDir FDir;
    testsupport::ScopedEnv FRegistry;
};

} // namespace l10ntest
