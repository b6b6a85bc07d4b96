// What an image keeps for the band renderer between bands and streams: the
// display-conversion cache (grey-reduction filter and plan, or an
// ordered-dither table) and the state of a strip-wise error diffusion.
#pragma once

#include <pixmill/dither.h>
#include <pixmill/floyd.h>
#include <pixmill/reduce.h>

#include "ziimage.h"

class ZiDisplayCache final : public ZiOwnedObject {
  public:
    explicit ZiDisplayCache(ZiInstance* owner) : ZiOwnedObject(ZiKind::Part, owner) {}
    ~ZiDisplayCache() override;

    // The reduction of sourceSize columns of image to destSize from
    // column x; the dither table is dropped. False with the failure kept.
    bool PrepareReducer(const ZiImage& image, uint32_t x, uint32_t sourceSize, uint32_t destSize);
    // The dither table of a palette type (3: two levels per channel, else
    // six) through a 256-byte level table; the reduction is dropped.
    bool PrepareDither(ZI_ImageType paletteType, const uint8_t* levels);

    const PxmGreyReduceFilter* Filter() const { return filter_; }
    const PxmGreyReducePlan* Plan() const { return plan_; }
    const PxmDitherTable* DitherTable() const { return dither_; }
    // The 4-bit grey band kept between bands, or null when there is none
    // of that size and resolution (another is dropped). The dither's
    // coming drops it too.
    ZiImage* GreyBand(uint32_t width, uint32_t height, uint32_t xDpi, uint32_t yDpi);
    // Keeps a band image (a part) in place of the one kept.
    void KeepGreyBand(ZiImage* band);

  private:
    void DropReducer();
    void DropPlan();
    void DropDither();
    void DropGreyBand();

    PxmGreyReduceFilter* filter_ = nullptr;
    uint32_t filterSource_ = 0, filterDest_ = 0;
    PxmGreyReducePlan* plan_ = nullptr;
    uint32_t planX_ = 0, planSource_ = 0, planDest_ = 0, planWidth_ = 0;
    ZiImage* greyBand_ = nullptr;
    PxmDitherTable* dither_ = nullptr;
    ZI_ImageType ditherType_ = -1;
    uint8_t ditherLevels_[256] = {};
};

class ZiDiffusionStrip final : public ZiOwnedObject {
  public:
    explicit ZiDiffusionStrip(ZiInstance* owner) : ZiOwnedObject(ZiKind::Part, owner) {}
    ~ZiDiffusionStrip() override;

    // Starts a diffusion of source (4- or 8-bit grey) from (x, y) into
    // bands of target's width and height, through tone (kept by
    // reference; null: the identity). -992 kept when active already or
    // when the library fails.
    bool Begin(const ZiImage& source, ZiImage& target, uint32_t x, uint32_t y,
               const uint8_t* tone);
    // Finishes the diffusion into the remembered target; -992 kept when
    // idle.
    bool End();
    bool Active() const { return active_; }
    PxmFloydStrip* State() const { return state_; }

  private:
    PxmFloydStrip* state_ = nullptr;
    ZiImage* target_ = nullptr;
    uint32_t rows_ = 0;
    bool active_ = false;
};
