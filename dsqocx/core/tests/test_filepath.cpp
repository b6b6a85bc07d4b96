// Paths: the text layer on drive, UNC and POSIX texts, and the file-system
// layer in a scratch folder of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/codepage.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/datetime.h"
#include "core/filepath.h"
#include "core/files.h"
#include "core/model/object.h"
#include "core/streams.h"

namespace dsq {
namespace {

namespace fs = std::filesystem;

TEST(FileName, TakesPathsApart) {
    struct Case {
        const char* path;
        const char *name, *base, *extension, *directory, *folders, *volume, *server, *url;
        bool absolute, document;
    };
    const Case cases[] = {
        {"C:\\docs\\report.old.dsq", "report.old.dsq", "report", "old.dsq", "C:\\docs\\", "docs",
         "C", "", "file:///C|/docs/report.old.dsq", true, false},
        {"\\\\srv\\share\\docs\\a.dsq", "a.dsq", "a", "dsq", "\\\\srv\\share\\docs\\", "docs",
         "share", "srv", "file:///share|/docs/a.dsq", true, true},
        {"\\\\srv\\share", "share", "share", "", "\\\\srv\\", "", "", "srv", "file:///|//share",
         true, false},
        {"docs/a.dsq", "a.dsq", "a", "dsq", "docs/", "docs", "", "", "file:///|/docs/a.dsq", false,
         true},
        {"C:\\docs\\sub\\a.DSQ", "a.DSQ", "a", "DSQ", "C:\\docs\\sub\\", "docs:sub", "C", "",
         "file:///C|/docs/sub/a.DSQ", true, true},
        {"C:\\a.dsq", "a.dsq", "a", "dsq", "C:\\", "", "C", "", "file:///C|//a.dsq", true, true},
        {"/home/u/a.dsq", "a.dsq", "a", "dsq", "/home/u/", "home:u", "", "",
         "file:///|/home/u/a.dsq", true, true},
        {"", "", "", "", "", "", "", "", "file:///|//", false, false},
    };
    for (const Case& c : cases) {
        // Adds the path to a failure message, since the rows share the same checks and the line
        // alone would not tell them apart.
        SCOPED_TRACE(c.path);
        FileNameC p(c.path);
        EXPECT_EQ(p.GetFileName(), c.name);
        EXPECT_EQ(p.GetBaseName(), c.base);
        EXPECT_EQ(p.GetExtension(), c.extension);
        EXPECT_EQ(p.GetDirectory(), c.directory);
        EXPECT_EQ(p.GetFolderSpec(), c.folders);
        EXPECT_EQ(p.GetVolume(), c.volume);
        EXPECT_EQ(p.GetServer(), c.server);
        std::string url;
        p.GetUrl(url);
        EXPECT_EQ(url, c.url);
        EXPECT_EQ(p.IsAbsolute(), c.absolute);
        EXPECT_EQ(p.IsDocumentFile(), c.document);
    }
    EXPECT_TRUE(FileNameC("C:\\bin\\Tool.exe").IsExecutable());
    // The extension here is exe.bak as a whole, so the exe within it does not count.
    EXPECT_FALSE(FileNameC("C:\\bin\\tool.exe.bak").IsExecutable());
}

TEST(FileName, ChangesTheNameWithThePathsOwnSeparator) {
    FileNameC drive("C:\\docs\\a.dsq");
    // Only the part after the last separator is replaced; the folder part keeps its backslashes or
    // slashes as they were.
    drive.SetFileName("b.dsq");
    EXPECT_EQ(drive.GetText(), "C:\\docs\\b.dsq");
    // The parent comes without a trailing separator, whereas GetDirectory() above keeps it.
    EXPECT_EQ(drive.GetParent(), "C:\\docs");
    FileNameC posix("/home/u/a.dsq");
    posix.SetFileName("b.dsq");
    EXPECT_EQ(posix.GetText(), "/home/u/b.dsq");
    EXPECT_EQ(posix.GetParent(), "/home/u");
    // Without a separator the whole text is the name, so nothing of the old path remains.
    FileNameC bare("a.dsq");
    bare.SetFileName("b.dsq");
    EXPECT_EQ(bare.GetText(), "b.dsq");
    EXPECT_EQ(FileNameC::ReplaceChar("a:b:c", ':', '/'), "a/b/c");
}

// A scratch folder of the test, which is also the current folder and holds
// the cache folder of temporary names.
class FilePathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string base = (fs::temp_directory_path() / "qvdsqpath-XXXXXX").string();
        // mkdtemp puts the final name into base itself, so base may be copied to root_ only after
        // this call.
        ASSERT_NE(mkdtemp(base.data()), nullptr);
        root_ = base;
        // Must be read before the folder is changed, or TearDown() could not go back.
        old_ = fs::current_path();
        fs::current_path(root_);
        // Sends the cache folder into the scratch folder, so temporary names made by the tests
        // land where they can be checked and are removed with the rest.
        setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    }
    void TearDown() override {
        // The scratch folder is left before it is deleted, so that the process does not stay in a
        // folder that is gone.
        fs::current_path(old_);
        std::error_code ec;
        // Gives the owner full access to the root again before it is removed. The error code
        // overloads keep a failed cleanup from throwing.
        fs::permissions(root_, fs::perms::owner_all, ec);
        fs::remove_all(root_, ec);
    }
    std::string make(const std::string& name, const std::string& bytes = "x") {
        // The stream is a temporary that closes at the end of this statement, so the bytes are in
        // the file when the path is returned. Folders within the name must exist already.
        std::ofstream(root_ / name, std::ios::binary) << bytes;
        return (root_ / name).string();
    }
    fs::path root_;
    fs::path old_;
};

