/*
 * Loads shared libraries through dlopen and records the last failure reason for each thread. Load
 * copies the global search folders under a mutex, adds the executable's folder and hands the list
 * to LoadFrom. LoadFrom checks the name, maps it to a ".so" file name, searches each folder (exact
 * name first, then ignoring case) and passes the first file it finds to LoadFile. LoadFile makes
 * the path absolute before dlopen; each TLibrary owns one handle, which its destructor closes.
 * CreateOleObject uses Load to pull in the library named by a class name's prefix, so that it can
 * register its classes, and then retries the lookup.
 */
#include "platform/os/Library.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/os/Paths.h"

namespace os {

namespace {

// Kept per thread so that a load on one thread cannot overwrite the reason another thread is about
// to read; LoadFrom and LoadFile clear it on entry.
thread_local std::string GLastLoadError;

// Function-local statics hold the lock and the folder list, so both are built on first use
// whatever the static initialization order is.
std::mutex& SearchLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<std::string>& SearchFolders()
{
    static std::vector<std::string> folders;
    return folders;
}

// The file in the folder whose name matches without regard to case (the
// exact name first); empty when the folder holds none.
std::string FindInFolder(const std::string& folder, const std::string& fileName)
{
    // The folder already ends in a separator (LoadFrom passes it through
    // IncludeTrailingPathDelimiter), so plain concatenation forms the path.
    const std::string exact = folder + fileName;
    if (FileExists(exact)) return exact;
    std::error_code ec;
    // An empty folder is listed as "."; an error opening or advancing the listing ends the loop
    // quietly. Example: for "Kvlanguage.so", a file "KVLanguage.so" is returned when no exact
    // match exists, and the first match in listing order wins.
    std::filesystem::directory_iterator it(folder.empty() ? std::string(".") : folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (SameText(name, fileName) && FileExists(folder + name)) return folder + name;
    }
    return {};
}

std::string DlError(const std::string& fallback)
{
    // dlerror hands out its pending message once and then clears it, which is why LoadFile calls
    // it before dlopen: otherwise a stale message could be reported.
    const char* err = ::dlerror();
    return err ? std::string(err) : fallback;
}

} // namespace

std::string LibraryFileName(std::string_view name)
{
    // Example: "Kvlanguage.DLL" becomes "Kvlanguage.so" and "libx" becomes "libx.so"; "libx.so.1"
    // is kept as it is, because its extension is ".1".
    const std::string ext = ExtractFileExt(name);
    if (ext.empty()) return std::string(name) + ".so";
    if (SameText(ext, ".dll")) return ChangeFileExt(name, ".so");
    return std::string(name);
}

void AddLibrarySearchPath(std::string_view folder)
{
    // Folders are stored with "/" and a trailing separator so that duplicates compare equal: "a\b"
    // and "a/b/" end up as one entry.
    if (folder.empty()) return;
    const std::string path = IncludeTrailingPathDelimiter(NativePath(folder));
    std::lock_guard guard(SearchLock());
    auto& folders = SearchFolders();
    for (const auto& f : folders)
        if (f == path) return;
    folders.push_back(path);
}

TLibrary::~TLibrary()
{
    if (FHandle) ::dlclose(FHandle);
}

bool IsPlainLibraryName(std::string_view name)
{
    // "/" and "\" also fail the character check below, so an accepted name never carries a folder;
    // "a..b" is refused as well.
    if (name.empty() || name.size() > 255 || name.find("..") != std::string_view::npos) return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

std::unique_ptr<TLibrary> TLibrary::LoadFrom(std::string_view name, const std::vector<std::string>& folders)
{
    GLastLoadError.clear();
    if (!IsPlainLibraryName(name)) {
        GLastLoadError = "Library name refused: only letters, digits, \"_\" and \".\" may name a library";
        return nullptr;
    }
    const std::string fileName = LibraryFileName(name);
    for (const auto& f : folders) {
        if (f.empty()) continue; // never the current folder by accident
        const std::string found = FindInFolder(IncludeTrailingPathDelimiter(f), fileName);
        // The first folder holding the file wins; if dlopen then refuses that file, the search
        // stops with LoadFile's reason and later folders are not tried.
        if (!found.empty()) return LoadFile(found);
    }
    GLastLoadError = fileName + " was not found in the library folders";
    return nullptr;
}

std::unique_ptr<TLibrary> TLibrary::Load(std::string_view name)
{
    // The list is copied under the lock so that the search and dlopen run without holding it; the
    // executable's folder is searched last.
    std::vector<std::string> folders;
    {
        std::lock_guard guard(SearchLock());
        folders = SearchFolders();
    }
    folders.push_back(ExecutableDir());
    return LoadFrom(name, folders);
}

std::unique_ptr<TLibrary> TLibrary::LoadFile(const std::string& path)
{
    GLastLoadError.clear();
    if (path.empty() || path.find('\0') != std::string::npos) {
        GLastLoadError = "No library file given";
        return nullptr;
    }
    // Absolute, so that dlopen never searches the system's library path.
    std::error_code ec;
    const std::string full = std::filesystem::absolute(path, ec).string();
    ::dlerror();
    // RTLD_NOW resolves every symbol now, so a missing dependency fails here rather than at the
    // first call. RTLD_LOCAL keeps the library's symbols away from libraries loaded later. If
    // absolute() fails, the reason falls back to the given text.
    void* handle = ec ? nullptr : ::dlopen(full.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        GLastLoadError = DlError(path + ": cannot be loaded");
        return nullptr;
    }
    return std::unique_ptr<TLibrary>(new TLibrary(handle, full));
}

std::string TLibrary::LastLoadError() { return GLastLoadError; }

void* TLibrary::GetProcAddress(std::string_view name) const
{
    if (!FHandle || name.empty()) return nullptr;
    // dlsym needs a NUL-terminated name, hence the copy into a std::string.
    return ::dlsym(FHandle, std::string(name).c_str());
}

IAutoObjectPtr CreateOleObject(std::string_view className)
{
    // Example: for "Kvlanguage.Engine", the library "Kvlanguage" is loaded and the class is looked
    // up again. A name without a dot, or one starting with a dot, skips loading and goes straight
    // to the error.
    TAutoObjectFactory factory = FindAutoClass(className);
    if (!factory) {
        const std::size_t dot = className.find('.');
        const std::string libraryName(className.substr(0, dot));
        if (dot != std::string_view::npos && !libraryName.empty()) {
            // Libraries loaded for their classes stay loaded for the rest of
            // the process: objects made from them may live anywhere. The list
            // is never destroyed, so no library is unloaded while the process
            // ends and the class registry may already be gone.
            // Recursive: a library's start-up code may create objects too.
            static std::recursive_mutex lock;
            static auto* loaded = new std::vector<std::pair<std::string, std::unique_ptr<TLibrary>>>();
            std::lock_guard guard(lock);
            bool known = false;
            // Only successful loads are recorded, so a library that failed to load is tried again
            // on the next request.
            for (const auto& entry : *loaded)
                if (SameText(entry.first, libraryName)) known = true;
            if (!known)
                if (auto lib = TLibrary::Load(libraryName)) loaded->emplace_back(libraryName, std::move(lib));
        }
        factory = FindAutoClass(className);
    }
    if (!factory) throw EOleError("Invalid class string");
    IAutoObjectPtr object = factory();
    // A registered factory may still return null; that is reported apart from an unknown class.
    if (!object) throw EOleError("Class '" + std::string(className) + "' created no object");
    return object;
}

std::string ModuleFileName(const void* address)
{
    Dl_info info{};
    // dladdr returns 0 when no loaded object contains the address.
    if (!address || !::dladdr(address, &info) || !info.dli_fname) return "";
    std::error_code ec;
    // weakly_canonical resolves symbolic links and relative parts; when it fails, the loader's raw
    // name is returned.
    const auto full = std::filesystem::weakly_canonical(info.dli_fname, ec);
    return ec ? std::string(info.dli_fname) : full.string();
}

} // namespace os
