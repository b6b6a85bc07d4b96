// File specs: how a document names another file, as five texts
// (server, volume, folder spec, sub-folder spec, file name) whose folder
// names are joined by colons, independent of any separator.
#ifndef DSQ_CORE_FILESPEC_H
#define DSQ_CORE_FILESPEC_H

#include <cstdint>
#include <string>

#include "core/model/objectroot.h"

namespace dsq {

class FilePathI;

// The fixed record that link records embed: five zero-terminated texts.
struct FileSpecRecord {
    char server[128];
    char volume[128];
    char folderSpec[256];
    char subFolderSpec[256];
    char fileName[256];
};
static_assert(sizeof(FileSpecRecord) == 1024);

class FileSpecC : public ObjectC {
  public:
    FileSpecC() = default;
    // Server, volume, folder spec and file name of the path; no sub-folder.
    // An absolute POSIX path takes the volume "C", the drive that is the
    // root folder here, so that its spec names it again.
    explicit FileSpecC(const FilePathI& path);
    FileSpecC(const FileSpecC& other) = default;
    FileSpecC& operator=(const FileSpecC& other) = default;

    // The five texts, each a u16 length and its bytes; a length with its top
    // bit set is an invalid file.
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;
    // 10 + the five lengths.
    uint32_t RecordSize() const;

    // Each text cut to its field less one byte for the terminator.
    void CopyToRecord(FileSpecRecord& record) const;
    void CopyFromRecord(const FileSpecRecord& record);

    // Sets the path from the spec; answers whether the file exists.
    bool Resolve(FilePathI& path) const;

    std::string server;
    std::string volume;
    std::string folderSpec;
    std::string subFolderSpec;
    std::string fileName;
};

}  // namespace dsq

#endif
