// Driver replies: the first byte chooses the record type asked, the rest is
// the reply. Whatever the reader keeps writes and reads back equal, and the
// second writing gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/streams.h"
#include "render/print/driverrecord.h"
#include "render/print/testsupport/fakedriver.h"

namespace {

using namespace dsq;
using Bytes = std::vector<uint8_t>;

Bytes write(const DriverRecord& record) {
    return testsupport::EncodeDriverRecord(record);
}

// The caller sets record.recordType first when the bytes are a raw reply, since that is the type
// being asked for.
void read(const uint8_t* data, size_t n, DriverRecord& record) {
    MemoryInputStreamC in(data, static_cast<uint32_t>(n));
    DriverReplyReader(record, in);
}

// A null pointer and an empty string count as equal, and strcmp never receives null.
bool sameString(const char* a, const char* b) {
    return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

// A type without a case, such as 4 or -1, is equal once recordType and fieldCode match.
bool same(const DriverRecord& a, const DriverRecord& b) {
    if (a.recordType != b.recordType || a.fieldCode != b.fieldCode) return false;
    switch (a.recordType) {
        case 0:
            // The casts compare 16 bits, so 0xFFFF and -1 match.
            return a.queryValue == b.queryValue &&
                   static_cast<int16_t>(a.answer) == static_cast<int16_t>(b.answer);
        case 1:
            // Equal counts are settled first because the loop indexes both lists by a's count.
            if (a.list.count != b.list.count) return false;
            for (int i = 0; i < a.list.count; ++i)
                if (a.list.ids[i] != b.list.ids[i] ||
                    !sameString(a.list.strings[i], b.list.strings[i]))
                    return false;
            return true;
        case 2:
            return sameString(a.text, b.text);
        case 3:
            // Compares raw bytes, so any padding in geometry counts too.
            return std::memcmp(&a.geometry, &b.geometry, sizeof a.geometry) == 0;
        case 5:
            return static_cast<int16_t>(a.value) == static_cast<int16_t>(b.value) &&
                   sameString(a.text, b.text);
        case 6:
            return static_cast<int16_t>(a.value) == static_cast<int16_t>(b.value);
        default:
            return true;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    DriverRecord first;
    // The cast is signed: byte 0xFF asks for type -1.
    first.recordType = static_cast<int8_t>(data[0]);
    read(data + 1, size - 1, first);
    const Bytes bytes = write(first);
    // second is not given first's recordType; unless that is the default, same() holds only if
    // reading restores it.
    DriverRecord second;
    read(bytes.data(), bytes.size(), second);
    // Comparing the bytes as well catches differences that same() passes over.
    if (!same(first, second) || write(second) != bytes) std::abort();
    // Freed last, because same() and write() still use the records' contents.
    FreeDriverReply(first);
    FreeDriverReply(second);
    return 0;
}
