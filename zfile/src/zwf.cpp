// The layered page document: pages of several images at offsets with
// masks, annotations, author and reference page. Every change goes to the
// end of the stream and becomes live through the inactive commit slot.
#include "zwf.h"

#include <algorithm>
#include <cstring>

#include "bytes.h"
#include "pixels.h"

namespace zf {

namespace {

using namespace zwf;

// Upper bound of copyExtent's buffer, so the copy buffer does not grow with the image.
constexpr size_t kCopyBytes = 64 * 1024;

// Changes are made on copies: new chunks are appended, a copy of live_ is pointed at them, and
// commit() makes that copy live. live_, entries_, reference_, author_ and page_ are assigned only
// after the commit has succeeded, so a failed change leaves the object describing the previous
// state. page_ serves reading and annotations, while pending_ collects a page being written, so a
// page can be built without disturbing the selected one.
class ZwfDocument : public FormatDocument {
  public:
    using FormatDocument::FormatDocument;

    int32_t create() {
        Slot slot;
        slot.generation = 1;
        uint8_t header[kHeaderBytes];
        encodeHeader(slot, header);
        if (int32_t r = ctx_.stream.writeAt(0, header, sizeof header)) return r;
        if (int32_t r = ctx_.stream.flush()) return r;
        // The members follow only once the header is flushed; commit() counts generations up from
        // this slot.
        live_ = slot;
        liveIndex_ = 0;
        return ZF_OK;
    }

    int32_t load() {
        Stream& s = ctx_.stream;
        uint8_t h[kHeaderBytes];
        if (int32_t r = s.readAt(0, h, sizeof h)) return r;
        // The CRC at byte 28 covers bytes 0 to 27, so the version, header size and feature words
        // tested next have been verified. The slots are checked separately by decodeSlot.
        if (le32(h + 28) != crc32Of(h, 28)) return ZF_E_CORRUPT;
        if (le16(h + 8) != kMajor) return ZF_E_UNSUPPORTED;
        if (le32(h + 12) < kHeaderBytes) return ZF_E_CORRUPT;
        if (le32(h + 16) & ~kKnownIncompatible) return ZF_E_UNSUPPORTED;
        // Unknown read-only features: the file opens, but nothing is written.
        writeRefused_ = (le32(h + 20) & ~kKnownReadOnly) != 0;
        // The newer valid slot whose references lie inside the file, else the other.
        Slot slots[2];
        bool valid[2];
        for (int i = 0; i < 2; ++i) {
            // The references are looked at only when the slot itself decodes; otherwise its fields
            // mean nothing.
            valid[i] = decodeSlot(h + kSlotOffset[i], slots[i]) && referencesInside(slots[i]);
        }
        int order[2] = {0, 1};
        // With generations 4 and 5 both valid, slot 1 goes first; a tie keeps slot 0.
        if (valid[1] && (!valid[0] || slots[1].generation > slots[0].generation)) {
            order[0] = 1, order[1] = 0;
        }
        int32_t result = ZF_E_CORRUPT;
        for (int i : order) {
            // The older slot gets its turn only when the newer one is invalid. Once a valid slot
            // has been tried, its result is final, and with no valid slot the result stays
            // ZF_E_CORRUPT.
            if (!valid[i]) continue;
            result = adopt(slots[i]);
            if (result == ZF_OK) {
                liveIndex_ = i;
                return ZF_OK;
            }
            break;  // the live state's own chunks fail: the file is damaged
        }
        return result;
    }

    // Reading.
    int32_t pageCount() const override { return static_cast<int32_t>(entries_.size()); }

    // Pages count from 1, and the caller must pass one that exists. ZF_NO_ANNOTATIONS is also a
    // success: the page is selected and current_ is set.
    int32_t selectPage(int32_t page) override {
        // Reset first, so a failed load leaves no page number behind.
        current_ = 0;
        if (int32_t r = loadPage(entries_[static_cast<size_t>(page - 1)], page_)) return r;
        current_ = page;
        return page_.annotations.empty() ? ZF_NO_ANNOTATIONS : ZF_OK;
    }

