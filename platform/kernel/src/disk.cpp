// File attributes, the drive type and the free space of the one drive.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <win/error.h>
#include <win/files.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>

#include "fileio.h"
#include "paths.h"

namespace win {

namespace {

// Answers file attributes, the drive type and disk space for a system whose one drive is the root
// directory. Paths become native ones first, then stat or statvfs supplies the facts. Space
// figures are held to kSpaceLimit, so they also fit a signed 32-bit integer.
constexpr uint64_t kSpaceLimit = 0x7FFFFFFF;

void put(LPDWORD target, uint64_t value) {
    if (target != nullptr) *target = static_cast<DWORD>(value);
}

// "C:" without a separator: the drive itself.
bool isDriveName(std::string_view name) {
    return name.size() == 2 && (name[0] == 'C' || name[0] == 'c') && name[1] == ':';
}

// count units of unit bytes, held to the limit.
uint64_t heldBytes(uint64_t count, uint64_t unit) {
    // Dividing the limit avoids overflow in the product. With 4096-byte units the limit is 524287
    // units: 100 units give 409600 bytes, a million give the limit. A unit of 0 gives 0.
    return unit != 0 && count > kSpaceLimit / unit ? kSpaceLimit : count * unit;
}

}  // namespace

DWORD GetFileAttributesA(LPCSTR path) noexcept {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    try {
        std::string native = detail::nativePath(path);
        struct stat st {};
        if (stat(native.c_str(), &st) != 0) {
            detail::setLastErrorForPath(errno, native);
            return INVALID_FILE_ATTRIBUTES;
        }
        return detail::fileAttributes(native, st);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_FILE_ATTRIBUTES;
    }
}

UINT GetDriveTypeA(LPCSTR rootPath) noexcept {
    if (rootPath == nullptr) return DRIVE_FIXED;
    if (isDriveName(rootPath)) return DRIVE_FIXED;
    try {
        return detail::nativePath(rootPath) == "/" ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
    } catch (...) {
        return DRIVE_UNKNOWN;
    }
}

BOOL GetDiskFreeSpaceA(LPCSTR rootPath, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                       LPDWORD freeClusters, LPDWORD totalClusters) noexcept {
    try {
        // A null root means the file system of the current directory.
        std::string_view root = rootPath != nullptr ? rootPath : ".";
        std::string native = isDriveName(root) ? std::string("/") : detail::nativePath(root);
        struct statvfs vfs {};
        if (statvfs(native.c_str(), &vfs) != 0) {
            detail::setLastErrorForPath(errno, native);
            return FALSE;
        }
        // statvfs counts blocks in f_frsize units; f_bsize stands in when that is zero.
        uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
        uint64_t free = heldBytes(vfs.f_bavail, unit);
        uint64_t total = heldBytes(vfs.f_blocks, unit);
        // With one-byte sectors and one sector per cluster, the cluster counts are byte counts,
        // and a caller's multiplication gives the bytes back.
        put(sectorsPerCluster, 1);
        put(bytesPerSector, 1);
        put(freeClusters, free);
        // The total is never reported below the free space.
        put(totalClusters, std::max(total, free));
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

}  // namespace win
