// The document frame: one open document, its call order and its transfers.
#pragma once

#include <memory>
#include <vector>

#include "backend.h"

namespace zf {

class Document {
  public:
    Document(int32_t handle, bool readOnly, const Limits& limits, const ZF_PROGRESSFUNC* progress);

    DocContext& context() { return ctx_; }
    void adopt(int32_t format, std::unique_ptr<FormatDocument> backend) {
        format_ = format;
        backend_ = std::move(backend);
    }
    int32_t format() const { return format_; }

    int32_t close();
    int32_t docInfo(ZF_DOCINFO_S* info) const;
    int32_t setPage(int32_t page);
    int32_t pageInfo(ZF_PAGEINFO_S* info) const;
    int32_t imageInfo(int32_t image, ZF_IMAGEINFO_S* info) const;

    int32_t addPageStart(int32_t flags);
    int32_t addImage(const ZF_IMAGEINFO_S* info, int32_t* image);
    int32_t addMaskImage(int32_t base, const ZF_IMAGEINFO_S* info, int32_t* image);
    int32_t writeStart(int32_t image, int32_t flags, int32_t rowBytes, int32_t* option,
                       int32_t* quality);
    int32_t writeStrip(int32_t rows, const void* buffer);
    int32_t writeFinish();
    int32_t addPageFinish();

    int32_t readStart(int32_t image, int32_t flags, int32_t rowBytes);
    int32_t readStrip(int32_t rows, void* buffer);
    int32_t readFinish();

    int32_t copyPageTo(Document& target, int32_t sourcePage, int32_t targetPage);
    int32_t annotInfo(int32_t annotation, ZF_ANNOTINFO_S* info);
    int32_t annotData(int32_t annotation, void* buffer);
    int32_t addAnnotation(const ZF_ANNOTINFO_S* info, const void* data, int32_t bytes);
    int32_t deleteAnnotation(int32_t annotation);
    int32_t setReferencePage(int32_t page);
    int32_t setAuthor(const char* author);

  private:
    enum class State { Idle, PageOpen, ImageAdded, Writing, WriteFailed, Reading, ReadFailed };

    const FormatInfo& info() const { return *findFormat(format_); }
    int32_t checkRecord(const ZF_IMAGEINFO_S* info, int32_t* image, ImageRecord& record) const;
    int32_t pushImage(const ImageRecord& record, int32_t* image);
    void dropLastImage();
    void dropPage();
    int32_t annotationCall() const;
    int32_t documentCall() const;
    void openStream(const ImageRecord& record, int32_t rowBytes, State state);

    int32_t format_ = 0;
    bool readOnly_;
    DocContext ctx_;
    std::unique_ptr<FormatDocument> backend_;
    State state_ = State::Idle;
    int32_t page_ = 0;  // selected page, 0 none

    std::vector<ImageRecord> pageImages_;  // images of the page being written

    // The open stream.
    std::unique_ptr<RowReader> reader_;
    std::unique_ptr<RowWriter> writer_;
    int32_t streamType_ = 0;
    int32_t streamWidth_ = 0;
    int32_t rowsLeft_ = 0;
    size_t rowBytes_ = 0;
};

// Opens documents. Mode Create makes `format` on an empty stream; Read and
// Write sniff a non-empty stream (Write creates `format` on an empty one).
// `make`, for tests of the frame, replaces the format's back end (the
// document then has `format`'s flags and opens as an empty stream).
enum class OpenMode { Create, Read, Write };
int32_t openDocument(OpenMode mode, int32_t handle, const ZF_TOKEN_S* token, int32_t format,
                     const Limits& limits, const ZF_PROGRESSFUNC* progress,
                     std::unique_ptr<Document>& out, CreateFn make = nullptr);

// Registers a document of a test back end with an instance (tests only).
int32_t openTestDocument(int32_t instance, int32_t* document, const ZF_TOKEN_S* token,
                         int32_t format, CreateFn make);

}  // namespace zf
