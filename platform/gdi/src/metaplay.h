// Playing a metafile's operations onto a DC through the layer's own calls.
// Not under the GDI lock.
#pragma once

#include <optional>
#include <vector>

#include "metarecord.h"

namespace win::gdi {

// Where an enhanced metafile's device lands on the DC it is played onto:
// a device pixel x of the recording goes to (x n + t) / d on each axis.
struct Placement {
    int64_t nx = 1, tx = 0, dx = 1;
    int64_t ny = 1, ty = 0, dy = 1;
};

class MetaPlayer {
  public:
    // Plays onto dc, whose objects take `slotCount` slots. With a placement, the
    // recording's mapping is kept on `shadow` (a DC of the recording's
    // device) and dc gets that mapping carried through the placement.
    MetaPlayer(HDC dc, int slotCount, HDC shadow = HDC(), std::optional<Placement> place = {});
    ~MetaPlayer();
    MetaPlayer(const MetaPlayer&) = delete;
    MetaPlayer& operator=(const MetaPlayer&) = delete;

    // Saves the DC's state; false for a bad DC.
    bool begin();
    // Plays one operation; one the DC cannot take is skipped.
    void play(const OpView& op);
    // Brings back the state begin saved and deletes the objects made.
    void end();

    // The object of a slot, or null.
    HGDIOBJ object(int32_t slot) const;
    // The rectangles of a region slot, or null.
    const std::vector<RECT>* regionRects(int32_t slot) const;

  private:
    void make(const OpView& op);
    void drop(int32_t slot);
    void selectClip(int32_t slot);
    bool mapping(const OpView& op);
    void place();

    HDC dc_;
    HDC shadow_;
    std::optional<Placement> place_;
    int base_ = 0;   // the DC's saved level of begin
    int depth_ = 0;  // levels the metafile saved since
    bool begun_ = false;
    std::vector<bool> used_;
    std::vector<HGDIOBJ> objects_;
    std::vector<std::vector<RECT>> regions_;  // rectangles of the region slots
    std::vector<HGDIOBJ> later_;              // deleted while selected
};

}  // namespace win::gdi
