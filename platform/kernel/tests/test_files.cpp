// stdio opens with sharing and commit modes, moves and deletes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/error.h>
#include <win/files.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "scratch.h"

namespace {

using namespace win;
using kerneltest::backslashed;
using kerneltest::readFile;
using kerneltest::writeFile;

// The first stream denies both reading and writing, so every later open is refused whatever it
// asks for or denies itself. The "wb" row also shows that the claim is checked before truncation.
TEST(Fsopen, ADenyingOpenKeepsOthersOutUntilItCloses) {
    std::string folder = kerneltest::freshFolder("share");
    std::string path = folder + "/zscan32.dat";
    writeFile(path, "[Alpha]\r\n");
    FILE* held = fsopen(path.c_str(), "rb", SH_DENYRW);
    ASSERT_NE(held, nullptr);
    const struct {
        const char* mode;
        int share;
    } refused[] = {{"rb", SH_DENYRW}, {"rb", SH_DENYWR}, {"r+b", SH_DENYRD}, {"wb", SH_DENYWR}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.mode);
        // Library calls do not reset errno on success, so it is cleared before each attempt.
        errno = 0;
        EXPECT_EQ(fsopen(path.c_str(), c.mode, c.share), nullptr);
        EXPECT_EQ(errno, EWOULDBLOCK);
    }
    // A refused "w" open has not emptied the file.
    EXPECT_EQ(readFile(path), "[Alpha]\r\n");
    // The refused opens have neither closed nor moved the first stream: it still reads from the
    // first byte.
    EXPECT_EQ(std::fgetc(held), '[');
    std::fclose(held);
    // The same exclusive open now succeeds, which shows that fclose gives up the claim.
    FILE* again = fsopen(path.c_str(), "rb", SH_DENYRW);
    ASSERT_NE(again, nullptr);
    std::fclose(again);
}

TEST(Fsopen, ReadersThatDenyOnlyWritingShareTheFile) {
    std::string path = kerneltest::freshFolder("share-read") + "/f";
    writeFile(path, "x");
    FILE* a = fsopen(path.c_str(), "r", SH_DENYWR);
    FILE* b = fsopen(path.c_str(), "r", SH_DENYWR);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The two readers get along because neither writes. "r+" asks for the writing that both of
    // them deny, so it fails although its own share value is the same as theirs.
    EXPECT_EQ(fsopen(path.c_str(), "r+", SH_DENYWR), nullptr);
    std::fclose(a);
    std::fclose(b);
}

