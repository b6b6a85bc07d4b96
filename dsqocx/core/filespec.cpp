// File specs: their stored form, the fixed record, and resolving
// them to a path.
#include "core/filespec.h"

#include <array>
#include <cstring>

#include "core/filepath.h"
#include "core/model/object.h"

namespace dsq {

namespace {

// The five texts in their stored order.
template <typename Spec>
auto texts(Spec& spec) {
    // Read, Write and RecordSize all walk this list, so its order is the stored format: reordering
    // it would make existing streams load texts into the wrong members.
    return std::array{&spec.server, &spec.volume, &spec.folderSpec, &spec.subFolderSpec,
                      &spec.fileName};
}

template <size_t N>
void copyCut(char (&field)[N], const std::string& value) {
    // One byte is reserved for the terminator, so "abcdef" copied into a four-byte field is cut to
    // "abc". Bytes after the terminator keep their old content.
    size_t n = value.size() < N - 1 ? value.size() : N - 1;
    std::memcpy(field, value.data(), n);
    field[n] = '\0';
}

template <size_t N>
std::string fromField(const char (&field)[N]) {
    // The length is bounded by the field, so a record whose field is full and has no terminator is
    // still read within its bounds.
    return std::string(field, strnlen(field, N));
}

}  // namespace

FileSpecC::FileSpecC(const FilePathI& path)
    : server(path.GetServer()),
      volume(path.GetVolume()),
      folderSpec(path.GetFolderSpec()),
      fileName(path.GetFileName()) {
    const std::string& t = path.GetText();
    // A rooted POSIX path has no volume of its own. Giving it "C" keeps it absolute through a
    // round trip: "/docs/a.dsq" comes back from SetFromSpec as "C:\docs\a.dsq".
    if (volume.empty() && !t.empty() && t[0] == '/') volume = "C";
}

void FileSpecC::Read(InputStreamI& stream) {
    for (std::string* t : texts(*this)) ReadRecordText(stream, *t);
}

void FileSpecC::Write(OutputStreamI& stream) {
    for (const std::string* t : texts(*this)) {
        auto length = static_cast<uint16_t>(t->size());
        WriteU16(stream, length);
        WriteBytes(stream, t->data(), length);
    }
}

uint32_t FileSpecC::RecordSize() const {
    // Ten bytes cover the five 16-bit length prefixes. The sizes are narrowed exactly as in Write
    // so that both agree: volume "C", folder "docs" and name "a.dsq" make 10 + 1 + 4 + 5 = 20.
    uint32_t size = 10;
    for (const std::string* t : texts(*this)) size += static_cast<uint16_t>(t->size());
    return size;
}

void FileSpecC::CopyToRecord(FileSpecRecord& record) const {
    copyCut(record.server, server);
    copyCut(record.volume, volume);
    copyCut(record.folderSpec, folderSpec);
    copyCut(record.subFolderSpec, subFolderSpec);
    copyCut(record.fileName, fileName);
}

void FileSpecC::CopyFromRecord(const FileSpecRecord& record) {
    server = fromField(record.server);
    volume = fromField(record.volume);
    folderSpec = fromField(record.folderSpec);
    subFolderSpec = fromField(record.subFolderSpec);
    fileName = fromField(record.fileName);
}

bool FileSpecC::Resolve(FilePathI& path) const {
    // The path is overwritten before the check, so it holds the resolved text even when the result
    // is false.
    path.SetFromSpec(*this);
    return path.Exists();
}

}  // namespace dsq
