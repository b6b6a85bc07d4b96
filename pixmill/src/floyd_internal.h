// The whole-image grey diffusion shared by the bilevel and 2-bit entries.
#pragma once

#include <pixmill/floyd.h>

namespace pxm::floyd {

// Validates, prepares the output and runs the row steps over the rectangle:
// srcDepth 8 or 4 to outDepth 1, or 8 to 2. Reports under `file`.
PxmError diffuseImage(PxmContext* ctx, const char* file, int32_t srcDepth, int32_t outDepth,
                      const pixr* source, const PxmRect* rect, const uint8_t* tone, pixr** out);

}  // namespace pxm::floyd
