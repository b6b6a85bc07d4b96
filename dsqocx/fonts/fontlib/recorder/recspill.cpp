// The spill store: 1024-byte pages of a store that the caller reaches
// through two procedures. Page 0 is the root index (the first index page of
// each section), each section index page lists 511 data pages and, in its
// last entry, the next index page of the section. The index page in use is
// held in the recorder's scratch page.
#include <algorithm>
#include <cstring>

#include "fonts/fontlib/recorder/recorder.h"

namespace dsq {

namespace {

constexpr uint32_t kNextIndex = 511;
constexpr uint32_t kMaxPage = 32767;
constexpr uint32_t kIndexSpan = kSpillIndexEntries * kSpillPage;

int16_t* indexEntries(RecorderContext* rc) {
    return reinterpret_cast<int16_t*>(rc->scratch);
}

int32_t flushIndex(RecorderContext* rc) {
    if (!rc->indexChanged) return kRecOk;
    if (int32_t code = SpillRawWrite(rc, rc->scratch, kSpillPage,
                                     static_cast<uint32_t>(rc->indexPage) * kSpillPage))
        return code;
    rc->indexChanged = 0;
    return kRecOk;
}

// Brings index page `page` into the scratch page; a fresh page is cleared.
int32_t loadIndex(RecorderContext* rc, int16_t page, bool fresh) {
    if (rc->indexPage == page && !fresh) return kRecOk;
    if (int32_t code = flushIndex(rc)) return code;
    rc->indexPage = -1;
    if (fresh) {
        std::memset(rc->scratch, 0, kSpillPage);
        rc->indexChanged = 1;
    } else if (int32_t code = SpillRawRead(rc, rc->scratch, kSpillPage,
                                           static_cast<uint32_t>(page) * kSpillPage)) {
        return code;
    }
    rc->indexPage = page;
    return kRecOk;
}

int32_t takePage(RecorderContext* rc, int16_t* page) {
    if (rc->nextSpillPage > kMaxPage) return kRecNoPages;
    *page = static_cast<int16_t>(rc->nextSpillPage++);
    return kRecOk;
}

// Follows entry `entry` of the index page held to the next index page,
// taking a new one when `create` is set.
int32_t followIndex(RecorderContext* rc, uint32_t entry, bool create) {
    int16_t next = indexEntries(rc)[entry];
    if (next > 0) return loadIndex(rc, next, false);
    if (!create) return kRecNotWritten;
    if (int32_t code = takePage(rc, &next)) return code;
    indexEntries(rc)[entry] = next;
    rc->indexChanged = 1;
    return loadIndex(rc, next, true);
}

// Positions the index at the page that holds `offset` of `section`.
int32_t seekSection(RecorderContext* rc, uint32_t section, uint32_t offset, bool create) {
    if (section >= kNextIndex) return kRecNotWritten;
    if (rc->nextSpillPage == 0) {
        if (!create) return kRecNotWritten;
        rc->nextSpillPage = 1;
        if (int32_t code = loadIndex(rc, 0, true)) return code;
    } else if (int32_t code = loadIndex(rc, 0, false)) {
        return code;
    }
    if (int32_t code = followIndex(rc, section, create)) return code;
    for (uint32_t k = offset / kIndexSpan; k > 0; --k) {
        if (int32_t code = followIndex(rc, kNextIndex, create)) return code;
    }
    return kRecOk;
}

template <bool kWrite>
int32_t transfer(RecorderContext* rc, uint32_t section, uint8_t* bytes, uint32_t size,
                 uint32_t offset) {
    if (size == 0) return kRecOk;
    int32_t code = seekSection(rc, section, offset, kWrite);
    while (code == kRecOk && size > 0) {
        const uint32_t entry = (offset / kSpillPage) % kSpillIndexEntries;
        int16_t page = indexEntries(rc)[entry];
        if (page <= 0) {
            if (!kWrite) return kRecNotWritten;
            if ((code = takePage(rc, &page))) break;
            indexEntries(rc)[entry] = page;
            rc->indexChanged = 1;
        }
        const uint32_t at = offset % kSpillPage;
        const uint32_t piece = std::min(size, kSpillPage - at);
        const uint32_t where = static_cast<uint32_t>(page) * kSpillPage + at;
        code =
            kWrite ? SpillRawWrite(rc, bytes, piece, where) : SpillRawRead(rc, bytes, piece, where);
        bytes += piece;
        offset += piece;
        size -= piece;
        if (code == kRecOk && size > 0 && offset % kIndexSpan == 0)
            code = followIndex(rc, kNextIndex, kWrite);
    }
    if (code == kRecOk) code = flushIndex(rc);
    return code;
}

}  // namespace

int32_t SpillRawWrite(RecorderContext* rc, const void* bytes, uint32_t count, uint32_t offset) {
    while (static_cast<uint32_t>(rc->spillSize) < offset) {
        const uint32_t piece = std::min(kSpillPage, offset - static_cast<uint32_t>(rc->spillSize));
        if (!rc->spillWrite ||
            rc->spillWrite(rc->scratch, piece, static_cast<uint32_t>(rc->spillSize), rc->user))
            return kRecSpillWrite;
        rc->spillSize += static_cast<int32_t>(piece);
    }
    if (!rc->spillWrite || rc->spillWrite(bytes, count, offset, rc->user)) return kRecSpillWrite;
    if (offset + count > static_cast<uint32_t>(rc->spillSize))
        rc->spillSize = static_cast<int32_t>(offset + count);
    return kRecOk;
}

int32_t SpillRawRead(RecorderContext* rc, void* bytes, uint32_t count, uint32_t offset) {
    if (uint64_t{offset} + count > static_cast<uint32_t>(rc->spillSize)) return kRecNotWritten;
    if (!rc->spillRead || rc->spillRead(bytes, count, offset, rc->user)) return kRecSpillRead;
    return kRecOk;
}

int32_t SpillWriteSection(RecorderContext* rc, uint32_t section, const void* bytes, uint32_t size,
                          uint32_t offset) {
    return transfer<true>(rc, section, static_cast<uint8_t*>(const_cast<void*>(bytes)), size,
                          offset);
}

int32_t SpillReadSection(RecorderContext* rc, uint32_t section, void* bytes, uint32_t size,
                         uint32_t offset) {
    return transfer<false>(rc, section, static_cast<uint8_t*>(bytes), size, offset);
}

int32_t SpillCopySection(RecorderContext* rc, uint32_t section, uint32_t size, uint32_t offset,
                         uint32_t position) {
    // The data pages go through the scratch page, so the page numbers of each
    // index page are copied out first.
    int16_t pages[kSpillIndexEntries];
    while (size > 0) {
        if (int32_t code = seekSection(rc, section, offset, false)) return code;
        std::memcpy(pages, rc->scratch, sizeof pages);
        if (int32_t code = flushIndex(rc)) return code;
        rc->indexPage = -1;
        do {
            const int16_t page = pages[(offset / kSpillPage) % kSpillIndexEntries];
            if (page <= 0) return kRecNotWritten;
            const uint32_t at = offset % kSpillPage;
            const uint32_t piece = std::min(size, kSpillPage - at);
            if (int32_t code = SpillRawRead(rc, rc->scratch, piece,
                                            static_cast<uint32_t>(page) * kSpillPage + at))
                return code;
            if (!rc->write || rc->write(rc->scratch, piece, position, rc->user))
                return kRecWriteFailed;
            offset += piece;
            position += piece;
            size -= piece;
        } while (size > 0 && offset % kIndexSpan != 0);
    }
    return kRecOk;
}

}  // namespace dsq
