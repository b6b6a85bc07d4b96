// The framework's file over a descriptor: open flags, 64-bit positions and
// causes instead of exceptions.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/error.h>
#include <win/file.h>
#include <win/files.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "fileio.h"
#include "paths.h"

namespace win {

namespace {

// Reads only the sharing bits of the open flags. A combination that names no sharing mode gives
// -1, which Open answers with ERROR_INVALID_PARAMETER before it touches the file system.
int shareOf(UINT flags) {
    switch (flags & 0x70) {
        case File::shareCompat:
        case File::shareExclusive:
            return SH_DENYRW;
        case File::shareDenyWrite:
            return SH_DENYWR;
        case File::shareDenyRead:
            return SH_DENYRD;
        case File::shareDenyNone:
            return SH_DENYNO;
        default:
            return -1;
    }
}

// The record for the cause is optional in the calls that end here, so null just drops it.
void report(FileError* error, const FileError& e) {
    if (error != nullptr) *error = e;
}

// Keeps both views of one failure: the coarse cause from CauseOf and the exact system error it was
// folded from.
FileError errorOf(DWORD osError) {
    return FileError{File::CauseOf(osError), static_cast<LONG>(osError)};
}

// The last error as a FileError, for the static calls; false.
bool staticFailure(FileError* error) {
    // Reads the last error, so the failing call must have set it and nothing may overwrite it in
    // between.
    report(error, errorOf(GetLastError()));
    return false;
}

}  // namespace

// Folds many system errors into few causes, so the way back is lost: ERROR_FILE_EXISTS and
// ERROR_ACCESS_DENIED both come out as accessDenied. A code without a case of its own becomes
// genericException.
int File::CauseOf(DWORD osError) noexcept {
    switch (osError) {
        case ERROR_SUCCESS:
            return none;
        case ERROR_FILE_NOT_FOUND:
            return fileNotFound;
        case ERROR_PATH_NOT_FOUND:
            return badPath;
        case ERROR_TOO_MANY_OPEN_FILES:
            return tooManyOpenFiles;
        case ERROR_ACCESS_DENIED:
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return accessDenied;
        case ERROR_INVALID_HANDLE:
            return invalidFile;
        case ERROR_NEGATIVE_SEEK:
            return badSeek;
        case ERROR_WRITE_FAULT:
        case ERROR_GEN_FAILURE:
            return hardIO;
        case ERROR_SHARING_VIOLATION:
            return sharingViolation;
        case ERROR_DISK_FULL:
            return diskFull;
        default:
            return genericException;
    }
}

// Records the failure both as the last error and in error_, then answers false so that callers can
// write "return fail(...)". It is const because queries such as GetLength record their failures
// too.
bool File::fail(DWORD osError) const noexcept {
    SetLastError(osError);
    error_ = errorOf(osError);
    return false;
}

// Takes errno as an argument, so callers must pass it before another call can change it.
bool File::failFromErrno(int err) const noexcept {
    return fail(SetLastErrorFromErrno(err));
}

// A failing close goes unnoticed here; a caller who needs to know calls Close first, which leaves
// fd_ at -1 and nothing to do here.
File::~File() {
    if (fd_ >= 0) close(fd_);
}

// Turns the framework's flags into those of open(2) and fills both error_ and the caller's record
// on each way out. A file still open is closed first, even if the new arguments then prove wrong,
// so after a failure the object holds no file.
bool File::Open(LPCSTR fileName, UINT openFlags, FileError* error) noexcept {
    if (fd_ >= 0) Close();
    int share = shareOf(openFlags);
    UINT access = openFlags & 3;
    // The two access bits hold read, write or both; the fourth value, 3, names no access.
    if (fileName == nullptr || share < 0 || access == 3) {
        fail(ERROR_INVALID_PARAMETER);
        report(error, error_);
        return false;
    }
    // Creating empties an existing file unless modeNoTruncate is given as well; modeNoTruncate
    // without modeCreate changes nothing.
    bool truncate = (openFlags & modeCreate) != 0 && (openFlags & modeNoTruncate) == 0;
    int flags = access == modeRead ? O_RDONLY : access == modeWrite ? O_WRONLY : O_RDWR;
    // Emptying the file writes to it, whatever the caller's access.
    if (truncate && flags == O_RDONLY) flags = O_RDWR;
    if ((openFlags & modeCreate) != 0) flags |= O_CREAT;
    if (truncate) flags |= O_TRUNC;
    // Building the path strings can throw, and an exception leaving a noexcept method would end
    // the program, so it becomes ERROR_NOT_ENOUGH_MEMORY.
    try {
        std::string path = detail::nativePath(fileName);
        int fd = detail::openShared(path, flags, share, true);
        if (fd < 0) {
            fail(detail::setLastErrorForPath(errno, path));
            report(error, error_);
            return false;
        }
        fd_ = fd;
    } catch (...) {
        fail(ERROR_NOT_ENOUGH_MEMORY);
        report(error, error_);
        return false;
    }
    // Follows the access the caller asked for, not the descriptor's: a file created with modeRead
    // may sit on an O_RDWR descriptor, yet Write and SetLength must still refuse it.
    writable_ = access != modeRead;
    error_ = FileError{};
    report(error, error_);
    return true;
}

// The count is cleared before the checks, so a refused call reports 0 bytes, while a read that
// fails midway reports the bytes that did arrive.
bool File::Read(void* buffer, UINT count, UINT* bytesRead) noexcept {
    if (bytesRead != nullptr) *bytesRead = 0;
    if (fd_ < 0) return fail(ERROR_INVALID_HANDLE);
    if (count > 0 && buffer == nullptr) return fail(ERROR_INVALID_PARAMETER);
    size_t done = 0;
    bool ok = detail::readFully(fd_, buffer, count, &done);
    if (bytesRead != nullptr) *bytesRead = static_cast<UINT>(done);
    return ok || failFromErrno(errno);
}

// Checks writable_ itself rather than leaving it to the system, since the descriptor can allow
// more than the caller asked for.
bool File::Write(const void* buffer, UINT count) noexcept {
    if (fd_ < 0) return fail(ERROR_INVALID_HANDLE);
    if (!writable_) return fail(ERROR_ACCESS_DENIED);
    if (count > 0 && buffer == nullptr) return fail(ERROR_INVALID_PARAMETER);
    return detail::writeFully(fd_, buffer, count) || failFromErrno(errno);
}

// Works out the absolute target first and then moves there, so that a target before the start gets
// its own error: at position 10 an offset of -20 gives -10 and ERROR_NEGATIVE_SEEK.
bool File::Seek(int64_t offset, UINT from, uint64_t* position) noexcept {
    if (fd_ < 0) return fail(ERROR_INVALID_HANDLE);
    int64_t base = 0;
    if (from == current || from == end) {
        base = lseek(fd_, 0, from == current ? SEEK_CUR : SEEK_END);
        if (base < 0) return failFromErrno(errno);
    } else if (from != begin) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    int64_t target;
    // Signed overflow is undefined in C++, so the sum is checked as it is made: base 1 with offset
    // INT64_MAX does not fit and gives ERROR_INVALID_PARAMETER.
    if (__builtin_add_overflow(base, offset, &target)) {
        return fail(offset < 0 ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_PARAMETER);
    }
    if (target < 0) return fail(ERROR_NEGATIVE_SEEK);
    // A target past the end is accepted; the file grows only when something is written there.
    if (lseek(fd_, target, SEEK_SET) < 0) return failFromErrno(errno);
    if (position != nullptr) *position = static_cast<uint64_t>(target);
    return true;
}

bool File::GetPosition(uint64_t* position) const noexcept {
    if (fd_ < 0) return fail(ERROR_INVALID_HANDLE);
    off_t at = lseek(fd_, 0, SEEK_CUR);
    if (at < 0) return failFromErrno(errno);
    if (position != nullptr) *position = static_cast<uint64_t>(at);
    return true;
}

// Asks for the size through fstat, which leaves the file position alone, unlike seeking to the
// end.
bool File::GetLength(uint64_t* length) const noexcept {
    if (fd_ < 0) return fail(ERROR_INVALID_HANDLE);
    struct stat st {};
    if (fstat(fd_, &st) != 0) return failFromErrno(errno);
    if (length != nullptr) *length = static_cast<uint64_t>(st.st_size);
    return true;
}

bool File::SetLength(uint64_t length) noexcept {
    if (fd_ < 0) return fail(ERROR_INVALID_HANDLE);
    if (!writable_) return fail(ERROR_ACCESS_DENIED);
    // off_t is signed, so a larger length would turn negative in the cast below.
    if (length > static_cast<uint64_t>(INT64_MAX)) return fail(ERROR_INVALID_PARAMETER);
    // Cuts the file or extends it with zero bytes; the file position stays where it was, even if
    // that is now past the end.
    return ftruncate(fd_, static_cast<off_t>(length)) == 0 || failFromErrno(errno);
}

bool File::Flush() noexcept {
    if (fd_ < 0) return fail(ERROR_INVALID_HANDLE);
    // EINVAL and EROFS mean that the descriptor is of a kind that cannot be synchronized, which
    // counts as success.
    return fsync(fd_) == 0 || errno == EINVAL || errno == EROFS || failFromErrno(errno);
}

bool File::Close() noexcept {
    if (fd_ < 0) return fail(ERROR_INVALID_HANDLE);
    int fd = fd_;
    // The descriptor is forgotten before close runs, so the object counts as closed even when
    // close fails. A second close could hit a number the system has already given to another file.
    fd_ = -1;
    writable_ = false;
    return close(fd) == 0 || failFromErrno(errno);
}

// Works on a name without a File object, so failures travel through the last error into the
// caller's record. The status is left untouched when stat fails.
bool File::GetStatus(LPCSTR fileName, FileStatus* status, FileError* error) noexcept {
    if (fileName == nullptr || status == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return staticFailure(error);
    }
    try {
        std::string path = detail::nativePath(fileName);
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) {
            detail::setLastErrorForPath(errno, path);
            return staticFailure(error);
        }
        // The zeroes also supply the terminator of fullName, which the copy below does not write.
        std::memset(status, 0, sizeof *status);
        status->ctime = st.st_ctime;
        status->mtime = st.st_mtime;
        status->atime = st.st_atime;
        status->size = static_cast<uint64_t>(st.st_size);
        // Both attributes kept by the mask lie in the low byte, so the cast loses nothing.
        status->attribute = static_cast<BYTE>(detail::fileAttributes(path, st) &
                                              (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
        std::string full = detail::absolutePath(path);
        // A longer path is cut to 259 bytes, which keeps the last place for the terminator.
        std::memcpy(status->fullName, full.data(), std::min<size_t>(full.size(), MAX_PATH - 1));
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return staticFailure(error);
    }
    report(error, FileError{});
    return true;
}

// Relies on MoveFileA to set the last error, from which the cause is made.
bool File::Rename(LPCSTR oldName, LPCSTR newName, FileError* error) noexcept {
    if (!MoveFileA(oldName, newName)) return staticFailure(error);
    report(error, FileError{});
    return true;
}

bool File::Remove(LPCSTR fileName, FileError* error) noexcept {
    if (!DeleteFileA(fileName)) return staticFailure(error);
    report(error, FileError{});
    return true;
}

}  // namespace win
