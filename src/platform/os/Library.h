#pragma once
// Loading libraries. A name written for the original platform
// ("Kvlanguage.dll") resolves to the shared library "Kvlanguage.so".
//
// A library is picked by name only in the plain form: letters, digits, "_"
// and ".", no ".." (IsPlainLibraryName). Such a name is looked for only in
// known folders: those added with AddLibrarySearchPath and the executable's
// own (Load), or the folders a caller names (LoadFrom); the file name is
// matched without regard to case when no exact match exists. A name that is
// not plain, carries a folder or is found in none of the folders is never
// loaded, so a name that came from a client or a file can reach no other
// code on the machine. LoadFile loads a file by path, for paths the program
// itself was given (its command line, its build).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Automation.h"

namespace os {

// "X.dll" → "X.so"; a name without extension gains ".so".
std::string LibraryFileName(std::string_view name);
// Letters, digits, "_" and "." only, at most 255 characters, no "..".
bool IsPlainLibraryName(std::string_view name);
void AddLibrarySearchPath(std::string_view folder);

class TLibrary {
public:
    ~TLibrary();
    TLibrary(const TLibrary&) = delete;
    TLibrary& operator=(const TLibrary&) = delete;

    // The loaded library, or null when the name is not plain or the library
    // cannot be found or loaded; the reason is then in LastLoadError().
    // Load looks in the search folders, then beside the executable; LoadFrom
    // only in the folders given.
    static std::unique_ptr<TLibrary> Load(std::string_view name);
    static std::unique_ptr<TLibrary> LoadFrom(std::string_view name, const std::vector<std::string>& folders);
    // The library file at the path; null with the reason when it cannot be
    // loaded.
    static std::unique_ptr<TLibrary> LoadFile(const std::string& path);
    static std::string LastLoadError();

    // The address of an exported function, or null.
    void* GetProcAddress(std::string_view name) const;
    template <class F>
    F* GetProc(std::string_view name) const { return reinterpret_cast<F*>(GetProcAddress(name)); }
    const std::string& FileName() const { return FFileName; }

private:
    TLibrary(void* handle, std::string fileName) : FHandle(handle), FFileName(std::move(fileName)) {}
    void* FHandle;
    std::string FFileName;
};

// The full path of the loaded library (or executable) that contains the
// address; "" when the address belongs to none.
std::string ModuleFileName(const void* address);

// Creates an automation object from its class name ("Lib.Class"). When the
// class is not registered, the library named by the part before the first
// "." is loaded with Load (and kept loaded) so that it can register its
// classes.
// Raises EOleError "Invalid class string" when the class stays unknown.
IAutoObjectPtr CreateOleObject(std::string_view className);

} // namespace os
