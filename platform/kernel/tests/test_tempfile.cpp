// Temporary names: the private folder and its checks, reservation with
// O_EXCL, planted links, and names from two processes at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <win/error.h>
#include <win/files.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "scratch.h"

namespace {

using namespace win;
using kerneltest::inScratch;
using kerneltest::ScopedEnv;

// These tests take temporary names from the library and check the folder they lie in, the file
// made for each name, and that no name comes twice. Two helpers carry most of it: one gives the
// temporary folder, the other reserves a file in it, and both return an empty string on failure.
// Folder tests point XDG_RUNTIME_DIR at folders of different modes and kinds. Name tests plant
// links at the coming names, or let several processes reserve names at once.
std::string tempPath() {
    char buffer[MAX_PATH];
    DWORD n = GetTempPathA(MAX_PATH, buffer);
    // A result of 0 is a failure, and one of MAX_PATH or more is the size needed, with nothing
    // stored to read.
    return n > 0 && n < MAX_PATH ? std::string(buffer, n) : std::string();
}

std::string reserve() {
    char name[MAX_PATH];
    std::string folder = tempPath();
    // The number 0 asks for a fresh name and creates its file; any other number would just form a
    // name.
    if (folder.empty() || GetTempFileNameA(folder.c_str(), "~z", 0, name) == 0) return {};
    return name;
}

// Uses lstat, so a link is not followed. The failure value 0xFFFF cannot equal a real mode, since
// the mask leaves at most 07777.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
}

TEST(TempPath, IsAPrivateFolderOfTheUser) {
    EXPECT_EQ(tempPath(), inScratch("runtime/quorvane/"));
    EXPECT_EQ(modeOf(inScratch("runtime/quorvane")), 0700u);
    char small[4] = "###";
    // A buffer too small stays untouched, and the result is the size needed with the terminator,
    // one more than the length returned on success.
    EXPECT_EQ(GetTempPathA(4, small), tempPath().size() + 1);
    EXPECT_STREQ(small, "###");
}

TEST(TempPath, WithoutAPrivateRuntimeFolderItLiesInTmpdir) {
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(tempPath(), inScratch("tmp/quorvane-" + std::to_string(geteuid()) + "/"));
    std::string shared = kerneltest::freshFolder("shared-runtime");
    // A runtime folder open to everyone is passed over for the one in tmp. Once its mode is 0700
    // it is accepted, so the check is made again at each call.
    chmod(shared.c_str(), 0777);
    ScopedEnv sharedRuntime("XDG_RUNTIME_DIR", shared.c_str());
    EXPECT_EQ(tempPath(), inScratch("tmp/quorvane-" + std::to_string(geteuid()) + "/"));
    chmod(shared.c_str(), 0700);
    EXPECT_EQ(tempPath(), shared + "/quorvane/");
}

TEST(TempPath, AWiderModeIsNarrowedAndALinkOrAForeignFolderRefused) {
    std::string parent = kerneltest::freshFolder("tmp-checks");
    ScopedEnv runtime("XDG_RUNTIME_DIR", parent.c_str());
    std::string folder = parent + "/quorvane";

    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    // Needed because mkdir takes the umask out of the mode it is given.
    chmod(folder.c_str(), 0777);
    EXPECT_EQ(tempPath(), folder + "/");
    EXPECT_EQ(modeOf(folder), 0700u);

    rmdir(folder.c_str());
    std::string decoy = kerneltest::freshFolder("decoy");
    // The link leads to a proper folder of the same user, so the refusal is about the link itself.
    ASSERT_EQ(symlink(decoy.c_str(), folder.c_str()), 0);
    SetLastError(0);
    EXPECT_EQ(tempPath(), "");
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    unlink(folder.c_str());
    kerneltest::writeFile(folder, "not a folder");
    EXPECT_EQ(tempPath(), "");

    if (geteuid() == 0) {  // only root can give a folder away
        unlink(folder.c_str());
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chown(folder.c_str(), 12345, 12345), 0);
        EXPECT_EQ(tempPath(), "");
    }
}

// The prefix is cut to three characters, "~zpage" to "~zp". The file exists at once, empty and
// with mode 0600, which holds the name until its caller uses it.
TEST(TempFileName, ReservesAnEmptyFileWithTheShortenedPrefix) {
    std::string folder = tempPath();
    char name[MAX_PATH];
    UINT n = GetTempFileNameA(folder.c_str(), "~zpage", 0, name);
    ASSERT_NE(n, 0u);
    std::filesystem::path path(name);
    EXPECT_EQ(path.parent_path().string() + "/", folder);
    EXPECT_EQ(path.filename().string().substr(0, 3), "~zp");
    EXPECT_EQ(path.extension(), ".TMP");
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_EQ(modeOf(name), 0600u);

    // A trailing slash or none gives the same folder.
    char other[MAX_PATH];
    // Drops the trailing slash for the second call.
    folder.pop_back();
    ASSERT_NE(GetTempFileNameA(folder.c_str(), "~z", 0, other), 0u);
    EXPECT_EQ(std::filesystem::path(other).parent_path(), path.parent_path());
    EXPECT_NE(std::string(other), std::string(name));
}

