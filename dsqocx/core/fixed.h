// 16.16 fixed-point numbers: 0x10000 is 1.0; page geometry is in points.
#ifndef DSQ_CORE_FIXED_H
#define DSQ_CORE_FIXED_H

#include <cstdint>

namespace dsq {

using Fixed = int32_t;

}  // namespace dsq

#endif
