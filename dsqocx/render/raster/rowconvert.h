// Row converters: pack or re-index one row of pixels into a row of the same
// or a smaller depth, through an optional map of 256 indices. Source and
// destination may be the same row, or the destination row may start before
// the source row.
#ifndef DSQ_RENDER_RASTER_ROWCONVERT_H
#define DSQ_RENDER_RASTER_ROWCONVERT_H

#include <cstdint>
#include <memory>

#include "core/model/objectroot.h"

namespace dsq {

class RowConverterI : public ObjectC {
  public:
    // width pixels a row; map: 256 bytes (not owned), or null to keep values.
    RowConverterI(int32_t width, const uint8_t* map) : width(width), map(map) {}
    // 7: one row.
    virtual void ConvertRow(uint8_t* destination, const uint8_t* source) = 0;

    int32_t width;
    const uint8_t* map;
};

// The converter from sourceBits to destinationBits: (8, 1), (8, 4), (8, 8),
// (4, 1) or (4, 4); null for any other pair.
std::unique_ptr<RowConverterI> MakeRowConverter(int32_t sourceBits, int32_t destinationBits,
                                                int32_t width, const uint8_t* map);

}  // namespace dsq

#endif
