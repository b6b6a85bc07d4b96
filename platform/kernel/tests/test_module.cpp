// Modules by platform name and by path, exports by name and ordinal, load
// counts, unloading, and the string table of a loaded module.
#include <gtest/gtest.h>
#include <unistd.h>
#include <win/error.h>
#include <win/folders.h>
#include <win/module.h>
#include <win/strings.h>
#include <win/system.h>

#include <filesystem>
#include <string>

#include "scratch.h"

namespace {

using namespace win;

// Loads real shared libraries from the folder of the test program and checks how platform names,
// paths and ordinals lead to them. LoadLibraryA gives one handle per module and counts loads,
// GetProcAddress looks up exports through it, and as many FreeLibrary calls as loads make it
// stale. The tests pair loads with frees, because a module left loaded would carry its count into
// a later test. This helper resolves the executable's link, so the expected paths compare equal to
// the reported ones.
std::string testFolder() {
    return std::filesystem::canonical("/proc/self/exe").parent_path().string();
}

// Builds the string from the returned length, so a failure, which returns 0, becomes an empty
// string.
std::string moduleFile(HMODULE m) {
    char file[4096];
    DWORD n = GetModuleFileNameA(m, file, sizeof file);
    return std::string(file, n);
}

// The caller must name the exact function type, as the cast checks nothing; compare the result
// with null before calling it.
template <class F>
F procOf(HMODULE m, LPCSTR name) {
    return reinterpret_cast<F>(GetProcAddress(m, name));
}

// Shared by the whole file and only appended to, so a test must clear it before installing the
// sink.
std::string captured;
void capture(void*, const char* text) {
    captured += text;
}

TEST(LoadLibrary, FindsOurLibraryByItsPlatformNameInAnyLetterCase) {
    // Upper, lower and mixed case, no extension, and a trailing dot must reach the same file,
    // libqvtestmodule.so.
    for (const char* name :
         {"QVTESTMODULE.DLL", "qvtestmodule.dll", "QvTestModule", "QVTESTMODULE."}) {
        SCOPED_TRACE(name);
        HMODULE m = LoadLibraryA(name);
        ASSERT_TRUE(m);
        auto answer = procOf<int (*)()>(m, "qvTestAnswer");
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer(), 42);
        EXPECT_EQ(moduleFile(m), testFolder() + "/libqvtestmodule.so");
        EXPECT_TRUE(FreeLibrary(m));
    }
}

TEST(LoadLibrary, APathAndANameReachTheSameModule) {
    HMODULE byName = LoadLibraryA("QVTESTMODULE.DLL");
    std::string path = testFolder() + "/libqvtestmodule.so";
    HMODULE byPath = LoadLibraryA(path.c_str());
    HMODULE byBackslashes = LoadLibraryA(kerneltest::backslashed(path).c_str());
    ASSERT_TRUE(byName);
    EXPECT_EQ(byPath, byName);
    EXPECT_EQ(byBackslashes, byName);
    // The module's own idea of its handle is the same.
    auto own = procOf<uint32_t (*)()>(byName, "qvTestOwnModule");
    ASSERT_NE(own, nullptr);
    // The library reports its handle as a plain number, which must equal the one the loader gave
    // out.
    EXPECT_EQ(own(), byName.value);
    // Three loads by different names raised one count to 3, so three frees are needed.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(FreeLibrary(byName));
}

TEST(LoadLibrary, ThePlatformNameOfTheSourceManagerAndItsOrdinal) {
    HMODULE m = LoadLibraryA("TWAIN_32.DLL");
    ASSERT_TRUE(m);
    // MAKEINTRESOURCEA packs a small number into the name pointer; GetProcAddress must recognise
    // it as an ordinal and not read it as a string.
    auto byOrdinal = procOf<uint16_t (*)()>(m, MAKEINTRESOURCEA(1));
    auto byName = procOf<uint16_t (*)()>(m, "DSM_Entry");
    ASSERT_NE(byOrdinal, nullptr);
    EXPECT_EQ(byOrdinal, byName);
    EXPECT_EQ(byOrdinal(), 7);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCEA(2)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(moduleFile(m), testFolder() + "/libplatform_twain.so");
    EXPECT_TRUE(FreeLibrary(m));
}

