// The records of page geometry, in 16.16 points.
#ifndef DSQ_CORE_GEOMETRY_H
#define DSQ_CORE_GEOMETRY_H

#include "core/fixed.h"

namespace dsq {

// A rectangle {x, y, width, height}.
struct Box {
    Fixed x;
    Fixed y;
    Fixed width;
    Fixed height;
};

}  // namespace dsq

#endif
