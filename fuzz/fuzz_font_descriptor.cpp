// Font descriptors of a DSQ document read from hostile bytes, one after
// another, as a chunk stream hands them out (a short read is an invalid
// file). A stored style word without the parsed mark runs the face-name
// parser on the hostile face name. Every descriptor read is written, read
// back (equal, with the same family key, nothing left over) and written
// again (the same bytes), and turned into a LOGFONTA (a terminated face of
// at most 31 characters). Reading ends normally or with the invalid-file
// failure.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/exceptions.h"
#include "core/streams.h"
#include "fonts/fontdescriptor.h"

namespace {

using namespace dsq;

[[noreturn]] void fail() {
    std::abort();
}

std::vector<uint8_t> written(FontDescriptorC& d) {
    MemoryOutputStreamC out;
    d.Write(out);
    return {out.Data(), out.Data() + out.Size()};
}

void check(FontDescriptorC& d) {
    const std::vector<uint8_t> first = written(d);
    MemoryInputStreamC in(first.data(), static_cast<uint32_t>(first.size()));
    in.SetShortReadInvalid(true);
    FontDescriptorC back;
    try {
        back.Read(in);
    } catch (...) {
        fail();
    }
    if (in.available + in.limit != 0) fail();
    if (!back.IsEqual(d) || back.familyKey != d.familyKey) fail();
    if (written(back) != first) fail();
    win::LOGFONTA lf;
    d.ToLogFont(lf);
    const void* end = std::memchr(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    if (!end || static_cast<const char*>(end) - lf.lfFaceName > 31) fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    MemoryInputStreamC in(data, static_cast<uint32_t>(size));
    in.SetShortReadInvalid(true);
    try {
        while (in.available + in.limit != 0) {
            FontDescriptorC d;
            d.Read(in);
            check(d);
        }
    } catch (const CFileException& e) {
        if (e.m_cause != CFileException::invalidFile) fail();
    }
    return 0;
}
