// The converting get stream. Bands of the target type are rendered from
// the source on demand and handed out through the plain get stream on the
// band image; without anything to convert it is a plain stream on the
// source.
#include "ziconvstream.h"

#include <pixmill/props.h>
#include <zimage/ziconvert.h>
#include <zimage/zigeom.h>

#include <algorithm>

#include "ziinstance.h"

namespace {

// Serves a scaled, converted sub-rectangle of an image by rendering it piecewise into one reusable
// band image that the base stream reads from. Start clips its copy of the descriptor, decides
// whether any conversion is needed and works out the first source rectangle. Get then copies lines
// out, asking RenderNext for another band whenever linesLeft_ reaches zero, and colour-matches the
// lines in the caller's buffer. Between calls the position lives in d_.y, counted in display
// lines, and next_.y, counted in source lines.
constexpr uint32_t kDefaultBandLines = 16;

// The product is taken in 64 bits, so two large 32-bit sizes do not overflow, and the quotient is
// cut down: scaled(100, 16, 300) is 1600 / 300 = 5. The denominator must not be zero, which Start
// ensures for the display size.
uint32_t scaled(uint32_t value, uint32_t numerator, uint32_t denominator) {
    return static_cast<uint32_t>(uint64_t{value} * numerator / denominator);
}

}  // namespace

ZiConvertGetStream::~ZiConvertGetStream() {
    if (world_) {
        world_->Dispose();
        Destroy(world_);
    }
    // The diffusion state sits on the source, which outlives the stream, so a stream dropped
    // between bands has to end it here.
    if (source_ && source_->DiffusionActive()) source_->EndDiffusion();
    Destroy(band_);
}