TEST(Fsopen, MissingFilesAndBadModesFail) {
    std::string folder = kerneltest::freshFolder("modes");
    errno = 0;
    EXPECT_EQ(fsopen((folder + "/absent").c_str(), "rb", SH_DENYRW), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(std::filesystem::exists(folder + "/absent"));
    // The file does not exist, so a read mode that got as far as the lookup would give ENOENT.
    // EINVAL shows that the mode string is judged first, and that a stray letter after a valid
    // start, as in "rbz", is refused and not ignored.
    for (const char* mode : {"", "x", "rw", "rbz", "q"}) {
        SCOPED_TRACE(mode);
        errno = 0;
        EXPECT_EQ(fsopen((folder + "/f").c_str(), mode, SH_DENYNO), nullptr);
        EXPECT_EQ(errno, EINVAL);
    }
    // An unknown share value fails even with a good mode, and a null path returns null.
    EXPECT_EQ(fsopen((folder + "/f").c_str(), "w", 0x99), nullptr);
    EXPECT_EQ(fsopen(nullptr, "r", SH_DENYNO), nullptr);
}

TEST(Fopen, CommitModeWritesThroughAndEveryModeActsAsStdioDoes) {
    std::string folder = kerneltest::freshFolder("commit");
    std::string log = folder + "/LmApi.log";
    // Both rounds expect identical contents: the "c" in the mode may change when data is
    // committed, but not what is written.
    for (const char* write : {"wbc", "wb"}) {
        SCOPED_TRACE(write);
        writeFile(log, "old contents");
        FILE* f = fsopen(backslashed(log).c_str(), write, SH_DENYNO);
        ASSERT_NE(f, nullptr);
        std::fputs("start ZIMAGE session\r\n", f);
        // The text is read back while the stream is still open, so the flush alone must have made
        // it visible to other readers.
        EXPECT_EQ(std::fflush(f), 0);
        EXPECT_EQ(readFile(log), "start ZIMAGE session\r\n");
        EXPECT_EQ(std::fclose(f), 0);

        // For "wb" index 2 is the terminating null, so the test stays inside the string and picks
        // the append mode that matches the round.
        FILE* a = fsopen(log.c_str(), write[2] == 'c' ? "abc" : "ab", SH_DENYNO);
        ASSERT_NE(a, nullptr);
        std::fputs("ZI_CreateImage\r\n", a);
        EXPECT_EQ(std::fclose(a), 0);
        EXPECT_EQ(readFile(log), "start ZIMAGE session\r\nZI_CreateImage\r\n");
    }
    FILE* rw = fsopen(log.c_str(), "r+bc", SH_DENYNO);
    ASSERT_NE(rw, nullptr);
    char word[6] = {};
    ASSERT_EQ(std::fread(word, 1, 5, rw), 5u);
    EXPECT_STREQ(word, "start");
    // Standard C requires a reposition between reading and writing on one stream. This one also
    // returns to the start, so "STOP!" replaces "start" in place.
    ASSERT_EQ(std::fseek(rw, 0, SEEK_SET), 0);
    std::fputs("STOP!", rw);
    EXPECT_EQ(std::fseek(rw, 0, SEEK_END), 0);
    // The two log lines are 22 and 16 bytes long, and overwriting five bytes in place adds none.
    EXPECT_EQ(std::ftell(rw), 38);
    std::fclose(rw);
    EXPECT_EQ(readFile(log).substr(0, 7), "STOP! Z");
}

TEST(MoveFile, RenamesButNeverReplaces) {
    std::string folder = kerneltest::freshFolder("move");
    writeFile(folder + "/a", "A");
    writeFile(folder + "/b", "B");
    // MoveFileA reports the taken name as ERROR_ALREADY_EXISTS, where File::Rename gives the cause
    // accessDenied.
    EXPECT_FALSE(MoveFileA((folder + "/a").c_str(), (folder + "/b").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(readFile(folder + "/b"), "B");
    EXPECT_TRUE(MoveFileA(backslashed(folder + "/a").c_str(), (folder + "/c").c_str()));
    EXPECT_FALSE(std::filesystem::exists(folder + "/a"));
    EXPECT_EQ(readFile(folder + "/c"), "A");
    EXPECT_FALSE(MoveFileA((folder + "/a").c_str(), (folder + "/d").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // Folders can be renamed too, not only files.
    std::filesystem::create_directory(folder + "/sub");
    EXPECT_TRUE(MoveFileA((folder + "/sub").c_str(), (folder + "/sub2").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/sub2"));
}

// The temporary folder may lie on another file system than the documents; a
// file then moves by copy and delete.
TEST(MoveFile, MovesAFileToAnotherFileSystem) {
    std::string here = kerneltest::freshFolder("across");
    std::string there = std::filesystem::path("/dev/shm") / "qvkernel-XXXXXX";
    // mkdtemp replaces the X letters in the string itself, so from here on "there" holds the name
    // of the folder it made.
    if (mkdtemp(there.data()) == nullptr) GTEST_SKIP() << "no /dev/shm";
    struct stat a {
    }, b{};
    stat(here.c_str(), &a);
    stat(there.c_str(), &b);
    // Equal device numbers mean one file system, where a plain rename would do and the copy would
    // go untested. The folder is removed first because the skip leaves the test at once.
    if (a.st_dev == b.st_dev) {
        std::filesystem::remove_all(there);
        GTEST_SKIP() << "one file system only";
    }
    // Large enough that a copy through a small buffer takes several rounds, so a loop that stops
    // early loses data.
    writeFile(here + "/page.zwf", std::string(200000, 'p'));
    // The moved file must carry this mode over; a copy created with the common default of 0644
    // would fail the check below.
    chmod((here + "/page.zwf").c_str(), 0640);
    EXPECT_TRUE(MoveFileA((here + "/page.zwf").c_str(), (there + "/page.zwf").c_str()));
    EXPECT_FALSE(std::filesystem::exists(here + "/page.zwf"));
    EXPECT_EQ(readFile(there + "/page.zwf"), std::string(200000, 'p'));
    struct stat st {};
    stat((there + "/page.zwf").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    writeFile(here + "/taken", "t");
    // The rule against replacing holds on the copying path as well. The source must also survive,
    // since deleting it after a refused copy would lose the page.
    EXPECT_FALSE(MoveFileA((there + "/page.zwf").c_str(), (here + "/taken").c_str()));
    EXPECT_EQ(readFile(here + "/taken"), "t");
    EXPECT_TRUE(std::filesystem::exists(there + "/page.zwf"));
    std::filesystem::remove_all(there);
}

TEST(DeleteFile, DeletesFilesAndLinksButNotFolders) {
    std::string folder = kerneltest::freshFolder("delete");
    writeFile(folder + "/target", "kept");
    ASSERT_EQ(symlink((folder + "/target").c_str(), (folder + "/link").c_str()), 0);
    // Deleting acts on the link itself and does not follow it, so the target keeps its contents.
    EXPECT_TRUE(DeleteFileA((folder + "/link").c_str()));
    EXPECT_EQ(readFile(folder + "/target"), "kept");
    EXPECT_TRUE(DeleteFileA(backslashed(folder + "/target").c_str()));
    EXPECT_FALSE(std::filesystem::exists(folder + "/target"));
    EXPECT_FALSE(DeleteFileA((folder + "/target").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // The folder is empty by now, so it is refused for being a folder and not for having contents.
    EXPECT_FALSE(DeleteFileA(folder.c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

}  // namespace
