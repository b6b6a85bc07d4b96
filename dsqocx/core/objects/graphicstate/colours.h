// Colour resources: the text colour and the background colour of the
// drawing port, each set on the device only when it changes.
#ifndef DSQ_CORE_OBJECTS_GRAPHICSTATE_COLOURS_H
#define DSQ_CORE_OBJECTS_GRAPHICSTATE_COLOURS_H

#include "core/objects/graphicstate/graphicstate.h"

namespace dsq {

// What the two colour resources share: a colour, white by default, stored
// as red, green, blue (3 bytes), equal when the three bytes are.
class ColorResourceI : public GraphicStateI {
  public:
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;
    bool IsEqual(const ObjectC& other) const override;

    RgbColor colour{255, 255, 255};
    CachedDeviceValue deviceValue;

  protected:
    explicit ColorResourceI(ObjectTag tag) { classTag = tag; }
};

class TextColorResourceC : public ColorResourceI {
  public:
    TextColorResourceC() : ColorResourceI(kTagTextColor) {}
    // A private copy.
    ObjectC* Clone() const override;
    // The port's text colour (UpdateTextColor).
    void Draw(DrawPortI& port) override;
};

class BackColorResourceC : public ColorResourceI {
  public:
    BackColorResourceC() : ColorResourceI(kTagBackColor) {}
    // A private copy.
    ObjectC* Clone() const override;
    // The port's background colour (UpdateBkColor).
    void Draw(DrawPortI& port) override;
};

}  // namespace dsq

#endif