bool ZiConvertGetStream::Start(ZiImage& source, ZI_StreamFlags flags, uint32_t bytesPerLine,
                               uint32_t bandLines, const ZI_GetDescriptor& descriptor) {
    d_ = descriptor;
    source_ = &source;
    const uint32_t dw = d_.displayWidth, dh = d_.displayHeight;
    if (dw == 0 || dh == 0) {
        Keep(ZI_ERR_BAD_ARGUMENT);
        return false;
    }
    // The sub-rectangle clipped to the display; one beyond it becomes its
    // last column or line.
    auto clip = [](uint32_t& at, uint32_t& size, uint32_t limit) {
        // The 64-bit sum keeps a huge offset from wrapping past the test. With a limit of 100, at
        // 90 and size 20 become size 10, while at 120 becomes 99 with size 1.
        if (uint64_t{at} + size <= limit) return;
        if (at < limit) {
            size = limit - at;
        } else {
            size = 1;
            at = limit - 1;
        }
    };
    clip(d_.x, d_.width, dw);
    clip(d_.y, d_.height, dh);
    if (d_.width == 0 || d_.height == 0) {
        Keep(ZI_ERR_BAD_ARGUMENT);
        return false;
    }

    if (d_.colorChain) {
        if (!ZiColorLibrary::IsLoaded()) {
            Keep(ZI_ERR_NO_COLOR_LIBRARY);
            return false;
        }
        if (d_.targetType == ZI_TYPE_RGB24) {
            // Matching reads whole interleaved lines.
            if (!ZiColorWorld::CheckChain(d_.colorChain) || (flags & ZI_STREAM_PLANAR)) {
                Keep(ZI_ERR_BAD_ARGUMENT);
                return false;
            }
            world_ = ZiMake<ZiColorWorld>(Owner(), (flags & ZI_STREAM_BGR_ORDER) ? 1 : 0);
            if (!world_) {
                Keep(ZI_ERR_NO_MEMORY);
                return false;
            }
            if (!world_->Create(d_.colorChain)) {
                Destroy(world_);
                world_ = nullptr;
                return false;
            }
            // A colour chain forces the band path even when type and size already agree, because
            // Get matches lines after they leave the band.
            converting_ = true;
        }
    }
    const uint32_t sw = source.Width(), sh = source.Height();
    // Any difference in type, size or rectangle needs rendering. Without one the base stream is
    // set up on the source's own pixels and band_ stays null.
    converting_ = converting_ || d_.map || source.Type() != d_.targetType || sw != dw ||
                  sh != dh || d_.x != 0 || d_.y != 0 || d_.width != dw || d_.height != dh;
    if (!converting_) return Init(source.Library(), flags, bytesPerLine);
    if (sw == 0 || sh == 0) {
        Keep(ZI_ERR_BAD_IMAGE);
        return false;
    }

    const uint32_t n = bandLines ? bandLines : kDefaultBandLines;
    band_ = ZiImage::Create(Owner(), d_.targetType, d_.width, n, source.XDpi(), source.YDpi());
    if (!band_) return false;
    band_->MakePart();
    // The base stream is bound to the band, not to the source. Init also has to run before
    // bottomUp_ is tested below, since nothing in this function sets it.
    if (!Init(band_->Library(), flags, bytesPerLine)) return false;

    // At least one source line and column per band, so that a display far
    // larger than the image still advances.
    linesPerBand_ = std::max(1u, scaled(sh, n, dh));
    next_.x = scaled(sw, d_.x, dw);
    // A narrow rectangle can scale to nothing, so at least one column is kept, and at most those
    // right of next_.x. For a source 1000 wide on a display of 200, x 50 and width 100 give column
    // 250 and 500 columns.
    next_.width = std::clamp(scaled(sw, d_.width, dw), 1u, sw - std::min(next_.x, sw - 1));
    next_.x = std::min(next_.x, sw - 1);
    if (!bottomUp_) {
        next_.y = scaled(sh, d_.y, dh);
    } else {
        const uint64_t bottom = uint64_t{sh} * (uint64_t{d_.y} + d_.height) / dh;
        next_.y = bottom > linesPerBand_ ? static_cast<uint32_t>(bottom - linesPerBand_) : 0;
    }
    next_.height = linesPerBand_;
    // Seeded to lie directly below the first band, so that the overlap test in RenderNext does not
    // fire before a band has been rendered.
    last_ = {next_.x + next_.width, next_.y + next_.height, 0, 0};
    endLine_ = d_.y + d_.height;
    topLine_ = scaled(sh, d_.y, dh);
    return true;
}

bool ZiConvertGetStream::MoveToBottom(uint32_t lines) {
    ZiInstance* owner = Owner();
    pixr* copy = nullptr;
    const PxmError err = pxmDuplicateImage(Context(), band_->Library(), &copy);
    if (err != PXM_OK) {
        pxmDestroyImage(Context(), &copy);
        Keep(ZI_ERR_PROCESSING);
        return false;
    }
    // Wrap takes over the duplicate and destroys it on failure, so nothing is left to free here.
    // The detour through a copy is needed because the band is cleared before its first lines are
    // put back at the bottom.
    ZiImage* temp = ZiImage::Wrap(owner, band_->Type(), band_->XDpi(), band_->YDpi(), copy);
    if (!temp) return false;
    const uint32_t w = band_->Width(), h = band_->Height();
    band_->Clear(ZI_Rect{0, 0, w, h}, nullptr);
    if (!ZiFailed(owner->Result())) {
        const ZI_Rect bottom = {0, h - lines, w, lines};
        band_->BitBlt(&bottom, temp, 0, 0, ZI_ROP_COPY);
    }
    Destroy(temp);
    return !ZiFailed(owner->Result());
}

