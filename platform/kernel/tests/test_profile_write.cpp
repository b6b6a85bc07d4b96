// Profile (INI) writes: what changes and what stays, refused arguments,
// where the file goes, and a file never seen half written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <win/error.h>
#include <win/folders.h>
#include <win/profile.h>

#include <filesystem>
#include <set>
#include <string>

#include "profile_write_cases.h"
#include "scratch.h"

namespace {

using namespace win;
using kerneltest::readFile;
using kerneltest::writeFile;

// These tests write INI entries through WritePrivateProfileStringA, then compare the raw bytes of
// the file and often read the entry back through the library's own reader. Small helpers list a
// folder, read one value and trim names. Tests take a fresh folder or remove or overwrite the file
// they start from, so one test's leftovers do not decide another's result. The last test forks a
// writer and kills it again and again, to show that a reader finds a complete old or new text at
// whatever moment the writer dies.
std::set<std::string> entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

// Returns "(none)" for an absent entry, which keeps a removed key apart from one that is present
// but empty. Values over 255 characters come back cut, so this suits short ones.
std::string value(const char* section, const char* key, const std::string& file) {
    char buffer[256];
    GetPrivateProfileStringA(section, key, "(none)", buffer, sizeof buffer, file.c_str());
    return buffer;
}

// Strips spaces but not tabs. A text of spaces alone becomes empty: the first search finds
// nothing, the erase removes everything, and the second search gives npos, which plus 1 is 0.
std::string trimmed(std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// A library document's Save As: the extension file in the system folder.
TEST(ProfileWrite, TheApplicationExtensionFileIsMadeThenUpdatedKeepingHandWrittenLines) {
    char system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryA(system, sizeof system), 0u);
    const std::string file = std::string(system) + "\\QVAPPINT.INF";
    // The profile functions take the backslash form, while the file helpers and std::filesystem
    // need the host's own path.
    const std::string native = ToNativePath(file.c_str());
    // Starts without the file, so the first write has to create both the section header and the
    // entry.
    std::filesystem::remove(native);
    const char* section = "ODMA Application Extensions";
    ASSERT_TRUE(WritePrivateProfileStringA(section, "VI Verediv", ".TIF", file.c_str()));
    EXPECT_EQ(readFile(native), "[ODMA Application Extensions]\r\nVI Verediv=.TIF\r\n");

    // Puts a comment before the section and another section after it. The next write must change
    // one value in the middle and leave the rest byte for byte.
    writeFile(native, "; kept by hand\r\n" + readFile(native) + "[Other]\r\nkey=1\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA(section, "VI Verediv", ".ZWF", file.c_str()));
    EXPECT_EQ(readFile(native),
              "; kept by hand\r\n[ODMA Application Extensions]\r\nVI Verediv=.ZWF\r\n"
              "[Other]\r\nkey=1\r\n");
    EXPECT_EQ(value(section, "VI Verediv", file), ".ZWF");
    EXPECT_EQ(value("Other", "key", file), "1");
    // The writer's temporary file has a name starting with a dot, as the kill test below spells
    // out, so a dot name here would be a leftover.
    for (const std::string& name : entries(system)) {
        EXPECT_NE(name[0], '.') << "no temporary file stays behind";
    }
}

TEST(ProfileWrite, OneWriteChangesWhatItNamesAndKeepsEveryOtherLine) {
    const std::string folder = kerneltest::freshFolder("profile-edits");
    int n = 0;
    for (const kerneltest::ProfileWriteCase& c : kerneltest::kProfileWriteCases) {
        SCOPED_TRACE(c.what);
        // A numbered file for each case, so no case starts from what an earlier one wrote.
        const std::string file = folder + "/case" + std::to_string(n++) + ".ini";
        writeFile(file, c.text);
        ASSERT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, file.c_str()));
        EXPECT_EQ(readFile(file), c.expected);
        // With a null key the call names a whole section, and there is no single entry to read
        // back. Otherwise the names are trimmed before the lookup, and a null value, which removes
        // the key, must read as "(none)".
        if (c.key != nullptr) {
            EXPECT_EQ(value(trimmed(c.section).c_str(), trimmed(c.key).c_str(), file),
                      c.value != nullptr ? c.value : "(none)");
        }
    }
}

// Removing what is not there counts as success, and it must not leave an empty file behind.
TEST(ProfileWrite, RemovingFromAMissingFileMakesNoFile) {
    const std::string file = kerneltest::freshFolder("profile-missing") + "/absent.ini";
    EXPECT_TRUE(WritePrivateProfileStringA("a", "k", nullptr, file.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringA("a", nullptr, nullptr, file.c_str()));
    EXPECT_FALSE(std::filesystem::exists(file));
}

// Each refused text would read back as something else: "k=x" would split at its equals sign, ";k"
// would be a comment, "[k" a header, "a]" would close its header early, and a line break in a
// value could begin a section such as [b]. The comparison at the end shows that no refused call
// touched the file.
TEST(ProfileWrite, TextsThatCouldNotBeReadBackAreRefused) {
    const std::string file = kerneltest::freshFolder("profile-refused") + "/f.ini";
    const std::string text = "[a]\r\nk=1\r\n";
    writeFile(file, text);
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } refused[] = {
        {nullptr, "k", "v"}, {"a", "k=x", "v"}, {"a", "", "v"},           {"a", "  ", "v"},
        {"a", ";k", "v"},    {"a", "[k", "v"},  {"a]", "k", "v"},         {"a", "k", "1\r\n[b]"},
        {"a", "k\nj", "v"},  {"a\n", "k", "v"}, {"a", "k", "two\nlines"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(std::string(r.section ? r.section : "null") + "/" + r.key);
        SetLastError(0);
        EXPECT_FALSE(WritePrivateProfileStringA(r.section, r.key, r.value, file.c_str()));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_FALSE(WritePrivateProfileStringA("a", "k", "v", nullptr));
    EXPECT_FALSE(WritePrivateProfileStringA("a", "k", "v", ""));
    // With section, key and value all null the call names nothing to change; it succeeds and the
    // file stays as it was.
    EXPECT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.c_str()));
    EXPECT_EQ(readFile(file), text);
}

