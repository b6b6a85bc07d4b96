// Band output of one image and the composition of overlapping images.
#pragma once

#include <zprint/zprint.h>

#include <vector>

#include "zprfrac.h"

namespace zpr {

// Print parameter flags.
inline constexpr uint32_t kDiffuse = 1;      // error diffusion for a two-colour device
inline constexpr uint32_t kWithPrimary = 2;  // images composed with the primary
inline constexpr uint32_t kTwoColour = 4;
inline constexpr uint32_t kTopDown = 8;
inline constexpr uint32_t kComposing = 16;

struct PrintParams {
    uint32_t flags = 0;
    int32_t bandHeight = 0;  // from the profile; 0: computed
    win::DWORD rop = 0x00CC0020;
    ZprFraction scale;       // device pixels per primary pixel
    ZprFraction resolution;  // primary pixels per image pixel
};

// Where and how a page is printed.
struct PrintTarget {
    win::HDC dc;
    int32_t dpiX = 0;
    int32_t dpiY = 0;
    bool hasRegion = false;
    win::RECT region{};  // primary pixels
    ZPR_IMAGEFUNC image = nullptr;
    ZPR_ABORTFUNC abort = nullptr;
};

// Bands of width x height pixels, bandHeight tall (the last one shorter),
// from the top down or from the bottom up.
class ZprBandIterator {
  public:
    ZprBandIterator(int32_t bandHeight, int32_t width, int32_t height, bool topDown);
    // The next band; false after the last.
    bool next(win::RECT* band);

  private:
    int32_t band_, width_, height_;
    bool topDown_;
    int32_t at_;  // top down: the next top; bottom up: the next bottom
};

// The image's rectangle on the page in primary pixels at `resolution`.
win::RECT primaryRect(const ZPR_IMAGEDESC_S& image, const ZprFraction& resolution);

// Prints one image in bands. Answers 0, 1, 2, 4 or a callback's error.
int32_t printImage(const ZPR_IMAGEDESC_S& image, const PrintTarget& target,
                   const PrintParams& params);

// Composes the areas where two to five images overlap and prints each
// composition. Answers 0, 2, 3 (a composed image described badly) or an
// error of a callback or of printImage.
int32_t composeOverlaps(const std::vector<ZPR_IMAGEDESC_S>& images, size_t primary,
                        const PrintTarget& target, const PrintParams& params,
                        ZPR_COMPOSEFUNC compose);

// A description that the engine can print: sizes and resolutions above 0,
// position not negative, 1, 4, 8 or 24 bits.
bool validImage(const ZPR_IMAGEDESC_S& image);

}  // namespace zpr
