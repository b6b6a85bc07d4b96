// A one-page format written through a codec library: the image goes out
// through a window that holds the file's signature back until the page is
// finished (an unfinished file carries none), and the finished file is then
// loaded as if opened.
#pragma once

#include <memory>

#include "backend.h"
#include "window.h"

namespace zf {

class LibraryPageDocument : public OneImageDocument {
  public:
    using OneImageDocument::OneImageDocument;

    // Parses the stream's page; sets hasPage_.
    virtual int32_t load() = 0;

    int32_t pageCount() const override { return hasPage_ ? 1 : 0; }
    int32_t selectPage(int32_t) override { return ZF_NO_ANNOTATIONS; }
    int32_t beginPage(int32_t) override { return hasPage_ ? ZF_E_FULL : ZF_OK; }
    int32_t addImage(int32_t, const ImageRecord& rec) override {
        if (int32_t r = acceptImage(rec)) return r;
        pending_ = rec;
        return ZF_OK;
    }
    int32_t finishPage() override {
        if (!out_) return ZF_E_STATE;
        if (int32_t r = out_->release()) return r;
        if (int32_t r = ctx_.stream.flush()) return r;
        return load();
    }

  protected:
    // ZF_E_TYPE or ZF_E_LIMIT for an image the format cannot hold.
    virtual int32_t acceptImage(const ImageRecord&) { return ZF_OK; }
    // The window of a new image, from the start of the stream.
    StreamWindow& newOutput() {
        out_ = std::make_unique<StreamWindow>(ctx_.stream);
        out_->hold(4);
        return *out_;
    }

    bool hasPage_ = false;
    ImageRecord pending_;

  private:
    std::unique_ptr<StreamWindow> out_;  // of the image being written
};

}  // namespace zf