// The number goes into the name in hex straight after the prefix, and it is also the result.
TEST(TempFileName, AGivenNumberFormsANameWithoutCreatingIt) {
    std::string folder = tempPath();
    char name[MAX_PATH];
    EXPECT_EQ(GetTempFileNameA(folder.c_str(), "~z", 0x1A2B, name), 0x1A2Bu);
    EXPECT_EQ(std::string(name), folder + "~z1A2B.TMP");
    EXPECT_FALSE(std::filesystem::exists(name));
}

TEST(TempFileName, RefusesNamesLongerThanTheBuffer) {
    std::string deep = kerneltest::freshFolder(std::string(200, 'd'));
    // The two parts with their slash make 261 characters, so the path is too long before a file
    // name is added.
    std::string deeper = deep + "/" + std::string(60, 'e');
    std::filesystem::create_directories(deeper);
    char name[MAX_PATH];
    SetLastError(0);
    EXPECT_EQ(GetTempFileNameA(deeper.c_str(), "~z", 0, name), 0u);
    EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
    // The refusal must come before anything is created.
    EXPECT_TRUE(std::filesystem::is_empty(deeper));
    EXPECT_EQ(GetTempFileNameA(nullptr, "~z", 0, name), 0u);
}

// The page module reserves a name, deletes the file and opens the name again
// later. A link planted at a name is never followed by a reservation, and a
// name once handed out is never handed out again.
TEST(TempFileName, PlantedLinksAreNotFollowed) {
    std::string victim = inScratch("victim");
    kerneltest::writeFile(victim, "precious");

    std::string first = reserve();
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(unlink(first.c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), first.c_str()), 0);

    // Plant links at the next names too: the counter's next values in this
    // process's form of name.
    std::string stem = first.substr(0, first.rfind('_') + 1);
    // Takes the hex counter between the last underscore and the four characters of ".TMP". A name
    // ending in "_002A.TMP" gives 42, and the loop plants links at 002B, 002C and 002D.
    unsigned next =
        std::stoul(first.substr(stem.size(), first.size() - stem.size() - 4), nullptr, 16);
    std::vector<std::string> planted;
    for (unsigned i = 1; i <= 3; ++i) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%04X", next + i);
        planted.push_back(stem + hex + ".TMP");
        ASSERT_EQ(symlink(victim.c_str(), planted.back().c_str()), 0);
    }

    // The counter now runs into the planted links, and the reservation has to step past them to a
    // free name.
    std::string second = reserve();
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second, first);
    for (const std::string& p : planted) EXPECT_NE(second, p);
    struct stat st {};
    ASSERT_EQ(lstat(second.c_str(), &st), 0);
    // A regular file, checked with lstat, so it is not a link, and the victim's text must be
    // unchanged.
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(kerneltest::readFile(victim), "precious");
}

// The children are forked from one process and start with the same state, so a counter alone would
// give them equal names. Each file is deleted at once, so the file system cannot show that a name
// was used before; the names themselves must differ.
TEST(TempFileName, TwoProcessesNeverGetTheSameName) {
    constexpr int kProcesses = 4, kNames = 200;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            for (int i = 0; i < kNames; ++i) {
                std::string name = reserve();
                // Reserved then deleted, as the page module does.
                if (!name.empty()) unlink(name.c_str());
                name += '\n';
                // One write for each name with its line end. Writes this short to a pipe are
                // atomic, so lines of different children do not mix.
                if (write(fds[1], name.data(), name.size()) < 0) _exit(2);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    // Without this the read loop would not see the end after the children exit.
    close(fds[1]);
    std::string all;
    char chunk[4096];
    // Reads before waiting for the children: a full pipe would block their writes, and the parent
    // would wait for ever.
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) all.append(chunk, n);
    close(fds[0]);
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> names;
    size_t lines = 0;
    for (size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos;
         start = end + 1) {
        std::string name = all.substr(start, end - start);
        // An empty line stands for a failed reservation.
        EXPECT_FALSE(name.empty());
        names.insert(name);
        ++lines;
    }
    EXPECT_EQ(lines, size_t{kProcesses * kNames});
    // The set keeps one copy of equal names, so its size matches the 800 lines just when all of
    // them differ.
    EXPECT_EQ(names.size(), lines);
}

}  // namespace
