// DCX: a table of up to 1023 PCX page offsets ended by 0. Pages are
// appended at the end of the file, then entered into the table.
#include <algorithm>
#include <cstring>
#include <vector>

#include "bytes.h"
#include "pcx.h"

namespace zf {

namespace {

constexpr uint32_t kMagic = 987654321;
constexpr int32_t kMaxPages = 1023;
constexpr int64_t kSlots = kMaxPages + 1;  // the writer's table: 1023 pages and the closing 0
constexpr int64_t kTableStart = 4;
constexpr int64_t kEndPalette = 769;

class DcxDocument : public PcxPagesDocument {
  public:
    using PcxPagesDocument::PcxPagesDocument;

    int32_t load() {
        Stream& s = ctx_.stream;
        const int64_t length = s.length();
        if (length < kTableStart + 4) return ZF_E_CORRUPT;
        std::vector<uint8_t> table(
            static_cast<size_t>(std::min<int64_t>(length - kTableStart, 4 * kSlots)));
        if (int32_t r = s.readAt(kTableStart, table.data(), table.size())) return r;
        offsets_.clear();
        for (size_t i = 0;; ++i) {
            if (offsets_.size() == kMaxPages) break;
            if (4 * i + 4 > table.size()) return ZF_E_CORRUPT;  // no closing 0
            const uint32_t offset = le32(&table[4 * i]);
            if (offset == 0) break;
            offsets_.push_back(offset);
        }
        const int64_t tableEnd = kTableStart + 4 * (static_cast<int64_t>(offsets_.size()) + 1);
        int64_t first = length;
        for (uint32_t offset : offsets_) {
            if (offset < tableEnd || offset + kPcxHeader > length) return ZF_E_CORRUPT;
            first = std::min<int64_t>(first, offset);
        }
        // Room for the table: slots before the first page, one kept for the 0.
        capacity_ =
            static_cast<int32_t>(std::clamp<int64_t>((first - kTableStart) / 4 - 1, 0, kMaxPages));
        committedEnd_ = length;
        return ZF_OK;
    }

    int32_t create() {
        std::vector<uint8_t> header(static_cast<size_t>(kTableStart + 4 * kSlots), 0);
        put32(header.data(), kMagic);
        if (int32_t r = ctx_.stream.writeAt(0, header.data(), header.size())) return r;
        if (int32_t r = ctx_.stream.flush()) return r;
        capacity_ = kMaxPages;
        committedEnd_ = static_cast<int64_t>(header.size());
        return ZF_OK;
    }

    int32_t pageCount() const override { return static_cast<int32_t>(offsets_.size()); }
    int32_t selectPage(int32_t page) override {
        const int64_t base = offsets_[static_cast<size_t>(page - 1)];
        const int32_t r = parsePcxPage(ctx_.stream, ctx_.limits, base, pageEnd(base), page_);
        return r ? r : ZF_NO_ANNOTATIONS;
    }

    int32_t beginPage(int32_t) override {
        if (pageCount() >= capacity_) return ZF_E_FULL;
        if (int32_t r = repairTail()) return r;
        const int64_t base = ctx_.stream.length();
        if (base > static_cast<int64_t>(UINT32_MAX)) return ZF_E_FULL;
        out_.begin(base);
        return ZF_OK;
    }
    int32_t finishPage() override {
        Stream& s = ctx_.stream;
        int64_t end = 0;
        if (int32_t r = finishOutput(end)) return r;
        // The page is complete before the table names it; the next slot
        // stays 0.
        uint8_t slots[8] = {};
        put32(slots, static_cast<uint32_t>(out_.base()));
        if (int32_t r =
                s.writeAt(kTableStart + 4 * static_cast<int64_t>(offsets_.size()), slots, 8)) {
            return r;
        }
        if (int32_t r = s.flush()) return r;
        offsets_.push_back(static_cast<uint32_t>(out_.base()));
        committedEnd_ = end;
        return ZF_OK;
    }
    int32_t close() override {
        if (int32_t r = repairTail()) return r;
        return ctx_.stream.flush();
    }

  private:
    // A page ends at the next larger offset or at the end of the file.
    int64_t pageEnd(int64_t base) const {
        int64_t end = ctx_.stream.length();
        for (uint32_t offset : offsets_) {
            if (offset > base) end = std::min<int64_t>(end, offset);
        }
        return end;
    }

    // A dropped page leaves bytes after the last page, which would then end
    // there: repeat that page's end palette at the new end of the file.
    int32_t repairTail() {
        Stream& s = ctx_.stream;
        if (s.length() <= committedEnd_ || offsets_.empty()) return ZF_OK;
        const int64_t last = *std::max_element(offsets_.begin(), offsets_.end());
        const int64_t at = committedEnd_ - kEndPalette;
        if (at >= last + kPcxHeader) {
            uint8_t p[kEndPalette];
            if (int32_t r = s.readAt(at, p, sizeof p)) return r;
            if (p[0] == 0x0C) {
                if (int32_t r = s.writeAt(s.length(), p, sizeof p)) return r;
            }
        }
        committedEnd_ = s.length();
        return ZF_OK;
    }

    std::vector<uint32_t> offsets_;
    int32_t capacity_ = 0;
    int64_t committedEnd_ = 0;
};

}  // namespace

int32_t openDcx(DocContext& ctx, bool, std::unique_ptr<FormatDocument>& doc) {
    return makeDocument(ctx, doc, &DcxDocument::load);
}

int32_t createDcx(DocContext& ctx, std::unique_ptr<FormatDocument>& doc) {
    return makeDocument(ctx, doc, &DcxDocument::create);
}

}  // namespace zf