TEST_F(FilePathTest, ExistsForAbsolutePathsOfThisSystemOnly) {
    std::string file = make("a.dsq", "hello");
    EXPECT_TRUE(FilePathC(file).IsAbsolute());
    EXPECT_TRUE(FilePathC(file).Exists());
    std::string drive = "C:" + file;  // the root folder is the drive C: here
    // Turns the path into the Windows form, such as C:\tmp\a.dsq, which must lead to the same
    // file.
    for (char& c : drive) c = c == '/' ? '\\' : c;
    EXPECT_TRUE(FilePathC(drive).Exists());
    EXPECT_FALSE(FilePathC("a.dsq").Exists());  // relative, though it is in the current folder
    EXPECT_FALSE(FilePathC(file + ".missing").Exists());
    EXPECT_FALSE(FilePathC("D:\\a.dsq").Exists());
    EXPECT_FALSE(FilePathC("\\\\srv\\share\\a.dsq").Exists());
    EXPECT_EQ(FilePathC(file).GetFileSize(), 5);
    // A size of -1 means there is no file to measure, which keeps it apart from an empty file's 0.
    EXPECT_EQ(FilePathC("").GetFileSize(), -1);
    EXPECT_EQ(FilePathC(file + ".missing").GetFileSize(), -1);
    EXPECT_TRUE(FilePathC(file).DirectoryExists());
    // The folder part is what gets tested, not the file: x.dsq is not made here, and the root
    // folder is enough.
    EXPECT_TRUE(FilePathC("C:\\x.dsq").DirectoryExists());
    EXPECT_FALSE(FilePathC("x.dsq").DirectoryExists());
    EXPECT_FALSE(FilePathC(file + "/../nowhere/x.dsq").DirectoryExists());
}

TEST_F(FilePathTest, ReadOnlyOpenAndCreate) {
    std::string file = make("locked.dsq");
    EXPECT_FALSE(FilePathC(file).IsReadOnly());
    EXPECT_TRUE(FilePathC(file).CanOpen(false));
    chmod(file.c_str(), 0444);
    // Checked for the superuser too, unlike CanOpen(false) below: the file's mode decides here,
    // not what the current user could do.
    EXPECT_TRUE(FilePathC(file).IsReadOnly());
    if (geteuid() != 0) {
        EXPECT_FALSE(FilePathC(file).CanOpen(false));  // the superuser may write it anyway
    }
    // True asks for reading only, which the mode 0444 still allows.
    EXPECT_TRUE(FilePathC(file).CanOpen(true));
    EXPECT_FALSE(FilePathC(file).CanCreate());
    EXPECT_FALSE(FilePathC((root_ / "missing.dsq").string()).CanOpen(true));
    std::string fresh = (root_ / "fresh.dsq").string();
    EXPECT_TRUE(FilePathC(fresh).CanCreate());
    // Asking whether a file can be created must not leave one behind.
    EXPECT_FALSE(fs::exists(fresh));
    // A relative name that Exists does not see is never emptied or removed.
    make("kept.dsq", "keep me");
    EXPECT_FALSE(FilePathC("kept.dsq").CanCreate());
    // The text "keep me" is 7 bytes long, so this size shows that the file was not emptied.
    EXPECT_EQ(fs::file_size(root_ / "kept.dsq"), 7u);
}

