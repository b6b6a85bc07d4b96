// A print server's answer listing its queues: the IPP message as libcups
// reads it off the connection, then the queues taken from it and what the
// spooler makes of each (data file, profile field).
#include <cups/cups.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "queues.h"

namespace {

struct Bytes {
    const uint8_t* data;
    size_t size;
};

ssize_t readBytes(void* context, ipp_uchar_t* buffer, size_t wanted) {
    Bytes* b = static_cast<Bytes*>(context);
    const size_t n = wanted < b->size ? wanted : b->size;
    std::memcpy(buffer, b->data, n);
    b->data += n;
    b->size -= n;
    return ssize_t(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes bytes{data, size};
    ipp_t* answer = ippNew();
    ippReadIO(&bytes, readBytes, 1, nullptr, answer);
    for (const win::gdi::Queue& q : win::gdi::queuesFromIpp(answer, "default")) {
        const std::string field = q.profileDriver();
        if (q.name.empty() || q.name.size() > 127 || q.driver.size() > 255 ||
            q.dataFile.size() > 128 || q.dataFile.find_first_of("/\\,=") != std::string::npos ||
            field.empty() || q.dpiX < 72 || q.dpiX > 600 || q.paperWidth < 100)
            std::abort();
    }
    ippDelete(answer);
    return 0;
}