    int32_t imageCount() const override { return static_cast<int32_t>(page_.images.size()); }
    int32_t annotationCount() const override {
        return static_cast<int32_t>(page_.annotations.size());
    }
    int32_t imageInfo(int32_t image, ImageRecord& record) override {
        // A copy is changed below, not the stored record; openReader still works from the type as
        // stored.
        record = page_.images[static_cast<size_t>(image - 1)].rec;
        // A palette that is the grey ramp of its depth reads as grey, the
        // pixels unchanged (the read-back rule of every format).
        if (record.type == ZF_TYPE_PALETTE4 || record.type == ZF_TYPE_PALETTE8) {
            const int bits = bitsOfType(record.type);
            IndexMap map;
            classifyPalette(record.palette, 1 << bits, bits, map);
            // Only an identity map qualifies, because the indices are handed out untranslated and
            // must already be the grey values.
            if (map.identity && (map.type == ZF_TYPE_GREY4 || map.type == ZF_TYPE_GREY8)) {
                record.type = map.type;
            }
        }
        return ZF_OK;
    }
    int32_t openReader(int32_t image, std::unique_ptr<RowReader>& reader) override {
        return openPayloadReader(ctx_, page_.images[static_cast<size_t>(image - 1)], reader);
    }

    // Writing.
    int32_t beginPage(int32_t flags) override {
        if (writeRefused_) return ZF_E_READONLY;
        // The page limit is tested here, before any payload is written; appendPage does not test
        // it again.
        if (static_cast<int64_t>(entries_.size()) >= ctx_.limits.maxZwfPages) return ZF_E_FULL;
        pending_ = Page{};
        // Only the swap flag is kept from the caller's flags.
        pending_.flags = (flags & ZF_PAGE_SWAP) ? kPageSwap : 0;
        return ZF_OK;
    }

    // Links a mask and its base in both directions. If image 2 is a mask with baseImage 1,
    // images[0] gets maskImage 2. The base must therefore have been added before its mask.
    int32_t addImage(int32_t image, const ImageRecord& record) override {
        StoredImage im;
        im.rec = record;
        pending_.images.push_back(im);
        if (record.role == ZF_ROLE_MASK) {
            pending_.images[static_cast<size_t>(record.baseImage - 1)].rec.maskImage = image;
        }
        return ZF_OK;
    }

    int32_t openWriter(int32_t image, int32_t& option, int32_t& quality,
                       std::unique_ptr<RowWriter>& writer) override {
        // A reference into pending_, so what is settled in it here is what finishPage later
        // encodes.
        StoredImage& im = pending_.images[static_cast<size_t>(image - 1)];
        planPayload(option, im);
        // The caller gets back the option actually planned, which may differ from the one it asked
        // for.
        option = im.rec.option;
        return openPayloadWriter(ctx_, im, quality, writer);
    }

    void dropImage(int32_t image) override {
        // Only the last image can be dropped, as removing an earlier one would shift the numbers
        // that masks and bases use for each other. With three images, a request to drop image 2 is
        // ignored.
        if (pending_.images.size() != static_cast<size_t>(image)) return;
        const ImageRecord& last = pending_.images.back().rec;
        // Undoes the link addImage made, or the base would name a mask that no longer exists.
        if (last.role == ZF_ROLE_MASK) {
            pending_.images[static_cast<size_t>(last.baseImage - 1)].rec.maskImage = 0;
        }
        pending_.images.pop_back();
    }
    void dropPage() override { pending_ = Page{}; }

    int32_t finishPage() override {
        // The payloads are already in the stream by now. The null change leaves the document
        // record as it is.
        const int32_t r = appendPage(pending_, nullptr);
        // Cleared on failure too, so a page that could not be appended has to be begun again.
        pending_ = Page{};
        return r;
    }

    // Nothing is committed here, since each change commits itself; an unfinished pending_ page is
    // never entered in the table.
    int32_t close() override { return ctx_.stream.flush(); }

    // Extras.
    void authorInfo(const char** author, uint16_t* bytes, int32_t* referencePage) const override {
        *author = author_.empty() ? nullptr : author_.c_str();
        *bytes = static_cast<uint16_t>(author_.size());
        *referencePage = static_cast<int32_t>(reference_);
    }

    int32_t annotInfo(int32_t n, ZF_ANNOTINFO_S& info) override {
        if (n < 1 || n > annotationCount()) return ZF_E_ANNOT;
        const StoredAnnotation& a = page_.annotations[static_cast<size_t>(n - 1)];
        info.wordA = a.wordA;
        info.x = a.x;
        info.y = a.y;
        info.width = a.width;
        info.height = a.height;
        // wordB carries the length of the data, which tells the caller how large a buffer
        // annotData will fill.
        info.wordB = static_cast<int32_t>(a.dataLength);
        return ZF_OK;
    }

