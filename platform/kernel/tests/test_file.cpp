// The framework's file: open flags, causes, 64-bit positions, status, rename
// and remove.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <win/error.h>
#include <win/file.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "scratch.h"

namespace {

using namespace win;
using kerneltest::readFile;
using kerneltest::writeFile;

// No share flag is part of this set. Because modeCreate comes without modeNoTruncate, opening an
// existing file with it discards the contents.
constexpr UINT kSwapFlags = File::typeBinary | File::modeCreate | File::modeReadWrite;

TEST(FrameworkFile, TheSwapFlagsCreateOrEmptyAFileForReadingAndWriting) {
    ASSERT_EQ(kSwapFlags, 0x9002u);
    const std::string path = kerneltest::freshFolder("cf-create") + "/~dsq1.tmp";
    File f;
    // Filled with a value other than none, so the check after Open shows that success also writes
    // the error record.
    FileError error{7, 7};
    ASSERT_TRUE(f.Open(path.c_str(), kSwapFlags, &error));
    EXPECT_EQ(error.cause, File::none);
    EXPECT_TRUE(f.Write("swapped", 7));
    uint64_t at = 99;
    ASSERT_TRUE(f.Seek(0, File::begin, &at));
    EXPECT_EQ(at, 0u);
    char buffer[16] = {};
    UINT got = 0;
    // The read asks for 16 bytes and succeeds with 7. The zeroed buffer supplies the terminator
    // that the string comparison needs, since Read delivers only the file's bytes.
    EXPECT_TRUE(f.Read(buffer, sizeof buffer, &got));
    EXPECT_EQ(got, 7u) << "a read past the end answers the bytes that exist";
    EXPECT_STREQ(buffer, "swapped");
    // At the end of the file Read still returns true, so a caller must detect the end by the count
    // of zero and not by the return value.
    EXPECT_TRUE(f.Read(buffer, sizeof buffer, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(f.Flush());
    EXPECT_TRUE(f.Close());

    // A closed File can be opened again. The seven bytes written above are gone after this open.
    ASSERT_TRUE(f.Open(path.c_str(), kSwapFlags));
    uint64_t length = 99;
    EXPECT_TRUE(f.GetLength(&length));
    EXPECT_EQ(length, 0u) << "0x9002 empties an existing file";
    EXPECT_TRUE(f.Write("kept", 4));
    f.Close();
    // Adding modeNoTruncate turns modeCreate into "create if absent", so the four bytes just
    // written survive.
    ASSERT_TRUE(f.Open(path.c_str(), File::modeCreate | File::modeNoTruncate | File::modeRead));
    EXPECT_TRUE(f.GetLength(&length));
    EXPECT_EQ(length, 4u);
}

TEST(FrameworkFile, FailedOpensGiveTheFrameworksCauses) {
    const std::string folder = kerneltest::freshFolder("cf-causes");
    const std::string held = folder + "/held";
    writeFile(held, "contents");
    File holder;
    // The holder stays open through the whole table, so the rows that name this file meet its
    // exclusive claim.
    ASSERT_TRUE(holder.Open(held.c_str(), File::modeRead | File::shareExclusive));
    struct Case {
        std::string name;
        UINT flags;
        int cause;
        LONG osError;
    };
    // Each row expects the framework's cause and the system code together. The last two rows also
    // name the held file, yet report an invalid parameter: bad flags take precedence over the
    // sharing clash.
    const Case cases[] = {
        {folder + "/absent", File::modeRead, File::fileNotFound, ERROR_FILE_NOT_FOUND},
        {folder + "/none/absent", File::modeRead, File::badPath, ERROR_PATH_NOT_FOUND},
        {folder, File::modeRead, File::accessDenied, ERROR_ACCESS_DENIED},
        {held, File::modeRead | File::shareDenyWrite, File::sharingViolation,
         ERROR_SHARING_VIOLATION},
        {held, kSwapFlags, File::sharingViolation, ERROR_SHARING_VIOLATION},
        {held, File::modeRead | 0x50, File::genericException, ERROR_INVALID_PARAMETER},
        {held, 3, File::genericException, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.flags));
        File f;
        // Declared afresh in each round, so no cause can linger from the row before.
        FileError error;
        EXPECT_FALSE(f.Open(c.name.c_str(), c.flags, &error));
        EXPECT_EQ(error.cause, c.cause);
        EXPECT_EQ(error.osError, c.osError);
        // A failed open reports its cause twice, through the caller's record and through
        // LastError, and leaves the object closed.
        EXPECT_EQ(f.LastError().cause, c.cause);
        EXPECT_FALSE(f.IsOpen());
    }
    // One refused row used kSwapFlags, which asks for truncation. The sharing claim must be
    // settled before the file is emptied, or the holder would lose its data.
    EXPECT_EQ(readFile(held), "contents") << "a refused create empties nothing";
}

TEST(FrameworkFile, PositionsBeyondFourGibibytesWorkInASparseFile) {
    const std::string path = kerneltest::freshFolder("cf-large") + "/sparse";
    // This is 5368709127. Cut to 32 bits it would be 1073741831, so a narrow type anywhere on the
    // way shows up as a wrong position.
    const uint64_t far = (uint64_t(5) << 30) + 7;
    File f;
    ASSERT_TRUE(f.Open(path.c_str(), kSwapFlags));
    uint64_t at = 0;
    // Seeking past the end is allowed. The write that follows extends the file, and the gap before
    // it reads as zeros.
    ASSERT_TRUE(f.Seek(static_cast<int64_t>(far), File::begin, &at));
    EXPECT_EQ(at, far);
    ASSERT_TRUE(f.Write("tail", 4));
    uint64_t length = 0, position = 0;
    EXPECT_TRUE(f.GetLength(&length));
    EXPECT_EQ(length, far + 4);
    EXPECT_TRUE(f.GetPosition(&position));
    EXPECT_EQ(position, far + 4);
    ASSERT_TRUE(f.Seek(-4, File::end, &at));
    EXPECT_EQ(at, far);
    char buffer[4];
    UINT got = 0;
    EXPECT_TRUE(f.Read(buffer, 4, &got));
    EXPECT_EQ(std::string(buffer, got), "tail");
    // Offset 4294967296 lies inside the gap, hence four zero bytes. The read leaves the position
    // at 4294967300, and the step back by two gives 4294967298, the value of "at" that the checks
    // below rely on.
    ASSERT_TRUE(f.Seek(int64_t(1) << 32, File::begin));
    EXPECT_TRUE(f.Read(buffer, 4, &got));
    EXPECT_EQ(std::string(buffer, got), std::string(4, '\0'));
    ASSERT_TRUE(f.Seek(-2, File::current, &at));
    EXPECT_EQ(at, (uint64_t(1) << 32) + 2);

    // A seek before the start fails and the position stays.
    EXPECT_FALSE(f.Seek(-int64_t(far) * 2, File::current));
    // Twice far is 10737418254, more than the current 4294967298, so the target would have been
    // -6442450956.
    EXPECT_EQ(f.LastError().cause, File::badSeek);
    EXPECT_EQ(f.LastError().osError, LONG(ERROR_NEGATIVE_SEEK));
    EXPECT_TRUE(f.GetPosition(&position));
    EXPECT_EQ(position, at);
    // An unknown origin is refused even with a zero offset.
    EXPECT_FALSE(f.Seek(0, 3));

    // The file shrinks from 5368709131 to 4294967297 bytes, which leaves the position of
    // 4294967298 one byte past the new end. It must not be pulled back to the length.
    EXPECT_TRUE(f.SetLength((uint64_t(1) << 32) + 1));
    EXPECT_TRUE(f.GetLength(&length));
    EXPECT_EQ(length, (uint64_t(1) << 32) + 1);
    EXPECT_TRUE(f.GetPosition(&position));
    EXPECT_EQ(position, at) << "the position stays";
}

TEST(FrameworkFile, CallsOnAClosedFileAndWritesToAReadOnlyOpenFail) {
    // A File that was never opened fails in every call tried here, Close included: closing it is
    // an error, not a quiet success.
    File never;
    char buffer[4];
    EXPECT_FALSE(never.Read(buffer, 4));
    EXPECT_EQ(never.LastError().cause, File::invalidFile);
    EXPECT_FALSE(never.Seek(0, File::begin)) << "a store whose file did not open";
    EXPECT_FALSE(never.Close());
    EXPECT_EQ(never.LastError().osError, LONG(ERROR_INVALID_HANDLE));

    const std::string path = kerneltest::freshFolder("cf-closed") + "/f";
    writeFile(path, "abc");
    File f;
    // Nothing is denied to others here, so the refused write comes from the read-only open and not
    // from a sharing clash. SetLength must fail as well, or the file would be emptied.
    ASSERT_TRUE(f.Open(path.c_str(), File::modeRead | File::shareDenyNone));
    EXPECT_FALSE(f.Write("x", 1));
    EXPECT_EQ(f.LastError().cause, File::accessDenied);
    EXPECT_FALSE(f.SetLength(0));
    EXPECT_TRUE(f.Close());
    // Only the first Close succeeds; after it the object counts as not open.
    EXPECT_FALSE(f.Close());
    EXPECT_EQ(readFile(path), "abc");
}

TEST(FrameworkFile, StatusRenameAndRemove) {
    const std::string folder = kerneltest::freshFolder("cf-names");
    const std::string a = folder + "/a.dsq", b = folder + "/b.dsq";
    // Taken before the files are written to serve as the lower bound. The checks allow a second
    // either way, since file stamps and time() need not change second together.
    const int64_t before = std::time(nullptr);
    writeFile(a, "12345");
    writeFile(b, "other");
    FileStatus status;
    FileError error{9, 9};
    ASSERT_TRUE(File::GetStatus(kerneltest::backslashed(a).c_str(), &status, &error));
    EXPECT_EQ(error.cause, File::none);
    EXPECT_EQ(status.size, 5u);
    EXPECT_GE(status.mtime, before - 1);
    EXPECT_LE(status.mtime, std::time(nullptr) + 1);
    EXPECT_GE(status.ctime, before - 1);
    EXPECT_GT(status.atime, 0);
    EXPECT_EQ(status.attribute, File::normal);
    // The name was given with backslashes and comes back in its native spelling.
    EXPECT_EQ(std::string(status.fullName), a);
    ASSERT_TRUE(File::GetStatus(folder.c_str(), &status));
    EXPECT_EQ(status.attribute, File::directory);
    chmod(b.c_str(), 0444);
    ASSERT_TRUE(File::GetStatus(b.c_str(), &status));
    EXPECT_EQ(status.attribute, File::readOnly);
    // Write permission is restored so that the rename onto this file is refused for the existing
    // name alone.
    chmod(b.c_str(), 0644);
    EXPECT_FALSE(File::GetStatus((folder + "/absent").c_str(), &status, &error));
    EXPECT_EQ(error.cause, File::fileNotFound);

    // A plain POSIX rename would silently replace the target, so Rename has to refuse it. Both
    // files must keep their contents.
    EXPECT_FALSE(File::Rename(a.c_str(), b.c_str(), &error)) << "onto an existing name";
    EXPECT_EQ(error.cause, File::accessDenied);
    EXPECT_EQ(readFile(a), "12345");
    EXPECT_EQ(readFile(b), "other");
    const std::string c = folder + "/c.dsq";
    EXPECT_TRUE(File::Rename(a.c_str(), c.c_str(), &error));
    EXPECT_EQ(error.cause, File::none);
    EXPECT_EQ(readFile(c), "12345");
    EXPECT_FALSE(File::Rename(a.c_str(), (folder + "/d").c_str(), &error));
    EXPECT_EQ(error.cause, File::fileNotFound);

    EXPECT_TRUE(File::Remove(c.c_str(), &error));
    EXPECT_FALSE(std::filesystem::exists(c));
    EXPECT_FALSE(File::Remove(c.c_str(), &error));
    EXPECT_EQ(error.cause, File::fileNotFound);
    // Remove works on files only; a folder answers accessDenied, not fileNotFound.
    EXPECT_FALSE(File::Remove(folder.c_str(), &error));
    EXPECT_EQ(error.cause, File::accessDenied);
}

}  // namespace
