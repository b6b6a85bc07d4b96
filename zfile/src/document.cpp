// The document frame: argument checks, the call order as a state machine,
// row counting and padding; the back end only reads and writes its format.
#include "document.h"

#include <algorithm>
#include <cstring>

#include "pixels.h"

namespace zf {

namespace {

// Checks calls against the document's state and their arguments before the format's back end sees
// them. Writing runs from addPageStart through addImage or addMaskImage, writeStart, writeStrip
// and writeFinish, repeated for each image, to addPageFinish; reading runs through setPage,
// readStart, readStrip and readFinish. state_ holds the place in these sequences, pageImages_ the
// images of the page being written, and rowsLeft_ the rows still to come. A failed strip puts the
// stream in a failed state, which the finishing call or close() ends. openDocument joins a
// document to its back end.
constexpr int32_t kImageInfoSize = 820;
constexpr int32_t kPageInfoSize = 12;
constexpr int32_t kAnnotInfoSize = 28;
constexpr int32_t kMaxDpi = 65535;

// A resolution of zero or less counts as missing and becomes 96; larger ones are cut to kMaxDpi.
int32_t fixDpi(int32_t dpi) {
    return dpi <= 0 ? 96 : std::min(dpi, kMaxDpi);
}

// The page module's rows per strip: at most 32768 bytes, at least one row.
int32_t rowsPerStrip(int32_t type, int32_t width, int32_t height) {
    // Needs a width of at least 1, as the row size is a divisor. Rows of 3000 bytes give 32768 /
    // 3000 = 10 per strip, a row of 40000 bytes gives 0 and is raised to 1, and an image below
    // 32768 bytes is one strip.
    const int64_t rowBytes = packedRowBytes(type, width);
    return static_cast<int32_t>(
        std::max<int64_t>(1, std::min<int64_t>(rowBytes * height, 32768) / rowBytes));
}

bool validOption(int32_t option) {
    switch (option) {
        case ZF_OPTION_DEFAULT:
        case ZF_OPTION_NONE:
        case ZF_OPTION_LOSSLESS:
        case ZF_OPTION_FAX_PACKBITS:
        case ZF_OPTION_LZW:
        case ZF_OPTION_DEFLATE:
        case ZF_OPTION_JPEG:
            return true;
        default:
            return false;
    }
}

}  // namespace

Document::Document(int32_t handle, bool readOnly, const Limits& limits,
                   const ZF_PROGRESSFUNC* progress)
    : readOnly_(readOnly), ctx_(limits, progress, handle) {}

// Image numbers start at 1, so the count is also the number of the last image. Dropping a mask
// frees its base image to take another one.
void Document::dropLastImage() {
    if (pageImages_.empty()) return;
    const int32_t n = static_cast<int32_t>(pageImages_.size());
    backend_->dropImage(n);
    const ImageRecord& last = pageImages_.back();
    if (last.role == ZF_ROLE_MASK) pageImages_[last.baseImage - 1].maskImage = 0;
    pageImages_.pop_back();
}

// Abandons the page being written. The writer goes before the back end drops the page it was
// writing to.
void Document::dropPage() {
    writer_.reset();
    backend_->dropPage();
    pageImages_.clear();
    state_ = State::Idle;
}

// Closing in mid-stream is allowed: a reader is just released, while an unfinished page is dropped
// so that the back end closes with complete pages only.
int32_t Document::close() {
    switch (state_) {
        case State::Reading:
        case State::ReadFailed:
            reader_.reset();
            break;
        case State::PageOpen:
        case State::ImageAdded:
        case State::Writing:
        case State::WriteFailed:
            dropPage();
            break;
        case State::Idle:
            break;
    }
    state_ = State::Idle;
    return backend_->close();
}

int32_t Document::docInfo(ZF_DOCINFO_S* info) const {
    if (!info || info->size != static_cast<int32_t>(sizeof(ZF_DOCINFO_S))) return ZF_E_ARG;
    info->pages = backend_->pageCount();
    const char* author = nullptr;
    backend_->authorInfo(&author, &info->authorBytes, &info->referencePage);
    // The caller gets the back end's own pointer, not a copy; the cast only removes const to suit
    // the struct.
    info->author = const_cast<char*>(author);
    info->reserved = 0;
    return ZF_OK;
}

int32_t Document::setPage(int32_t page) {
    if (state_ != State::Idle) return ZF_E_STATE;
    if (page < 1 || page > backend_->pageCount()) return ZF_E_PAGE;
    // Cleared first, so a page that fails to load leaves none selected and later calls return
    // ZF_E_STATE instead of describing the previous page.
    page_ = 0;
    const int32_t r = backend_->selectPage(page);
    // Results of zero and above count as success and are passed on, so a back end can report more
    // than plain ZF_OK.
    if (r >= 0) page_ = page;
    return r;
}

int32_t Document::pageInfo(ZF_PAGEINFO_S* info) const {
    if (!info || info->size != kPageInfoSize) return ZF_E_ARG;
    if (page_ == 0) return ZF_E_STATE;
    info->images = backend_->imageCount();
    info->annotations = backend_->annotationCount();
    return ZF_OK;
}

int32_t Document::imageInfo(int32_t image, ZF_IMAGEINFO_S* info) const {
    if (!info || info->size != kImageInfoSize) return ZF_E_ARG;
    if (page_ == 0) return ZF_E_STATE;
    if (image < 1 || image > backend_->imageCount()) return ZF_E_IMAGE;
    ImageRecord rec;
    if (int32_t r = backend_->imageInfo(image, rec)) return r;
    info->x = rec.x;
    info->y = rec.y;
    info->xDpi = fixDpi(rec.xDpi);
    info->yDpi = fixDpi(rec.yDpi);
    info->width = rec.width;
    info->height = rec.height;
    info->maskImage = rec.maskImage;
    info->option = rec.option;
    info->quality = rec.quality;
    info->rowsPerStrip = rowsPerStrip(rec.type, rec.width, rec.height);
    info->type = rec.type;
    info->role = rec.role;
    if (rec.type == ZF_TYPE_PALETTE4 || rec.type == ZF_TYPE_PALETTE8) {
        std::memcpy(info->palette, rec.palette, sizeof info->palette);
    } else {
        // Types without a palette of their own get a grey ramp, so the caller finds the field
        // filled in either way.
        greyRamp(rec.type, info->palette);
    }
    return ZF_OK;
}

int32_t Document::addPageStart(int32_t flags) {
    if (readOnly_) return ZF_E_READONLY;
    if (flags != 0 && flags != ZF_PAGE_SWAP) return ZF_E_ARG;
    switch (state_) {
        case State::Idle:
            break;
        case State::PageOpen:
        case State::ImageAdded:
            // Starting over discards an open page, but not in the middle of a stream: that has to
            // be ended with writeFinish first.
            dropPage();
            break;  // an unfinished page
        default:
            return ZF_E_STATE;
    }
    if (int32_t r = backend_->beginPage(flags)) return r;
    state_ = State::PageOpen;
    return ZF_OK;
}

// The checks shared by addImage and addMaskImage, which then fill in the role. Sizes are tested
// before rowsPerStrip divides by the row size, and a strip height from the caller is cut to the
// image height.
int32_t Document::checkRecord(const ZF_IMAGEINFO_S* info, int32_t* image, ImageRecord& rec) const {
    if (!info || !image || info->size != kImageInfoSize) return ZF_E_ARG;
    if (bitsOfType(info->type) == 0 || info->width < 1 || info->height < 1) return ZF_E_ARG;
    if (int32_t r = checkImageSize(ctx_.limits, info->width, info->height, info->type)) return r;
    rec.x = info->x;
    rec.y = info->y;
    rec.xDpi = fixDpi(info->xDpi);
    rec.yDpi = fixDpi(info->yDpi);
    rec.width = info->width;
    rec.height = info->height;
    rec.type = info->type;
    rec.rowsPerStrip = info->rowsPerStrip > 0 ? std::min(info->rowsPerStrip, info->height)
                                              : rowsPerStrip(info->type, info->width, info->height);
    std::memcpy(rec.palette, info->palette, sizeof rec.palette);
    return ZF_OK;
}

int32_t Document::pushImage(const ImageRecord& rec, int32_t* image) {
    const int32_t n = static_cast<int32_t>(pageImages_.size()) + 1;
    // The back end goes first: if it refuses, the list and the state stay as they were and the
    // numbers on both sides still agree.
    if (int32_t r = backend_->addImage(n, rec)) return r;
    pageImages_.push_back(rec);
    if (rec.role == ZF_ROLE_MASK) pageImages_[rec.baseImage - 1].maskImage = n;
    *image = n;
    state_ = State::ImageAdded;
    return ZF_OK;
}

int32_t Document::addImage(const ZF_IMAGEINFO_S* info, int32_t* image) {
    if (readOnly_) return ZF_E_READONLY;
    // After one image is added the state is ImageAdded, so its rows must be written and finished
    // before the next can be added.
    if (state_ != State::PageOpen) return ZF_E_STATE;
    ImageRecord rec;
    if (int32_t r = checkRecord(info, image, rec)) return r;
    // Formats without ZF_SUPPORT_IMAGES take a single image per page. The parameter hides the
    // method info(), hence this->.
    if (!pageImages_.empty() && !(this->info().flags & ZF_SUPPORT_IMAGES)) return ZF_E_FULL;
    if (static_cast<int64_t>(pageImages_.size()) >= ctx_.limits.maxImagesPerPage) return ZF_E_FULL;
    rec.role = pageImages_.empty() ? ZF_ROLE_FIRST : ZF_ROLE_LAYER;
    return pushImage(rec, image);
}

int32_t Document::addMaskImage(int32_t base, const ZF_IMAGEINFO_S* info, int32_t* image) {
    if (readOnly_) return ZF_E_READONLY;
    if (state_ != State::PageOpen) return ZF_E_STATE;
    ImageRecord rec;
    if (int32_t r = checkRecord(info, image, rec)) return r;
    if (rec.type != ZF_TYPE_BILEVEL) return ZF_E_ARG;
    if (!(this->info().flags & ZF_SUPPORT_IMAGES)) return ZF_E_FULL;
    if (static_cast<int64_t>(pageImages_.size()) >= ctx_.limits.maxImagesPerPage) return ZF_E_FULL;
    if (base < 1 || base > static_cast<int32_t>(pageImages_.size())) return ZF_E_IMAGE;
    const ImageRecord& b = pageImages_[base - 1];
    // A mask cannot have a mask, and an image can have only one. The reference b must not be used
    // after pushImage, whose push_back may move the vector.
    if (b.role == ZF_ROLE_MASK || b.maskImage != 0) return ZF_E_IMAGE;
    if (b.width != rec.width || b.height != rec.height) return ZF_E_IMAGE;
    rec.role = ZF_ROLE_MASK;
    rec.baseImage = base;
    return pushImage(rec, image);
}

// Shared by reading and writing. Both callers have checked that rowBytes covers a packed row;
// readStrip relies on it when it subtracts one from the other.
void Document::openStream(const ImageRecord& rec, int32_t rowBytes, State state) {
    streamType_ = rec.type;
    streamWidth_ = rec.width;
    rowsLeft_ = rec.height;
    rowBytes_ = static_cast<size_t>(rowBytes);
    state_ = state;
}

int32_t Document::writeStart(int32_t image, int32_t flags, int32_t rowBytes, int32_t* option,
                             int32_t* quality) {
    if (state_ != State::ImageAdded) return ZF_E_STATE;
    if (!option || !quality || (flags & ~ZF_STREAM_MASK) || !validOption(*option)) return ZF_E_ARG;
    // Only the image added last can be written, so rows always belong to the back of pageImages_.
    if (image != static_cast<int32_t>(pageImages_.size())) return ZF_E_IMAGE;
    const ImageRecord& rec = pageImages_.back();
    // The caller has to say that it means a mask: the flag and the role must agree both ways.
    if (((flags & ZF_STREAM_MASK) != 0) != (rec.role == ZF_ROLE_MASK)) return ZF_E_IMAGE;
    if (rowBytes < packedRowBytes(rec.type, rec.width)) return ZF_E_ARG;
    int32_t opt = *option;
    // A quality outside 1..100 becomes 90. The back end may change opt and q, and the caller's
    // variables receive them only on success.
    int32_t q = *quality >= 1 && *quality <= 100 ? *quality : 90;
    if (int32_t r = backend_->openWriter(image, opt, q, writer_)) {
        writer_.reset();
        // The image is already in the list, so the failure is kept as a state in which writeFinish
        // removes it again.
        state_ = State::WriteFailed;
        return r;
    }
    *option = opt;
    *quality = q;
    openStream(rec, rowBytes, State::Writing);
    return ZF_OK;
}

int32_t Document::writeStrip(int32_t rows, const void* buffer) {
    if (state_ != State::Writing) return ZF_E_STATE;
    if (!buffer) return ZF_E_ARG;
    if (rows < 1 || rows > rowsLeft_) return ZF_E_ROWS;
    if (int32_t r = writer_->write(static_cast<const uint8_t*>(buffer), rows, rowBytes_)) {
        // Further strips are now refused; writeFinish drops the image.
        state_ = State::WriteFailed;
        return r;
    }
    rowsLeft_ -= rows;
    return ZF_OK;
}

int32_t Document::writeFinish() {
    if (state_ != State::Writing && state_ != State::WriteFailed) return ZF_E_STATE;
    int32_t r = ZF_OK;
    // Stopping before the last row is an error and costs the image, just like a failing finish().
    if (state_ == State::Writing) r = rowsLeft_ > 0 ? ZF_E_ROWS : writer_->finish();
    if (state_ == State::WriteFailed || r != ZF_OK) dropLastImage();
    writer_.reset();
    // The page stays open even after a failure, so the caller can add the image again or finish
    // the page with the others. After a failed strip the result is ZF_OK, as writeStrip has
    // already returned the error.
    state_ = State::PageOpen;
    return r;
}

int32_t Document::addPageFinish() {
    // An image that was added but not written leaves the state at ImageAdded, so such a page
    // cannot be finished.
    if (state_ != State::PageOpen) return ZF_E_STATE;
    if (pageImages_.empty()) return ZF_E_IMAGE;
    const int32_t r = backend_->finishPage();
    if (r != ZF_OK) {
        // A page that fails to finish is gone, and the document is Idle again.
        dropPage();
        return r;
    }
    pageImages_.clear();
    state_ = State::Idle;
    return ZF_OK;
}

int32_t Document::readStart(int32_t image, int32_t flags, int32_t rowBytes) {
    if (state_ != State::Idle || page_ == 0) return ZF_E_STATE;
    if (flags & ~(ZF_STREAM_MASK | ZF_STREAM_BOTTOMUP)) return ZF_E_ARG;
    // The flag does not choose a direction: it must match the format's own row order, so a caller
    // that omits it for a bottom-up format gets an error, not a flipped image.
    if (((flags & ZF_STREAM_BOTTOMUP) != 0) != ((info().flags & ZF_SUPPORT_BOTTOMUP) != 0)) {
        return ZF_E_ARG;
    }
    if (image < 1 || image > backend_->imageCount()) return ZF_E_IMAGE;
    ImageRecord rec;
    if (int32_t r = backend_->imageInfo(image, rec)) return r;
    if (((flags & ZF_STREAM_MASK) != 0) != (rec.role == ZF_ROLE_MASK)) return ZF_E_IMAGE;
    if (rowBytes < packedRowBytes(rec.type, rec.width)) return ZF_E_ARG;
    if (int32_t r = backend_->openReader(image, reader_)) {
        reader_.reset();
        // Unlike in writeStart there is nothing to undo, so the document stays Idle and needs no
        // readFinish.
        return r;
    }
    openStream(rec, rowBytes, State::Reading);
    return ZF_OK;
}

int32_t Document::readStrip(int32_t rows, void* buffer) {
    if (state_ != State::Reading) return ZF_E_STATE;
    if (!buffer) return ZF_E_ARG;
    if (rows < 1 || rows > rowsLeft_) return ZF_E_ROWS;
    uint8_t* dst = static_cast<uint8_t*>(buffer);
    if (int32_t r = reader_->read(dst, rows, rowBytes_)) {
        // A failed strip may be half filled, so all of it is cleared, padding included.
        std::memset(dst, 0, rowBytes_ * static_cast<size_t>(rows));
        state_ = State::ReadFailed;
        return r;
    }
    const size_t packed = static_cast<size_t>(packedRowBytes(streamType_, streamWidth_));
    const uint8_t mask = lastByteMask(streamType_, streamWidth_);
    for (int32_t i = 0; i < rows; ++i) {
        uint8_t* row = dst + rowBytes_ * static_cast<size_t>(i);
        // Bits and bytes behind the last pixel are set to 0, whatever the back end left there.
        // With 5 packed bytes in rows of 8, bytes 5 to 7 are cleared.
        row[packed - 1] &= mask;
        std::memset(row + packed, 0, rowBytes_ - packed);
    }
    rowsLeft_ -= rows;
    return ZF_OK;
}

int32_t Document::readFinish() {
    if (state_ != State::Reading && state_ != State::ReadFailed) return ZF_E_STATE;
    // Stopping before the last row is allowed here. After a failed strip the result is ZF_OK, as
    // readStrip has already returned the error.
    const int32_t r = state_ == State::Reading ? reader_->finish() : ZF_OK;
    reader_.reset();
    state_ = State::Idle;
    return r;
}

int32_t Document::copyPageTo(Document& target, int32_t sourcePage, int32_t targetPage) {
    if (&target == this) return ZF_E_ARG;
    if (state_ != State::Idle || target.state_ != State::Idle) return ZF_E_STATE;
    if (target.readOnly_) return ZF_E_READONLY;
    if (sourcePage < 1 || sourcePage > backend_->pageCount()) return ZF_E_PAGE;
    // Pages can only be appended: with 3 pages in the target, targetPage must be 4.
    if (targetPage != target.backend_->pageCount() + 1) return ZF_E_PAGE;
    if (format_ != target.format_) return ZF_E_UNSUPPORTED;
    return backend_->copyPageTo(sourcePage, *target.backend_);
}

// The common test of the annotation calls: a format that has them, no stream or page in progress,
// and a selected page.
int32_t Document::annotationCall() const {
    if (!info().annotations) return ZF_E_ANNOT;
    if (state_ != State::Idle || page_ == 0) return ZF_E_STATE;
    return ZF_OK;
}

int32_t Document::annotInfo(int32_t annotation, ZF_ANNOTINFO_S* info) {
    if (!info || info->size != kAnnotInfoSize) return ZF_E_ARG;
    if (int32_t r = annotationCall()) return r;
    return backend_->annotInfo(annotation, *info);
}

int32_t Document::annotData(int32_t annotation, void* buffer) {
    if (!buffer) return ZF_E_ARG;
    if (int32_t r = annotationCall()) return r;
    return backend_->annotData(annotation, buffer);
}

int32_t Document::addAnnotation(const ZF_ANNOTINFO_S* info, const void* data, int32_t bytes) {
    if (!info || info->size != kAnnotInfoSize || bytes < 0 || (bytes > 0 && !data)) {
        return ZF_E_ARG;
    }
    if (int32_t r = annotationCall()) return r;
    if (readOnly_) return ZF_E_READONLY;
    if (bytes > ctx_.limits.maxAnnotationBytes) return ZF_E_LIMIT;
    return backend_->addAnnotation(*info, data, bytes);
}

int32_t Document::deleteAnnotation(int32_t annotation) {
    if (int32_t r = annotationCall()) return r;
    if (readOnly_) return ZF_E_READONLY;
    return backend_->deleteAnnotation(annotation);
}

// Like annotationCall, but for settings of the whole document: no page need be selected, and the
// document must be writable.
int32_t Document::documentCall() const {
    if (!info().annotations) return ZF_E_UNSUPPORTED;
    if (state_ != State::Idle) return ZF_E_STATE;
    if (readOnly_) return ZF_E_READONLY;
    return ZF_OK;
}

int32_t Document::setReferencePage(int32_t page) {
    if (int32_t r = documentCall()) return r;
    // 0 is let through as well, besides the existing pages.
    if (page < 0 || page > backend_->pageCount()) return ZF_E_PAGE;
    return backend_->setReferencePage(page);
}

int32_t Document::setAuthor(const char* author) {
    if (int32_t r = documentCall()) return r;
    const size_t max = static_cast<size_t>(ctx_.limits.maxAuthorBytes);
    // Looks at no more than max + 1 bytes: enough to tell a name of exactly max, which is
    // accepted, from a longer one. A null author counts as 0 bytes.
    const size_t bytes = author ? strnlen(author, max + 1) : 0;
    if (bytes > max) return ZF_E_LIMIT;
    return backend_->setAuthor(author, bytes);
}

// Opens an existing file by its content or starts an empty document. out is set only on success;
// on an error the locals are released, the back end before the document whose context it was
// given.
int32_t openDocument(OpenMode mode, int32_t handle, const ZF_TOKEN_S* token, int32_t format,
                     const Limits& limits, const ZF_PROGRESSFUNC* progress,
                     std::unique_ptr<Document>& out, CreateFn make) {
    auto doc = std::make_unique<Document>(handle, mode == OpenMode::Read, limits, progress);
    DocContext& ctx = doc->context();
    std::unique_ptr<FormatDocument> backend;
    if (mode != OpenMode::Create && !make) {
        if (int32_t r = ctx.stream.attach(token, mode == OpenMode::Write, false)) return r;
        // An empty file opened for writing has nothing to recognise and falls through to creation,
        // already attached. For a file with content the format argument is not used.
        if (mode == OpenMode::Read || ctx.stream.length() > 0) {
            int32_t sniffed = 0;
            if (int32_t r = sniffFormat(ctx.stream, sniffed)) return r;
            const FormatInfo* f = findFormat(sniffed);
            if (!f || !f->open) return ZF_E_UNSUPPORTED;
            if (int32_t r = f->open(ctx, mode == OpenMode::Write, backend)) return r;
            doc->adopt(sniffed, std::move(backend));
            out = std::move(doc);
            return ZF_OK;
        }
    }
    // An empty document of `format`.
    if (format == ZF_FORMAT_RESERVED) return ZF_E_UNSUPPORTED;
    const FormatInfo* f = findFormat(format);
    if (!f) return ZF_E_ARG;
    if (mode == OpenMode::Create || make) {
        if (int32_t r = ctx.stream.attach(token, true, true)) return r;
    }
    // A make function replaces the format's own create, and the format is then only looked up and
    // recorded.
    CreateFn create = make ? make : f->create;
    if (!create) return ZF_E_UNSUPPORTED;
    if (int32_t r = create(ctx, backend)) return r;
    doc->adopt(format, std::move(backend));
    out = std::move(doc);
    return ZF_OK;
}

}  // namespace zf