    int32_t annotData(int32_t n, void* buffer) override {
        if (n < 1 || n > annotationCount()) return ZF_E_ANNOT;
        const StoredAnnotation& a = page_.annotations[static_cast<size_t>(n - 1)];
        // An annotation without data has no extent to read; the buffer is left alone.
        if (a.dataLength == 0) return ZF_OK;
        // The data is read into a temporary and checked first, so the caller's buffer stays
        // untouched when the read or the CRC fails.
        std::vector<uint8_t> data(a.dataLength);
        if (int32_t r =
                ctx_.stream.readAt(static_cast<int64_t>(a.dataOffset), data.data(), data.size())) {
            return r;
        }
        if (crc32Of(data.data(), data.size()) != a.dataCrc) return ZF_E_CORRUPT;
        std::memcpy(buffer, data.data(), data.size());
        return ZF_OK;
    }

    // Needs a selected page, because replacePage writes the entry of current_. The data is
    // appended first and the page record that points to it afterwards.
    int32_t addAnnotation(const ZF_ANNOTINFO_S& info, const void* data, int32_t bytes) override {
        if (writeRefused_) return ZF_E_READONLY;
        if (annotationCount() >= ctx_.limits.maxAnnotations) return ZF_E_LIMIT;
        Page changed = page_;
        StoredAnnotation a;
        a.wordA = info.wordA;
        a.x = info.x;
        a.y = info.y;
        a.width = info.width;
        a.height = info.height;
        a.dataLength = static_cast<uint32_t>(bytes);
        if (bytes > 0) {
            // The current end of the stream is where the data goes, so no existing bytes are
            // overwritten.
            a.dataOffset = static_cast<uint64_t>(ctx_.stream.length());
            a.dataCrc = crc32Of(data, a.dataLength);
            if (int32_t r =
                    ctx_.stream.writeAt(static_cast<int64_t>(a.dataOffset), data, a.dataLength)) {
                return r;
            }
        }
        changed.annotations.push_back(a);
        return replacePage(std::move(changed));
    }

    // The annotation's data stays in the stream; the new page record just no longer refers to it.
    int32_t deleteAnnotation(int32_t n) override {
        if (writeRefused_) return ZF_E_READONLY;
        if (n < 1 || n > annotationCount()) return ZF_E_ANNOT;
        Page changed = page_;
        changed.annotations.erase(changed.annotations.begin() + (n - 1));
        return replacePage(std::move(changed));
    }

    int32_t setReferencePage(int32_t page) override {
        if (writeRefused_) return ZF_E_READONLY;
        // Starting from the live slot carries the page table and its count over unchanged; only
        // the document record is replaced.
        Slot next = live_;
        // The record holds both values, so the current author is written again with the new page.
        if (int32_t r = writeDocInfo(static_cast<uint32_t>(page), author_, next)) return r;
        if (int32_t r = commit(next)) return r;
        reference_ = static_cast<uint32_t>(page);
        return ZF_OK;
    }

    int32_t setAuthor(const char* author, size_t bytes) override {
        if (writeRefused_) return ZF_E_READONLY;
        // A null author clears the name. The bytes are copied before anything is written.
        const std::string text = author ? std::string(author, bytes) : std::string();
        Slot next = live_;
        if (int32_t r = writeDocInfo(reference_, text, next)) return r;
        if (int32_t r = commit(next)) return r;
        author_ = text;
        return ZF_OK;
    }

