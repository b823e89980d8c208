#pragma once
// The layer order of src/ and the checks the build runs on every #include:
// a folder includes only folders below it, and a library's internal/ headers
// are included only by that library (and its tests).
#include <string>
#include <vector>

namespace layering {

struct TViolation {
    std::string File;    // relative to the tree's root ("src/forms/KVForm.h")
    int Line = 0;
    std::string Include; // the included path as written
    std::string Reason;
};

// The library folder a path under src/ belongs to ("platform/ui",
// "suite/host", "forms"), or "" for a path outside the known top folders.
std::string FolderOf(const std::string& srcRelative);

// Whether `from` may include a header of `to` (both folders as FolderOf
// gives them); a folder not in the layer table may include nothing.
bool MayInclude(const std::string& from, const std::string& to);

// The violations of one file's text; `file` is relative to the tree's root
// and starts with "src/" or "tests/".
std::vector<TViolation> CheckFile(const std::string& file, const std::string& text);

// Every C++ source and header under root/src and root/tests.
std::vector<TViolation> CheckTree(const std::string& root);

std::string Describe(const TViolation& v);

} // namespace layering
