// The GDI port's channel to the format's own printer driver: escape 8423,
// asked for once per port and only on printer ports.
#include <afx/dc.h>
#include <win/escape.h>

#include <algorithm>
#include <iterator>
#include <memory>

#include "core/streams.h"
#include "render/port/gdiport.h"
#include "render/print/driverrecord.h"

namespace dsq {

namespace {

constexpr int kDriverEscape = 8423;

// Copies the scalar fields of a decoded reply into the caller's record;
// the caller's strings and blocks stay the caller's.
void takeScalars(DriverRecord& record, const DriverRecord& reply) {
    record.recordType = reply.recordType;
    record.fieldCode = reply.fieldCode;
    record.queryValue = reply.queryValue;
    record.answer = reply.answer;
    record.list.count = reply.list.count;
    std::copy(std::begin(reply.list.ids), std::end(reply.list.ids), record.list.ids);
    record.geometry = reply.geometry;
    record.value = reply.value;
}

}  // namespace

int32_t GdiDrawPortC::QueryDriverEscape() {
    if (escapeAsked != 0) return escapeAnswered;
    escapeAsked = 1;
    if (kind != DrawPortKind::Printer) {
        escapeAnswered = 0;
        return 0;
    }
    const int32_t asked = kDriverEscape;
    escapeAnswered = win::ExtEscape(dc != nullptr ? dc->m_hDC : nullptr, win::QUERYESCSUPPORT, 4,
                                    reinterpret_cast<const char*>(&asked), 0, nullptr);
    return escapeAnswered;
}

int32_t GdiDrawPortC::DriverAccepts(int32_t recordType) {
    if (QueryDriverEscape() == 0) return 0;
    DriverRecord query;
    query.recordType = 0;
    query.queryValue = static_cast<uint16_t>(recordType);
    return CallDriverEscape(query) == 0 ? query.answer : 0;
}

int16_t GdiDrawPortC::CallDriverEscape(DriverRecord& record) {
    if (QueryDriverEscape() == 0) return -1;
    MemoryOutputStreamC request;
    DriverRequestWriter(record, request);
    request.Flush();
    const uint32_t n = request.Size();
    // A buffer of its own, zero-filled: a driver that writes nothing gives
    // zeros, never the request.
    std::unique_ptr<char[]> reply(new char[n]());
    const int r = win::ExtEscape(dc != nullptr ? dc->m_hDC : nullptr, kDriverEscape,
                                 static_cast<int>(n), reinterpret_cast<const char*>(request.Data()),
                                 static_cast<int>(n), reply.get());
    if (r <= 0) return -1;
    MemoryInputStreamC in(reply.get(), n);
    DriverRecord decoded;
    takeScalars(decoded, record);
    DriverReplyReader(decoded, in);
    takeScalars(record, decoded);
    FreeDriverReply(decoded);
    return 0;
}

}  // namespace dsq