    int32_t copyPageTo(int32_t page, FormatDocument& target) override {
        // Extents are copied byte for byte, which works only when the target has this same format.
        auto* to = dynamic_cast<ZwfDocument*>(&target);
        if (!to) return ZF_E_UNSUPPORTED;
        if (to->writeRefused_) return ZF_E_READONLY;
        // The target's limits count here, since it is the one that grows.
        if (static_cast<int64_t>(to->entries_.size()) >= to->ctx_.limits.maxZwfPages) {
            return ZF_E_FULL;
        }
        // Loaded into a local page, so the source's selected page does not change.
        Page copy;
        if (int32_t r = loadPage(entries_[static_cast<size_t>(page - 1)], copy)) return r;
        // Every extent, checked as it goes over.
        uint64_t total = 0, done = 0;
        for (const StoredImage& im : copy.images) total += im.dataLength;
        for (const StoredAnnotation& a : copy.annotations) total += a.dataLength;
        int32_t shown = -1;
        auto progress = [&](uint64_t n) -> int32_t {
            done += n;
            // With 200 bytes in total, 50 done gives 25. A page without any payload reports 100 at
            // once.
            const int32_t percent =
                total ? static_cast<int32_t>(std::min<uint64_t>(100, done * 100 / total)) : 100;
            // Reports only when the percentage changes. shown starts at -1, so the first call gets
            // through even at 0. A nonzero result from the report ends the copy.
            if (percent == shown) return ZF_OK;
            shown = percent;
            return ctx_.progress.report(percent);
        };
        if (int32_t r = progress(0)) return r;
        for (StoredImage& im : copy.images) {
            uint64_t offset = 0;
            if (int32_t r =
                    copyExtent(*to, im.dataOffset, im.dataLength, im.dataCrc, offset, progress)) {
                return r;
            }
            // The record now points into the target's stream; length and CRC stay valid because
            // the bytes are the same.
            im.dataOffset = offset;
        }
        for (StoredAnnotation& a : copy.annotations) {
            if (a.dataLength == 0) continue;
            uint64_t offset = 0;
            if (int32_t r =
                    copyExtent(*to, a.dataOffset, a.dataLength, a.dataCrc, offset, progress)) {
                return r;
            }
            a.dataOffset = offset;
        }
        // The author goes into a target without one; the reference page
        // moves with its page.
        const uint32_t targetPage = static_cast<uint32_t>(to->entries_.size()) + 1;
        // Starts from the target's own values, so that changing one of them keeps the other.
        DocChange change{to->reference_, to->author_};
        const bool newAuthor = to->author_.empty() && !author_.empty();
        const bool newReference = reference_ == static_cast<uint32_t>(page);
        if (newAuthor) change.author = author_;
        // This replaces a reference page the target may already have.
        if (newReference) change.reference = targetPage;
        // Without a change no document record is written. With one, page and record become live in
        // the same commit.
        return to->appendPage(copy, newAuthor || newReference ? &change : nullptr);
    }

  private:
    // Both fields are always written together, so a change must carry the value that stays as well
    // as the new one.
    struct DocChange {
        uint32_t reference;
        std::string author;
    };

    bool referencesInside(const Slot& s) const {
        const uint64_t length = static_cast<uint64_t>(ctx_.stream.length());
        auto inside = [&](uint64_t offset, uint64_t bytes) {
            // The size is compared with what remains after the offset, as offset + bytes could
            // wrap around. The offset must be tested against the length first, or the subtraction
            // itself would wrap. With a length of 1000 and an offset of 900, up to 100 bytes fit.
            return offset >= static_cast<uint64_t>(kHeaderBytes) && offset <= length &&
                   bytes <= length - offset;
        };
        if (s.count > s.capacity) return false;
        // The whole capacity must fit, not just the live entries, because appendPage writes into
        // the spare ones.
        if (s.capacity > 0 &&
            !inside(s.table, kChunkHeaderBytes + uint64_t{kTableEntryBytes} * s.capacity)) {
            return false;
        }
        // Offset 0 means that there is no table, and likewise no document record below; a size
        // that contradicts this is rejected.
        if (s.capacity == 0 && s.table != 0) return false;
        if (s.doc != 0 && !inside(s.doc, kChunkHeaderBytes + uint64_t{s.docLength})) return false;
        if (s.doc == 0 && s.docLength != 0) return false;
        return true;
    }

    // Reads a chunk's header: ZF_E_CORRUPT unless it has `tag` and `length`.
    int32_t chunkHeader(uint64_t offset, uint32_t tag, uint64_t length, uint32_t& crc) {
        uint8_t h[kChunkHeaderBytes];
        if (int32_t r = ctx_.stream.readAt(static_cast<int64_t>(offset), h, sizeof h)) return r;
        // The header is four words: tag, payload length, CRC and a zero. The payload is not read
        // here, so checking it against the CRC is left to the caller.
        if (le32(h) != tag || le32(h + 4) != length || le32(h + 12) != 0) return ZF_E_CORRUPT;
        crc = le32(h + 8);
        return ZF_OK;
    }

