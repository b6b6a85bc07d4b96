// Per-thread last error.
#include <win/error.h>

#include <cerrno>

namespace win {

namespace {
// Holds a separate last-error code for each thread, starting at 0, and translates errno values
// into such codes. The code stays until the same thread stores another.
thread_local DWORD lastError = 0;
}

DWORD GetLastError() noexcept {
    return lastError;
}

void SetLastError(DWORD code) noexcept {
    lastError = code;
}

DWORD SetLastErrorFromErrno(int err) noexcept {
    DWORD code;
    switch (err) {
        case 0:
            code = ERROR_SUCCESS;
            break;
        case ENOENT:
            code = ERROR_FILE_NOT_FOUND;
            break;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            code = ERROR_PATH_NOT_FOUND;
            break;
        case EEXIST:
        case ENOTEMPTY:
            code = ERROR_ALREADY_EXISTS;
            break;
        case ENOMEM:
            code = ERROR_NOT_ENOUGH_MEMORY;
            break;
        case EMFILE:
        case ENFILE:
            code = ERROR_TOO_MANY_OPEN_FILES;
            break;
        case EIO:
            code = ERROR_GEN_FAILURE;
            break;
        case EINVAL:
            code = ERROR_INVALID_PARAMETER;
            break;
        // A non-blocking flock fails with this when another open file holds a conflicting lock, so
        // a refused share mode in openShared becomes a sharing violation.
        case EWOULDBLOCK:
            code = ERROR_SHARING_VIOLATION;
            break;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            code = ERROR_DISK_FULL;
            break;
        default:
            // Takes EACCES and EPERM along with every value not listed above, such as the EISDIR
            // that openShared reports for a directory.
            code = ERROR_ACCESS_DENIED;
            break;
    }
    lastError = code;
    return code;
}

}  // namespace win
