// Handle files: OpenFile with share modes, the _l calls, and refused handles.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/error.h>
#include <win/files.h>
#include <win/handlefile.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "scratch.h"

namespace {

using namespace win;
using kerneltest::readFile;
using kerneltest::writeFile;

// Drives the handle-based file calls against real files in a scratch folder, checking both return
// values and the error left in OFSTRUCT and GetLastError. A handle from OpenFile or _lcreat
// carries its own share mode and file position until _lclose, so the order of opens and closes
// decides which later opens are refused. The tests create that conflict, seek beyond the end,
// present bad handles and walk through the error codes. The helper here builds data in which a
// misplaced byte shows up.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    // Since 7 is odd, the low byte of i * 7 + 1 takes 256 different values before repeating, so a
    // 256-byte block read back shifted or out of order cannot compare equal.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + 1);
    return s;
}

// The annotation file's roads: saved with 0x1011, opened with 0x20.
TEST(HandleFiles, AnExclusiveCreateKeepsADenyWriteReaderOutUntilItCloses) {
    const std::string path = kerneltest::freshFolder("hf-share") + "/page.mkp";
    OFSTRUCT of;
    HFILE writer = OpenFile(path.c_str(), &of, OF_CREATE | OF_WRITE | OF_SHARE_EXCLUSIVE);
    ASSERT_NE(writer, HFILE_ERROR);
    EXPECT_GT(writer, 0);
    EXPECT_EQ(of.cBytes, sizeof(OFSTRUCT));
    EXPECT_EQ(of.nErrCode, 0);
    EXPECT_EQ(std::string(of.szPathName), path);

    OFSTRUCT refused;
    // Clearing the last error first proves that the refused open sets it, and that it agrees with
    // nErrCode.
    SetLastError(0);
    EXPECT_EQ(OpenFile(path.c_str(), &refused, OF_SHARE_DENY_WRITE), HFILE_ERROR);
    EXPECT_EQ(refused.nErrCode, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    errno = 0;
    // fsopen goes through another interface but must honour the same share lock; it reports the
    // conflict through errno instead of the last error.
    EXPECT_EQ(fsopen(path.c_str(), "rb", SH_DENYWR), nullptr) << "streams keep out alike";
    EXPECT_EQ(errno, EWOULDBLOCK);

    const std::string data = pattern(256);
    EXPECT_EQ(_lwrite(writer, data.data(), 256), 256u);
    EXPECT_EQ(_lclose(writer), 0);

    OFSTRUCT reading;
    // 0x20 is OF_SHARE_DENY_WRITE alone; OF_READ is zero and adds no bit.
    HFILE reader = OpenFile(path.c_str(), &reading, 0x20);
    ASSERT_NE(reader, HFILE_ERROR);
    // Readers that deny writing share the file.
    HFILE second = OpenFile(path.c_str(), &reading, 0x20);
    ASSERT_NE(second, HFILE_ERROR);
    EXPECT_NE(second, reader);
    // Larger than the 256-byte file, so the later full-size reads show that _lread answers the
    // bytes it got and not the bytes asked for.
    char buffer[300];
    EXPECT_EQ(_lread(reader, buffer, 256), 256u);
    EXPECT_EQ(std::string(buffer, 256), data);
    EXPECT_EQ(_lread(reader, buffer, sizeof buffer), 0u) << "at the end";
    EXPECT_EQ(_lread(second, buffer, sizeof buffer), 256u) << "each handle has its position";
    // Both open readers deny writing, so a request for write access conflicts even though its own
    // share mode would suit them.
    EXPECT_EQ(OpenFile(path.c_str(), &refused, OF_WRITE | OF_SHARE_DENY_WRITE), HFILE_ERROR);
    EXPECT_EQ(refused.nErrCode, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(_lclose(reader), 0);
    EXPECT_EQ(_lclose(second), 0);
}

TEST(HandleFiles, ARefusedCreateLeavesTheFileAsItWas) {
    const std::string path = kerneltest::freshFolder("hf-create") + "/held";
    writeFile(path, "old contents");
    OFSTRUCT of;
    HFILE held = OpenFile(path.c_str(), &of, OF_READ | OF_SHARE_EXCLUSIVE);
    ASSERT_NE(held, HFILE_ERROR);
    // OF_CREATE empties an existing file, so the share conflict has to be found before the
    // truncation. If the order were reversed, the call would still fail but the old contents would
    // be lost.
    EXPECT_EQ(OpenFile(path.c_str(), &of, OF_CREATE | OF_WRITE | OF_SHARE_DENY_WRITE), HFILE_ERROR);
    EXPECT_EQ(of.nErrCode, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(readFile(path), "old contents");
    _lclose(held);
    // With the exclusive handle closed, the same path can be created again, and this time the
    // contents do go.
    HFILE created = OpenFile(path.c_str(), &of, OF_CREATE | OF_READWRITE | OF_SHARE_DENY_WRITE);
    ASSERT_NE(created, HFILE_ERROR);
    EXPECT_EQ(readFile(path), "");
    _lclose(created);
}

TEST(HandleFiles, SeeksPastTheEndExtendTheFileAndBadSeeksKeepThePosition) {
    const std::string path = kerneltest::freshFolder("hf-seek") + "/spill";
    HFILE h = _lcreat(path.c_str(), 0);
    ASSERT_NE(h, HFILE_ERROR);
    EXPECT_EQ(_lwrite(h, "abc", 3), 3u);
    // Origin 0 counts from the start. The file holds 3 bytes, so writing at 10 leaves bytes 3 to 9
    // as seven zeros and ends the file at 13.
    EXPECT_EQ(_llseek(h, 10, 0), 10);
    EXPECT_EQ(_lwrite(h, "xyz", 3), 3u);
    EXPECT_EQ(readFile(path), std::string("abc") + std::string(7, '\0') + "xyz");
    // Origin 2 counts from the end: 13 + 0 is 13. Origin 1 counts from the current position: 13 -
    // 3 is 10, where "xyz" begins.
    EXPECT_EQ(_llseek(h, 0, 2), 13);
    EXPECT_EQ(_llseek(h, -3, 1), 10);
    SetLastError(0);
    // 10 - 20 would be -10. The call fails and the position stays at 10, which the read further
    // down relies on.
    EXPECT_EQ(_llseek(h, -20, 1), HFILE_ERROR);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(_llseek(h, 0x7FFFFFFF, 1), HFILE_ERROR) << "past what a LONG holds";
    // The origin must be 0, 1 or 2.
    EXPECT_EQ(_llseek(h, 0, 3), HFILE_ERROR);
    char buffer[8] = {};
    // Three refused seeks later the position is still 10, so exactly "xyz" remains. The zeroed
    // buffer supplies the terminator for the string comparison.
    EXPECT_EQ(_lread(h, buffer, sizeof buffer), 3u);
    EXPECT_STREQ(buffer, "xyz");
    EXPECT_EQ(_lclose(h), 0);

    // _lcreat empties an existing file; attribute 1 makes a new one read-only.
    h = _lcreat(path.c_str(), 0);
    ASSERT_NE(h, HFILE_ERROR);
    _lclose(h);
    EXPECT_EQ(readFile(path), "");
    const std::string readOnly = kerneltest::inScratch("hf-seek/read-only");
    h = _lcreat(readOnly.c_str(), 1);
    ASSERT_NE(h, HFILE_ERROR);
    // The read-only attribute applies to later opens; the handle that created the file can still
    // write through it.
    EXPECT_EQ(_lwrite(h, "still writes", 12), 12u);
    _lclose(h);
    EXPECT_EQ(GetFileAttributesA(readOnly.c_str()), FILE_ATTRIBUTE_READONLY);
}

TEST(HandleFiles, ClosedAndForgedHandlesAreRefused) {
    const std::string path = kerneltest::freshFolder("hf-bad") + "/f";
    writeFile(path, "x");
    OFSTRUCT of;
    HFILE closed = OpenFile(path.c_str(), &of, OF_READ);
    ASSERT_NE(closed, HFILE_ERROR);
    // Opened before the first handle is closed, so it cannot take over that handle's slot and the
    // closed value stays stale.
    HFILE live = OpenFile(path.c_str(), &of, OF_READ);
    ASSERT_EQ(_lclose(closed), 0);
    // Covers a closed handle, zero, negative numbers and values forged from the live one. Flipping
    // bit 16 changes the generation, adding 1000 moves to another slot, and the last entry swaps
    // the kind held from bit 26 up.
    const HFILE refused[] = {
        closed,      0,
        -1,          -5,
        12345,       live ^ (1 << 16),
        live + 1000, (live & 0x03FFFFFF) | (1 << 26) /* a memory handle's kind */};
    char buffer[4];
    for (HFILE h : refused) {
        SCOPED_TRACE(h);
        SetLastError(0);
        // _lread and _lwrite return an unsigned count, so their failure value is HFILE_ERROR
        // converted to UINT, while _llseek and _lclose return it signed.
        EXPECT_EQ(_lread(h, buffer, 1), UINT(HFILE_ERROR));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(_lwrite(h, "y", 1), UINT(HFILE_ERROR));
        EXPECT_EQ(_llseek(h, 0, 0), HFILE_ERROR);
        EXPECT_EQ(_lclose(h), HFILE_ERROR);
    }
    // The live handle still stands at the start of its one-byte file, so none of the forged values
    // reached it.
    EXPECT_EQ(_lread(live, buffer, 4), 1u);
    EXPECT_EQ(_lclose(live), 0);
}

TEST(HandleFiles, OpenFileReportsTheWindowsErrorAndTestsOrDeletes) {
    const std::string folder = kerneltest::freshFolder("hf-errors");
    const std::string file = folder + "/present";
    writeFile(file, "here");
    struct Case {
        std::string name;
        UINT style;
        WORD error;
    };
    // The first five cases fail because of the path. The last two name a file that exists, so the
    // error must come from the style: 0x50 is no defined share mode and 3 is no defined access
    // mode.
    const Case cases[] = {
        {folder + "/absent", OF_READ, ERROR_FILE_NOT_FOUND},
        {folder + "/no/such/file", OF_READ, ERROR_PATH_NOT_FOUND},
        {folder, OF_READ, ERROR_ACCESS_DENIED},
        {folder + "/absent", OF_EXIST, ERROR_FILE_NOT_FOUND},
        {folder + "/absent", OF_DELETE, ERROR_FILE_NOT_FOUND},
        {file, OF_READ | 0x50, ERROR_INVALID_PARAMETER},
        {file, 3, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.style));
        OFSTRUCT of;
        EXPECT_EQ(OpenFile(c.name.c_str(), &of, c.style), HFILE_ERROR);
        EXPECT_EQ(of.nErrCode, c.error);
        EXPECT_EQ(GetLastError(), c.error);
    }
    OFSTRUCT of;
    // OF_EXIST answers 1 as a plain yes, not as a handle to close.
    EXPECT_EQ(OpenFile(file.c_str(), &of, OF_EXIST), 1);
    EXPECT_EQ(_lclose(1), HFILE_ERROR) << "the test leaves nothing open";
    // A drive letter and backslashes must lead to the same file; the check below confirms that
    // this very file was deleted.
    EXPECT_EQ(OpenFile(kerneltest::backslashed("C:" + file).c_str(), &of, OF_DELETE), 1);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(OpenFile(nullptr, &of, OF_READ), HFILE_ERROR);
    EXPECT_EQ(OpenFile(file.c_str(), nullptr, OF_READ), HFILE_ERROR);
}

}  // namespace
