// The failures of the document core. They are thrown by value inside the
// control and never leave it: the control's boundary catches them, and a
// document that does not open catches the invalid-file failure of its
// readers. Heap exhaustion is std::bad_alloc.
#ifndef DSQ_CORE_EXCEPTIONS_H
#define DSQ_CORE_EXCEPTIONS_H

#include <cstdint>

namespace dsq {

// A file failure: its cause, numbered as the framework numbers the causes of
// its file exceptions, and the system error (-1 for a format error).
class CFileException {
  public:
    enum Cause : int {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    explicit CFileException(int cause = none, int32_t osError = -1) noexcept
        : m_cause(cause), m_lOsError(osError) {}

    int m_cause;
    int32_t m_lOsError;
};

// What the viewer cannot handle: an operation it cannot carry out here (no
// swap file can be made), or coded chunk data that is invalid.
class CNotSupportedException {};

// The framework's memory failure: what ends a JPEG coding that the library
// gave up on (its message shown already).
class CMemoryException {};

// Raises the failure of data that does not fit its format: cause
// invalidFile, system error -1.
[[noreturn]] inline void ThrowInvalidFile() {
    throw CFileException(CFileException::invalidFile, -1);
}

}  // namespace dsq

#endif
