// JPEG: one page of grey or colour (YCbCr, RGB, CMYK) read; one image of
// any type written at the quality given. The signature goes in once the page
// is finished, so an unfinished file carries none.
#include "jpegcodec.h"
#include "librarypage.h"

namespace zf {

namespace {

class JpegDocument : public LibraryPageDocument {
  public:
    using LibraryPageDocument::LibraryPageDocument;

    int32_t load() override {
        const int32_t r = readJpegHeader(ctx_.stream, 0, -1, ctx_.limits, rec_);
        hasPage_ = r == ZF_OK;
        return r;
    }

    int32_t openReader(int32_t, std::unique_ptr<RowReader>& reader) override {
        auto r = std::make_unique<JpegReader>(ctx_.stream, 0, -1, ctx_.limits, &ctx_.progress);
        ImageRecord rec;
        if (int32_t e = r->open(rec)) return e;
        reader = std::move(r);
        return ZF_OK;
    }
    int32_t openWriter(int32_t, int32_t& option, int32_t& quality,
                       std::unique_ptr<RowWriter>& writer) override {
        option = ZF_OPTION_JPEG;
        auto w = std::make_unique<JpegWriter>(newOutput());
        if (int32_t r = w->start(pending_, quality)) return r;
        writer = std::move(w);
        return ZF_OK;
    }

  protected:
    const ImageRecord& current() const override { return rec_; }

  private:
    ImageRecord rec_;
};

}  // namespace

int32_t openJpeg(DocContext& ctx, bool, std::unique_ptr<FormatDocument>& doc) {
    return makeDocument<JpegDocument>(ctx, doc, &JpegDocument::load);
}

int32_t createJpeg(DocContext& ctx, std::unique_ptr<FormatDocument>& doc) {
    return makeDocument<JpegDocument>(ctx, doc);
}

}  // namespace zf