    // Takes the state of a slot whose references lie inside the file.
    int32_t adopt(const Slot& s) {
        // Tested before the count is used to size any buffer. From here on everything is decoded
        // into locals, and the members are assigned at the end, so a failure leaves them as they
        // were.
        if (s.count > static_cast<uint32_t>(ctx_.limits.maxZwfPages)) return ZF_E_LIMIT;
        std::vector<TableEntry> entries;
        if (s.capacity > 0) {
            uint32_t zero = 0;
            if (int32_t r = chunkHeader(s.table, kTableTag, uint64_t{kTableEntryBytes} * s.capacity,
                                        zero)) {
                return r;
            }
            // A table's header carries no CRC, because entries are later added in place. The
            // slot's tableCrc protects the live entries instead.
            if (zero != 0) return ZF_E_CORRUPT;
            // Only the live entries are read; the spare ones may hold anything, such as an entry
            // whose commit never happened.
            std::vector<uint8_t> bytes(static_cast<size_t>(kTableEntryBytes) * s.count);
            if (int32_t r = ctx_.stream.readAt(static_cast<int64_t>(s.table + kChunkHeaderBytes),
                                               bytes.data(), bytes.size())) {
                return r;
            }
            if (crc32Of(bytes.data(), bytes.size()) != s.tableCrc) return ZF_E_CORRUPT;
            const uint64_t length = static_cast<uint64_t>(ctx_.stream.length());
            entries.resize(s.count);
            for (uint32_t i = 0; i < s.count; ++i) {
                entries[i] = decodeEntry(bytes.data() + kTableEntryBytes * i);
                const TableEntry& e = entries[i];
                // Checked for every page now, so loadPage can later size its buffer by the entry's
                // length.
                if (e.offset < static_cast<uint64_t>(kHeaderBytes) || e.offset > length ||
                    kChunkHeaderBytes + uint64_t{e.length} > length - e.offset) {
                    return ZF_E_CORRUPT;
                }
            }
        }
        uint32_t reference = 0;
        std::string author;
        if (s.doc != 0) {
            uint32_t crc = 0;
            if (int32_t r = chunkHeader(s.doc, kDocTag, s.docLength, crc)) return r;
            // The record starts with two words, the reference page and the author's length.
            if (s.docLength < 8) return ZF_E_CORRUPT;
            std::vector<uint8_t> bytes(s.docLength);
            if (int32_t r = ctx_.stream.readAt(static_cast<int64_t>(s.doc + kChunkHeaderBytes),
                                               bytes.data(), bytes.size())) {
                return r;
            }
            if (crc32Of(bytes.data(), bytes.size()) != crc) return ZF_E_CORRUPT;
            reference = le32(bytes.data());
            const uint32_t authorBytes = le32(bytes.data() + 4);
            // The author must fill the rest exactly: a record of 13 bytes needs an author length
            // of 5. Reference 0 passes; any other value must be an existing page.
            if (authorBytes != s.docLength - 8 || reference > s.count) return ZF_E_CORRUPT;
            if (authorBytes > static_cast<uint32_t>(ctx_.limits.maxAuthorBytes)) return ZF_E_LIMIT;
            author.assign(reinterpret_cast<const char*>(bytes.data() + 8), authorBytes);
            // The author is handed out as a C string: it ends at its first NUL.
            author.resize(std::strlen(author.c_str()));
        }
        live_ = s;
        entries_ = std::move(entries);
        reference_ = reference;
        author_ = std::move(author);
        return ZF_OK;
    }

    // Works on any page and leaves current_ alone, so both selectPage and copyPageTo can use it.
    // The CRC is checked before decodePage sees the bytes.
    int32_t loadPage(const TableEntry& e, Page& page) {
        uint32_t crc = 0;
        if (int32_t r = chunkHeader(e.offset, kPageTag, e.length, crc)) return r;
        std::vector<uint8_t> bytes(e.length);
        if (int32_t r = ctx_.stream.readAt(static_cast<int64_t>(e.offset + kChunkHeaderBytes),
                                           bytes.data(), bytes.size())) {
            return r;
        }
        if (crc32Of(bytes.data(), bytes.size()) != crc) return ZF_E_CORRUPT;
        return decodePage(bytes.data(), bytes.size(), ctx_.limits, ctx_.stream.length(), page);
    }

