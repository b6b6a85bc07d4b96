// Writes the seed corpus of the graphic-state fuzz target into a folder: a
// page's device unit (8 bytes), then tagged resources written by the core's
// own classes.
#include <cstdio>
#include <string>
#include <vector>

#include "core/model/docpage.h"
#include "core/objects/graphicstate/clips.h"
#include "core/objects/graphicstate/colours.h"
#include "core/objects/graphicstate/fills.h"
#include "core/objects/graphicstate/modes.h"
#include "core/objects/graphicstate/pens.h"
#include "core/testsupport/dsqrecords.h"

using namespace dsq;
using namespace dsq::testsupport;

namespace {

// Fills graphic-state resources with fixed values and strings them together in a Seed, one file
// for each call of everyClass or everyMode. Seed gives each resource its page as owner, then
// appends the resource's own classTag and its written form, so the order of the Add calls is the
// order in the file. everyClass runs once with a 300 dpi unit and once with zero, the resources
// being the same both times. fx makes 16.16 fixed point, so fx(0.5) is 32768.
Fixed fx(double v) {
    return static_cast<Fixed>(v * 65536);
}

// The device unit, then the resources as their classes write them on the
// page.
class Seed {
  public:
    Seed(Fixed unitX, Fixed unitY) {
        page_.pageRecord.deviceUnitX = static_cast<uint32_t>(unitX);
        page_.pageRecord.deviceUnitY = static_cast<uint32_t>(unitY);
        bytes_.u32(page_.pageRecord.deviceUnitX).u32(page_.pageRecord.deviceUnitY);
    }
    // The tag comes from the resource itself, so a caller cannot pair a class with the wrong one.
    // Adding the same object again appends a second full record.
    Seed& Add(GraphicStateI& resource) {
        resource.SetOwner(&page_, 3);
        bytes_.u16(resource.classTag).bytes(Written(resource));
        return *this;
    }
    DocPageC* Page() { return &page_; }
    // A reference into the Seed; everyClass and everyMode return it by value, so the bytes are
    // copied out before their local Seed goes.
    const Bytes& data() const { return bytes_.data(); }

  private:
    DocPageC page_;
    ByteBuilder bytes_;
};

// One resource of every class, with values of their own.
Bytes everyClass(Fixed unit) {
    // Declared before the resources, so the page they get as owner is destroyed after them.
    Seed seed(unit, unit);
    PenResourceC pen(kPenDashDot, fx(0.5), {200, 10, 10});
    // Classes with several forms get an object for each: two styled pens, three fills and two
    // miters.
    StyledPenResourceC twoWidths;
    twoWidths.secondWidth = fx(3);
    StyledPenResourceC patterned;
    patterned.style = kPenDash;
    patterned.pattern = {1, 2, 3, 4, 5, 6, 7, 8};
    FillResourceC exact, pattern, hatch;
    exact.style = kFillExact;
    exact.colour = {1, 2, 3};
    pattern.style = kFillPattern;
    pattern.pattern = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
    hatch.style = 0x15;
    ClipRectResourceC rect;
    rect.rect = {fx(10), fx(20), fx(300), fx(400)};
    ClipIntersectResourceC intersect;
    intersect.rect = {fx(50), fx(50), fx(100), fx(100)};
    RegionBand* top = NewRegionBand(2, fx(10), fx(30));
    // The first argument is the number of x values, and these go in pairs: this band covers 10 to
    // 30 and 80 to 110, with a gap between.
    RegionBand* bottom = NewRegionBand(4, fx(30), fx(60));
    const int32_t topX[2] = {fx(10), fx(110)};
    const int32_t bottomX[4] = {fx(10), fx(30), fx(80), fx(110)};
    for (int i = 0; i < 2; ++i) top->X()[i] = topX[i];
    for (int i = 0; i < 4; ++i) bottom->X()[i] = bottomX[i];
    ClipRegionResourceC region;
    // The box is a corner and a size: 10 + 100 is the right end 110 of the bands and 10 + 50 the
    // lower end 60. The bands are handed over and not freed in this function.
    region.region.SetBands({fx(10), fx(10), fx(100), fx(50)}, {top, bottom});
    ClipPathResourceC path;
    // The path has its owner before segments are added; Add later sets the same page again.
    path.SetOwner(seed.Page(), 3);
    const Point square[4] = {{0, 0}, {fx(100), 0}, {fx(100), fx(50)}, {0, fx(50)}};
    path.Path().AddSegment(new PolylineSegmentC(4, square));
    path.Path().AddSegment(new SubpathBreakC);
    path.Path().AddSegment(new CurveSegmentC({fx(200), fx(200)}, {fx(300), fx(250)},
                                             {fx(250), fx(200)}, {fx(250), fx(250)}));
    TransformResourceC transform;
    transform.transform = TransformC(fx(30));
    transform.transform.tx = fx(15);
    TextColorResourceC text;
    text.colour = {0, 0, 128};
    BackColorResourceC back;
    back.colour = {255, 255, 200};
    MiterResourceC miter, otherKind;
    miter.limit = fx(4);
    miter.thirdValue = 9;
    otherKind.kind = 1;
    otherKind.limit = fx(2);
    return seed.Add(pen)
        .Add(twoWidths)
        .Add(patterned)
        .Add(exact)
        .Add(pattern)
        .Add(hatch)
        .Add(rect)
        .Add(intersect)
        .Add(region)
        .Add(path)
        .Add(transform)
        .Add(text)
        .Add(back)
        .Add(miter)
        .Add(otherKind)
        .data();
}

// Every drawing-mode code that does something, and a few that do not,
// each twice.
Bytes everyMode() {
    Seed seed(0, 0);
    std::vector<uint32_t> codes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 30, 255};
    // 11 codes above, 16 here and 6 below make 33, so the file holds 66 records; 9 and 10 are left
    // out.
    for (uint32_t c = 11; c <= 26; ++c) codes.push_back(c);
    for (uint32_t c : {32u, 33u, 34u, 64u, 65u, 66u}) codes.push_back(c);
    for (uint32_t c : codes) {
        DrawModeResourceC mode;
        mode.mode = c;
        seed.Add(mode).Add(mode);
    }
    return seed.data();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const Fixed at300 = 0x480000 / 300;
    const bool ok = SaveSeed(folder, "every-class-300dpi", everyClass(at300)) &&
                    SaveSeed(folder, "every-class-no-unit", everyClass(0)) &&
                    SaveSeed(folder, "every-mode", everyMode());
    return ok ? 0 : 1;
}
