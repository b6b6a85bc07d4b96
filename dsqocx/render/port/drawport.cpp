// Construction of ports, the printing flag, resources, coordinate
// conversion, area fills, device point lists and colour blends.
#include "render/port/drawport.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>

namespace dsq {

namespace {

// Holds the parts of a drawing port that need no device of their own: resource bookkeeping,
// conversion between page and device units, and helpers that end in virtual drawing operations.
// Setting a resource stores it and, unless deferred, selects it at once. Font states are read only
// through the process-wide reader, which must be installed before a font state is set and stay
// installed while a port holds metrics. Page fills convert their rectangle through the placement
// and end in FillDeviceArea; blends are drawn band by band through FillRectWithColour.
int32_t printingFlag = 0;
const FontStateReaderI* fontStateReader = nullptr;

// A 64-bit value held to the 32-bit range.
constexpr int32_t clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

constexpr int32_t toDevice(Fixed page, Fixed scale, int32_t origin) {
    // The scale is page units per pixel. At 96 dpi it is 0.75, so 72.0 points give 96 pixels
    // before the origin is added. The sum is made in 64 bits and clamped, so it cannot wrap.
    return clamp32(static_cast<int64_t>(FixedRound(FixedDiv(page, scale))) + origin);
}

constexpr Fixed toPage(int32_t device, int32_t origin, Fixed scale) {
    // The difference is below 2^32 and the scale at most 2^31 in size, so the 64-bit product
    // cannot overflow before it is clamped. 96 pixels from the origin at 0.75 give back 72.0
    // points.
    return clamp32((static_cast<int64_t>(device) - origin) * scale);
}

// A device width or height, at least 1.
constexpr int32_t atLeastOne(int64_t v) {
    return clamp32(std::max<int64_t>(v, 1));
}

}  // namespace

win::HFONT FontStateReaderI::RealizeFont(const FontStateC&, afx::Dc&, const PortPlacement&) const {
    return nullptr;
}

int32_t PrintingFlag() {
    return printingFlag;
}

const FontStateReaderI* SetFontStateReader(const FontStateReaderI* reader) {
    const FontStateReaderI* old = fontStateReader;
    fontStateReader = reader;
    return old;
}

const FontStateReaderI* GetFontStateReader() {
    return fontStateReader;
}

DrawPortI::DrawPortI(DrawPortKind portKind, Fixed greekingSize) {
    kind = portKind;
    greekSize = greekingSize;
    // Only construction sets the flag; destroying a port leaves it as it is.
    printingFlag = portKind == DrawPortKind::Printer ? 1 : 0;
}

DrawPortI::~DrawPortI() {
    dropMetrics();
}

void DrawPortI::dropMetrics() {
    if (fontMetrics == nullptr) return;
    fontStateReader->DeleteMetrics(fontMetrics);
    fontMetrics = nullptr;
}

void DrawPortI::ResetClip() {
    RestoreClip();
    SaveClip();
}

bool DrawPortI::DrawCurveChain(SegmentObjectI&, const Box*) {
    return false;
}

BitmapC* DrawPortI::ConvertImage(BitmapBufferI&) {
    return nullptr;
}

bool DrawPortI::NeedsImageConversion() {
    return false;
}

void DrawPortI::ApplyClip() {}

FontStateC* DrawPortI::SetFontState(FontStateC* state, bool defer) {
    assert(state != nullptr && fontStateReader != nullptr);
    return SetFontValues(state, fontStateReader->GetSize(*state),
                         fontStateReader->GetCharSetCode(*state), defer);
}

FontStateC* DrawPortI::SetFontValues(FontStateC* state, Fixed size, int32_t charSetCode,
                                     bool defer) {
    FontStateC* previous = fontState;
    fontState = state;
    fontSize = size;
    // Only bits 8 to 15 count: 0x0480 marks a double-byte font, 0x0580 does not.
    doubleByteFont = (charSetCode & 0xFF00) == 0x400 ? 1 : 0;
    dropMetrics();
    // A size equal to the limit is greeked too. The font is then not selected here, and
    // fontSelected keeps its value.
    if (greekSize >= size) return previous;
    fontSelected = 0;
    if (!defer) SelectFont();
    return previous;
}

FillResourceC* DrawPortI::SetFillState(FillResourceC* fill, bool defer) {
    FillResourceC* previous = fillState;
    fillSelected = 0;
    fillState = fill;
    if (!defer && fill != nullptr) SelectFill();
    return previous;
}

PenResourceC* DrawPortI::SetLineState(PenResourceC* line, bool defer) {
    PenResourceC* previous = lineState;
    lineSelected = 0;
    lineState = line;
    if (!defer && line != nullptr) SelectLine();
    return previous;
}

FontMetricsC& DrawPortI::GetFontMetrics() {
    assert(fontStateReader != nullptr);
    if (fontMetrics == nullptr) fontMetrics = fontStateReader->NewMetrics();
    // Without a font state the metrics are returned unfilled.
    if (fontState != nullptr) fontStateReader->GetMetrics(*fontState, *fontMetrics);
    return *fontMetrics;
}

void DrawPortI::FillDeviceRect(const Extent& rect) {
    FillDeviceArea(rect.left, rect.top, WrapSub(rect.right, rect.left),
                   WrapSub(rect.bottom, rect.top));
}

void DrawPortI::FillPageRect(const Box& rect) {
    // Both edges are rounded, so rectangles that share a page edge also share a device edge. At
    // scale 1.0 and origin 0, x 0.4 and width 1.2 give edges 0 and 2, two pixels wide.
    const Extent e = PageToDeviceRect(rect);
    FillDeviceArea(e.left, e.top, atLeastOne(static_cast<int64_t>(e.right) - e.left),
                   atLeastOne(static_cast<int64_t>(e.bottom) - e.top));
}

void DrawPortI::FillPageRectBySize(const Box& rect) {
    const Point origin = PageToDevicePoint({rect.x, rect.y});
    // The size is rounded by itself, so it does not depend on the position: a width of 1.2 at
    // scale 1.0 is one pixel wherever it starts.
    FillDeviceArea(origin.x, origin.y,
                   atLeastOne(FixedRound(FixedDiv(rect.width, placement.scaleX))),
                   atLeastOne(FixedRound(FixedDiv(rect.height, placement.scaleY))));
}

int32_t DrawPortI::PageToDeviceX(Fixed x) const {
    return toDevice(x, placement.scaleX, placement.originX);
}

int32_t DrawPortI::PageToDeviceY(Fixed y) const {
    return toDevice(y, placement.scaleY, placement.originY);
}

Point DrawPortI::PageToDevicePoint(const Point& page) const {
    return {PageToDeviceX(page.x), PageToDeviceY(page.y)};
}

Extent DrawPortI::PageToDeviceRect(const Box& page) const {
    return {PageToDeviceX(page.x), PageToDeviceY(page.y),
            PageToDeviceX(WrapAdd(page.x, page.width)),
            PageToDeviceY(WrapAdd(page.y, page.height))};
}

Fixed DrawPortI::DeviceToPageX(int32_t x) const {
    return toPage(x, placement.originX, placement.scaleX);
}

Fixed DrawPortI::DeviceToPageY(int32_t y) const {
    return toPage(y, placement.originY, placement.scaleY);
}

Box DrawPortI::DeviceToPageRect(const Extent& device) const {
    const Fixed left = DeviceToPageX(device.left);
    const Fixed top = DeviceToPageY(device.top);
    // Two edges held to the 32-bit range can still lie further apart than it allows, so the
    // difference is widened and clamped again.
    return {left, top, clamp32(static_cast<int64_t>(DeviceToPageX(device.right)) - left),
            clamp32(static_cast<int64_t>(DeviceToPageY(device.bottom)) - top)};
}

Point* DrawPortI::CopyDevicePoints(std::span<const int32_t> values, int32_t& count) {
    // Values come in x, y pairs, and an odd last one is dropped. The check below keeps the byte
    // count within the 32-bit size passed to Acquire.
    const size_t n = values.size() / 2;
    if (n > UINT32_MAX / sizeof(Point)) throw std::bad_alloc();
    auto* points = static_cast<Point*>(scratch.Acquire(static_cast<uint32_t>(n * sizeof(Point))));
    if (n != 0) std::memcpy(points, values.data(), n * sizeof(Point));
    count = static_cast<int32_t>(std::min<size_t>(n, INT32_MAX));
    return points;
}

void DrawPortI::DrawBlendBands(int32_t stepCount, const Box& start, const Box& end,
                               RgbColor startColour, RgbColor endColour) {
    // Sums and differences wrap as 32-bit values: the rectangles come from
    // the document.
    const Fixed startRight = WrapAdd(start.x, start.width);
    const Fixed startBottom = WrapAdd(start.y, start.height);
    const Fixed dLeft = WrapSub(end.x, start.x);
    const Fixed dTop = WrapSub(end.y, start.y);
    const Fixed dRight = WrapSub(WrapAdd(end.x, end.width), startRight);
    const Fixed dBottom = WrapSub(WrapAdd(end.y, end.height), startBottom);
    // The edge that moves furthest decides the number of bands. The values are widened first
    // because the absolute value of INT32_MIN does not fit in 32 bits.
    const int64_t moved =
        std::max({std::abs(static_cast<int64_t>(dLeft)), std::abs(static_cast<int64_t>(dTop)),
                  std::abs(static_cast<int64_t>(dRight)), std::abs(static_cast<int64_t>(dBottom))});
    const int32_t pixels = FixedRound(FixedDiv(clamp32(moved), placement.scaleX));
    // A movement of 10 pixels limits 64 steps to 11 bands. The minimum of two keeps the divisor in
    // the loop at 1 or more, even when nothing moves.
    const int32_t steps = static_cast<int32_t>(
        std::max<int64_t>(std::min<int64_t>(stepCount, int64_t{pixels} + 1), 2));

    const int32_t from[3] = {startColour.red, startColour.green, startColour.blue};
    const int32_t delta[3] = {endColour.red - from[0], endColour.green - from[1],
                              endColour.blue - from[2]};
    const int32_t last = steps - 1;
    for (int32_t n = 0; n < steps; ++n) {
        // The fraction runs from 0 to exactly 1.0, so the first band is the start rectangle and
        // the last the end one. Five steps give 0, 0.25, 0.5, 0.75 and 1.0.
        const Fixed t = static_cast<Fixed>(static_cast<int64_t>(n) * kFixedOne / last);
        const Fixed left = WrapAdd(start.x, FixedMul(dLeft, t));
        const Fixed top = WrapAdd(start.y, FixedMul(dTop, t));
        const Fixed right = WrapAdd(startRight, FixedMul(dRight, t));
        const Fixed bottom = WrapAdd(startBottom, FixedMul(dBottom, t));
        uint8_t c[3];
        for (int i = 0; i < 3; ++i) {
            // The division drops the fraction toward zero: going from 10 to 0 in five steps, band
            // 1 gets 10 - 2 = 8.
            const int64_t v = from[i] + static_cast<int64_t>(n) * delta[i] / last;
            c[i] = static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
        }
        // Bands are painted from start to end, so where they overlap the later one covers the
        // earlier.
        FillRectWithColour(RectFromCorners(left, top, right, bottom), {c[0], c[1], c[2]}, true);
    }
}

Box RectFromCorners(Fixed left, Fixed top, Fixed right, Fixed bottom) {
    // The corners are not put in order: a right edge smaller than the left gives a negative width.
    return {left, top, WrapSub(right, left), WrapSub(bottom, top)};
}

}  // namespace dsq