    // Writes a chunk at the end of the stream; its offset goes to `offset`.
    int32_t writeChunk(uint32_t tag, const std::vector<uint8_t>& payload, bool checksum,
                       uint64_t& offset) {
        Stream& s = ctx_.stream;
        const int64_t at = s.length();
        // Zeroed so that the fourth word is 0, as chunkHeader demands.
        uint8_t h[kChunkHeaderBytes] = {};
        put32(h, tag);
        put32(h + 4, static_cast<uint32_t>(payload.size()));
        // Without a checksum the field is 0, which adopt expects of a table.
        put32(h + 8, checksum ? crc32Of(payload.data(), payload.size()) : 0);
        if (int32_t r = s.writeAt(at, h, sizeof h)) return r;
        if (int32_t r = s.writeAt(at + kChunkHeaderBytes, payload.data(), payload.size())) return r;
        offset = static_cast<uint64_t>(at);
        return ZF_OK;
    }

    // Changes only `next`; the record counts once the caller commits that slot. docLength has to
    // match the chunk's header, or the next load rejects the record.
    int32_t writeDocInfo(uint32_t reference, const std::string& author, Slot& next) {
        const std::vector<uint8_t> payload = encodeDocInfo(reference, author);
        next.docLength = static_cast<uint32_t>(payload.size());
        return writeChunk(kDocTag, payload, true, next.doc);
    }

    // Covers the encoded live entries only, exactly the bytes adopt reads back, so spare entries
    // do not affect it.
    static uint32_t tableCrc(const std::vector<TableEntry>& entries) {
        std::vector<uint8_t> bytes(kTableEntryBytes * entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            encodeEntry(entries[i], bytes.data() + kTableEntryBytes * i);
        }
        return crc32Of(bytes.data(), bytes.size());
    }

    // A new table of `capacity` entries at the end of the stream.
    int32_t writeTable(const std::vector<TableEntry>& entries, uint32_t capacity, Slot& next) {
        // Entries beyond the given ones are zero. The capacity must be at least the number of
        // entries. count and tableCrc of `next` are left to the caller.
        std::vector<uint8_t> payload(static_cast<size_t>(kTableEntryBytes) * capacity, 0);
        for (size_t i = 0; i < entries.size(); ++i) {
            encodeEntry(entries[i], payload.data() + kTableEntryBytes * i);
        }
        if (int32_t r = writeChunk(kTableTag, payload, false, next.table)) return r;
        next.capacity = capacity;
        return ZF_OK;
    }

    // Makes `next` the live state: everything it refers to reaches the
    // stream first, then the inactive slot.
    int32_t commit(Slot next) {
        Stream& s = ctx_.stream;
        // A generation that wrapped to 0 would lose against the old slot on the next load.
        if (live_.generation == UINT64_MAX) return ZF_E_LIMIT;
        next.generation = live_.generation + 1;
        // Without this flush the slot could be stored before the chunks it names.
        if (int32_t r = s.flush()) return r;
        uint8_t slot[kSlotBytes];
        encodeSlot(next, slot);
        // The live slot is never overwritten, so if this write is cut short, load can still fall
        // back on the previous state.
        const int inactive = 1 - liveIndex_;
        if (int32_t r = s.writeAt(kSlotOffset[inactive], slot, sizeof slot)) return r;
        if (int32_t r = s.flush()) return r;
        // Reached only after the second flush, when the new slot has been stored.
        live_ = next;
        liveIndex_ = inactive;
        return ZF_OK;
    }

    // Appends a page whose payloads are written, perhaps with a new
    // document record, in one commit.
    int32_t appendPage(const Page& page, const DocChange* change) {
        uint64_t offset = 0;
        const std::vector<uint8_t> payload = encodePage(page);
        if (int32_t r = writeChunk(kPageTag, payload, true, offset)) return r;
        const TableEntry entry{offset, static_cast<uint32_t>(payload.size())};
        std::vector<TableEntry> entries = entries_;
        entries.push_back(entry);
        Slot next = live_;
        const uint32_t count = static_cast<uint32_t>(entries_.size());
        // With 5 pages and a capacity of 8, the entry goes into the sixth place of the existing
        // table. With 8 of 8 used, the whole table is written anew at the end with at least twice
        // the capacity. The max covers a document that has no table yet.
        if (count < live_.capacity) {
            // The spare entry after the live ones: no live state names it.
            uint8_t bytes[kTableEntryBytes];
            encodeEntry(entry, bytes);
            const int64_t at =
                static_cast<int64_t>(live_.table + kChunkHeaderBytes + kTableEntryBytes * count);
            if (int32_t r = ctx_.stream.writeAt(at, bytes, sizeof bytes)) return r;
        } else {
            const uint32_t capacity = std::max(kFirstCapacity, 2 * live_.capacity);
            if (int32_t r = writeTable(entries, capacity, next)) return r;
        }
        next.count = count + 1;
        // The previous slot keeps its own count and CRC, so it still matches the shared table
        // after an entry was added behind its last one.
        next.tableCrc = tableCrc(entries);
        if (change) {
            // Goes into the same slot as the page, so a load sees both changes or neither.
            if (int32_t r = writeDocInfo(change->reference, change->author, next)) return r;
        }
        if (int32_t r = commit(next)) return r;
        entries_ = std::move(entries);
        if (change) {
            reference_ = change->reference;
            author_ = change->author;
        }
        return ZF_OK;
    }

