// Scan-line streams: the stream base, the plain get stream and the put
// stream, which convert between the caller's lines (ZI_StreamFlags) and
// the library's packed bordered planes.
#pragma once

#include <pixmill/dib.h>
#include <zimage/zistream.h>

#include <cstddef>

#include "ziobject.h"

// Line routines on (line, length in bytes): ZiSwapBytes reverses the bytes
// of each of the (length + 3) / 4 words, ZiInvertBytes complements length
// bytes, ZiSwapAndInvert does both.
void ZiSwapBytes(void* line, size_t length);
void ZiInvertBytes(void* line, size_t length);
void ZiSwapAndInvert(void* line, size_t length);

// Significant bytes of one caller line of the library image read or
// written with the flags; 0 when the image cannot be read.
size_t ZiStreamLineBytes(PxmContext* context, const pixr* image, ZI_StreamFlags flags);
// A line's length padded to whole 32-bit words.
inline size_t ZiPaddedLine(size_t bytes) {
    return (bytes + 3) & ~size_t{3};
}

// Every stream and session: the operations an export may ask of it. The
// base versions keep -993.
class ZiStream : public ZiOwnedObject {
  public:
    static constexpr ZiKind kKind = ZiKind::Stream;

    virtual void Get(void* buffer, uint32_t planeSelector, uint32_t lineCount);
    virtual void Put(const void* buffer, uint32_t planeSelector, uint32_t lineCount);
    virtual void TaskPutStart(ZI_StreamFlags flags, uint32_t bytesPerLine, uint32_t word1,
                              uint32_t word2);
    virtual void TaskPutFinish();
    // Whether this is an autoscan session (the session-only exports).
    virtual bool IsAutoscanSession() const { return false; }

  protected:
    explicit ZiStream(ZiInstance* owner) : ZiOwnedObject(kKind, owner) {}
};

// The part both directions share: the image's planes, what the flags
// mean for them, and the current line of each plane.
class ZiLineStream : public ZiStream {
  public:
    // Every plane's current line back to the first line of the direction.
    void ResetLines();
    // Whether every line of the direction has been transferred.
    bool IsComplete() const;

  protected:
    explicit ZiLineStream(ZiInstance* owner) : ZiStream(owner) {}

    // Reads the library image (not owned: it must outlive the stream) and
    // the flags, for reading (PXM_DIB_FROM_IMAGE) or writing
    // (PXM_DIB_TO_IMAGE); refuses (-999) bytes per line below the padded
    // line. The failure is kept; false on failure.
    bool Setup(pixr* image, ZI_StreamFlags flags, uint32_t bytesPerLine, int32_t direction);

    // The plane a selector picks: 0 for a single plane or interleaved
    // lines; planes 1-3 when they go one at a time (else -1, -999 kept).
    int PlaneFor(uint32_t selector) const;
    // How many of count lines the plane has left; keeps -999 when fewer
    // (and for a null buffer with lines asked).
    uint32_t LinesFor(int plane, const void* buffer, uint32_t count) const;
    // The row of the plane's current line; advances the plane's counter.
    uint32_t* TakeRow(int plane);
    // The rows of the three planes in the order the routines take them
    // (image planes 0, 1, 2, or 2, 1, 0 when exchanged), at the current
    // line; advances the first plane's counter.
    void TakeColourRows(uint32_t* rows[3]);

    pixr* image_ = nullptr;
    uint8_t* origin_[3] = {};
    size_t stride_[3] = {};
    int64_t line_[3] = {};
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t depth_ = 0;
    int32_t planes_ = 0;
    bool interleave_ = false;
    bool exchange_ = false;
    bool invert_ = false;
    bool bottomUp_ = false;
    bool swap_ = false;
    size_t bytesPerLine_ = 0;
    size_t rowWords_ = 0;   // 32-bit words of one plane row
    size_t lineBytes_ = 0;  // significant bytes of a caller line
    size_t paddedBytes_ = 0;
    PxmDibWordFn wordRoutine_ = nullptr;  // bytes reversed (complemented when inverting)
    PxmDib24Fn colourRoutine_ = nullptr;  // interleaves (get) or splits (put)
};

class ZiGetStream : public ZiLineStream {
  public:
    explicit ZiGetStream(ZiInstance* owner) : ZiLineStream(owner) {}
    // See Setup.
    bool Init(pixr* image, ZI_StreamFlags flags, uint32_t bytesPerLine);
    void Get(void* buffer, uint32_t planeSelector, uint32_t lineCount) override;
};

class ZiPutStream : public ZiLineStream {
  public:
    explicit ZiPutStream(ZiInstance* owner) : ZiLineStream(owner) {}
    // Clears the image's border when the lines came byte-swapped.
    ~ZiPutStream() override;
    // See Setup.
    bool Init(pixr* image, ZI_StreamFlags flags, uint32_t bytesPerLine);
    void Put(const void* buffer, uint32_t planeSelector, uint32_t lineCount) override;

  protected:
    // Clears the image's border when the lines came byte-swapped, as the
    // destructor does; Release also lets the image go, so that it may end
    // before the stream (and the stream be set up again over another).
    void TidyBorder();
    void Release();

  private:
    bool borderFlag_ = false;
    uint8_t* scratch_ = nullptr;  // one interleaved line, for polarity and byte order
};
