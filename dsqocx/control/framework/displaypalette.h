// Whether the screen works with a hardware palette, decided once per
// process; when it does, the colour table (the colour cube, or the standard
// table of the screen's depth) that the viewer draws and realises its
// palette with.
#ifndef DSQ_CONTROL_FRAMEWORK_DISPLAYPALETTE_H
#define DSQ_CONTROL_FRAMEWORK_DISPLAYPALETTE_H

#include <cstdint>

#include "core/model/objectroot.h"

namespace dsq {

class ColorTableC;

class DisplayPaletteC : public ObjectC {
  public:
    // Untested; when not enabled no palette is ever made.
    explicit DisplayPaletteC(bool enabled);
    // Releases the table's palette and deletes the table.
    ~DisplayPaletteC() override;
    DisplayPaletteC(const DisplayPaletteC&) = delete;
    DisplayPaletteC& operator=(const DisplayPaletteC&) = delete;

    // Whether there is a colour table after the call. The first call asks
    // the screen (a palette device of 1, 4 or 8 bits needs one); a test that
    // finds no palette needed is never repeated.
    bool Ensure();

    ColorTableC* colorTable = nullptr;  // none: true-colour operation
    int16_t displayDepth = 0;           // BITSPIXEL x PLANES, once tested
    bool noPalette = false;
    bool enabled;
};

}  // namespace dsq

#endif