    // Replaces the selected page by `page` (a new PAGE and a new table).
    int32_t replacePage(Page page) {
        uint64_t offset = 0;
        const std::vector<uint8_t> payload = encodePage(page);
        if (int32_t r = writeChunk(kPageTag, payload, true, offset)) return r;
        std::vector<TableEntry> entries = entries_;
        // current_ must name a selected page; at 0 the index would be out of range.
        entries[static_cast<size_t>(current_ - 1)] =
            TableEntry{offset, static_cast<uint32_t>(payload.size())};
        Slot next = live_;
        // A full new table is needed, because overwriting the entry in place would break the CRC
        // of the slot that is still live. The count stays that of the live slot.
        if (int32_t r = writeTable(entries, live_.capacity, next)) return r;
        next.tableCrc = tableCrc(entries);
        if (int32_t r = commit(next)) return r;
        entries_ = std::move(entries);
        // The selected page follows the change, so annotation counts and numbers are right for the
        // next call.
        page_ = std::move(page);
        return ZF_OK;
    }

    // Copies an extent to the end of the target's stream, checking its CRC.
    template <typename Progress>
    int32_t copyExtent(ZwfDocument& to, uint64_t from, uint64_t length, uint32_t expected,
                       uint64_t& offset, Progress& progress) {
        Stream& out = to.ctx_.stream;
        const int64_t base = out.length();
        // Short extents get a buffer of their own size; an empty one gets none, and the loop does
        // not run.
        std::vector<uint8_t> buf(static_cast<size_t>(std::min<uint64_t>(kCopyBytes, length)));
        uint32_t crc = 0;
        for (uint64_t at = 0; at < length;) {
            // An extent of 150000 bytes goes over in pieces of 65536, 65536 and 18928.
            const size_t k = static_cast<size_t>(std::min<uint64_t>(buf.size(), length - at));
            if (int32_t r = ctx_.stream.readAt(static_cast<int64_t>(from + at), buf.data(), k)) {
                return r;
            }
            // Each piece continues the CRC of those before it, giving the CRC of the whole extent.
            crc = crc32Of(buf.data(), k, crc);
            if (int32_t r = out.writeAt(base + static_cast<int64_t>(at), buf.data(), k)) return r;
            at += k;
            if (int32_t r = progress(k)) return r;
        }
        // Known only after the last piece, when the bytes are already in the target. On a mismatch
        // the offset is not handed out, so no page there refers to them.
        if (crc != expected) return ZF_E_CORRUPT;
        offset = static_cast<uint64_t>(base);
        return ZF_OK;
    }

    Slot live_;
    int liveIndex_ = 0;  // the slot that holds live_
    // Set by load for unknown read-only features; the methods that change the document test it
    // before writing.
    bool writeRefused_ = false;
    std::vector<TableEntry> entries_;
    // Counts from 1; 0 when the document has no record naming one.
    uint32_t reference_ = 0;
    std::string author_;

    Page page_;  // the selected page
    // Number of the selected page from 1, or 0 while none is selected.
    int32_t current_ = 0;
    Page pending_;  // the page being written
};

}  // namespace

// The unnamed flag has no effect here; whether changes are refused follows from the feature bits
// that load reads.
int32_t openZwf(DocContext& ctx, bool, std::unique_ptr<FormatDocument>& doc) {
    return makeDocument(ctx, doc, &ZwfDocument::load);
}

int32_t createZwf(DocContext& ctx, std::unique_ptr<FormatDocument>& doc) {
    return makeDocument(ctx, doc, &ZwfDocument::create);
}

}  // namespace zf