// A platform name we do not map is also looked for as itself in the system
// and Windows folders, and a path's file name gives the platform name.
TEST(LoadLibrary, PlatformFoldersAndPlatformNamesInPaths) {
    char windows[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
    std::string library = testFolder() + "/libqvtestmodule.so";
    std::string entry = std::string(windows) + "/GERM.DLL";
    // The link is named GERM.DLL and loaded as germ.dll, so the folder search must ignore letter
    // case.
    ASSERT_EQ(symlink(library.c_str(), entry.c_str()), 0);
    HMODULE germ = LoadLibraryA("germ.dll");
    // Removed before the assertion, so a failed load leaves no link behind; the loaded module no
    // longer needs it.
    unlink(entry.c_str());
    ASSERT_TRUE(germ);
    // The reported file is the link's target, not the link.
    EXPECT_EQ(moduleFile(germ), library);
    EXPECT_EQ(GetProcAddress(germ, MAKEINTRESOURCEA(1)), nullptr);

    std::string named = kerneltest::freshFolder("named") + "/TWAIN_32.DLL";
    ASSERT_EQ(symlink(library.c_str(), named.c_str()), 0);
    HMODULE twain = LoadLibraryA(kerneltest::backslashed(named).c_str());
    // Both links lead to one library and so to one handle. Loading it under the name TWAIN_32.DLL
    // is what gives it an ordinal table; ordinal 1 was refused a moment ago.
    EXPECT_EQ(twain, germ);
    EXPECT_EQ(GetProcAddress(twain, MAKEINTRESOURCEA(1)), GetProcAddress(twain, "DSM_Entry"));
    // Guards the comparison above, which two null answers would also satisfy.
    EXPECT_NE(GetProcAddress(twain, MAKEINTRESOURCEA(1)), nullptr);
    EXPECT_TRUE(FreeLibrary(twain));
    EXPECT_TRUE(FreeLibrary(germ));
}

TEST(GetProcAddress, AnswersOnlyTheModulesOwnExports) {
    HMODULE m = LoadLibraryA("QVTESTMODULE.DLL");
    ASSERT_TRUE(m);
    // malloc is the telling case: a plain dlsym on the library would also search its dependencies
    // and find it there.
    for (const char* missing : {"qvNoSuchExport", "malloc", "DSM_Entry_", ""}) {
        SCOPED_TRACE(missing);
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(m, missing), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    }
    // No ordinal table for a module the platform does not name.
    EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCEA(1)), nullptr);
    EXPECT_EQ(GetProcAddress(m, nullptr), nullptr);
    EXPECT_TRUE(FreeLibrary(m));
    // Has the module kind but generation 0, which the handle table does not issue, so it is
    // refused as a handle before the name matters.
    EXPECT_EQ(GetProcAddress(HMODULE(0x0800ABCDu), "qvTestAnswer"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(LoadLibrary, AMissingModuleFailsAndSaysWhy) {
    SetDebugOutputSink(capture, nullptr);
    captured.clear();
    for (const char* name : {"NOSUCHMOD.DLL", "/nonexistent/libx.so", ""}) {
        SCOPED_TRACE(name);
        SetLastError(0);
        EXPECT_FALSE(LoadLibraryA(name));
        EXPECT_NE(GetLastError(), 0u);
    }
    EXPECT_FALSE(LoadLibraryA(nullptr));
    // Removes the sink before the text is examined, so later messages do not reach it.
    SetDebugOutputSink(nullptr, nullptr);
    EXPECT_NE(captured.find("NOSUCHMOD.DLL"), std::string::npos);

    // A file that is not a library.
    std::string bogus = kerneltest::inScratch("BOGUS.DLL");
    // The file exists, so this failure comes from loading it and not from finding it.
    kerneltest::writeFile(bogus, "not a library");
    EXPECT_FALSE(LoadLibraryA(bogus.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(FreeLibrary, TheLastFreeUnloadsAndTheHandleGoesStale) {
    HMODULE m = LoadLibraryA("QVTESTMODULE.DLL");
    ASSERT_TRUE(m);
    // The second load returns the same handle and raises the count to 2, so the first free must
    // leave exports and strings usable.
    ASSERT_EQ(LoadLibraryA("QVTESTMODULE.DLL"), m);
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_NE(GetProcAddress(m, "qvTestAnswer"), nullptr);  // one load left
    char text[64];
    // The answer is the length without the terminator: "text of the loaded module" has 25
    // characters.
    EXPECT_EQ(LoadStringA(m, 5, text, sizeof text), 25);
    EXPECT_STREQ(text, "text of the loaded module");
    EXPECT_TRUE(FreeLibrary(m));

    EXPECT_EQ(GetProcAddress(m, "qvTestAnswer"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // The string table goes with the module, so the stale handle yields no text.
    EXPECT_EQ(LoadStringA(m, 5, text, sizeof text), 0);
    EXPECT_FALSE(FreeLibrary(m));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // Loaded again: a new handle.
    HMODULE again = LoadLibraryA("QVTESTMODULE.DLL");
    ASSERT_TRUE(again);
    // A fresh value keeps a holder of the old handle from reaching the newly loaded module by
    // accident.
    EXPECT_NE(again, m);
    EXPECT_TRUE(FreeLibrary(again));
}

TEST(ProgramModule, IsTheExecutablesModuleAndNotTheKernelLibrarys) {
    const HMODULE program = ProgramModule();
    ASSERT_TRUE(program);
    EXPECT_EQ(program, ProgramModule());
    // moduleFile is compiled into this program, so its address belongs to the executable, while
    // ProgramModule itself lives in the kernel library.
    EXPECT_EQ(program, ModuleFromAddress(reinterpret_cast<const void*>(&moduleFile)));
    EXPECT_NE(program, ModuleFromAddress(reinterpret_cast<const void*>(&ProgramModule)));
    EXPECT_EQ(moduleFile(program), std::filesystem::canonical("/proc/self/exe").string());
}

TEST(FreeLibrary, RefusesModulesItDidNotLoad) {
    // This handle did not come from LoadLibraryA, so there is no load to give back and the call
    // must refuse it.
    EXPECT_FALSE(FreeLibrary(ThisModule()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST(ErrorMode, KeepsTheModeAndAnswersThePreviousOne) {
    UINT before = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    // Setting the mode is also how it is read: this call restores the earlier mode and returns the
    // one set just before.
    EXPECT_EQ(SetErrorMode(before), SEM_NOOPENFILEERRORBOX);
}

}  // namespace
