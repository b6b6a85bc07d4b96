// The shear score in its column form: each word column's occupancy changes
// between rows two apart are counted once per call, and a shear's row
// counts are sums of those columns shifted by the shear's path. Gives
// exactly pxmSkewShearScore's sums.
#pragma once

#include <cstdint>

namespace pxm {

class SkewScoreTable {
  public:
    // words path columns of the buffer (column i is buffer word 1 + i * 2^halvings).
    bool build(const uint32_t* buffer, int32_t fullHeight, int32_t stride, int32_t words,
               int32_t halvings);
    ~SkewScoreTable();
    // The score of shear a over rows scored rows from buffer row firstRow,
    // rowStep apart.
    uint64_t score(int32_t a, int32_t firstRow, int32_t rows, int32_t rowStep) const;

  private:
    uint8_t* counts_ = nullptr;  // words x fullHeight
    uint16_t* sums_ = nullptr;   // one count per row of the span
    int32_t words_ = 0, fullHeight_ = 0, halvings_ = 0, stride_ = 0;
};

}  // namespace pxm
