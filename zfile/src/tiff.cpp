// TIFF: the pages of the main directory chain (thumbnails and masks
// skipped) read through libtiff; pages written one directory each, appended
// to the chain.
//
// Reading and writing use separate handles: the read handle is closed when
// a page is written and opened again when a page is selected. A page that
// is dropped before its directory is written is abandoned: its handle is
// closed with everything libtiff still writes dropped, so the chain never
// names it.
#include <algorithm>
#include <vector>

#include "tiffcodec.h"

namespace zf {

namespace {

constexpr int32_t kProgressPages = 64;

class TiffDocument : public FormatDocument {
  public:
    using FormatDocument::FormatDocument;

    int32_t load(bool writable) {
        if (int32_t r = ensureReadHandle()) return r;
        TIFF* tif = in_->tif();
        const tdir_t total = TIFFNumberOfDirectories(tif);
        const bool report = total >= kProgressPages;
        int32_t shown = -1;
        for (tdir_t d = 0;; ++d) {
            if (d > 0 && !TIFFReadDirectory(tif)) {
                // The pages before a directory that does not read stay
                // readable; pages appended after it would not be.
                broken_ = true;
                break;
            }
            directories_ = d + 1;
            uint32_t kind = 0;
            TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &kind);
            if ((kind & (FILETYPE_REDUCEDIMAGE | FILETYPE_MASK)) == 0) {
                if (static_cast<int64_t>(pages_.size()) >= ctx_.limits.maxPages) return ZF_E_LIMIT;
                pages_.push_back(d);
            }
            if (report) {
                const int32_t percent =
                    static_cast<int32_t>(std::min<int64_t>(100, int64_t{100} * (d + 1) / total));
                if (percent != shown) {
                    if (int32_t r = ctx_.progress.report(percent)) return r;
                    shown = percent;
                }
            }
            if (TIFFLastDirectory(tif)) break;
        }
        broken_ = broken_ || (writable && !readsStrictly());
        current_ = -1;
        return ZF_OK;
    }

    int32_t create() {
        fresh_ = true;
        return ZF_OK;
    }

    int32_t pageCount() const override { return static_cast<int32_t>(pages_.size()); }

    int32_t selectPage(int32_t page) override {
        current_ = -1;
        if (int32_t r = ensureReadHandle()) return r;
        if (!TIFFSetDirectory(in_->tif(), pages_[static_cast<size_t>(page - 1)])) {
            return in_->fault(ZF_E_CORRUPT);
        }
        if (int32_t r = readTiffLayout(*in_, ctx_.limits, layout_)) return r;
        current_ = page;
        return ZF_NO_ANNOTATIONS;
    }

    int32_t imageCount() const override { return 1; }
    int32_t imageInfo(int32_t, ImageRecord& record) override {
        record = layout_.rec;
        return ZF_OK;
    }
    int32_t openReader(int32_t, std::unique_ptr<RowReader>& reader) override {
        if (!in_ || current_ < 0) return ZF_E_STATE;
        return makeTiffReader(*in_, layout_, reader);
    }

    int32_t beginPage(int32_t) override {
        if (broken_) return ZF_E_CORRUPT;
        if (static_cast<int64_t>(pages_.size()) >= ctx_.limits.maxPages) return ZF_E_FULL;
        in_.reset();
        current_ = -1;
        return ZF_OK;
    }

    int32_t addImage(int32_t, const ImageRecord& record) override {
        pending_ = record;
        return ZF_OK;
    }

    int32_t openWriter(int32_t, int32_t& option, int32_t& quality,
                       std::unique_ptr<RowWriter>& writer) override {
        if (!out_) {
            // A new file gets its header, without signature until a page is
            // in; an existing one is appended to.
            const int32_t r = TiffHandle::open(ctx_.stream, 0, -1, fresh_ ? "wl" : "a", ctx_.limits,
                                               fresh_, out_);
            if (r) return r;
        }
        started_ = true;
        TiffImagePlan plan;
        plan.compression = tiffCompressionFor(option, pending_.type);
        plan.quality = quality;
        option = optionOfTiffCompression(plan.compression);
        return beginTiffImage(*out_, pending_, plan, writer);
    }

    void dropImage(int32_t) override { abandon(); }
    void dropPage() override { abandon(); }

    int32_t finishPage() override {
        if (!out_) return ZF_E_STATE;
        out_->clearErrors();
        if (!TIFFWriteDirectory(out_->tif())) {
            const int32_t r = out_->fault();
            abandon();
            return r;
        }
        if (int32_t r = out_->window().release()) return r;
        if (int32_t r = ctx_.stream.flush()) return r;
        fresh_ = false;
        started_ = false;
        pages_.push_back(directories_++);
        return ZF_OK;
    }

    int32_t close() override {
        if (out_) {
            const int32_t r = out_->close();
            out_.reset();
            if (r) return r;
        }
        return ctx_.stream.flush();
    }

  private:
    // Pages are appended only to a chain whose every directory loads whole
    // without an error: bytes appended could otherwise complete what a
    // damaged directory refers to past the end, and change what it says.
    bool readsStrictly() {
        std::unique_ptr<TiffHandle> strict;
        if (TiffHandle::open(ctx_.stream, 0, -1, "r", ctx_.limits, false, strict)) return false;
        while (!TIFFLastDirectory(strict->tif())) {
            if (!TIFFReadDirectory(strict->tif())) return false;
        }
        return !strict->reportedError();
    }

    int32_t ensureReadHandle() {
        if (in_) return ZF_OK;
        return TiffHandle::open(ctx_.stream, 0, -1, "rO", ctx_.limits, false, in_);
    }

    // Forgets the page being written: libtiff's handle goes, and with it
    // the directory it would still write.
    void abandon() {
        if (started_) out_.reset();
        started_ = false;
    }

    std::unique_ptr<TiffHandle> in_;
    std::unique_ptr<TiffHandle> out_;
    std::vector<tdir_t> pages_;  // directory number of each page
    tdir_t directories_ = 0;     // directories in the main chain
    TiffLayout layout_;
    int32_t current_ = -1;  // page whose layout is loaded
    bool fresh_ = false;    // no directory written yet
    bool broken_ = false;   // the chain has a directory that does not read cleanly
    bool started_ = false;  // the page being written has tags or rows
    ImageRecord pending_;
};

}  // namespace

int32_t openTiff(DocContext& ctx, bool writable, std::unique_ptr<FormatDocument>& doc) {
    auto d = std::make_unique<TiffDocument>(ctx);
    if (int32_t r = d->load(writable)) return r;
    doc = std::move(d);
    return ZF_OK;
}

int32_t createTiff(DocContext& ctx, std::unique_ptr<FormatDocument>& doc) {
    return makeDocument(ctx, doc, &TiffDocument::create);
}

}  // namespace zf