TEST(ProfileWrite, ANameWithoutAFolderIsInTheWindowsFolder) {
    char windows[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryA(windows, sizeof windows), 0u);
    const std::string existing = std::string(windows) + "/qvcase.ini";
    writeFile(existing, "[s]\r\nold=1\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("s", "new", "2", "QVCASE.INI"));
    EXPECT_EQ(readFile(existing), "[s]\r\nold=1\r\nnew=2\r\n") << "found ignoring letter case";
    // On a file system that tells letter case apart, a second file could appear beside the first;
    // the write has to go to the one already there.
    EXPECT_FALSE(std::filesystem::exists(std::string(windows) + "/QVCASE.INI"));
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "v", "QVNEW.INI"));
    EXPECT_EQ(readFile(std::string(windows) + "/QVNEW.INI"), "[s]\r\nk=v\r\n");
    EXPECT_EQ(value("s", "k", "qvnew.ini"), "v");
}

TEST(ProfileWrite, AReplacedFileKeepsItsModeALinkItsTargetAndAReadOnlyFileIsLeft) {
    const std::string folder = kerneltest::freshFolder("profile-file");
    const std::string file = folder + "/mode.ini", target = folder + "/target.ini",
                      link = folder + "/link.ini", readOnly = folder + "/read-only.ini";
    writeFile(file, "[s]\nk=1\n");
    // Set by chmod, which the umask does not reduce, so the mode compared later is exact.
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "2", file.c_str()));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    writeFile(target, "[s]\nk=1\n");
    // The target is relative and resolves from the link's own folder.
    ASSERT_EQ(symlink("target.ini", link.c_str()), 0);
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "2", link.c_str()));
    // Uses lstat to look at the link itself. It must still be a link, with the new text in the
    // file it points to.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readFile(target), "[s]\nk=2\n");

    writeFile(readOnly, "[s]\nk=1\n");
    // Replacing a file by renaming needs write permission on the folder, not on the file, so a
    // read-only file has to be refused on purpose.
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "2", readOnly.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(readFile(readOnly), "[s]\nk=1\n");
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "2", (folder + "/none/f.ini").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// Kills a child that rewrites the file over and over, while a rewrite is
// under way (its temporary file is there), until that has happened a few
// times: the file is each time one of the whole texts the child wrote.
TEST(ProfileWrite, AWriterKilledDuringTheRewriteLeavesTheOldOrTheNewFile) {
    const std::string folder = kerneltest::freshFolder("profile-kill");
    const std::string file = folder + "/QVAPPINT.INF";
    // Must match the temporary name the writer uses: the parent watches for this file to know that
    // a rewrite is under way.
    const std::string temp = folder + "/.QVAPPINT.INF.~write";
    // 4 MiB for each value, so a rewrite lasts long enough to be caught in the middle.
    const size_t size = 4 << 20;
    const std::string values[] = {std::string(size, 'A'), std::string(size, 'B')};
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", values[0].c_str(), file.c_str()));
    int killedDuringRewrite = 0;
    for (int attempt = 0; attempt < 40 && killedDuringRewrite < 3; ++attempt) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child writes the two values in turn, beginning with the B text, and stays in the
        // loop until it is killed, so it does not return into the test runner.
        if (child == 0) {
            for (int i = 1;; ++i) {
                WritePrivateProfileStringA("s", "k", values[i % 2].c_str(), file.c_str());
            }
        }
        // Wait for a rewrite to be under way, then a little into it.
        for (int i = 0; i < 200000 && access(temp.c_str(), F_OK) != 0; ++i) usleep(50);
        // Varies the moment of the kill: 0, 500, 1000 or 1500 microseconds after the temporary
        // file was seen, 1000 for attempt 6.
        usleep(static_cast<useconds_t>(attempt % 4) * 500);
        kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is gone, so the checks below look at files that no longer change.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A temporary file left after the death means the kill fell inside a rewrite; otherwise
        // the attempt does not count towards the three.
        if (access(temp.c_str(), F_OK) == 0) ++killedDuringRewrite;
        const std::string text = readFile(file);
        const bool whole =
            text == "[s]\r\nk=" + values[0] + "\r\n" || text == "[s]\r\nk=" + values[1] + "\r\n";
        // Reports the size instead of the text, which runs to 4194313 bytes when whole.
        ASSERT_TRUE(whole) << "attempt " << attempt << ": " << text.size() << " bytes";
    }
    // Without one kill inside a rewrite the loop would have shown nothing.
    EXPECT_GE(killedDuringRewrite, 1);
    // The next write takes the place of the one that died.
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "done", file.c_str()));
    EXPECT_EQ(value("s", "k", file), "done");
    // The abandoned temporary file must not block the next write, nor stay in the folder after it.
    EXPECT_EQ(entries(folder), (std::set<std::string>{"QVAPPINT.INF"}));
}

}  // namespace
