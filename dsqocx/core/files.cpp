// The framework's file with its failures raised, and the input file.
#include "core/files.h"

#include "core/filepath.h"

namespace dsq {

namespace {

[[noreturn]] void raise(const win::FileError& error) {
    // The system error is narrowed to the signed 32-bit form that CFileException holds, the same
    // conversion fill makes for callers that want a record instead of an exception.
    throw CFileException(error.cause, static_cast<int32_t>(error.osError));
}

void fill(CFileException* record, const win::FileError& error) {
    if (record == nullptr) return;
    record->m_cause = error.cause;
    record->m_lOsError = static_cast<int32_t>(error.osError);
}

}  // namespace

// DiskFileC.

bool DiskFileC::Open(const char* fileName, uint32_t flags, CFileException* error) {
    win::FileError failure;
    bool ok = file_.Open(fileName, flags, &failure);
    // The record is filled on success as well, so whatever the caller's record held before is
    // overwritten. Callers should decide by the returned bool.
    fill(error, failure);
    return ok;
}

bool DiskFileC::OpenByName(const FileNameI& name, uint32_t flags, CFileException* error) {
    return Open(name.GetText().c_str(), flags & 0xFFFF, error);
}

uint32_t DiskFileC::Read(void* destination, uint32_t n) {
    win::UINT got = 0;
    // Only a failed call raises. A short count is returned as it is, so callers must compare it
    // with n to notice the end of the file.
    if (!file_.Read(destination, n, &got)) raise(file_.LastError());
    return got;
}

void DiskFileC::Write(const void* source, uint32_t n) {
    if (!file_.Write(source, n)) raise(file_.LastError());
}

uint64_t DiskFileC::Seek(int64_t offset, uint32_t from) {
    uint64_t position = 0;
    if (!file_.Seek(offset, from, &position)) raise(file_.LastError());
    return position;
}

uint64_t DiskFileC::GetPosition() const {
    uint64_t position = 0;
    if (!file_.GetPosition(&position)) raise(file_.LastError());
    return position;
}

uint64_t DiskFileC::GetLength() const {
    uint64_t length = 0;
    if (!file_.GetLength(&length)) raise(file_.LastError());
    return length;
}

void DiskFileC::Close() {
    // Closing a file that is not open does nothing, so a repeated Close is harmless. A failing
    // close does raise, so cleanup code has to catch it, as FilePathC::CanOpen does.
    if (file_.IsOpen() && !file_.Close()) raise(file_.LastError());
}

bool DiskFileC::GetStatus(const char* fileName, win::FileStatus& status) {
    return win::File::GetStatus(fileName, &status);
}

void DiskFileC::Rename(const char* oldName, const char* newName) {
    // These static calls have no open file whose LastError could be asked, so the failure is
    // collected in a local record and raised from there.
    win::FileError error;
    if (!win::File::Rename(oldName, newName, &error)) raise(error);
}

void DiskFileC::Remove(const char* fileName) {
    win::FileError error;
    if (!win::File::Remove(fileName, &error)) raise(error);
}

// InputFileC.

bool InputFileC::Open(const FileNameI& name, uint32_t mode, CFileException* error) {
    uint32_t flags = DiskFileC::modeRead | DiskFileC::shareDenyWrite;
    // No other bit of mode is looked at: 8 and 9 open the file alike, and no mode can make it
    // writable.
    if ((mode & 8) != 0) flags |= DiskFileC::typeText;
    return file_.OpenByName(name, flags, error);
}

void InputFileC::Close() {
    file_.Close();
}

uint64_t InputFileC::Seek(int64_t offset, uint32_t origin) {
    // Translates the FileI origins into the framework's own constants. Offset -4 with origin 2
    // lands four bytes before the end, while 1 and unknown values count from the current position.
    uint32_t from = origin == 0   ? win::File::begin
                    : origin == 2 ? win::File::end
                                  : win::File::current;
    return file_.Seek(offset, from);
}

uint64_t InputFileC::GetPosition() {
    return file_.GetPosition();
}

uint32_t InputFileC::Read(void* destination, uint32_t n) {
    return file_.Read(destination, n);
}

}  // namespace dsq
