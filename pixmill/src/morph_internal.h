// Plans of binary morphology, shared by the compile calls and cores
// (wmorph) and the fixed loops that run them (mortemp2).
#pragma once

#include <pixmill/strel.h>

#include <cstddef>
#include <cstdint>

#include "pxm_internal.h"

// A plan is the compiled form of an element for one operation: the element
// rows that take part, each reading one source row at a fixed offset from
// the destination row, and the distinct row patterns. A pattern is a list
// of shifted words; a run of neighbouring cells is read from tables that
// hold, per source row, the OR (or AND) of 2, 4, 8 or 16 adjacent pixels,
// so that a run costs at most a few shifts whatever its length. Identical
// rows share one pattern, formed once per source row.
namespace pxm::plan {

enum Op : int32_t { kDilate = 0, kErode = 1 };

// Largest plan a block may hold; elements needing more are not compiled.
constexpr size_t kMaxBytes = 2048;

struct Header {
    uint32_t capacity;  // bytes of the block
    uint32_t length;    // bytes of the plan; 0 while the block holds none
    int32_t op;
    int32_t rowCount;
    int32_t patternCount;
    int32_t termCount;
    int32_t minOffset;  // smallest and largest source-row offset
    int32_t maxOffset;
    int32_t orLevels;   // OR tables needed: 0-4 (2, 4, 8, 16 pixels)
    int32_t andLevels;  // AND tables needed
};

inline const Header* header(const void* block) {
    return static_cast<const Header*>(block);
}
inline bool holdsPlan(const void* block) {
    return block && header(block)->length != 0;
}

// 5 when the element cannot be compiled (centre outside the grid, a reach
// above 31 pixels, no hit for dilation, no hit or miss for erosion); else 0
// with the bytes its plan takes. cells: width x height bytes, row by row.
PxmError measure(Op op, int32_t width, int32_t height, int32_t centreX, int32_t centreY,
                 const uint8_t* cells, size_t* bytes);
// Storage to reserve for an element of this size.
size_t reserveBytes(int32_t width, int32_t height);
// Writes the plan into block (capacity bytes, at least sizeof(Header)).
// 5 refused, 7 when it does not fit; the block then holds no plan.
PxmError write(Op op, int32_t width, int32_t height, int32_t centreX, int32_t centreY,
               const uint8_t* cells, void* block, size_t capacity, size_t* length);

// 32-bit words of scratch that run() needs for rows of the given width.
size_t scratchWords(const void* plan, int32_t width);
// Runs the plan over a width x height destination area. Origins point at
// pixel (0, 0); the source must hold the rows and words the plan reaches
// (a 32-pixel border). Every destination word of the area is written and
// the bits after the last pixel of each row are cleared.
void run(const void* plan, uint32_t* dstOrigin, int32_t dstStride, const uint32_t* srcOrigin,
         int32_t srcStride, int32_t width, int32_t height, uint32_t* scratch);

}  // namespace pxm::plan
