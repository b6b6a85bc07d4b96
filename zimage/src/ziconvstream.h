// The converting get stream: lines of a sub-rectangle of a display (the
// whole image mapped to a display size), in a target type, optionally
// tone-mapped and colour-matched, rendered a band at a time.
#pragma once

#include "zicolor.h"
#include "ziimage.h"
#include "zistream.h"

class ZiConvertGetStream final : public ZiGetStream {
  public:
    explicit ZiConvertGetStream(ZiInstance* owner) : ZiGetStream(owner) {}
    ~ZiConvertGetStream() override;

    // Sets the stream up on source (which must outlive it) from a copy of
    // the descriptor; false with the reason kept (-989 for a colour chain
    // without the colour module, -999 for a chain that fails the check or
    // a display or sub-rectangle of no size, -1000).
    bool Start(ZiImage& source, ZI_StreamFlags flags, uint32_t bytesPerLine, uint32_t bandLines,
               const ZI_GetDescriptor& descriptor);
    void Get(void* buffer, uint32_t planeSelector, uint32_t lineCount) override;

    bool Converting() const { return converting_; }

  private:
    struct Rect {
        uint32_t x, y, width, height;
    };
    // Renders the next band; false when there is none or it failed.
    bool RenderNext();
    // Moves the band's first lines to its bottom, the rest cleared.
    bool MoveToBottom(uint32_t lines);

    ZiImage* band_ = nullptr;
    ZiImage* source_ = nullptr;
    ZiColorWorld* world_ = nullptr;
    bool converting_ = false;
    ZI_GetDescriptor d_{};  // d_.y is the current display line
    Rect next_{};           // source rectangle of the next band
    Rect last_{};           // the last one rendered
    uint32_t endLine_ = 0;
    uint32_t topLine_ = 0;
    uint32_t linesLeft_ = 0;
    uint32_t linesPerBand_ = 0;
};
