// The interface between the document frame and the format back ends.
//
// The frame (document.cpp) owns handles, argument checks, the call order,
// row counting, padding and limits of written images; a back end only reads
// and writes its format. A format plugs in with one FormatInfo entry
// (formats.cpp) whose open/create make its FormatDocument.
#pragma once

#include <zfile/zfile.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "sizelimits.h"
#include "stream.h"

namespace zf {

// An image as the frame and the back ends exchange it: the words of
// ZF_IMAGEINFO_S without the size word.
struct ImageRecord {
    int32_t x = 0;
    int32_t y = 0;
    int32_t xDpi = 96;
    int32_t yDpi = 96;
    int32_t width = 0;
    int32_t height = 0;
    int32_t maskImage = 0;
    int32_t baseImage = 0;  // of a mask: the image it masks
    int32_t option = 0;
    int32_t quality = 0;
    int32_t rowsPerStrip = 0;  // filled by the frame on read
    int32_t type = 0;
    int32_t role = ZF_ROLE_FIRST;
    uint8_t palette[768] = {};  // read: the palette types'; the frame puts ramps for grey
};

// Progress of a long call, answered by the instance's callback.
class Progress {
  public:
    Progress(const ZF_PROGRESSFUNC* callback, int32_t word) : callback_(callback), word_(word) {}
    // ZF_E_CANCELLED when the callback answers 1, else 0.
    int32_t report(int32_t percent) const {
        if (callback_ && *callback_ && (*callback_)(word_, percent) == 1) return ZF_E_CANCELLED;
        return ZF_OK;
    }

  private:
    const ZF_PROGRESSFUNC* callback_;
    int32_t word_;
};

// What the frame lends a back end for the document's life.
struct DocContext {
    DocContext(const Limits& l, const ZF_PROGRESSFUNC* callback, int32_t word)
        : limits(l), progress(callback, word) {}
    Stream stream;
    Limits limits;
    Progress progress;
};

// One image read, strip by strip. Rows go in the format's order (bottom
// first for ZF_SUPPORT_BOTTOMUP formats).
class RowReader {
  public:
    virtual ~RowReader() = default;
    // Fills `rows` rows rowBytes apart with their packed pixels; the frame
    // zeroes the pad bits and bytes afterwards and never asks for more rows
    // than the image has.
    virtual int32_t read(uint8_t* dst, int32_t rows, size_t rowBytes) = 0;
    // The end of the transfer (checksums), also after fewer rows.
    virtual int32_t finish() { return ZF_OK; }
};

// One image written, strip by strip, rows in the format's order.
class RowWriter {
  public:
    virtual ~RowWriter() = default;
    // `rows` packed rows rowBytes apart; pad bits may hold anything.
    virtual int32_t write(const uint8_t* src, int32_t rows, size_t rowBytes) = 0;
    // After the last row (the frame has counted them).
    virtual int32_t finish() = 0;
};

// A document of one format. The destructor does no stream I/O (instances
// end without calling tokens); everything that must reach the stream
// happens in finishPage or close.
class FormatDocument {
  public:
    explicit FormatDocument(DocContext& ctx) : ctx_(ctx) {}
    virtual ~FormatDocument() = default;
    FormatDocument(const FormatDocument&) = delete;
    FormatDocument& operator=(const FormatDocument&) = delete;

    // Reading. selectPage gets 1..pageCount() and answers 0 or
    // ZF_NO_ANNOTATIONS; the image calls get 1..imageCount() of that page.
    virtual int32_t pageCount() const = 0;
    virtual int32_t selectPage(int32_t page) = 0;
    virtual int32_t imageCount() const = 0;
    virtual int32_t annotationCount() const { return 0; }
    virtual int32_t imageInfo(int32_t image, ImageRecord& record) = 0;
    virtual int32_t openReader(int32_t image, std::unique_ptr<RowReader>& reader) = 0;

    // Writing, only on writable documents, in the order the frame enforces.
    // beginPage answers ZF_E_FULL when no page fits. addImage gets image
    // numbers from 1 with a record whose size, type, resolution and role the
    // frame has checked (a mask: role 2 and baseImage; the back end links
    // the base to it). openWriter sets option and quality to what is written.
    // dropImage forgets the last image, dropPage the unfinished page;
    // finishPage commits the page.
    virtual int32_t beginPage(int32_t flags) = 0;
    virtual int32_t addImage(int32_t image, const ImageRecord& record) = 0;
    virtual int32_t openWriter(int32_t image, int32_t& option, int32_t& quality,
                               std::unique_ptr<RowWriter>& writer) = 0;
    virtual void dropImage(int32_t image) = 0;
    virtual int32_t finishPage() = 0;
    virtual void dropPage() = 0;
    virtual int32_t close() { return ctx_.stream.flush(); }

