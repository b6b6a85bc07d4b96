// Item icons: a small button carrying one of the control's icons, drawn
// into a page rectangle of any drawing port.
#ifndef DSQ_RENDER_RASTER_ITEMICON_H
#define DSQ_RENDER_RASTER_ITEMICON_H

#include <cstdint>

#include "core/geometry.h"
#include "core/model/objectroot.h"
#include "render/port/drawport.h"

namespace dsq {

class ItemIconC : public ObjectC {
  public:
    explicit ItemIconC(uint16_t iconId) : iconId_(iconId) {}

    // The button (raised unless the flag is 0) stretched into the page
    // rectangle; printer ports get it as an 8-bit image without edges.
    virtual void Draw(DrawPortI& port, const Box& rect, int32_t raised);
    // The button's size in points at the desktop's resolution, worked out
    // once for the process.
    static FixedSize GetSize();

    uint16_t IconId() const { return iconId_; }

  private:
    void DrawForPrinter(DrawPortI& port, const Box& rect);

    uint16_t iconId_;
};

}  // namespace dsq

#endif
