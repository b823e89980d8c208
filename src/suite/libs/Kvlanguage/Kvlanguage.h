#pragma once
// The suite's translator library Kvlanguage.so ("Kvlanguage.dll" to the
// programs that load it by name): simplified Chinese (the GB code pages) to
// traditional Chinese (Big5, Taiwan standard characters) and back. Texts
// cross the boundary as UTF-8, the system's 8-bit text in memory; both
// functions have C linkage, are looked up by name and never throw.
//
//   size_t GBtoBIG5(const char* text, size_t length, char* out, size_t capacity)
//   size_t BIG5toGB(const char* text, size_t length, char* out, size_t capacity)
//        Convert `length` bytes of `text`, write at most `capacity` bytes of
//        the result to `out` (which may be null when capacity is 0) and
//        return the result's full length: when it is larger than capacity,
//        call again with a buffer that large. A character without a
//        counterpart is kept as it is, and so is a NUL character; a text that
//        is not valid UTF-8 comes back unchanged.
#include <cstddef>

extern "C" {
__attribute__((visibility("default"))) std::size_t GBtoBIG5(const char* text, std::size_t length, char* out,
                                                              std::size_t capacity);
__attribute__((visibility("default"))) std::size_t BIG5toGB(const char* text, std::size_t length, char* out,
                                                              std::size_t capacity);
}
