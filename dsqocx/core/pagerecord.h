// The page record that every page carries in its entry of the document
// record: the page's device unit, the margins of the fit, a rectangle and
// further values kept for the page code.
#ifndef DSQ_CORE_PAGERECORD_H
#define DSQ_CORE_PAGERECORD_H

#include <cstdint>

#include "core/model/objectroot.h"

namespace dsq {

class PageRecordC : public ObjectC {
  public:
    // Stored layout: u16 L (written 30); values 1, 2, 5, 6; the rectangle;
    // value 11; value 12 as u16; L - 22 extension bytes, of which the first
    // 8 (when there are 8) are values 3 and 4 and the rest are skipped; a
    // u16 count of list elements that readers skip and the writer leaves
    // empty. L below 22 is an invalid file.
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;

    // Values 1 and 2: the size of one unit of the producing device (16.16).
    uint32_t deviceUnitX = 0;
    uint32_t deviceUnitY = 0;
    // Values 3 and 4: copies of values 1 and 2 unless the record holds them.
    uint32_t value3 = 0;
    uint32_t value4 = 0;
    // Values 5 and 6: the margins m1 and m2 of the fit.
    uint32_t margin1 = 0;
    uint32_t margin2 = 0;
    // {x, y, width, height} in 16.16: the whole coordinate range.
    uint32_t rect[4] = {0xE0000000, 0xE0000000, 0x3FFFFFFF, 0x3FFFFFFF};
    uint32_t value11 = 0;
    uint32_t value12 = 1;
};

}  // namespace dsq

#endif