    // Document extras; the defaults are those of formats without them.
    virtual void authorInfo(const char** author, uint16_t* bytes, int32_t* referencePage) const {
        *author = nullptr, *bytes = 0, *referencePage = 0;
    }
    virtual int32_t annotInfo(int32_t, ZF_ANNOTINFO_S&) { return ZF_E_ANNOT; }
    virtual int32_t annotData(int32_t, void*) { return ZF_E_ANNOT; }
    virtual int32_t addAnnotation(const ZF_ANNOTINFO_S&, const void*, int32_t) {
        return ZF_E_ANNOT;
    }
    virtual int32_t deleteAnnotation(int32_t) { return ZF_E_ANNOT; }
    virtual int32_t setReferencePage(int32_t) { return ZF_E_UNSUPPORTED; }
    virtual int32_t setAuthor(const char*, size_t) { return ZF_E_UNSUPPORTED; }
    // Appends page `page` of this document to target (of the same format);
    // progress through ctx_.progress.
    virtual int32_t copyPageTo(int32_t, FormatDocument&) { return ZF_E_UNSUPPORTED; }

  protected:
    DocContext& ctx_;
};

// A document whose pages hold one image each and no annotations: the image
// calls answer from current(), image and page drops need nothing.
class OneImageDocument : public FormatDocument {
  public:
    using FormatDocument::FormatDocument;
    int32_t imageCount() const override { return 1; }
    int32_t imageInfo(int32_t, ImageRecord& record) override {
        record = current();
        return ZF_OK;
    }
    void dropImage(int32_t) override {}
    void dropPage() override {}

  protected:
    // The selected page's image.
    virtual const ImageRecord& current() const = 0;
};

// Makes a back end's document and runs its first step (load or create).
template <typename Doc>
int32_t makeDocument(DocContext& ctx, std::unique_ptr<FormatDocument>& doc,
                     int32_t (Doc::*start)() = nullptr) {
    auto d = std::make_unique<Doc>(ctx);
    if (start) {
        if (int32_t r = ((*d).*start)()) return r;
    }
    doc = std::move(d);
    return ZF_OK;
}

using OpenFn = int32_t (*)(DocContext& ctx, bool writable, std::unique_ptr<FormatDocument>& doc);
using CreateFn = int32_t (*)(DocContext& ctx, std::unique_ptr<FormatDocument>& doc);

struct FormatInfo {
    int32_t format;
    uint32_t flags;        // ZF_SUPPORT_*
    uint32_t options;      // options used as given
    uint32_t nativeTypes;  // ZF_TYPE_BIT of the lossless types
    bool annotations;      // annotation, author and reference-page calls
    // Opens existing content / starts an empty document; null while the
    // format's codec is not built in (then ZF_E_UNSUPPORTED).
    OpenFn open;
    CreateFn create;
};

// The entry of format 1..8, or null.
const FormatInfo* findFormat(int32_t format);

// The format of the stream's content: ZF_E_FORMAT for no signature or an
// empty stream, ZF_E_UNSUPPORTED for the compound-document signature.
int32_t sniffFormat(Stream& stream, int32_t& format);
// The same on the first bytes of a stream.
int32_t sniffBytes(const uint8_t* head, size_t n, int32_t& format);

// Back ends built in.
int32_t openBmp(DocContext& ctx, bool writable, std::unique_ptr<FormatDocument>& doc);
int32_t createBmp(DocContext& ctx, std::unique_ptr<FormatDocument>& doc);
int32_t openPcx(DocContext& ctx, bool writable, std::unique_ptr<FormatDocument>& doc);
int32_t createPcx(DocContext& ctx, std::unique_ptr<FormatDocument>& doc);
int32_t openDcx(DocContext& ctx, bool writable, std::unique_ptr<FormatDocument>& doc);
int32_t createDcx(DocContext& ctx, std::unique_ptr<FormatDocument>& doc);
int32_t openTiff(DocContext& ctx, bool writable, std::unique_ptr<FormatDocument>& doc);
int32_t createTiff(DocContext& ctx, std::unique_ptr<FormatDocument>& doc);
int32_t openJpeg(DocContext& ctx, bool writable, std::unique_ptr<FormatDocument>& doc);
int32_t createJpeg(DocContext& ctx, std::unique_ptr<FormatDocument>& doc);
int32_t openGif(DocContext& ctx, bool writable, std::unique_ptr<FormatDocument>& doc);
int32_t createGif(DocContext& ctx, std::unique_ptr<FormatDocument>& doc);
int32_t openZwf(DocContext& ctx, bool writable, std::unique_ptr<FormatDocument>& doc);
int32_t createZwf(DocContext& ctx, std::unique_ptr<FormatDocument>& doc);

}  // namespace zf
