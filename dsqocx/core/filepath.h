// File names and paths. The text layer (FileNameC) takes a path apart:
// Windows drive ("C:\docs\a.dsq") and UNC ("\\srv\share\docs\a.dsq") texts,
// whose separator is the backslash, and POSIX paths, where "/" separates
// names and a leading "/" makes a path absolute; the name-taking operations
// accept either separator. The file-system layer (FilePathC) asks the
// platform about the named file: there "C:\" is the root folder and no other
// drive exists, so other drive letters and UNC texts name nothing.
#ifndef DSQ_CORE_FILEPATH_H
#define DSQ_CORE_FILEPATH_H

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "core/exceptions.h"
#include "core/model/objectroot.h"

namespace dsq {

class DateTimeStampC;
class FileSpecC;

class FileNameI : public ObjectC {
  public:
    FileNameI() = default;
    explicit FileNameI(std::string_view text) : text_(text) {}

    // True for a text that begins with a backslash or a "/", or whose second
    // and third characters are a colon and a backslash.
    virtual bool IsAbsolute() const = 0;
    virtual void MakeAbsolute() = 0;
    // The text after the last separator (all of it without one).
    virtual std::string GetFileName() const = 0;
    // Replaces the text after the last separator.
    virtual void SetFileName(std::string_view name) = 0;
    // The text up to and including the last separator ("" without one).
    virtual std::string GetDirectory() const = 0;
    // The path text.
    virtual const std::string& GetText() const { return text_; }
    // The file name up to its first dot.
    virtual std::string GetBaseName() const = 0;
    // The server of a UNC text, else "".
    virtual std::string GetServer() const = 0;
    // The drive letter of a drive text, the share of a UNC text, else "".
    virtual std::string GetVolume() const = 0;
    // The folders below the volume, joined by colons ("docs:sub").
    virtual std::string GetFolderSpec() const = 0;
    // The extension is "EXE" or "dsq", letter case ignored.
    virtual bool IsExecutable() const = 0;
    virtual bool IsDocumentFile() const = 0;
    // "file:///" + volume + "|/" + folders + "/" + file name.
    virtual void GetUrl(std::string& out) const = 0;

    void SetText(std::string_view text) { text_ = text; }

  protected:
    std::string text_;
};

class FileNameC : public FileNameI {
  public:
    using FileNameI::FileNameI;

    bool IsAbsolute() const override;
    void MakeAbsolute() override;
    std::string GetFileName() const override;
    void SetFileName(std::string_view name) override;
    std::string GetDirectory() const override;
    std::string GetBaseName() const override;
    std::string GetServer() const override;
    std::string GetVolume() const override;
    std::string GetFolderSpec() const override;
    bool IsExecutable() const override;
    bool IsDocumentFile() const override;
    void GetUrl(std::string& out) const override;

    // The file name after its first dot ("" without one).
    std::string GetExtension() const;
    // The text before the last separator ("" without one).
    std::string GetParent() const;
    // A copy of text with every byte from turned into to.
    static std::string ReplaceChar(std::string_view text, char from, char to);

  protected:
    // A drive text ("X:" first) and a UNC text (two backslashes first).
    bool IsDriveText() const;
    bool IsUncText() const;
};

class FilePathI : public FileNameC {
  public:
    using FileNameC::FileNameC;

    // The stored form is a file spec (FileSpecC).
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;

    // Makes a fresh temporary file (exclusively) where at least minFree
    // bytes are free and sets the path to it; false, with an empty path,
    // when there is no such place.
    virtual bool MakeTempName(int32_t minFree) = 0;
    // The file's status can be read: an absolute POSIX path or a "C:\" text.
    virtual bool Exists() const = 0;
    // The path's folder exists (the root always does).
    virtual bool DirectoryExists() const = 0;
    // Deletes the file; false with the cause in *error (when given).
    virtual bool Remove(CFileException* error) = 0;
    // The file exists and opens for reading (readOnly) or for reading and
    // writing.
    virtual bool CanOpen(bool readOnly) const = 0;
    // No file of the name exists and one can be made there (it is made and
    // deleted again).
    virtual bool CanCreate() const = 0;
    // The file exists and the user may not write it.
    virtual bool IsReadOnly() const = 0;
    // Sets the text from a file spec.
    virtual void SetFromSpec(const FileSpecC& spec) = 0;
    virtual void SetFromSpec(const FileSpecC* spec) = 0;
    // Copies the text with its terminator into a buffer of bufferSize bytes;
    // false, with nothing written, when it does not fit.
    virtual bool CopyTo(char* buffer, size_t bufferSize) const = 0;
    // Sets the path to a free name beside the file (".~1", ".~2", ...).
    virtual bool MakeSiblingTempName() = 0;
    // The size (at most 0x7FFFFFFF), -1 for an empty path or a status that
    // cannot be read.
    virtual int32_t GetFileSize() const = 0;
    // The free bytes where the file lies (at most 0x7FFFFFFF), 0 when the
    // query fails.
    virtual int32_t GetFreeSpace() const = 0;
    // Gives the file the target's name; false with the cause in *error.
    virtual bool Rename(const FilePathI& target, CFileException* error) = 0;
    virtual void GetCreationStamp(DateTimeStampC& stamp) const = 0;
    // The birth time where the file system keeps one, else the last
    // modification; 0 when the status cannot be read.
    virtual std::time_t GetCreationTime() const = 0;
};

class FilePathC : public FilePathI {
  public:
    using FilePathI::FilePathI;
    FilePathC& operator=(std::string_view text) {
        SetText(text);
        return *this;
    }

    bool MakeTempName(int32_t minFree) override;
    bool Exists() const override;
    bool DirectoryExists() const override;
    bool Remove(CFileException* error) override;
    bool CanOpen(bool readOnly) const override;
    bool CanCreate() const override;
    bool IsReadOnly() const override;
    void SetFromSpec(const FileSpecC& spec) override;
    void SetFromSpec(const FileSpecC* spec) override;
    bool CopyTo(char* buffer, size_t bufferSize) const override;
    bool MakeSiblingTempName() override;
    int32_t GetFileSize() const override;
    int32_t GetFreeSpace() const override;
    bool Rename(const FilePathI& target, CFileException* error) override;
    void GetCreationStamp(DateTimeStampC& stamp) const override;
    std::time_t GetCreationTime() const override;

    // Deletes the file; false on failure, no exception.
    bool DeleteFile();
};

}  // namespace dsq

#endif
