// The drawing state of the port: reset, cached modes and colours, deferred
// resources, greeking and font metrics, saved states, construction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/port/drawport.h"
#include "render/port/testsupport/recordingport.h"

namespace dsq {
namespace {

// Converts to 16.16 fixed point, so 0.5 becomes 32768. The cast cuts any finer fraction off toward
// zero.
constexpr Fixed fx(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

using Lines = std::vector<std::string>;

// Resources are only referred to by the port: distinct addresses serve.
template <typename T>
T* resource(int i) {
    // Each resource type has an array of its own, since a static in a template exists once per
    // type, so equal indices of two types still differ in address. The index must stay below 256;
    // the highest used is 199. Nothing may read a resource through its pointer.
    static int64_t storage[256];
    return reinterpret_cast<T*>(&storage[i]);
}

// Font states and metrics as the test's reader knows them.
struct TestFont {
    Fixed size;
    int32_t charSet;
};
struct TestMetrics {
    const TestFont* filledFrom = nullptr;
    int fills = 0;
};

// Passes a TestFont off as a font state. That works as long as the port looks at it only through
// the reader below, which casts it back. The font must outlive its use by the port.
FontStateC* font(TestFont& f) {
    return reinterpret_cast<FontStateC*>(&f);
}
TestMetrics& metrics(FontMetricsC& m) {
    return reinterpret_cast<TestMetrics&>(m);
}

// Stands between the port and the test's fonts. It casts the opaque references back to the test's
// types, and it counts the metrics objects made and deleted, so the tests can follow their
// lifetime.
class TestReader : public FontStateReaderI {
  public:
    Fixed GetSize(const FontStateC& s) const override { return of(s).size; }
    int32_t GetCharSetCode(const FontStateC& s) const override { return of(s).charSet; }
    FontMetricsC* NewMetrics() const override {
        ++made;
        return reinterpret_cast<FontMetricsC*>(new TestMetrics);
    }
    void DeleteMetrics(FontMetricsC* m) const override {
        ++deleted;
        // The object was allocated as TestMetrics, so it has to be cast back before it is deleted.
        delete reinterpret_cast<TestMetrics*>(m);
    }
    void GetMetrics(const FontStateC& s, FontMetricsC& m) const override {
        metrics(m).filledFrom = &of(s);
        ++metrics(m).fills;
    }

    // The counters are mutable because the interface's methods are const.
    mutable int made = 0;
    mutable int deleted = 0;

  private:
    static const TestFont& of(const FontStateC& s) { return reinterpret_cast<const TestFont&>(s); }
};

// Installs the test's font-state reader for the test's time.
class DrawPortState : public ::testing::Test {
  protected:
    // The reader is a global setting, so the one found here is put back afterwards. Ports are
    // locals of the test bodies and are destroyed before TearDown runs, so they still hand their
    // metrics to this reader.
    void SetUp() override { previous_ = SetFontStateReader(&reader); }
    void TearDown() override { SetFontStateReader(previous_); }

    TestReader reader;

  private:
    const FontStateReaderI* previous_ = nullptr;
};

// A recording port with an empty log.
struct Port : RecordingPortC {
    explicit Port(DrawPortKind kind = DrawPortKind::Screen, Fixed greek = 0)
        : RecordingPortC(kind, greek) {
        // Construction itself logs the reset lines, which would otherwise stand in front of
        // everything a test expects.
        ClearLog();
    }
};

// Slot numbers and arguments in the order a reset makes the calls. The fill mode, miter limit,
// line join and line cap are missing because a reset gives the device nothing for them.
const Lines kResetLines = {"72 SetTextColour rgb(0 0 0)", "73 SetBackgroundColour rgb(255 255 255)",
                           "68 SetRasterOp 23", "64 SelectStockBrush 1", "66 SelectStockPen 0"};

// Notes the colour fields as the colour slots find them.
struct ColourWitness : RecordingPortC {
    // Stores the cached colour before passing the call on, which shows whether the port changed
    // its field before or after the device call.
    void SetTextColour(RgbColor c) override {
        seen.push_back(textColour);
        RecordingPortC::SetTextColour(c);
    }
    void SetBackgroundColour(RgbColor c) override {
        seen.push_back(backgroundColour);
        RecordingPortC::SetBackgroundColour(c);
    }
    std::vector<RgbColor> seen;
};

// The log is not cleared after construction here, so the first check shows that a new port goes
// through the same calls as ResetState.
TEST_F(DrawPortState, ResetGivesTheDeviceHalfFromScratch) {
    ColourWitness port;
    EXPECT_EQ(port.Lines(), kResetLines);

    // Everything the reset touches changed, and what it leaves.
    TestFont f{fx(10.0), 0};
    port.SetFontState(font(f), true);
    port.UsePlacement({5, 6, fx(0.5), fx(0.5), fx(2.0)});
    port.SetGreekSize(fx(3.0));
    port.UpdateTextColor({1, 2, 3});
    port.SetXorMode(true);
    port.fillMode = 456;
    port.miterLimit = fx(4.0);
    port.lineCap = 65;
    port.lineJoin = 33;
    port.textVisible = 0;
    port.brushKind = kColourKind;
    port.penKind = kStockHollow;
    port.SetFillState(resource<FillResourceC>(1), true);
    port.SetLineState(resource<PenResourceC>(2), true);
    port.ClearLog();
    // The UpdateTextColor call above also passed through the witness, so its note is dropped
    // before the reset.
    port.seen.clear();

    port.ResetState();
    EXPECT_EQ(port.Lines(), kResetLines);
    // Both fields hold the unknown colour when the device calls are made. The reset forgets the
    // cached colours first, so even the white background, which had not changed, is given to the
    // device again.
    EXPECT_EQ(port.seen, (std::vector<RgbColor>{kUnknownColour, kUnknownColour}));
    EXPECT_EQ(port.textColour, (RgbColor{0, 0, 0}));
    EXPECT_EQ(port.backgroundColour, (RgbColor{255, 255, 255}));
    EXPECT_EQ(port.rasterOp, 23);
    // These four are only marked with -2, without a device call.
    for (int32_t code : {port.miterLimit, port.fillMode, port.lineCap, port.lineJoin}) {
        EXPECT_EQ(code, -2);
    }
    EXPECT_EQ(port.textVisible, 1);
    EXPECT_EQ(port.brushKind, kStockWhite);
    EXPECT_EQ(port.penKind, kStockBlack);
    EXPECT_EQ(port.fillState, nullptr);
    EXPECT_EQ(port.lineState, nullptr);
    EXPECT_EQ(port.fillSelected, 1);
    EXPECT_EQ(port.lineSelected, 1);
    // From here on come the fields that a reset leaves alone: font, placement, greek size and port
    // kind.
    EXPECT_EQ(port.fontState, font(f));
    EXPECT_EQ(port.fontSize, fx(10.0));
    EXPECT_EQ(port.placement.originX, 5);
    EXPECT_EQ(port.placement.zoom, fx(2.0));
    EXPECT_EQ(port.greekSize, fx(3.0));
    EXPECT_EQ(port.kind, DrawPortKind::Screen);
}

// Raster op 20 goes with XOR mode and 23 with normal drawing. All four SetXorMode calls are logged
// in slot 7, but only the two that change the op reach slot 68.
TEST_F(DrawPortState, ModesAndColoursReachTheDeviceOnlyWhenTheyChange) {
    Port port;
    port.SetXorMode(true);
    port.SetXorMode(true);
    EXPECT_EQ(port.Lines(68), (Lines{"68 SetRasterOp 20"}));
    EXPECT_EQ(port.rasterOp, 20);
    port.SetXorMode(false);
    port.SetXorMode(false);
    EXPECT_EQ(port.Lines(68), (Lines{"68 SetRasterOp 20", "68 SetRasterOp 23"}));
    EXPECT_EQ(port.Count(7), 4);

    port.ClearLog();
    // The update methods return the colour that was set before. Repeating the current colour
    // therefore returns that colour and makes no device call.
    EXPECT_EQ(port.UpdateBkColor({255, 255, 255}), (RgbColor{255, 255, 255}));
    EXPECT_EQ(port.UpdateTextColor({0, 0, 0}), (RgbColor{0, 0, 0}));
    EXPECT_TRUE(port.Lines().empty());
    EXPECT_EQ(port.UpdateBkColor({255, 254, 255}), (RgbColor{255, 255, 255}));
    EXPECT_EQ(port.UpdateBkColor({255, 254, 255}), (RgbColor{255, 254, 255}));
    EXPECT_EQ(port.UpdateTextColor({0, 0, 1}), (RgbColor{0, 0, 0}));
    EXPECT_EQ(port.Lines(),
              (Lines{"73 SetBackgroundColour rgb(255 254 255)", "72 SetTextColour rgb(0 0 1)"}));
    EXPECT_EQ(port.backgroundColour, (RgbColor{255, 254, 255}));
}

TEST_F(DrawPortState, FillAndLineStatesAreSelectedUnlessDeferred) {
    // Lets one loop run the same checks on fill and line states, through a setter function and a
    // pointer to the field that tells whether the device has the resource.
    struct Kind {
        const char* name;
        int32_t slot;
        void* (*set)(Port&, void*, bool);
        int32_t Port::*selected;
    };
    const Kind kinds[] = {
        {"fill", 61,
         [](Port& p, void* r, bool defer) -> void* {
             return p.SetFillState(static_cast<FillResourceC*>(r), defer);
         },
         &Port::fillSelected},
        {"line", 62,
         [](Port& p, void* r, bool defer) -> void* {
             return p.SetLineState(static_cast<PenResourceC*>(r), defer);
         },
         &Port::lineSelected},
    };
    for (const Kind& k : kinds) {
        Port port;
        void* a = resource<void>(1);
        void* b = resource<void>(2);
        // A deferred state is only stored, and its flag drops to 0. Setting the next one at once
        // selects it and returns the first. Setting null returns the second, selects nothing and
        // clears the flag again, so the slot count stays at 1.
        EXPECT_EQ(k.set(port, a, true), nullptr) << k.name;
        EXPECT_TRUE(port.Lines().empty()) << k.name;
        EXPECT_EQ(port.*k.selected, 0) << k.name;
        EXPECT_EQ(k.set(port, b, false), a) << k.name;
        EXPECT_EQ(port.Slots(), (std::vector<int32_t>{k.slot})) << k.name;
        EXPECT_EQ(port.*k.selected, 1) << k.name;
        EXPECT_EQ(k.set(port, nullptr, false), b) << k.name;
        EXPECT_EQ(port.Count(k.slot), 1) << k.name;
        EXPECT_EQ(port.*k.selected, 0) << k.name;
    }
}

// Two hundred deferred changes cost no device calls, and only the last pair is kept. The first
// rectangle selects the line in slot 62 and then the fill in slot 61 before it draws in slot 8.
// The second finds both selected and only draws.
TEST_F(DrawPortState, DeferredResourcesReachTheDeviceOnceWhenDrawnWith) {
    Port port;
    for (int i = 0; i < 100; ++i) {
        port.SetFillState(resource<FillResourceC>(i), true);
        port.SetLineState(resource<PenResourceC>(100 + i), true);
    }
    EXPECT_TRUE(port.Lines().empty());
    EXPECT_EQ(port.fillState, resource<FillResourceC>(99));
    port.DrawRect({0, 0, fx(4.0), fx(4.0)});
    port.DrawRect({0, 0, fx(4.0), fx(4.0)});
    EXPECT_EQ(port.Slots(), (std::vector<int32_t>{62, 61, 8, 8}));
}

// A size at or below the greek size counts as greeked: 12.0 and 6.0 do, while 12.0 plus one
// 65536th does not. Greeked states are stored with their size but never selected.
TEST_F(DrawPortState, GreekedSizesAreNotRealised) {
    Port port(DrawPortKind::Screen, fx(12.0));
    TestFont greeked{fx(12.0), 0};
    TestFont smaller{fx(6.0), 0};
    TestFont larger{fx(12.0) + 1, 0};

    // The flag is set by hand to both values, to show that a greeked state leaves it alone and
    // does not just happen to match it.
    for (int32_t selected : {0, 1}) {
        port.fontSelected = selected;
        port.SetFontState(font(greeked), false);
        port.SetFontState(font(smaller), false);
        EXPECT_EQ(port.fontSelected, selected);
    }
    EXPECT_EQ(port.Count(60), 0);
    EXPECT_EQ(port.fontState, font(smaller));
    EXPECT_EQ(port.fontSize, fx(6.0));

    EXPECT_EQ(port.SetFontState(font(larger), true), font(smaller));
    // A deferred state above the greek size does clear the flag, which marks the font as still to
    // be selected.
    EXPECT_EQ(port.fontSelected, 0);
    EXPECT_EQ(port.Count(60), 0);
    port.SetFontState(font(larger), false);
    EXPECT_EQ(port.Lines(), (Lines{"60 SelectFont"}));
    EXPECT_EQ(port.fontSelected, 1);

    // The helper takes the values themselves.
    port.SetFontValues(font(greeked), fx(30.0), 0, false);
    // The size passed in, 30.0, decides here and not the 12.0 the reader would give for this font,
    // so it is not greeked and is selected.
    EXPECT_EQ(port.fontSize, fx(30.0));
    EXPECT_EQ(port.Count(60), 2);
}

// The flag is set when the second-lowest byte of the code is 4, that is for 1024 to 1279. 0x1400
// has 0x14 there and fails, so the whole byte counts. -0xFC00 is 0xFFFF0400 in 32 bits and passes,
// so the upper half is ignored.
TEST_F(DrawPortState, DoubleByteFlagFollowsTheCharacterSet) {
    const struct {
        int32_t code;
        int32_t doubleByte;
    } cases[] = {{1024, 1},   {1025, 1}, {1026, 1},   {1027, 1}, {1028, 1},   {1279, 1},
                 {0x0300, 0}, {1280, 0}, {0x1400, 0}, {0, 0},    {-0xFC00, 1}};
    Port port;
    for (const auto& c : cases) {
        TestFont f{fx(10.0), c.code};
        port.SetFontState(font(f), true);
        EXPECT_EQ(port.doubleByteFont, c.doubleByte) << c.code;
    }
}

// Metrics are made at the first request after a font state is set, then filled anew at each call
// into the same object. Setting a font state deletes them, even if it is the same state again.
TEST_F(DrawPortState, MetricsAreRefilledAtEveryCallAndDroppedWithTheFontState) {
    TestFont a{fx(10.0), 0};
    TestFont b{fx(1.0), 0};
    {
        Port port(DrawPortKind::Screen, fx(2.0));
        port.SetFontState(font(a), true);
        FontMetricsC& first = port.GetFontMetrics();
        FontMetricsC& again = port.GetFontMetrics();
        EXPECT_EQ(&first, &again);
        EXPECT_EQ(metrics(again).fills, 2);
        EXPECT_EQ(metrics(again).filledFrom, &a);
        EXPECT_EQ(reader.made, 1);

        // A greeked state drops them too.
        port.SetFontState(font(b), true);
        EXPECT_EQ(reader.deleted, 1);
        EXPECT_EQ(port.fontMetrics, nullptr);
        FontMetricsC& fresh = port.GetFontMetrics();
        EXPECT_EQ(metrics(fresh).fills, 1);
        EXPECT_EQ(metrics(fresh).filledFrom, &b);
        EXPECT_EQ(reader.made, 2);
        port.SetFontState(font(b), true);
        EXPECT_EQ(reader.deleted, 2);
        // Makes a third object and leaves it to the port, whose destructor must delete it. That
        // brings the count after the block to 3.
        port.GetFontMetrics();
    }
    EXPECT_EQ(reader.deleted, 3);
}

// No fill or line resource was set at the time of saving, so the restore goes by the saved kinds
// and selects the black pen and the white brush.
TEST_F(DrawPortState, AStateSavedAfterResetComesBackWithTheStockBrushAndPen) {
    Port port;
    port.SaveState();
    port.SetFillState(resource<FillResourceC>(1), false);
    port.SetLineState(resource<PenResourceC>(2), false);
    const RgbColor red{255, 0, 0};
    port.SelectColourBrush(&red, true);
    port.SelectStockPen(kStockHollow);
    // The test sets the kind fields itself, to go with the brush and pen it selected directly
    // through the slots.
    port.brushKind = kColourKind;
    port.penKind = kStockHollow;
    port.ClearLog();

    port.RestoreState();
    EXPECT_EQ(port.Lines(), (Lines{"24 RestoreState", "66 SelectStockPen 0",
                                   "64 SelectStockBrush 1", "19 RestoreClip"}));
    EXPECT_EQ(port.fillState, nullptr);
    EXPECT_EQ(port.lineState, nullptr);
    EXPECT_EQ(port.fillSelected, 1);
    EXPECT_EQ(port.lineSelected, 1);
    EXPECT_EQ(port.brushKind, kStockWhite);
    EXPECT_EQ(port.penKind, kStockBlack);
    EXPECT_TRUE(port.savedStates.empty());
}

// Changed values return in a fixed order: text colour, raster op, fill mode, line cap, font, pen,
// brush and last the clip. The saved fill mode and cap are still the -2 of the reset, and that is
// what the device is given.
TEST_F(DrawPortState, RestoringAppliesTheSavedStateInOrder) {
    Port port;
    TestFont saved{fx(12.0), 0};
    TestFont later{fx(8.0), 1025};
    port.SetFontState(font(saved), true);
    port.lineJoin = 33;
    port.SaveState();

    port.UpdateTextColor({255, 0, 0});
    port.SetXorMode(true);
    port.fillMode = 456;
    port.lineCap = 65;
    port.textVisible = 0;
    port.SetFontState(font(later), true);
    port.SetLineState(resource<PenResourceC>(1), false);
    port.SetFillState(resource<FillResourceC>(2), false);
    port.ClearLog();

    port.RestoreState();
    // The background colour, the miter limit and the line join did not
    // change: they are not given again.
    EXPECT_EQ(port.Lines(),
              (Lines{"24 RestoreState", "72 SetTextColour rgb(0 0 0)", "68 SetRasterOp 23",
                     "67 SetFillMode -2", "71 SetLineCap -2", "60 SelectFont",
                     "66 SelectStockPen 0", "64 SelectStockBrush 1", "19 RestoreClip"}));
    EXPECT_EQ(port.rasterOp, 23);
    EXPECT_EQ(port.fillMode, -2);
    EXPECT_EQ(port.lineCap, -2);
    EXPECT_EQ(port.lineJoin, 33);
    // Text visibility comes back as a field only, with no line in the log.
    EXPECT_EQ(port.textVisible, 1);
    EXPECT_EQ(port.fontState, font(saved));
    EXPECT_EQ(port.fontSize, fx(12.0));
    EXPECT_EQ(port.doubleByteFont, 0);
}

// All five codes differ from the saved ones, so each is given to the device. The fields are
// written directly, which keeps the setters and their device calls out of the test.
TEST_F(DrawPortState, ModeCodesComeBackInTheirOrder) {
    Port port;
    port.rasterOp = 20;
    port.fillMode = 456;
    port.miterLimit = fx(4.0);
    port.lineJoin = 34;
    port.lineCap = 66;
    port.SaveState();
    port.rasterOp = 23;
    port.fillMode = 8645;
    port.miterLimit = fx(1.0);
    port.lineJoin = 32;
    port.lineCap = 64;
    port.ClearLog();
    port.RestoreState();
    const Lines lines = port.Lines();
    // Skips the line of RestoreState itself and takes the five mode lines after it.
    EXPECT_EQ(Lines(lines.begin() + 1, lines.begin() + 6),
              (Lines{"68 SetRasterOp 20", "67 SetFillMode 456", "69 SetMiterLimit 4->4",
                     "70 SetLineJoin 34", "71 SetLineCap 66"}));
    EXPECT_EQ(port.miterLimit, fx(4.0));
    EXPECT_EQ(port.lineJoin, 34);
}

// The resources were deferred when saved and had never reached the device, yet the restore selects
// them at once, line before fill.
TEST_F(DrawPortState, SavedResourcesAndColourBrushesComeBack) {
    Port port;
    port.SetLineState(resource<PenResourceC>(1), true);
    port.SetFillState(resource<FillResourceC>(2), true);
    port.SaveState();
    port.SetLineState(nullptr, true);
    port.SetFillState(nullptr, true);
    port.ClearLog();
    port.RestoreState();
    EXPECT_EQ(port.Lines(),
              (Lines{"24 RestoreState", "62 SelectLine", "61 SelectFill", "19 RestoreClip"}));
    EXPECT_EQ(port.lineState, resource<PenResourceC>(1));
    EXPECT_EQ(port.fillState, resource<FillResourceC>(2));

    // With both resources null the pen and brush kinds decide what a restore selects, here a
    // colour pen and a colour brush.
    port.SetLineState(nullptr, true);
    port.SetFillState(nullptr, true);
    port.penKind = kColourKind;
    port.lineColour = {1, 2, 3};
    port.brushKind = kColourKind;
    port.fillColour = {4, 5, 6};
    port.brushApproximation = 1;
    port.SaveState();
    port.penKind = kStockBlack;
    port.lineColour = {0, 0, 0};
    port.brushKind = kStockWhite;
    port.fillColour = {0, 0, 0};
    port.ClearLog();
    port.RestoreState();
    EXPECT_EQ(port.Lines(),
              (Lines{"24 RestoreState", "65 SelectColourPen rgb(1 2 3)",
                     "63 SelectColourBrush rgb(4 5 6) approximate 0", "19 RestoreClip"}));
    EXPECT_EQ(port.lineColour, (RgbColor{1, 2, 3}));
    EXPECT_EQ(port.fillColour, (RgbColor{4, 5, 6}));
    EXPECT_EQ(port.penKind, kColourKind);
    EXPECT_EQ(port.brushKind, kColourKind);
    EXPECT_EQ(port.brushApproximation, 0);
    EXPECT_EQ(port.lineSelected, 1);
    EXPECT_EQ(port.fillSelected, 1);
}

TEST_F(DrawPortState, TheRestoredPenKindIsThePenSelected) {
    // A path drawn with an open sub-path leaves pen kind 2 behind its line
    // state; a restore selects the saved black pen, and a state saved next
    // must not bring the hollow pen back.
    Port port;
    port.SaveState();
    port.SelectStockPen(kStockHollow);
    port.penKind = kStockHollow;
    port.SetLineState(resource<PenResourceC>(1), false);
    port.RestoreState();
    EXPECT_EQ(port.penKind, kStockBlack);
    port.SaveState();
    port.SetLineState(resource<PenResourceC>(1), false);
    port.ClearLog();
    port.RestoreState();
    EXPECT_EQ(port.Lines(66), (Lines{"66 SelectStockPen 0"}));
}

// Each SaveState also opens a clip level in slot 18, and the matching restore closes it in slot 19
// as its last step. Pen and brush are selected at each restore here, even though neither changed.
TEST_F(DrawPortState, StatesNestAndEachOpensOneClipLevel) {
    Port port;
    port.SaveState();
    port.SetXorMode(true);
    port.SaveState();
    port.fillMode = 456;
    EXPECT_EQ(port.Lines(), (Lines{"23 SaveState", "18 SaveClip", "7 SetXorMode 1",
                                   "68 SetRasterOp 20", "23 SaveState", "18 SaveClip"}));
    port.ClearLog();
    port.RestoreState();
    EXPECT_EQ(port.Lines(), (Lines{"24 RestoreState", "67 SetFillMode -2", "66 SelectStockPen 0",
                                   "64 SelectStockBrush 1", "19 RestoreClip"}));
    // The inner state was saved while XOR mode was on, so only the outer restore brings back
    // raster op 23.
    EXPECT_EQ(port.rasterOp, 20);
    port.ClearLog();
    port.RestoreState();
    EXPECT_EQ(port.Lines(), (Lines{"24 RestoreState", "68 SetRasterOp 23", "66 SelectStockPen 0",
                                   "64 SelectStockBrush 1", "19 RestoreClip"}));

    // Nothing left to restore: nothing happens.
    port.ClearLog();
    port.RestoreState();
    // No clip level is closed either, so clip restores stay matched to saves.
    EXPECT_EQ(port.Lines(), (Lines{"24 RestoreState"}));
    EXPECT_EQ(port.rasterOp, 23);

    port.ClearLog();
    port.ResetClip();
    // After its own log line, ResetClip closes the current clip level and opens a new one, so the
    // nesting depth stays the same.
    EXPECT_EQ(port.Lines(), (Lines{"20 ResetClip", "19 RestoreClip", "18 SaveClip"}));
}

// The printing flag is shared by all ports and is set by construction alone: 1 for a printer port,
// 0 for a screen or metafile port. When the block ends it keeps the 0 of the metafile port, the
// last one constructed.
TEST_F(DrawPortState, ConstructionSetsThePrintingFlagAndTheStartingState) {
    {
        Port printer(DrawPortKind::Printer, fx(1.0));
        EXPECT_EQ(PrintingFlag(), 1);
        EXPECT_EQ(printer.kind, DrawPortKind::Printer);
        EXPECT_EQ(printer.greekSize, fx(1.0));
        // Without a font state the size is the largest value, well above the greek size of 1.0, so
        // a missing font does not count as greeked.
        EXPECT_EQ(printer.fontSize, kFixedMax);
        EXPECT_EQ(printer.fontState, nullptr);
        EXPECT_EQ(printer.fontSelected, 0);
        EXPECT_EQ(printer.fontMetrics, nullptr);
        EXPECT_TRUE(printer.savedStates.empty());
        // The last port constructed decides, whatever lives on.
        Port screen(DrawPortKind::Screen);
        EXPECT_EQ(PrintingFlag(), 0);
        Port printer2(DrawPortKind::Printer);
        EXPECT_EQ(PrintingFlag(), 1);
        Port metafile(DrawPortKind::Metafile);
        EXPECT_EQ(PrintingFlag(), 0);
    }
    EXPECT_EQ(PrintingFlag(), 0);
}

TEST_F(DrawPortState, SharedAndDefaultSlotsAnswerTheSameOnEveryPort) {
    for (DrawPortKind kind :
         {DrawPortKind::Screen, DrawPortKind::Printer, DrawPortKind::Metafile}) {
        Port port(kind);
        // The chain and the bitmap are mere addresses, so the calls below work only while these
        // slots leave their arguments unread.
        SegmentObjectI& chain = *resource<SegmentObjectI>(1);
        EXPECT_FALSE(port.DrawCurveChain(chain, nullptr));
        EXPECT_FALSE(port.NeedsImageConversion());
        EXPECT_EQ(port.ConvertImage(*resource<BitmapBufferI>(2)), nullptr);
        // Copies just the state part of the port, to compare with after the hook has run.
        const DrawStateC before = port;
        port.Hook();
        // The slot numbers appear in the order of the calls above, which is why 46 comes before
        // 45.
        EXPECT_EQ(port.Slots(), (std::vector<int32_t>{28, 46, 45, 55}));
        EXPECT_EQ(port.rasterOp, before.rasterOp);
        EXPECT_EQ(port.textColour, before.textColour);
        EXPECT_EQ(port.fillSelected, 1);
        EXPECT_EQ(port.lineSelected, 1);
    }
}

}  // namespace
}  // namespace dsq