bool ZiConvertGetStream::RenderNext() {
    const uint32_t sh = source_->Height();
    // Bottom-up reading ends at the sub-rectangle's top line.
    if (bottomUp_ && d_.y >= endLine_) return false;
    next_.y = std::min(next_.y, sh);
    next_.height = std::min(linesPerBand_, sh - next_.y);
    if (next_.height == 0) return false;
    const uint32_t n = band_->Height();
    // A band cut short by the image's end renders the display lines its
    // source lines give, at the end where reading starts. Diffusion runs
    // on whole bands.
    uint32_t lines = n;
    const ZI_ImageType t = source_->Type();
    const bool diffusing = d_.targetType == ZI_TYPE_BILEVEL && t != ZI_TYPE_BILEVEL &&
                           ZiHasPalette(t) == false &&
                           (d_.options & ZI_CONV_BIN_MASK) == ZI_CONV_BIN_DIFFUSE;
    // The line count is rounded up so that a partly covered line still counts: with 16-line bands
    // of 8 source lines, 3 remaining lines give (48 + 7) / 8 = 6 display lines.
    if (next_.height < linesPerBand_ && !diffusing)
        lines = std::clamp(static_cast<uint32_t>((uint64_t{n} * next_.height + linesPerBand_ - 1) /
                                                 linesPerBand_),
                           1u, n);
    ZiImage* target = band_;
    // Rendering the short rest into the full band would stretch it, so it goes to a smaller image
    // first and is then copied to the top of the band, or to the bottom for bottom-up reading.
    if (lines < n) {
        target = ZiImage::Create(Owner(), band_->Type(), band_->Width(), lines, band_->XDpi(),
                                 band_->YDpi());
        if (!target) return false;
    }
    source_->RenderBand(next_.x, next_.y, next_.width, next_.height, *target, d_.x, d_.y,
                        d_.options, d_.map);
    if (target != band_) {
        if (!ZiFailed(Owner()->Result())) {
            const ZI_Rect end = {0, bottomUp_ ? n - lines : 0, band_->Width(), lines};
            band_->BitBlt(&end, target, 0, 0, ZI_ROP_COPY);
        }
        Destroy(target);
    }
    if (ZiFailed(Owner()->Result())) return false;
    ResetLines();
    // With 40 lines unscaled and 16-line bands, bottom-up bands start at 24, 8 and then 0. The
    // third overlaps the second, d_.y is 32, and so 40 - 32 = 8 lines are fresh. They move to the
    // bottom of the band, where reading starts.
    if (bottomUp_ && uint64_t{linesPerBand_} + next_.y > last_.y) {
        // The top band overlaps the one before: only its first lines are new.
        const uint32_t fresh = endLine_ - d_.y;
        if (fresh < n && !MoveToBottom(fresh)) return false;
    }
    last_ = next_;
    linesLeft_ = lines;
    d_.y += n;
    if (!bottomUp_)
        next_.y += linesPerBand_;
    else
        next_.y = next_.y > linesPerBand_ ? next_.y - linesPerBand_ : topLine_;
    return true;
}

void ZiConvertGetStream::Get(void* buffer, uint32_t planeSelector, uint32_t lineCount) {
    if (!converting_) {
        ZiGetStream::Get(buffer, planeSelector, lineCount);
        return;
    }
    // Reached when Start failed after converting_ was set, for example when the band could not be
    // created.
    if (!band_ || !source_) {
        Keep(ZI_ERR_NOT_SUPPORTED);
        return;
    }
    if (lineCount && !buffer) {
        Keep(ZI_ERR_BAD_ARGUMENT);
        return;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    while (lineCount > 0) {
        // When there is no further band the call returns early and the rest of the caller's buffer
        // stays unwritten.
        if (linesLeft_ == 0 && !RenderNext()) return;
        const uint32_t n = std::min(lineCount, linesLeft_);
        ZiGetStream::Get(out, planeSelector, n);
        if (ZiFailed(Owner()->Result())) return;
        // Matching changes the lines just copied in place, so it must come after the base Get and
        // before out advances.
        if (world_ && !world_->Match(out, d_.width, n, static_cast<uint32_t>(bytesPerLine_))) {
            Keep(ZI_ERR_PROCESSING);
            return;
        }
        out += size_t{n} * bytesPerLine_;
        linesLeft_ -= n;
        lineCount -= n;
    }
}
