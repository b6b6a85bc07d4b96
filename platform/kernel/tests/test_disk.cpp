// File attributes, the one drive, its free space, and "C:" as the root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <win/error.h>
#include <win/files.h>
#include <win/folders.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "scratch.h"

namespace {

using namespace win;
using kerneltest::backslashed;
using kerneltest::writeFile;

// The drive prefix drops only where C, the colon and a separator open the string, so
// "C:\docs\a.dsq" becomes "/docs/a.dsq". "C:docs" has no separator after the colon and comes back
// whole, while "D:\docs" only has its backslash turned.
TEST(DrivePaths, ALeadingCDriveAndASeparatorNameTheRootFolder) {
    const struct {
        const char* given;
        const char* native;
    } cases[] = {
        {"C:\\docs\\a.dsq", "/docs/a.dsq"},
        {"c:/docs", "/docs"},
        {"C:\\", "/"},
        {"C:", "C:"},
        {"C:docs", "C:docs"},
        {"D:\\docs", "D:/docs"},
        {"\\C:\\docs", "/C:/docs"},
        {"docs\\C:\\x", "docs/C:/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(ToNativePath(c.given), c.native);
    }
    // And so in the calls that take paths.
    const std::string file = kerneltest::freshFolder("drive-path") + "/f.txt";
    // The scratch path must be absolute for the calls below: its leading slash is the separator
    // that makes "C:" a root rather than part of a relative name.
    writeFile(file, "x");
    EXPECT_EQ(GetFileAttributesA(("C:" + backslashed(file)).c_str()), FILE_ATTRIBUTE_NORMAL);
    FILE* f = fsopen(("c:" + file).c_str(), "rb", SH_DENYNO);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
}

TEST(Attributes, ReadOnlyFromTheWritePermissionFolderAndNormal) {
    const std::string folder = kerneltest::freshFolder("attributes");
    const std::string writable = folder + "/writable", readOnly = folder + "/read-only";
    writeFile(writable, "w");
    writeFile(readOnly, "r");
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    EXPECT_EQ(GetFileAttributesA(writable.c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA(readOnly.c_str()), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(GetFileAttributesA(backslashed(folder).c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA("C:\\"), FILE_ATTRIBUTE_DIRECTORY);
    // Root passes permission checks whatever the mode says, so the case below means something only
    // for an ordinary user. In 0466 the owner may only read while group and others may write, so
    // looking for just any write bit would give the wrong answer.
    if (geteuid() != 0) {
        // Permission the owner has not: read-only for the user, though others may write.
        ASSERT_EQ(chmod(readOnly.c_str(), 0466), 0);
        EXPECT_EQ(GetFileAttributesA(readOnly.c_str()), FILE_ATTRIBUTE_READONLY);
    }
    // The rows differ in which part is missing: the last name alone, or a folder on the way to it.
    const struct {
        std::string name;
        DWORD error;
    } missing[] = {{folder + "/absent", ERROR_FILE_NOT_FOUND},
                   {folder + "/no/absent", ERROR_PATH_NOT_FOUND}};
    for (const auto& m : missing) {
        SCOPED_TRACE(m.name);
        // Cleared in each round, so that the code checked below comes from this call and not from
        // the row before.
        SetLastError(0);
        EXPECT_EQ(GetFileAttributesA(m.name.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetLastError(), m.error);
    }
    EXPECT_EQ(GetFileAttributesA(nullptr), INVALID_FILE_ATTRIBUTES);
}

// A null root counts as the fixed drive but an empty string does not. "C:" is accepted here
// although ToNativePath leaves it alone, and "C:\docs\" is refused because it names a folder below
// the root.
TEST(Drives, COnlyIsAFixedDrive) {
    const struct {
        const char* root;
        UINT type;
    } cases[] = {
        {"C:\\", DRIVE_FIXED},
        {"c:/", DRIVE_FIXED},
        {"C:", DRIVE_FIXED},
        {"/", DRIVE_FIXED},
        {nullptr, DRIVE_FIXED},
        {"D:\\", DRIVE_NO_ROOT_DIR},
        {"A:\\", DRIVE_NO_ROOT_DIR},
        {"C:\\docs\\", DRIVE_NO_ROOT_DIR},
        {"\\\\server\\share\\", DRIVE_NO_ROOT_DIR},
        {"", DRIVE_NO_ROOT_DIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root != nullptr ? c.root : "null");
        EXPECT_EQ(GetDriveTypeA(c.root), c.type);
    }
}

// Gives the bytes open to an unprivileged user: available blocks times fragment size, multiplied
// in 64 bits and then capped at 2147483647. A disk with 10 GiB free therefore yields the cap.
uint64_t userFreeBytes(const std::string& path) {
    struct statvfs vfs {};
    EXPECT_EQ(statvfs(path.c_str(), &vfs), 0);
    return std::min<uint64_t>(uint64_t(vfs.f_bavail) * vfs.f_frsize, 0x7FFFFFFF);
}

TEST(Drives, FreeSpaceCountsMultiplyToTheUsersFreeBytesHeldBelowTwoGibibytes) {
    const std::string folder = kerneltest::freshFolder("free-space");
    const struct {
        const char* root;
        std::string native;
    } cases[] = {{"C:\\", "/"}, {"c:", "/"}, {nullptr, "."}, {folder.c_str(), folder}};
    // A null root is measured at the current folder, and a plain folder path is accepted too,
    // unlike in GetDriveTypeA.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.native);
        // Other programs may write meanwhile: the answer lies between two looks.
        uint64_t before = userFreeBytes(c.native);
        DWORD perCluster = 0, perSector = 0, free = 0, total = 0;
        ASSERT_TRUE(GetDiskFreeSpaceA(c.root, &perCluster, &perSector, &free, &total));
        uint64_t after = userFreeBytes(c.native);
        uint64_t product = uint64_t(perCluster) * perSector * free;
        // When both looks agree, the product has to equal the byte count exactly. With over 2 GiB
        // free that is 2147483647, an odd number, so counts built on 512-byte sectors could not
        // reach it.
        EXPECT_GE(product, std::min(before, after));
        EXPECT_LE(product, std::max(before, after));
        // The total obeys the same cap, so multiplying the three counts fits a signed 32-bit
        // integer.
        EXPECT_LE(uint64_t(perCluster) * perSector * total, 0x7FFFFFFFu);
        EXPECT_GE(total, free);
    }
    // Each output may be null; the call still succeeds for a drive that exists.
    EXPECT_TRUE(GetDiskFreeSpaceA("C:\\", nullptr, nullptr, nullptr, nullptr));
    SetLastError(0);
    EXPECT_FALSE(GetDiskFreeSpaceA("D:\\", nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

}  // namespace