TEST_F(FilePathTest, RemoveAndRenameReportTheirCauses) {
    std::string a = make("a.dsq");
    std::string b = make("b.dsq");
    CFileException error;
    FilePathC pa(a);
    // An existing target is refused, whereas the POSIX rename call would replace it.
    EXPECT_FALSE(pa.Rename(FilePathC(b), &error));  // the target exists
    EXPECT_EQ(error.m_cause, CFileException::genericException);
    EXPECT_FALSE(FilePathC(a + ".missing").Rename(FilePathC(a + ".new"), &error));
    EXPECT_EQ(error.m_cause, CFileException::genericException);
    EXPECT_TRUE(pa.Rename(FilePathC(a + ".new"), &error));
    // The same error object still held the cause of the failure before, so success has to reset
    // it.
    EXPECT_EQ(error.m_cause, CFileException::none);
    EXPECT_TRUE(fs::exists(a + ".new"));
    EXPECT_FALSE(fs::exists(a));
    // The file was renamed away above, so nothing is left under this name. Remove() reports that
    // as fileNotFound, while Rename() gave genericException for a missing source.
    EXPECT_FALSE(FilePathC(a).Remove(&error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_TRUE(FilePathC(b).Remove(nullptr));
    EXPECT_FALSE(fs::exists(b));
    EXPECT_FALSE(FilePathC("D:\\b.dsq").Remove(&error));
    EXPECT_NE(error.m_cause, CFileException::none);
}

TEST_F(FilePathTest, SiblingTempNamesSkipNamesInUse) {
    // make() does not create folders, so these have to be there first.
    fs::create_directories(root_ / "home/u");
    std::string report = (root_ / "home/u/report.dsq").string();
    FilePathC p(report);
    EXPECT_TRUE(p.MakeSiblingTempName());
    EXPECT_EQ(p.GetText(), (root_ / "home/u/report.~1").string());
    // Puts the first name in use, so the count for the same report goes on to ~2.
    make("home/u/report.~1");
    FilePathC q(report);
    EXPECT_TRUE(q.MakeSiblingTempName());
    EXPECT_EQ(q.GetText(), (root_ / "home/u/report.~2").string());
    // Relative names stay beside themselves, and names in use count there too.
    make("report.~1");
    FilePathC bare("report.dsq");
    EXPECT_TRUE(bare.MakeSiblingTempName());
    EXPECT_EQ(bare.GetText(), "report.~2");
    FilePathC drive("C:\\docs\\report.dsq");
    EXPECT_TRUE(drive.MakeSiblingTempName());
    EXPECT_EQ(drive.GetText(), "C:\\docs\\report.~1");
    // A floppy, or no path: a temporary name, and false.
    FilePathC floppy("A:\\report.dsq");
    EXPECT_FALSE(floppy.MakeSiblingTempName());
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the text begins with the cache folder.
    EXPECT_EQ(floppy.GetText().rfind((root_ / "cache/quorvane/tmp/").string(), 0), 0u);
}

TEST_F(FilePathTest, TempNamesAreMadeExclusivelyInAPrivateFolder) {
    FilePathC p;
    ASSERT_TRUE(p.MakeTempName(0));
    fs::path folder = root_ / "cache/quorvane/tmp";
    EXPECT_EQ(fs::path(p.GetText()).parent_path(), folder);
    EXPECT_TRUE(fs::is_regular_file(p.GetText()));
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // The mask takes in the set-id and sticky bits as well, so the mode must be exactly 0700.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    FilePathC q;
    ASSERT_TRUE(q.MakeTempName(1000));
    EXPECT_NE(q.GetText(), p.GetText());
    EXPECT_GT(FilePathC().GetFreeSpace(), 0);
    // A symbolic link put in the folder's place is refused.
    fs::create_directories(root_ / "elsewhere");
    // The real folder has to go before a link can take its name.
    fs::remove_all(folder);
    fs::create_directory_symlink(root_ / "elsewhere", folder);
    FilePathC r;
    EXPECT_FALSE(r.MakeTempName(0));
    EXPECT_TRUE(r.GetText().empty());
    // Shows that nothing was written through the link into its target.
    EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
    // So is a folder others may write to above it.
    fs::remove(folder);
    fs::permissions(root_ / "cache/quorvane", fs::perms::others_write, fs::perm_options::add);
    EXPECT_FALSE(r.MakeTempName(0));
}

TEST_F(FilePathTest, FreeSpaceCreationTimeAndAbsolutePaths) {
    std::string file = make("a.dsq");
    EXPECT_GT(FilePathC(file).GetFreeSpace(), 0);
    // Neither folder exists, yet the call still has to find a figure.
    EXPECT_GT(FilePathC((root_ / "not/yet/there.dsq").string()).GetFreeSpace(), 0);
    // A share gets a fixed figure, and a drive that does not exist here gets 0.
    EXPECT_EQ(FilePathC("\\\\srv\\share\\a.dsq").GetFreeSpace(), 104857600);
    EXPECT_EQ(FilePathC("D:\\a.dsq").GetFreeSpace(), 0);
    std::time_t created = FilePathC(file).GetCreationTime();
    // A minute of slack, since the file's time and the clock read here need not agree exactly.
    EXPECT_LE(std::abs(created - std::time(nullptr)), 60);
    EXPECT_EQ(FilePathC(file + ".missing").GetCreationTime(), 0);
    // Starts with an invalid text, so a valid stamp afterwards can only come from
    // GetCreationStamp().
    DateTimeStampC stamp("junk");
    FilePathC(file).GetCreationStamp(stamp);
    EXPECT_TRUE(stamp.IsValid());
    EXPECT_EQ(stamp.text.size(), 14u);

    FilePathC relative("sub/a.dsq");
    relative.MakeAbsolute();
    // The current folder is put in front; the folder sub does not have to exist.
    EXPECT_EQ(relative.GetText(), (fs::current_path() / "sub/a.dsq").string());
    FilePathC drive("D:a.dsq");
    drive.MakeAbsolute();
    // A text with a drive letter is left as it is, even without a separator after the colon.
    EXPECT_EQ(drive.GetText(), "D:a.dsq");
    char small[4];
    // The closing zero needs room too: abcd takes 5 bytes and is refused, abc takes exactly 4.
    EXPECT_FALSE(FilePathC("abcd").CopyTo(small, sizeof small));
    EXPECT_TRUE(FilePathC("abc").CopyTo(small, sizeof small));
    EXPECT_STREQ(small, "abc");
}

TEST_F(FilePathTest, FilesReadWriteAndRaiseTheirCauses) {
    std::string name = (root_ / "data.bin").string();
    {
        DiskFileC out;
        ASSERT_TRUE(out.Open(name.c_str(), 0x9002, nullptr));  // create, read and write
        FileOutputStreamC s(out, 8);
        for (uint32_t i = 0; i < 10; ++i) WriteU32(s, i);
        // Ten values of 4 bytes make 40. The flush comes before the length is checked, because
        // bytes still in the stream's buffer would be missing from the file.
        EXPECT_EQ(s.Flush(), 40u);
        EXPECT_EQ(out.GetLength(), 40u);
        // Origin 0 is the start of the file, so this aims before the first byte and is raised as
        // an exception, not returned.
        EXPECT_THROW(out.Seek(-1, 0), CFileException);
        out.Close();
    }
    InputFileC in;
    CFileException error;
    EXPECT_FALSE(in.Open(FilePathC(name + ".missing"), 0, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    ASSERT_TRUE(in.Open(FilePathC(name), 0, &error));
    // Other writers are refused while it is open; readers are not.
    DiskFileC writer;
    EXPECT_FALSE(
        writer.Open(name.c_str(), DiskFileC::modeReadWrite | DiskFileC::shareExclusive, &error));
    EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
    InputFileC reader;
    EXPECT_TRUE(reader.Open(FilePathC(name), 0, nullptr));
    // Origin 2 counts from the end: 40 - 8 = 32.
    EXPECT_EQ(in.Seek(-8, 2), 32u);
    FileInputStreamC s(in, 16);
    s.DiscardBuffer();
    uint32_t v = 0;
    ReadU32(s, v);
    // Value i was written at offset 4 * i, so offset 32 holds 8.
    EXPECT_EQ(v, 8u);
    EXPECT_EQ(in.GetPosition(), 40u);  // the fill took the rest
    // Counts from the position 40 checked just above: 40 - 4 = 36.
    EXPECT_EQ(in.Seek(-4, 7), 36u);    // any other origin is the current position
    in.Close();
    reader.Close();
}

}  // namespace
}  // namespace dsq
