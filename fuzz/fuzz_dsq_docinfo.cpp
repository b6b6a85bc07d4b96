// The document information record read from hostile bytes, as a chunk
// stream hands them out (a short read is an invalid file), unbuffered and
// through a small buffer: both reads agree. A record that reads is written,
// read back to the same fields and written again to the same bytes. No
// single allocation while a record is handled may exceed the input's size by
// more than 64 KB (set DSQ_FUZZ_ALLOC_REPORT to see the largest excess at
// exit).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/exceptions.h"
#include "core/model/docinfo.h"
#include "core/streams.h"
#include "core/testsupport/memoryfile.h"

// The sanitizers' allocation hooks, where a sanitizer is linked.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*,
                                                                          size_t),
                                                         void (*onFree)(const volatile void*))
    __attribute__((weak));

namespace {

using namespace dsq;
using Bytes = std::vector<uint8_t>;

constexpr size_t kAllowance = 64u << 10;

bool watching = false;
size_t largest = 0;
long long worstExcess = -(1ll << 62);

void onMalloc(const volatile void*, size_t n) {
    if (watching && n > largest) largest = n;
}
void onFree(const volatile void*) {}

void report() {
    if (std::getenv("DSQ_FUZZ_ALLOC_REPORT") != nullptr) {
        std::fprintf(stderr, "largest allocation above the input: %lld bytes\n", worstExcess);
    }
}

const bool hooked = [] {
    if (__sanitizer_install_malloc_and_free_hooks == nullptr) return false;
    __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
    std::atexit(report);
    return true;
}();

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_dsq_docinfo: %s\n", what);
    std::abort();
}

// Reads the record; false on the invalid-file failure, the only one allowed.
bool readRecord(DocumentInfoC& info, InputStreamI& stream) {
    try {
        info.Read(stream);
        return true;
    } catch (const CFileException& e) {
        if (e.m_cause != CFileException::invalidFile || e.m_lOsError != -1) fail("other failure");
        return false;
    }
}

Bytes written(DocumentInfoC& info) {
    MemoryOutputStreamC out;
    info.Write(out);
    return {out.Data(), out.Data() + out.Size()};
}

bool sameDescriptors(const DocumentInfoC& a, const DocumentInfoC& b) {
    if (a.descriptors.size() != b.descriptors.size()) return false;
    for (size_t k = 0; k < a.descriptors.size(); ++k) {
        const ClassDescriptorC& x = a.descriptors[k];
        const ClassDescriptorC& y = b.descriptors[k];
        if (x.tag != y.tag || x.flags != y.flags || x.size != y.size) return false;
    }
    return true;
}

bool sameFields(DocumentInfoC& a, DocumentInfoC& b) {
    if (a.FieldCount() != b.FieldCount()) return false;
    for (int32_t k = 0; k < a.FieldCount(); ++k) {
        if (a.GetField(k) != b.GetField(k)) return false;
    }
    return true;
}

bool sameBits(const BitSetC& a, const BitSetC& b) {
    return a.BitCount() == b.BitCount() && Bytes(a.Bytes(), a.Bytes() + a.ByteCount()) ==
                                               Bytes(b.Bytes(), b.Bytes() + b.ByteCount());
}

void roundTrip(DocumentInfoC& info) {
    const Bytes first = written(info);
    DocumentInfoC back;
    MemoryInputStreamC in(first.data(), static_cast<uint32_t>(first.size()));
    in.SetShortReadInvalid(true);
    if (!readRecord(back, in)) fail("own record refused");
    if (in.available + in.limit != 0) fail("own record not read to its end");
    for (int k = 0; k < 4; ++k) {
        if (!(back.versions[k] == info.versions[k])) fail("triple");
    }
    if (!sameBits(back.flagBlock, info.flagBlock) ||
        !sameBits(back.versionRecord.flagBlock, info.versionRecord.flagBlock)) {
        fail("flag block");
    }
    if (back.headerValue != info.headerValue || back.wideText != info.wideText) fail("header");
    if (!sameDescriptors(back, info)) fail("descriptors");
    if (!sameFields(back, info)) fail("fields");
    if (back.DataSize() != info.DataSize() ||
        Bytes(back.Data(), back.Data() + back.DataSize()) !=
            Bytes(info.Data(), info.Data() + info.DataSize())) {
        fail("data block");
    }
    if (written(back) != first) fail("second write differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    largest = 0;
    watching = hooked;
    {
        const Bytes bytes(data, data + size);
        DocumentInfoC plain;
        MemoryInputStreamC unbuffered(bytes.data(), static_cast<uint32_t>(bytes.size()));
        unbuffered.SetShortReadInvalid(true);
        const bool read = readRecord(plain, unbuffered);

        testsupport::MemoryFileC file(bytes);
        FileInputStreamC buffered(file, 16);
        buffered.DiscardBuffer();
        buffered.SetShortReadInvalid(true);
        DocumentInfoC viaBuffer;
        if (readRecord(viaBuffer, buffered) != read) fail("the two reads disagree");
        if (read) {
            if (written(plain) != written(viaBuffer)) fail("the two reads differ");
            roundTrip(plain);
        }
    }
    watching = false;
    if (hooked) {
        const long long excess = static_cast<long long>(largest) - static_cast<long long>(size);
        if (excess > worstExcess) worstExcess = excess;
        if (largest > size + kAllowance) fail("allocation beyond the input's size");
    }
    return 0;
}
