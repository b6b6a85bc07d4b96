// The recording port of the tests.
#include "render/port/testsupport/recordingport.h"

#include <algorithm>
#include <cstdlib>

namespace dsq {

namespace {

// Stands in for a real drawing port in tests: it draws nothing and turns each call into a line
// with slot number, name and arguments. The overrides build their arguments with the formatting
// helpers and pass them to log, which appends to calls_; Lines, Slots and Count read that list
// back. needFont, needFill and needLine call the select methods while a flag is clear, so
// selections appear as lines of their own. Placement and clip calls also change the port's state,
// and so the device coordinates of later lines. Queries answer from preset fields.
std::string num(int64_t v) {
    return std::to_string(v);
}

std::string colour(const RgbColor& c) {
    return "rgb(" + num(c.red) + " " + num(c.green) + " " + num(c.blue) + ")";
}

std::string device(const Extent& e) {
    return "[" + num(e.left) + " " + num(e.top) + " " + num(e.right) + " " + num(e.bottom) + "]";
}

// A negative length counts as 0; cast straight to size_t it would become a huge size.
std::string text(const char* t, int32_t length) {
    return "\"" + std::string(t, static_cast<size_t>(std::max(length, 0))) + "\"";
}

// Boxes that do not meet give a right edge left of the left edge, not an empty box at zero: [0 0
// 10 10] with [20 0 30 10] gives [20 0 10 10].
Extent intersect(const Extent& a, const Extent& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

}  // namespace

// Writes the exact decimal value of a 16.16 number, without rounding, so two different values
// never look the same in the record.
std::string FormatFixed(Fixed v) {
    // Widened before abs, because the magnitude of the smallest 32-bit value does not fit in 32
    // bits. The sign is written apart, so -0.5 keeps it although its whole part is 0.
    const int64_t magnitude = std::abs(static_cast<int64_t>(v));
    std::string s = (v < 0 ? "-" : "") + num(magnitude >> 16);
    int64_t fraction = magnitude & 0xFFFF;
    if (fraction != 0) s += '.';
    // Each turn moves one decimal digit above the 16 fraction bits. For 0x18000 the fraction
    // 0x8000 times 10 is 0x50000, which gives the digit 5 and leaves 0: "1.5". Each factor of ten
    // clears at least one low bit, so the loop ends within 16 digits.
    while (fraction != 0) {
        fraction *= 10;
        s += static_cast<char>('0' + (fraction >> 16));
        fraction &= 0xFFFF;
    }
    return s;
}

RecordingPortC::RecordingPortC(DrawPortKind portKind, Fixed greekingSize)
    : DrawPortI(portKind, greekingSize) {
    // The placement must be set before the clip, because UseDeviceClip converts the box through
    // it. At scale 1 and origin 0 one page unit is one pixel.
    placement = {0, 0, kFixedOne, kFixedOne, kFixedOne};
    UseDeviceClip({0, 0, 1000, 1000});
    ResetState();
}

std::vector<std::string> RecordingPortC::Lines() const {
    std::vector<std::string> lines;
    for (const RecordedCall& c : calls_) lines.push_back(c.text);
    return lines;
}

// Keeps the order of the calls, so a test can follow one slot without the selections logged in
// between.
std::vector<std::string> RecordingPortC::Lines(int32_t slot) const {
    std::vector<std::string> lines;
    for (const RecordedCall& c : calls_) {
        if (c.slot == slot) lines.push_back(c.text);
    }
    return lines;
}

std::vector<int32_t> RecordingPortC::Slots() const {
    std::vector<int32_t> slots;
    for (const RecordedCall& c : calls_) slots.push_back(c.slot);
    return slots;
}

int32_t RecordingPortC::Count(int32_t slot) const {
    return static_cast<int32_t>(std::count_if(
        calls_.begin(), calls_.end(), [&](const RecordedCall& c) { return c.slot == slot; }));
}

void RecordingPortC::UsePlacement(const PortPlacement& p) {
    placement = p;
    // The device clip stays where it is; its page form depends on the placement and has to be
    // worked out again.
    pageClip = DeviceToPageRect(deviceClip);
}

// Sets both forms of the clip together, so that they describe the same area.
void RecordingPortC::UseDeviceClip(const Extent& box) {
    deviceClip = box;
    pageClip = DeviceToPageRect(box);
}

// Gives every byte value the same width, so natural widths are easy to foresee: five characters at
// 8.0 measure 40.0.
void RecordingPortC::UseCharAdvance(Fixed advance) {
    std::fill(std::begin(advances_), std::end(advances_), advance);
}

void RecordingPortC::UseSystemColour(int32_t index, RgbColor c) {
    // Out-of-range indexes go to the nearest entry here, so -1 sets entry 0, while GetSystemColour
    // reads entry 3 for -1.
    systemColours_[std::clamp(index, 0, 3)] = c;
}

// The object's address is kept beside the line but not in its text, so lines do not change from
// run to run. The pointer is not owned and is good only while the object lives.
void RecordingPortC::log(int32_t slot, const char* name, const std::string& args,
                         const void* object) {
    std::string line = num(slot) + " " + name;
    if (!args.empty()) line += " " + args;
    calls_.push_back({slot, std::move(line), object});
}

// Shows the box in page units and then in device pixels, under the placement in force at the
// moment of the call. Callers that change the placement or clip therefore log first.
std::string RecordingPortC::rect(const Box& r) const {
    return "{" + FormatFixed(r.x) + " " + FormatFixed(r.y) + " " + FormatFixed(r.width) + " " +
           FormatFixed(r.height) + "}->" + device(PageToDeviceRect(r));
}

std::string RecordingPortC::point(const Point& p) const {
    const Point d = PageToDevicePoint(p);
    return "(" + FormatFixed(p.x) + " " + FormatFixed(p.y) + ")->(" + num(d.x) + " " + num(d.y) +
           ")";
}

// The count comes first, so an empty list still shows as 0.
std::string RecordingPortC::points(const Point* p, int32_t count) const {
    std::string s = num(count);
    for (int32_t i = 0; i < count; ++i) s += " " + point(p[i]);
    return s;
}

std::string RecordingPortC::bounds(const Box* b) const {
    return b == nullptr ? "bounds none" : "bounds " + rect(*b);
}

// Without a font state SelectFont leaves the flag at 0, so every text call then logs another
// SelectFont line.
void RecordingPortC::needFont() {
    if (fontSelected == 0) SelectFont();
}

// SelectFill always sets the flag, so its line appears once until something clears the flag.
void RecordingPortC::needFill() {
    if (fillSelected == 0) SelectFill();
}

void RecordingPortC::needLine() {
    if (lineSelected == 0) SelectLine();
}

Fixed RecordingPortC::naturalWidth(const char* t, int32_t length, Fixed* positions) const {
    Fixed width = 0;
    for (int32_t i = 0; i < length; ++i) {
        if (positions != nullptr) positions[i] = width;
        // The cast keeps bytes above 127 from becoming negative indexes where char is signed. The
        // sum wraps on overflow.
        width = WrapAdd(width, advances_[static_cast<uint8_t>(t[i])]);
    }
    return width;
}

void RecordingPortC::SetXorMode(bool on) {
    // Logged before the base class runs, so any calls the base makes appear after this line. The
    // other overrides that hand on to the base keep the same order.
    log(7, "SetXorMode", num(on));
    DrawPortI::SetXorMode(on);
}

// The line is selected before the fill, and the record shows that order. DrawPolygon and DrawPath
// select the fill first, so swapping the two calls in any of them changes the recorded lines.
void RecordingPortC::DrawRect(const Box& r) {
    needLine();
    needFill();
    log(8, "DrawRect", rect(r));
}

void RecordingPortC::DrawDeviceRect(const Extent& r) {
    needLine();
    needFill();
    log(9, "DrawDeviceRect", device(r));
}

void RecordingPortC::FillRectWithColour(const Box& r, RgbColor c, bool exact) {
    // The colour comes with the call, so the fill of the drawing state is not selected.
    log(10, "FillRectWithColour", rect(r) + " " + colour(c) + " exact " + num(exact));
}

void RecordingPortC::FillDeviceArea(int32_t x, int32_t y, int32_t width, int32_t height) {
    needFill();
    log(11, "FillDeviceArea", num(x) + " " + num(y) + " " + num(width) + " " + num(height));
}

const RgbColor* RecordingPortC::GetSystemColour(int32_t index) {
    log(12, "GetSystemColour", num(index));
    // Any index outside 0 to 2 reads the last entry, as SystemColour does. The pointer leads into
    // the port and sees later changes by UseSystemColour.
    return &systemColours_[index >= 0 && index < 3 ? index : 3];
}

void RecordingPortC::SetPlacementFromResolution() {
    log(13, "SetPlacementFromResolution");
    // Goes through SetPlacement, so a line for slot 14 follows the one for slot 13. A resolution
    // below 1 counts as 1, which avoids a division by zero.
    SetPlacement(
        {0, 0, PointsPerInch / std::max(xDpi_, 1), PointsPerInch / std::max(yDpi_, 1), kFixedOne});
}

void RecordingPortC::SetPlacement(const PortPlacement& p) {
    log(14, "SetPlacement",
        num(p.originX) + " " + num(p.originY) + " " + FormatFixed(p.scaleX) + " " +
            FormatFixed(p.scaleY) + " " + FormatFixed(p.zoom));
    UsePlacement(p);
}

void RecordingPortC::IntersectClipRect(const Box& r) {
    log(15, "IntersectClipRect", rect(r));
    // The boxes are cut in device pixels, and the page clip is then derived from the result.
    UseDeviceClip(intersect(deviceClip, PageToDeviceRect(r)));
}

void RecordingPortC::ClipToRegion(RegionObjectC& region) {
    // The region is only recorded: deviceClip and pageClip stay as they were. The same holds for
    // ClipToPath and ExcludeClipRect.
    log(16, "ClipToRegion", {}, &region);
}

void RecordingPortC::ClipToPath(PathObjectC& path) {
    log(17, "ClipToPath", {}, &path);
}

void RecordingPortC::SaveClip() {
    log(18, "SaveClip");
    // Both forms are saved, so RestoreClip brings back exactly this pair, even if the placement
    // has changed in between.
    clipLevels_.push_back({deviceClip, pageClip});
}

void RecordingPortC::RestoreClip() {
    log(19, "RestoreClip");
    // A restore without a matching save is logged but changes nothing.
    if (clipLevels_.empty()) return;
    deviceClip = clipLevels_.back().device;
    pageClip = clipLevels_.back().page;
    clipLevels_.pop_back();
}

void RecordingPortC::ResetClip() {
    log(20, "ResetClip");
    DrawPortI::ResetClip();
}

// Replaces the current clip instead of narrowing it, but stays within the clip last saved by
// SaveClip. With a saved width of 100 from 0, a box at 80 of width 50 becomes 80 with width 20.
// Without a saved level the box is taken as it is.
void RecordingPortC::SetClipRect(const Box& r) {
    log(21, "SetClipRect", rect(r));
    Box limited = r;
    if (!clipLevels_.empty()) {
        const Box& parent = clipLevels_.back().page;
        const int64_t left = std::max(r.x, parent.x);
        const int64_t top = std::max(r.y, parent.y);
        // Right and bottom edges are added in 64 bits, because a position plus a size can pass the
        // 32-bit range.
        const int64_t right = std::min<int64_t>(static_cast<int64_t>(r.x) + r.width,
                                                static_cast<int64_t>(parent.x) + parent.width);
        const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(r.y) + r.height,
                                                 static_cast<int64_t>(parent.y) + parent.height);
        // If the box lies wholly outside the saved clip, the width or height comes out negative
        // and is stored so.
        limited = {static_cast<Fixed>(left), static_cast<Fixed>(top),
                   static_cast<Fixed>(std::clamp<int64_t>(right - left, INT32_MIN, INT32_MAX)),
                   static_cast<Fixed>(std::clamp<int64_t>(bottom - top, INT32_MIN, INT32_MAX))};
    }
    // Here the page clip is the given value and the device clip follows from it, the reverse of
    // UseDeviceClip.
    pageClip = limited;
    deviceClip = PageToDeviceRect(limited);
}

void RecordingPortC::ExcludeClipRect(const Box& r) {
    log(22, "ExcludeClipRect", rect(r));
}

void RecordingPortC::SaveState() {
    log(23, "SaveState");
    DrawPortI::SaveState();
}

void RecordingPortC::RestoreState() {
    log(24, "RestoreState");
    DrawPortI::RestoreState();
}

void RecordingPortC::DrawLine(const Point& from, const Point& to) {
    needLine();
    log(25, "DrawLine", point(from) + " " + point(to));
}

void RecordingPortC::DrawPolyline(const Point* p, int32_t count, const Box* b) {
    needLine();
    log(26, "DrawPolyline", points(p, count) + " " + bounds(b));
}

// Records the device points the shared path code produces for this object and the current page
// clip, so tests see the flattened outline and not just the object.
void RecordingPortC::DrawPathOutline(SegmentObjectI& object, const Box* b) {
    needLine();
    int32_t count = 0;
    Point* device = GetPathDevicePoints(object, count, pageClip);
    std::string list = "device " + num(count);
    for (int32_t i = 0; i < count; ++i)
        list += " (" + num(device[i].x) + " " + num(device[i].y) + ")";
    // The points lie in the scratch buffer, so they are written into the list before the release.
    scratch.Release(device);
    log(27, "DrawPathOutline", list + " " + bounds(b), &object);
}

bool RecordingPortC::DrawCurveChain(SegmentObjectI& chain, const Box* b) {
    log(28, "DrawCurveChain", bounds(b), &chain);
    // The result is that of the base class, so callers take the same path as with a port that does
    // not override this.
    return DrawPortI::DrawCurveChain(chain, b);
}

void RecordingPortC::DrawArc(const Box& box, const Point& start, const Point& end) {
    // An arc encloses no area here, so only the line is selected; DrawPie and DrawChord select the
    // fill as well.
    needLine();
    log(29, "DrawArc", rect(box) + " " + point(start) + " " + point(end));
}

void RecordingPortC::DrawRoundRect(const Box& r, const Point& corner) {
    needLine();
    needFill();
    // The corner is a size, not a place: it is divided by the scale without adding the origin, as
    // point() would. A corner of 6.0 at scale 1.5 shows as 4.
    log(30, "DrawRoundRect",
        rect(r) + " corner (" + FormatFixed(corner.x) + " " + FormatFixed(corner.y) + ")->(" +
            num(FixedRound(FixedDiv(corner.x, placement.scaleX))) + " " +
            num(FixedRound(FixedDiv(corner.y, placement.scaleY))) + ")");
}

void RecordingPortC::DrawPolygon(const Point* p, int32_t count, const Box* b) {
    needFill();
    needLine();
    log(31, "DrawPolygon", points(p, count) + " " + bounds(b));
}

void RecordingPortC::DrawPolygonWithBreaks(const Point* p, int32_t count, const uint16_t* breaks,
                                           int32_t breakCount, const Box* b) {
    needLine();
    needFill();
    std::string list = "breaks " + num(breakCount);
    // Without a break array only the count is written.
    for (int32_t i = 0; breaks != nullptr && i < breakCount; ++i) list += " " + num(breaks[i]);
    log(32, "DrawPolygonWithBreaks", points(p, count) + " " + list + " " + bounds(b));
}

void RecordingPortC::DrawEllipse(const Box& r) {
    needLine();
    needFill();
    log(33, "DrawEllipse", rect(r));
}

void RecordingPortC::DrawPie(const Box& box, const Point& start, const Point& end) {
    needLine();
    needFill();
    log(34, "DrawPie", rect(box) + " " + point(start) + " " + point(end));
}

void RecordingPortC::DrawChord(const Box& box, const Point& start, const Point& end) {
    needLine();
    needFill();
    log(35, "DrawChord", rect(box) + " " + point(start) + " " + point(end));
}

void RecordingPortC::DrawPath(PathObjectC& path, const Box* b) {
    needFill();
    needLine();
    log(36, "DrawPath", bounds(b), &path);
}

void RecordingPortC::FillAreaWithColour(const Box& r, RgbColor c, bool exact) {
    // The area as FillPageRectBySize takes it: origin and rounded size.
    const Point o = PageToDevicePoint({r.x, r.y});
    // The size is held to at least one pixel, so a width of 0.2 at scale 1 rounds to 0 but is
    // recorded as 1.
    const int32_t w = std::max(FixedRound(FixedDiv(r.width, placement.scaleX)), 1);
    const int32_t h = std::max(FixedRound(FixedDiv(r.height, placement.scaleY)), 1);
    log(37, "FillAreaWithColour",
        "{" + FormatFixed(r.x) + " " + FormatFixed(r.y) + " " + FormatFixed(r.width) + " " +
            FormatFixed(r.height) + "}->(" + num(o.x) + " " + num(o.y) + " " + num(w) + " " +
            num(h) + ") " + colour(c) + " exact " + num(exact));
}

void RecordingPortC::PaintRegion(RegionObjectC& region, const Box* b) {
    needFill();
    log(38, "PaintRegion", bounds(b), &region);
}

Fixed RecordingPortC::MeasureText(const char* t, int32_t length, Fixed targetWidth,
                                  Fixed wordSpacing, Fixed charSpacing, Fixed* positions) {
    needFont();
    // A call without a wanted width passes the raw value -1, which appears in the line as
    // -0.0000152587890625, that is -1/65536.
    log(39, "MeasureText",
        text(t, length) + " target " + FormatFixed(targetWidth) + " spacing " +
            FormatFixed(wordSpacing) + " " + FormatFixed(charSpacing) +
            (positions != nullptr ? " positions" : ""));
    // The positions follow the natural advances, even when a target width or spacing is given;
    // those are only recorded.
    const Fixed natural = naturalWidth(t, length, positions);
    return targetWidth == -1 ? natural : targetWidth;
}

void RecordingPortC::DrawTextPositioned(const Point& origin, const char* t, int32_t length,
                                        const Fixed* positions, Fixed endPosition, const Box* clip,
                                        int32_t options) {
    std::string args = point(origin) + " " + text(t, length) + " at";
    // A null position array leaves the list after "at" empty.
    for (int32_t i = 0; positions != nullptr && i < length; ++i) {
        args += " " + FormatFixed(positions[i]);
    }
    args += " end " + FormatFixed(endPosition) + " clip " +
            (clip != nullptr ? rect(*clip) : std::string("none")) + " options " + num(options);
    // Hidden text is still recorded, marked as such, but selects no font, so no SelectFont line
    // comes before it.
    if (textVisible == 0) {
        log(40, "DrawTextPositioned", args + " hidden");
        return;
    }
    needFont();
    log(40, "DrawTextPositioned", args);
}

void RecordingPortC::DrawText(const Point& origin, const char* t, int32_t length, Fixed targetWidth,
                              Fixed wordSpacing, Fixed charSpacing, const Box* clip,
                              int32_t options) {
    const std::string args =
        point(origin) + " " + text(t, length) + " target " + FormatFixed(targetWidth) +
        " spacing " + FormatFixed(wordSpacing) + " " + FormatFixed(charSpacing) + " clip " +
        (clip != nullptr ? rect(*clip) : std::string("none")) + " options " + num(options);
    if (textVisible == 0) {
        log(41, "DrawText", args + " hidden");
        return;
    }
    // Reached only for visible text, so the SelectFont line, if any, stands directly before the
    // DrawText line.
    needFont();
    log(41, "DrawText", args);
}

void RecordingPortC::GetTextExtent(const char* t, int32_t length, FixedSize& size) {
    needFont();
    log(42, "GetTextExtent", text(t, length));
    // The width is the sum of the preset advances; the height is one preset value whatever the
    // text is.
    size = {naturalWidth(t, length, nullptr), textHeight_};
}

int32_t RecordingPortC::PrepareImageTransfer(int32_t mode) {
    // Only modes 7 and 8 select the fill; in the others a SelectFill line does not appear.
    if (mode == 7 || mode == 8) needFill();
    log(43, "PrepareImageTransfer", num(mode));
    return transferOp_;
}

void RecordingPortC::DrawImage(BitmapC& bitmap, const Extent* visible, const Extent& source,
                               const Box& destination, int32_t mode) {
    log(44, "DrawImage",
        "visible " + (visible != nullptr ? device(*visible) : std::string("none")) + " source " +
            device(source) + " " + rect(destination) + " mode " + num(mode),
        &bitmap);
}

BitmapC* RecordingPortC::ConvertImage(BitmapBufferI& buffer) {
    log(45, "ConvertImage", {}, &buffer);
    return DrawPortI::ConvertImage(buffer);
}

bool RecordingPortC::NeedsImageConversion() {
    log(46, "NeedsImageConversion");
    return DrawPortI::NeedsImageConversion();
}

void RecordingPortC::BlitBitmap(win::HBITMAP bitmap, const Extent& destination,
                                const Point& source) {
    // The handle's number is part of the text here, unlike the objects passed to log by address.
    log(47, "BlitBitmap",
        num(bitmap.value) + " " + device(destination) + " (" + num(source.x) + " " + num(source.y) +
            ")");
}

void RecordingPortC::InvertRect(const Box& r) {
    log(48, "InvertRect", rect(r));
}

void RecordingPortC::InvertRegion(RegionObjectC& region) {
    log(49, "InvertRegion", {}, &region);
}

void RecordingPortC::AndRectWithColour(const Box& r, const RgbColor* c) {
    // The colour is read through the pointer, so it must not be null.
    log(50, "AndRectWithColour", rect(r) + " " + colour(*c));
}

bool RecordingPortC::CanAndWithColour() {
    log(51, "CanAndWithColour");
    return canAnd_;
}

void RecordingPortC::OrRectWithColour(const Box& r, const RgbColor* c) {
    log(52, "OrRectWithColour", rect(r) + " " + colour(*c));
}

bool RecordingPortC::CanOrWithColour() {
    log(53, "CanOrWithColour");
    return canOr_;
}

void RecordingPortC::CopyFromPort(DrawPortI& source, const Box& sourceRect,
                                  const Point& destination) {
    // The source box is converted by the source port's placement and the destination point by this
    // port's, so the two may differ in scale and origin.
    log(54, "CopyFromPort",
        "{" + FormatFixed(sourceRect.x) + " " + FormatFixed(sourceRect.y) + " " +
            FormatFixed(sourceRect.width) + " " + FormatFixed(sourceRect.height) + "}->" +
            device(source.PageToDeviceRect(sourceRect)) + " " + point(destination),
        &source);
}

void RecordingPortC::Hook() {
    log(55, "Hook");
}

int32_t RecordingPortC::DriverAccepts(int32_t recordType) {
    log(56, "DriverAccepts", num(recordType));
    // The answer is a preset value and does not depend on the record type.
    return driverAccepts_;
}

int32_t RecordingPortC::QueryDriverEscape() {
    log(57, "QueryDriverEscape");
    return escape_;
}

int16_t RecordingPortC::CallDriverEscape(DriverRecord& record) {
    // Only the record's address is kept. Its contents are not copied, so a test that looks at them
    // later sees their state at that time.
    log(58, "CallDriverEscape", {}, &record);
    return reply_;
}

void RecordingPortC::ApplyClip() {
    log(59, "ApplyClip");
}

void RecordingPortC::SelectFont() {
    log(60, "SelectFont");
    // The line is logged on each call, but the flag is set only when there is a font state to
    // select.
    if (fontSelected == 0 && fontState != nullptr) fontSelected = 1;
}

void RecordingPortC::SelectFill() {
    log(61, "SelectFill");
    // Set even without a fill state, as in GdiDrawPortC::SelectFill.
    fillSelected = 1;
}

void RecordingPortC::SelectLine() {
    log(62, "SelectLine");
    lineSelected = 1;
}

void RecordingPortC::SelectColourBrush(const RgbColor* c, bool approximate) {
    // The colour and stock selections leave fillSelected and lineSelected alone, so a later shape
    // does not log a new SelectFill or SelectLine because of them.
    log(63, "SelectColourBrush", colour(*c) + " approximate " + num(approximate));
}

void RecordingPortC::SelectStockBrush(int32_t k) {
    log(64, "SelectStockBrush", num(k));
}

void RecordingPortC::SelectColourPen(const RgbColor* c) {
    log(65, "SelectColourPen", colour(*c));
}

void RecordingPortC::SelectStockPen(int32_t k) {
    log(66, "SelectStockPen", num(k));
}

void RecordingPortC::SetFillMode(int32_t code) {
    log(67, "SetFillMode", num(code));
}

void RecordingPortC::SetRasterOp(int32_t code) {
    log(68, "SetRasterOp", num(code));
}

void RecordingPortC::SetMiterLimit(Fixed limit) {
    // The unknown code is written as a word, since it is a marker and not a length. Other limits
    // show the page value and the pixels: 5.0 at scale 0.5 gives "5->10".
    log(69, "SetMiterLimit",
        limit == kUnknownCode
            ? std::string("unknown")
            : FormatFixed(limit) + "->" + num(FixedRound(FixedDiv(limit, placement.scaleX))));
}

void RecordingPortC::SetLineJoin(int32_t code) {
    // Join and cap codes are recorded as passed, before the mapping to driver values that
    // GdiDrawPortC makes.
    log(70, "SetLineJoin", num(code));
}

void RecordingPortC::SetLineCap(int32_t code) {
    log(71, "SetLineCap", num(code));
}

void RecordingPortC::SetTextColour(RgbColor c) {
    log(72, "SetTextColour", colour(c));
}

void RecordingPortC::SetBackgroundColour(RgbColor c) {
    log(73, "SetBackgroundColour", colour(c));
}

}  // namespace dsq
