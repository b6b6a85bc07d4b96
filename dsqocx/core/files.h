// The files the document's streams read: the abstract FileI, InputFileC
// that reads a named file, and DiskFileC, the framework's file with its
// failures raised as CFileException. Positions are 64-bit.
#ifndef DSQ_CORE_FILES_H
#define DSQ_CORE_FILES_H

#include <win/file.h>

#include <cstdint>

#include "core/exceptions.h"
#include "core/model/objectroot.h"

namespace dsq {

class FileNameI;

class FileI : public ObjectC {
  public:
    // Opens the named file; false on failure, with the cause in *error
    // when given.
    virtual bool Open(const FileNameI& name, uint32_t mode, CFileException* error) = 0;
    virtual void Close() = 0;
    // Moves to offset from origin 0 (beginning), 2 (end) or any other value
    // (the current position); the new position.
    virtual uint64_t Seek(int64_t offset, uint32_t origin) = 0;
    virtual uint64_t GetPosition() = 0;
};

// The framework's plain file. Read, Write, Seek, GetPosition, GetLength,
// Close, Rename and Remove raise CFileException on failure; Open and
// OpenByName answer false and fill the record instead.
class DiskFileC : public ObjectC {
  public:
    // The framework's open flags and seek origins.
    static constexpr uint32_t modeRead = win::File::modeRead;
    static constexpr uint32_t modeWrite = win::File::modeWrite;
    static constexpr uint32_t modeReadWrite = win::File::modeReadWrite;
    static constexpr uint32_t shareExclusive = win::File::shareExclusive;
    static constexpr uint32_t shareDenyWrite = win::File::shareDenyWrite;
    static constexpr uint32_t shareDenyNone = win::File::shareDenyNone;
    static constexpr uint32_t modeCreate = win::File::modeCreate;
    static constexpr uint32_t modeNoTruncate = win::File::modeNoTruncate;
    static constexpr uint32_t typeText = win::File::typeText;
    static constexpr uint32_t typeBinary = win::File::typeBinary;

    virtual bool Open(const char* fileName, uint32_t flags, CFileException* error);
    // Opens the path text of a FileNameI with the low 16 bits of the flags.
    virtual bool OpenByName(const FileNameI& name, uint32_t flags, CFileException* error);
    uint32_t Read(void* destination, uint32_t n);
    void Write(const void* source, uint32_t n);
    using ObjectC::Read;
    using ObjectC::Write;
    uint64_t Seek(int64_t offset, uint32_t from);
    uint64_t GetPosition() const;
    uint64_t GetLength() const;
    // Closes the file when it is open.
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }

    // False when the name cannot be asked (no exception).
    static bool GetStatus(const char* fileName, win::FileStatus& status);
    static void Rename(const char* oldName, const char* newName);
    static void Remove(const char* fileName);

  private:
    win::File file_;
};

// Reads a named file, with other writers denied while it is open.
class InputFileC : public FileI {
  public:
    // Mode bit 3 (8) adds the framework's text-mode flag.
    bool Open(const FileNameI& name, uint32_t mode, CFileException* error) override;
    void Close() override;
    uint64_t Seek(int64_t offset, uint32_t origin) override;
    uint64_t GetPosition() override;
    // Reads up to n bytes; fewer only at the end of the file.
    virtual uint32_t Read(void* destination, uint32_t n);
    using ObjectC::Read;

  private:
    DiskFileC file_;
};

}  // namespace dsq

#endif
