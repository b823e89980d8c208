// A library whose loading alone leaves a trace: its start-up code creates the
// file named by the environment variable ORVANE_TEST_LOADED_MARKER. Tests
// offer it to the daemon under names a client might send and check that the
// file never appears.
#include <cstdio>
#include <cstdlib>

namespace {

[[gnu::constructor]] void MarkLoaded()
{
    if (const char* path = std::getenv("ORVANE_TEST_LOADED_MARKER"))
        if (std::FILE* f = std::fopen(path, "w")) std::fclose(f);
}

} // namespace
