// Handle files: OpenFile, _lcreat and the _l calls over a table of open files.
#include <fcntl.h>
#include <unistd.h>
#include <win/error.h>
#include <win/files.h>
#include <win/handlefile.h>
#include <win/handles.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fileio.h"
#include "paths.h"

namespace win {

namespace {

// The descriptor stays open while a call on another thread still uses it.
struct Descriptor {
    int fd;
    explicit Descriptor(int d) : fd(d) {}
    // Runs when the last holder lets go, be it the table entry or a call still at work.
    ~Descriptor() { close(fd); }
};

struct OpenHandleFile {
    // Shared, so that a call can keep its own reference after the entry has left the table.
    std::shared_ptr<Descriptor> descriptor;
};

// Never destroyed: files may be closed from other libraries' static destructors.
HandleTable<OpenHandleFile>& files() {
    static auto* table = new HandleTable<OpenHandleFile>(HandleKind::File);
    return *table;
}

std::shared_ptr<Descriptor> descriptorOf(HFILE file) {
    std::shared_ptr<Descriptor> d;
    // Zero and negative values, HFILE_ERROR among them, are turned away before the cast to
    // unsigned.
    if (file > 0) {
        // The reference is copied inside the visit; from then on _lclose on another thread cannot
        // close the descriptor under the caller.
        files().visit(static_cast<uint32_t>(file), [&](OpenHandleFile& f) { d = f.descriptor; });
    }
    if (!d) SetLastError(ERROR_INVALID_HANDLE);
    return d;
}

// Enters an open descriptor into the table (closing it when the table is full).
HFILE enter(int fd) {
    std::unique_ptr<OpenHandleFile> entry;
    try {
        auto d = std::make_shared<Descriptor>(fd);
        entry = std::make_unique<OpenHandleFile>(OpenHandleFile{std::move(d)});
    } catch (...) {
        close(fd);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return HFILE_ERROR;
    }
    uint32_t value = files().insert(std::move(entry));
    if (value == 0) {
        // The table answers 0 when it has no slot to give.
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return HFILE_ERROR;
    }
    return static_cast<HFILE>(value);
}

// Maps the share bits of an OpenFile style to the share modes of openShared. Bits that match no
// share name give -1, which openOrFail refuses.
int shareOf(UINT style) {
    switch (style & 0x70) {
        case OF_SHARE_COMPAT:
        case OF_SHARE_DENY_NONE:
            return SH_DENYNO;
        case OF_SHARE_EXCLUSIVE:
            return SH_DENYRW;
        case OF_SHARE_DENY_WRITE:
            return SH_DENYWR;
        case OF_SHARE_DENY_READ:
            return SH_DENYRD;
        default:
            return -1;
    }
}

// Checks the style first, so a bad share or access value is refused even for a delete. OF_DELETE
// then goes before OF_EXIST, and both before opening. On failure the reason is left in error for
// OpenFile to pass on.
HFILE openOrFail(const std::string& path, UINT style, DWORD* error) {
    int share = shareOf(style);
    UINT access = style & 3;
    if (share < 0 || access == 3) {
        *error = ERROR_INVALID_PARAMETER;
        return HFILE_ERROR;
    }
    if ((style & OF_DELETE) != 0) {
        // 1 only says that it worked; no file is open and there is nothing to close.
        if (unlink(path.c_str()) == 0) return 1;
        *error = detail::setLastErrorForPath(errno, path);
        return HFILE_ERROR;
    }
    if ((style & OF_EXIST) != 0) {
        // SH_DENYNO takes no lock, so a file that is locked elsewhere still counts as existing. A
        // folder does not, as only regular files are accepted.
        int fd = detail::openShared(path, O_RDONLY, SH_DENYNO, true);
        if (fd < 0) {
            *error = detail::setLastErrorForPath(errno, path);
            return HFILE_ERROR;
        }
        close(fd);
        return 1;
    }
    int flags = access == OF_READ ? O_RDONLY : access == OF_WRITE ? O_WRONLY : O_RDWR;
    // A file that is emptied is written to.
    if ((style & OF_CREATE) != 0) {
        // Truncating needs write access, so OF_CREATE with OF_READ opens for reading and writing,
        // while OF_WRITE stays write-only.
        flags = (flags == O_WRONLY ? O_WRONLY : O_RDWR) | O_CREAT | O_TRUNC;
    }
    int fd = detail::openShared(path, flags, share, true);
    if (fd < 0) {
        *error = detail::setLastErrorForPath(errno, path);
        return HFILE_ERROR;
    }
    HFILE h = enter(fd);
    // enter has set the last error; it is copied because OpenFile also stores it in the structure.
    if (h == HFILE_ERROR) *error = GetLastError();
    return h;
}

}  // namespace

HFILE OpenFile(LPCSTR fileName, OFSTRUCT* of, UINT style) noexcept {
    if (of == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HFILE_ERROR;
    }
    // Clearing the structure also supplies the terminator for the path copied in below.
    std::memset(of, 0, sizeof *of);
    of->cBytes = sizeof *of;
    of->fFixedDisk = 1;
    DWORD error = ERROR_SUCCESS;
    HFILE result = HFILE_ERROR;
    if (fileName == nullptr) {
        error = ERROR_INVALID_PARAMETER;
    } else {
        try {
            std::string path = detail::nativePath(fileName);
            std::string full = detail::absolutePath(path);
            // A longer path is cut to leave room for the terminator. The file itself is opened by
            // the uncut path.
            size_t n = std::min<size_t>(full.size(), OFS_MAXPATHNAME - 1);
            // Filled in before the open, so the caller gets the full path even when the open
            // fails.
            std::memcpy(of->szPathName, full.data(), n);
            result = openOrFail(path, style, &error);
        } catch (...) {
            error = ERROR_NOT_ENOUGH_MEMORY;
        }
    }
    if (result == HFILE_ERROR) {
        // The same error goes into the structure and the last error; both are left alone on
        // success, apart from the clearing above.
        of->nErrCode = static_cast<WORD>(error);
        SetLastError(error);
    }
    return result;
}

HFILE _lcreat(LPCSTR pathName, int attribute) noexcept {
    if (pathName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HFILE_ERROR;
    }
    try {
        std::string path = detail::nativePath(pathName);
        // A read-only attribute gives mode 0444, which applies only to a file that is newly made.
        // The descriptor returned can write all the same, since the mode is checked on later
        // opens. Other attribute bits have no effect.
        int fd = detail::openShared(path, O_RDWR | O_CREAT | O_TRUNC, SH_DENYNO, true,
                                    (attribute & 1) != 0 ? 0444 : 0666);
        if (fd < 0) {
            detail::setLastErrorForPath(errno, path);
            return HFILE_ERROR;
        }
        return enter(fd);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return HFILE_ERROR;
    }
}

UINT _lread(HFILE file, LPVOID buffer, UINT count) noexcept {
    std::shared_ptr<Descriptor> d = descriptorOf(file);
    if (!d) return static_cast<UINT>(HFILE_ERROR);
    size_t done = 0;
    // A null buffer is accepted when the count is 0.
    if (count > 0 && buffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<UINT>(HFILE_ERROR);
    }
    // Short reads are carried on until the count is reached, so a result below count means that
    // the file ended.
    if (!detail::readFully(d->fd, buffer, count, &done)) {
        SetLastErrorFromErrno(errno);
        return static_cast<UINT>(HFILE_ERROR);
    }
    return static_cast<UINT>(done);
}

UINT _lwrite(HFILE file, LPCSTR buffer, UINT count) noexcept {
    std::shared_ptr<Descriptor> d = descriptorOf(file);
    if (!d) return static_cast<UINT>(HFILE_ERROR);
    if (count > 0 && buffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<UINT>(HFILE_ERROR);
    }
    // Either the whole count is written or the call fails; after a failure part of the data may
    // already be in the file.
    if (!detail::writeFully(d->fd, buffer, count)) {
        SetLastErrorFromErrno(errno);
        return static_cast<UINT>(HFILE_ERROR);
    }
    return count;
}

// Works out the absolute target first, so that it can be checked before the final seek. At
// position 10, an offset of -20 with origin 1 gives -10 and ERROR_NEGATIVE_SEEK, and the position
// stays at 10.
LONG _llseek(HFILE file, LONG offset, int origin) noexcept {
    std::shared_ptr<Descriptor> d = descriptorOf(file);
    if (!d) return HFILE_ERROR;
    off_t base;
    if (origin == 0) {
        base = 0;
    } else if (origin == 1 || origin == 2) {
        base = lseek(d->fd, 0, origin == 1 ? SEEK_CUR : SEEK_END);
        if (base < 0) {
            SetLastErrorFromErrno(errno);
            return HFILE_ERROR;
        }
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HFILE_ERROR;
    }
    off_t target = base + offset;
    if (target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return HFILE_ERROR;
    }
    // The result is a LONG, so a position past INT32_MAX could not be reported and is refused.
    if (target > INT32_MAX || lseek(d->fd, target, SEEK_SET) < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HFILE_ERROR;
    }
    return static_cast<LONG>(target);
}

HFILE _lclose(HFILE file) noexcept {
    // Removing the entry makes the value invalid at once, so a second close fails. The descriptor
    // itself closes when the last call using it has ended.
    if (file <= 0 || !files().remove(static_cast<uint32_t>(file))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return HFILE_ERROR;
    }
    return 0;
}

}  // namespace win
