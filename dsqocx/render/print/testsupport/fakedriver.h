// A stand-in for the format's own printer driver: the 8423 handler of a
// printer of the GDI layer. It decodes each request, keeps its bytes and
// record, and writes the reply the test chose.
#ifndef DSQ_RENDER_PRINT_TESTSUPPORT_FAKEDRIVER_H
#define DSQ_RENDER_PRINT_TESTSUPPORT_FAKEDRIVER_H

#include <win/escape.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/print/driverrecord.h"

namespace dsq::testsupport {

// The bytes DriverRequestWriter gives for the record.
std::vector<uint8_t> EncodeDriverRecord(const DriverRecord& record);

class FakeDriverC {
  public:
    // Registers as the handler of escape 8423 on the printer; the
    // destructor removes it.
    explicit FakeDriverC(const char* printer);
    ~FakeDriverC();
    FakeDriverC(const FakeDriverC&) = delete;
    FakeDriverC& operator=(const FakeDriverC&) = delete;

    // What the escape answers (above 0: success).
    int result = 1;
    // Whether a successful escape writes the reply; else the buffer is left
    // as it came.
    bool writes = true;
    // The answer a type-0 query gets for each record type (others: 0).
    std::vector<int32_t> accepts = std::vector<int32_t>(8, 0);
    // When set: the reply is these bytes (cut to the buffer) instead of
    // the built one.
    std::vector<uint8_t> rawReply;
    // When set, the reply echoes the request's record (every string).
    bool echo = false;

    // The requests' bytes and their decoded records, oldest first.
    std::vector<std::vector<uint8_t>> requests;
    std::vector<DriverRecord> records;
    int calls = 0;

  private:
    static int handle(void* context, win::HDC dc, int escape, int inSize, const void* in,
                      int outSize, void* out);
    std::string printer_;
};

}  // namespace dsq::testsupport

#endif
