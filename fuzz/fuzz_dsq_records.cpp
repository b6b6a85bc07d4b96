// The DSQ records of the document core read from hostile bytes: bit sets,
// page records, file specs and stored paths, each on a stream of
// its own (unbuffered and buffered) and all in a row on one stream, the way
// a chunk stream hands them out (a short read is an invalid file); then the
// date-stamp check on the bytes. Each reader ends normally or with the
// invalid-file failure.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/bitset.h"
#include "core/datetime.h"
#include "core/exceptions.h"
#include "core/filepath.h"
#include "core/filespec.h"
#include "core/pagerecord.h"
#include "core/streams.h"
#include "core/testsupport/memoryfile.h"

namespace {

using namespace dsq;

// Runs a read; only the invalid-file failure may end it early.
template <typename Read>
bool guarded(Read read) {
    try {
        read();
        return true;
    } catch (const CFileException& e) {
        if (e.m_cause != CFileException::invalidFile || e.m_lOsError != -1) std::abort();
        return false;
    }
}

void usePath(const FilePathC& path) {
    std::string url;
    path.GetUrl(url);
    (void)path.GetBaseName();
    (void)path.GetExtension();
    (void)path.IsAbsolute();
    FileSpecC spec(path);
    FileSpecRecord record;
    spec.CopyToRecord(record);
    spec.CopyFromRecord(record);
}

template <typename Record>
void readAlone(const std::vector<uint8_t>& bytes) {
    MemoryInputStreamC plain(bytes.data(), static_cast<uint32_t>(bytes.size()));
    plain.SetShortReadInvalid(true);
    Record a;
    guarded([&] { a.Read(plain); });
    testsupport::MemoryFileC file(bytes);
    FileInputStreamC buffered(file, 16);
    buffered.DiscardBuffer();
    buffered.SetShortReadInvalid(true);
    Record b;
    guarded([&] { b.Read(buffered); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const std::vector<uint8_t> bytes(data, data + size);
    readAlone<BitSetC>(bytes);
    readAlone<PageRecordC>(bytes);
    readAlone<FileSpecC>(bytes);
    readAlone<FilePathC>(bytes);

    MemoryInputStreamC row(bytes.data(), static_cast<uint32_t>(bytes.size()));
    row.SetShortReadInvalid(true);
    BitSetC set;
    PageRecordC page;
    FileSpecC spec;
    FilePathC path;
    if (guarded([&] { set.Read(row); }) && guarded([&] { page.Read(row); }) &&
        guarded([&] { spec.Read(row); }) && guarded([&] { path.Read(row); })) {
        usePath(path);
    }

    DateTimeStampC stamp(std::string(reinterpret_cast<const char*>(data), size < 32 ? size : 32));
    std::string shown;
    stamp.FormatDisplay(shown);
    (void)stamp.GetSecond();
    return 0;
}
