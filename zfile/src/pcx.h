// PCX pages, shared by the PCX and DCX documents.
#pragma once

#include <memory>

#include "backend.h"
#include "pixels.h"

namespace zf {

constexpr int64_t kPcxHeader = 128;

// A parsed page: the 128-byte header at `base`, its data up to `end`.
struct PcxPage {
    int64_t base = 0;
    int64_t end = 0;
    int bpp = 0;
    int planes = 0;
    bool compressed = true;
    int32_t bytesPerLine = 0;
    bool rgb = false;  // 8 bits by 3 or 4 planes
    IndexMap map;      // the other layouts
    ImageRecord rec;
};

// Parses the page at base (ZF_E_CORRUPT, ZF_E_LIMIT, ZF_E_UNSUPPORTED for
// layouts not read); an 8-bit single-plane page takes its palette from the
// 769 bytes before `end`.
int32_t parsePcxPage(Stream& s, const Limits& limits, int64_t base, int64_t end, PcxPage& page);
std::unique_ptr<RowReader> makePcxReader(Stream& s, const PcxPage& page);

// The page being written at `base`: the image's rows go out as they come,
// the header once the page is finished.
class PcxPageOutput {
  public:
    void begin(int64_t base) {
        base_ = base;
        end_ = base + kPcxHeader;
    }
    // ZF_E_LIMIT for sizes beyond the header's 16-bit fields.
    int32_t add(const ImageRecord& rec);
    int32_t openWriter(Stream& s, std::unique_ptr<RowWriter>& writer);
    // Writes the header; `end` is the offset after the page.
    int32_t finish(Stream& s, int64_t& end);
    int64_t base() const { return base_; }

  private:
    friend class PcxWriter;
    int64_t base_ = 0;
    int64_t end_ = 0;
    ImageRecord rec_;
};

// The PCX pages of a PCX or DCX document: the selected page is read, the
// page being added is written.
class PcxPagesDocument : public OneImageDocument {
  public:
    using OneImageDocument::OneImageDocument;
    int32_t openReader(int32_t, std::unique_ptr<RowReader>& reader) override {
        reader = makePcxReader(ctx_.stream, page_);
        return ZF_OK;
    }
    int32_t addImage(int32_t, const ImageRecord& rec) override { return out_.add(rec); }
    int32_t openWriter(int32_t, int32_t& option, int32_t&,
                       std::unique_ptr<RowWriter>& writer) override {
        option = ZF_OPTION_DEFAULT;
        return out_.openWriter(ctx_.stream, writer);
    }

  protected:
    const ImageRecord& current() const override { return page_.rec; }
    // Writes the added page's header and hands everything to the stream.
    int32_t finishOutput(int64_t& end) {
        if (int32_t r = out_.finish(ctx_.stream, end)) return r;
        return ctx_.stream.flush();
    }

    PcxPage page_;
    PcxPageOutput out_;
};

}  // namespace zf
