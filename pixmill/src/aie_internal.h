// The enhancement plan cores with the local contrast they measure, which
// the entries turn into the plan's gain.
#pragma once

#include <pixmill/aie.h>

namespace pxm {

PxmError enhancePlanGrey(const PxmEnhanceSettings* s, const uint32_t* grey, int32_t stride,
                         int32_t fullWidth, int32_t fullHeight, PxmCurve** greyOut,
                         int32_t* contrast);
PxmError enhancePlanColor(const PxmEnhanceSettings* s, const uint32_t* red, const uint32_t* green,
                          const uint32_t* blue, const uint32_t* grey, int32_t stride,
                          int32_t fullWidth, int32_t fullHeight, PxmCurve** redOut,
                          PxmCurve** greenOut, PxmCurve** blueOut, int32_t* contrast);

}  // namespace pxm
