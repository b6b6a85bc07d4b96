// The Windows and system folders, the current folder and module files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/error.h>
#include <win/folders.h>
#include <win/module.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "scratch.h"

namespace {

using namespace win;
using kerneltest::inScratch;
using kerneltest::ScopedEnv;

// A result of MAX_PATH or more is the size needed and not a length, so it becomes an empty string,
// as does a failure. The tests also call this for its effect: asking for the folder sets up its
// module entries.
std::string windowsFolder() {
    char buffer[MAX_PATH];
    UINT n = GetWindowsDirectoryA(buffer, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::string(buffer, n) : std::string();
}

std::string systemFolder() {
    char buffer[MAX_PATH];
    UINT n = GetSystemDirectoryA(buffer, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::string(buffer, n) : std::string();
}

// Uses lstat, so a link would report its own mode. The failure value 0xFFFF lies above the 07777
// mask and can never match a real mode.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
}

TEST(Folders, WindowsAndSystemFoldersComeFromTheEnvironmentAndAreMade) {
    // The folders are asked for before their modes are checked, because the queries are expected
    // to have made them.
    EXPECT_EQ(windowsFolder(), inScratch("windows"));
    EXPECT_EQ(systemFolder(), inScratch("system"));
    EXPECT_EQ(modeOf(inScratch("windows")), 0700u);
    EXPECT_EQ(modeOf(inScratch("system")), 0700u);
    struct stat st {};
    ASSERT_EQ(stat(inScratch("windows/PIXTRAN").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(Folders, WithoutOverridesTheyLieInTheDataHome) {
    // Each variable taken away uncovers the next source: first the overrides, then XDG_DATA_HOME,
    // and last the home folder's .local/share.
    ScopedEnv windows("QV_WINDOWS_DIR", nullptr), system("QV_SYSTEM_DIR", nullptr);
    EXPECT_EQ(windowsFolder(), inScratch("data/quorvane/windows"));
    EXPECT_EQ(systemFolder(), inScratch("data/quorvane/system"));
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(windowsFolder(), inScratch("home/.local/share/quorvane/windows"));
    EXPECT_EQ(modeOf(inScratch("home/.local/share/quorvane")), 0700u);
}

TEST(Folders, QueriesAnswerTheSizeNeededWhenTheBufferIsSmall) {
    std::string w = windowsFolder();
    char small[4] = "###";
    // The answer is the size needed with the terminator, and the buffer stays untouched. For a
    // path of 20 characters a short buffer gives 21, while one that fits gives 20.
    EXPECT_EQ(GetWindowsDirectoryA(small, 4), w.size() + 1);
    EXPECT_STREQ(small, "###");
    EXPECT_EQ(GetWindowsDirectoryA(nullptr, 0), w.size() + 1);
    char exact[MAX_PATH];
    // The smallest buffer that works has room for the path and its terminator; the result then
    // leaves the terminator out.
    EXPECT_EQ(GetWindowsDirectoryA(exact, static_cast<UINT>(w.size() + 1)), w.size());
    EXPECT_EQ(exact, w);
}

TEST(Folders, StaleModuleEntriesAreReplacedAndUserFilesKept) {
    std::string folder = kerneltest::freshFolder("furnish");
    // The link points nowhere, as an entry does once its library is gone.
    ASSERT_EQ(symlink("/nonexistent/libplatform_twain.so", (folder + "/TWAIN_32.DLL").c_str()), 0);
    {
        ScopedEnv windows("QV_WINDOWS_DIR", folder.c_str());
        ASSERT_EQ(windowsFolder(), folder);
    }
    // Either our library is built and the entry points at it, or it is gone.
    char target[PATH_MAX] = {};
    // readlink writes no terminator. The zeroed array and the byte held back keep the target a
    // valid string.
    ssize_t n = readlink((folder + "/TWAIN_32.DLL").c_str(), target, sizeof target - 1);
    if (n >= 0) {
        EXPECT_TRUE(std::filesystem::exists(target)) << target;
    } else {
        // ENOENT means that the entry is gone. A regular file left in its place would give EINVAL
        // instead.
        EXPECT_EQ(errno, ENOENT);
    }

    std::string userFolder = kerneltest::freshFolder("furnish-user");
    // This entry is a regular file and not a link, which marks it as the user's own; the query
    // must leave it alone.
    kerneltest::writeFile(userFolder + "/TWAIN_32.DLL", "mine");
    ScopedEnv windows("QV_WINDOWS_DIR", userFolder.c_str());
    ASSERT_EQ(windowsFolder(), userFolder);
    EXPECT_EQ(kerneltest::readFile(userFolder + "/TWAIN_32.DLL"), "mine");
}

TEST(Folders, TheCurrentFolderIsReadAndSet) {
    char before[PATH_MAX];
    // The current folder belongs to the whole process, so it is saved here and restored at the
    // end, or later tests would run in the scratch folder.
    ASSERT_GT(GetCurrentDirectoryA(PATH_MAX, before), 0u);
    std::string target = kerneltest::freshFolder("current");
    ASSERT_TRUE(SetCurrentDirectoryA(kerneltest::backslashed(target).c_str()));
    char now[PATH_MAX];
    DWORD n = GetCurrentDirectoryA(PATH_MAX, now);
    // The expected path is made canonical because the system reports the current folder with links
    // resolved.
    EXPECT_EQ(std::string(now, n), std::filesystem::canonical(target).string());
    // Too small a buffer gives the length plus one for the terminator, as with the Windows folder.
    EXPECT_EQ(GetCurrentDirectoryA(2, now), n + 1);
    EXPECT_FALSE(SetCurrentDirectoryA(inScratch("no such folder").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(SetCurrentDirectoryA(before));
}

TEST(ModuleFiles, AModuleKnowsItsOwnFile) {
    std::string exe = std::filesystem::canonical("/proc/self/exe").string();
    char buffer[PATH_MAX];
    HMODULE self = ThisModule();
    ASSERT_TRUE(self);
    EXPECT_EQ(ThisModule(), self);
    // Any address inside a module identifies it; this function is compiled into the test program,
    // so it leads to the same handle.
    EXPECT_EQ(ModuleFromAddress(reinterpret_cast<const void*>(&windowsFolder)), self);
    DWORD n = GetModuleFileNameA(self, buffer, PATH_MAX);
    EXPECT_EQ(std::string(buffer, n), exe);
    // A null module stands for the running program.
    n = GetModuleFileNameA(nullptr, buffer, PATH_MAX);
    EXPECT_EQ(std::string(buffer, n), exe);

    // The kernel library is a module of its own.
    HMODULE kernel = ModuleFromAddress(reinterpret_cast<const void*>(&GetModuleFileNameA));
    ASSERT_TRUE(kernel);
    EXPECT_NE(kernel, self);
    n = GetModuleFileNameA(kernel, buffer, PATH_MAX);
    EXPECT_EQ(std::filesystem::path(std::string(buffer, n)).filename(), "libplatform_kernel.so");

    EXPECT_FALSE(ModuleFromAddress(nullptr));
}

TEST(ModuleFiles, ALongNameIsCutAndTerminated) {
    std::string exe = std::filesystem::canonical("/proc/self/exe").string();
    char buffer[8];
    SetLastError(0);
    // Seven characters and the terminator fill the buffer. The result equals the buffer size and
    // not the size needed, unlike the folder queries, so a caller recognises a cut name by that
    // value or by the error code.
    EXPECT_EQ(GetModuleFileNameA(ThisModule(), buffer, 8), 8u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(buffer), exe.substr(0, 7));
    // A handle that names no module gives zero and a different error, which keeps it apart from a
    // cut name.
    EXPECT_EQ(GetModuleFileNameA(HMODULE(0x12345678u), buffer, 8), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
