/*
 * Plays the driver's side of the escape with the same record reader and writer that the program
 * uses. The constructor registers handle with this object as its context, so the object must
 * outlive any escape sent to its printer. A call is first logged as bytes and as a decoded record,
 * and only then answered according to the public settings.
 */
#include "render/print/testsupport/fakedriver.h"

#include <algorithm>
#include <cstring>

#include "core/streams.h"

namespace dsq::testsupport {

std::vector<uint8_t> EncodeDriverRecord(const DriverRecord& record) {
    MemoryOutputStreamC out;
    DriverRequestWriter(record, out);
    out.Flush();
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Size());
}

FakeDriverC::FakeDriverC(const char* printer) : printer_(printer) {
    win::SetPrinterEscapeHandler(printer_.c_str(), 8423, &FakeDriverC::handle, this);
}

FakeDriverC::~FakeDriverC() {
    win::SetPrinterEscapeHandler(printer_.c_str(), 8423, nullptr, nullptr);
    // The logged records own the strings decoded into them.
    for (DriverRecord& r : records) FreeDriverReply(r);
}

int FakeDriverC::handle(void* context, win::HDC, int escape, int inSize, const void* in,
                        int outSize, void* out) {
    auto& self = *static_cast<FakeDriverC*>(context);
    if (escape != 8423 || inSize < 0 || outSize < 0) return 0;
    ++self.calls;
    const auto* bytes = static_cast<const uint8_t*>(in);
    self.requests.emplace_back(bytes, bytes + inSize);
    DriverRecord request;
    // Stays -1 when no record type could be decoded.
    request.recordType = -1;
    {
        MemoryInputStreamC stream(bytes, static_cast<uint32_t>(inSize));
        DriverReplyReader(request, stream);
    }
    // Copies the pointers only; the list now owns the strings, and an echo reply still uses them
    // below.
    self.records.push_back(request);
    if (self.result <= 0 || !self.writes) return self.result;
    std::vector<uint8_t> reply = self.rawReply;
    if (reply.empty()) {
        DriverRecord answer = self.echo ? request : DriverRecord{};
        if (!self.echo) answer.recordType = request.recordType;
        if (answer.recordType == 0) {
            answer.queryValue = request.queryValue;
            // A queried type beyond the table, such as 8 with eight entries, is answered 0.
            answer.answer =
                request.queryValue < self.accepts.size() ? self.accepts[request.queryValue] : 0;
        }
        reply = EncodeDriverRecord(answer);
    }
    std::memcpy(out, reply.data(), std::min<size_t>(reply.size(), static_cast<size_t>(outSize)));
    return self.result;
}

}  // namespace dsq::testsupport
