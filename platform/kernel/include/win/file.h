// The framework's file: a file opened by name with the framework's open
// flags, read, written and positioned with 64-bit positions, and the static
// status, rename and remove calls. No exception leaves it: a failing call
// answers false and reports the cause the framework gives its file
// exceptions, with the system error; a caller that raises exceptions makes
// its own from that.
#ifndef WIN_FILE_H
#define WIN_FILE_H

#include <win/types.h>

#include <cstdint>

namespace win {

// What a failed file call reports.
struct FileError {
    int cause = 0;     // a File::Cause
    LONG osError = 0;  // the system error (ERROR_...), 0 for none
};

// A file's status. Times are seconds since 1970; ctime is the last change of
// the file's status, the closest this system keeps to a creation time.
struct FileStatus {
    int64_t ctime;
    int64_t mtime;
    int64_t atime;
    uint64_t size;
    BYTE attribute;           // File::Attribute bits
    CHAR fullName[MAX_PATH];  // the full path, cut to fit
};

class File {
  public:
    // Open flags: one access, one share mode, and any of the others.
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,  // as shareExclusive
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,   // files are never inherited anyway
        modeCreate = 0x1000,      // create, or empty an existing file ...
        modeNoTruncate = 0x2000,  // ... unless this is given too
        typeText = 0x4000,        // no effect: there is no text translation
        typeBinary = 0x8000,      // no effect
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };
    // The causes, numbered as the framework numbers them.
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
    enum Attribute : BYTE { normal = 0x00, readOnly = 0x01, directory = 0x10 };

    File() noexcept = default;
    // Closes the file when it is open (errors are not reported).
    virtual ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens a regular file (a folder gives accessDenied), closing the file
    // this object had open first. The share modes are the advisory locks of
    // fsopen (<win/files.h>): a lock held elsewhere gives sharingViolation. A
    // file that is emptied (modeCreate without modeNoTruncate) is emptied once
    // the lock is held. The error, when given, gets the cause (none on
    // success), as does LastError().
    virtual bool Open(LPCSTR fileName, UINT openFlags, FileError* error = nullptr) noexcept;
    // Reads up to count bytes at the position; *bytesRead (when given) counts
    // them: fewer than count at the end of the file, which is no failure.
    virtual bool Read(void* buffer, UINT count, UINT* bytesRead = nullptr) noexcept;
    // Writes all count bytes at the position (diskFull when they do not fit).
    virtual bool Write(const void* buffer, UINT count) noexcept;
    // Moves the position by offset from a SeekPosition; *position (when
    // given) gets the new one. A position before the start gives badSeek and
    // the position stays; one past the end is allowed.
    virtual bool Seek(int64_t offset, UINT from, uint64_t* position = nullptr) noexcept;
    virtual bool GetPosition(uint64_t* position) const noexcept;
    virtual bool GetLength(uint64_t* length) const noexcept;
    // Cuts or extends (with zeros) the file; the position stays.
    virtual bool SetLength(uint64_t length) noexcept;
    // Writes the file's data through to the disk.
    virtual bool Flush() noexcept;
    // Closes the file; a call on a file that is not open gives invalidFile.
    virtual bool Close() noexcept;
    bool IsOpen() const noexcept { return fd_ >= 0; }
    // The error of the last call that failed on this object.
    const FileError& LastError() const noexcept { return error_; }

    // The status of a file or folder; fileNotFound (or badPath) when it is
    // missing.
    static bool GetStatus(LPCSTR fileName, FileStatus* status, FileError* error = nullptr) noexcept;
    // Gives a file (or folder) a new name, also on another file system for a
    // file; an existing new name is refused (accessDenied).
    static bool Rename(LPCSTR oldName, LPCSTR newName, FileError* error = nullptr) noexcept;
    // Deletes a file (a folder gives accessDenied).
    static bool Remove(LPCSTR fileName, FileError* error = nullptr) noexcept;
    // The cause of a system error.
    static int CauseOf(DWORD osError) noexcept;

  private:
    bool fail(DWORD osError) const noexcept;
    bool failFromErrno(int err) const noexcept;

    int fd_ = -1;
    bool writable_ = false;
    mutable FileError error_;
};

}  // namespace win

#endif
