// Test fixture for operations on small images: a counting context (see
// pxmfixture.h), images of 300 dpi with the 32-pixel border, and random
// pixels from a seeded generator.
#pragma once

#include <pixmill/pixr.h>

#include <initializer_list>
#include <random>

#include "pxmfixture.h"
#include "pxmtest.h"

namespace pxmtest {

class ImageTest : public ContextTest {
  protected:
    pixr* make(int w, int h, int d, int planes = 1) {
        pixr* img = nullptr;
        EXPECT_EQ(pxmCreateImageEx(ctx, w, h, d, 300 << 16, 300 << 16, 32, planes,
                                   planes == 3 ? PXM_MODEL_RGB : PXM_MODEL_PLAIN, 0, &img),
                  PXM_OK);
        return img;
    }
    // density: the chance of a set pixel at depth 1.
    pixr* random(int w, int h, int d, double density = 0.5, int planes = 1) {
        pixr* img = make(w, h, d, planes);
        fillRandom(img, rng, density);
        return img;
    }
    void destroy(std::initializer_list<pixr*> images) {
        for (pixr* p : images) pxmDestroyImage(ctx, &p);
    }
    std::mt19937 rng{2024};
};

}  // namespace pxmtest
