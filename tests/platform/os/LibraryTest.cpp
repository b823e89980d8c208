/*
 * Tests how library names map to shared-object names and how TLibrary loads libraries from search
 * folders or files and binds functions. It checks that names other than plain file names never
 * load, and that CreateOleObject finds a class through the library named before its dot. Load
 * returns null on failure and leaves its reason in LastLoadError, which a success clears.
 * AddLibrarySearchPath changes state for the whole process, so the first check of the loading test
 * holds only while no earlier test has added the folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "platform/core/Exceptions.h"
#include "platform/os/Library.h"

namespace {

TEST(LibraryTest, DllNamesMapToSharedObjectNames)
{
    struct Case {
        const char* Name;
        const char* Expected;
    };
    // A .dll suffix in any case becomes .so, a name with no extension gets .so, and .so is kept.
    // Dots in folder names, as in C:\a.b\Lib, are not taken as an extension.
    const Case cases[] = {
        {"Kvlanguage.dll", "Kvlanguage.so"}, {"PvResD5.DLL", "PvResD5.so"},   {"ReportCounterS", "ReportCounterS.so"},
        {"libx.so", "libx.so"},              {"C:\\a.b\\Lib", "C:\\a.b\\Lib.so"}, {"dir/QTVB58C.dll", "dir/QTVB58C.so"},
    };
    for (const auto& c : cases) EXPECT_EQ(os::LibraryFileName(c.Name), c.Expected) << c.Name;
}

TEST(LibraryTest, LoadsFromTheSearchPathIgnoringCaseAndBindsFunctions)
{
    EXPECT_EQ(os::TLibrary::Load("TestAutoLib.dll"), nullptr) << "not on any path before the folder is added";
    EXPECT_NE(os::TLibrary::LastLoadError(), "");

    os::AddLibrarySearchPath(TEST_AUTOLIB_DIR);
    // A lower-case name with an upper-case .DLL still finds TestAutoLib.so, whose real spelling
    // FileName reports.
    auto lib = os::TLibrary::Load("testautolib.DLL");
    ASSERT_NE(lib, nullptr) << os::TLibrary::LastLoadError();
    EXPECT_EQ(std::filesystem::path(lib->FileName()).filename(), "TestAutoLib.so");
    EXPECT_EQ(os::TLibrary::LastLoadError(), "");

    // GetProc casts the looked-up symbol to the given function type; an unknown or empty name
    // gives null.
    auto add = lib->GetProc<int(int, int)>("TestAutoLibAdd");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 3), 5);
    EXPECT_EQ(lib->GetProcAddress("NoSuchFunction"), nullptr);
    EXPECT_EQ(lib->GetProcAddress(""), nullptr);
}

TEST(LibraryTest, MissingOrBrokenLibrariesGiveNullWithAReason)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.File("Broken.so"), "not a shared object");
    EXPECT_EQ(os::TLibrary::Load("NoSuchLibrary.dll"), nullptr);
    EXPECT_NE(os::TLibrary::LastLoadError().find("was not found"), std::string::npos) << os::TLibrary::LastLoadError();
    // A file under the mapped name that is not a shared object fails at load, still with a reason.
    EXPECT_EQ(os::TLibrary::LoadFrom("Broken.dll", {dir.Path()}), nullptr);
    EXPECT_NE(os::TLibrary::LastLoadError(), "");
    // LoadFile takes a path as given; a broken file, an absent file and an empty path all give
    // null with a reason.
    for (const std::string& path : {dir.File("Broken.so"), dir.File("Absent.so"), std::string("")}) {
        EXPECT_EQ(os::TLibrary::LoadFile(path), nullptr) << path;
        EXPECT_NE(os::TLibrary::LastLoadError(), "") << path;
    }
}

// Only a plain file name picks a library, and only from the folders given:
// never a path, whatever the file there would be.
TEST(LibraryTest, NamesThatAreNotPlainLoadNothing)
{
    const std::string folder = TEST_AUTOLIB_DIR;
    // Both loads succeed, so each refusal below comes from the name alone, not from a missing
    // file.
    ASSERT_NE(os::TLibrary::LoadFrom("TestAutoLib.dll", {folder}), nullptr) << os::TLibrary::LastLoadError();
    ASSERT_NE(os::TLibrary::LoadFile(folder + "/TestAutoLib.so"), nullptr) << os::TLibrary::LastLoadError();
    // These cover absolute and relative paths, a name carrying a NUL (13 bytes, so the zero is
    // kept), a trailing space, a hyphen, the empty name, a versioned system name and a drive path.
    const std::string refused[] = {
        folder + "/TestAutoLib.so", "./TestAutoLib.so", "../autolib/TestAutoLib", "..TestAutoLib",
        std::string("TestAutoLib\0x", 13), "TestAutoLib.so ", "Test-AutoLib", "", "libc.so.6",
        "C:\\lib\\TestAutoLib.dll",
    };
    for (const std::string& name : refused) {
        EXPECT_EQ(os::TLibrary::LoadFrom(name, {folder}), nullptr) << name;
        EXPECT_NE(os::TLibrary::LastLoadError(), "") << name;
    }
    for (const char* name : {"TestAutoLib.so", "ReportCounterS", "Kvlanguage.dll", "QTVB58S.so", "a_b.1"})
        EXPECT_TRUE(os::IsPlainLibraryName(name)) << name;
    // Plain, but found in no folder given: the system's library path is not
    // searched.
    EXPECT_EQ(os::TLibrary::LoadFrom("libc.so.6", {folder}), nullptr);
}

TEST(LibraryTest, CreateOleObjectLoadsTheLibraryNamedByTheClass)
{
    os::AddLibrarySearchPath(TEST_AUTOLIB_DIR);
    // The part before the dot names the library, found regardless of case; the whole string names
    // the class that library registers.
    IAutoObjectPtr thing = os::CreateOleObject("testautolib.THING");
    ASSERT_NE(thing, nullptr);
    std::vector<Variant> args{Variant(20)};
    EXPECT_EQ(thing->Invoke("twice", args).AsInteger(), 40);
    // Invoke answers 40 for 20 and also leaves 21 in the argument, so the object writes back into
    // args.
    EXPECT_EQ(args[0].AsInteger(), 21) << "arguments are passed by reference";

    // The library stays loaded: the class is still registered and a second
    // object comes from the same factory.
    EXPECT_TRUE(FindAutoClass("TestAutoLib.Thing"));
    EXPECT_NE(os::CreateOleObject("TestAutoLib.Thing"), nullptr);
}

TEST(LibraryTest, UnknownClassesRaiseInvalidClassString)
{
    os::AddLibrarySearchPath(TEST_AUTOLIB_DIR);
    // Each name is unknown, malformed, a path or names a library outside the search folders, and
    // all must give the same error message.
    for (const char* name : {"TestAutoLib.Missing", "NoSuchLibrary.Thing", "NoDot", "", ".Thing",
                             "/tmp/x/TestAutoLib.Thing", "libc.Thing"}) {
        try {
            os::CreateOleObject(name);
            ADD_FAILURE() << name << " created an object";
        } catch (const EOleError& e) {
            EXPECT_EQ(e.Message(), "Invalid class string") << name;
        }
    }
}

} // namespace
