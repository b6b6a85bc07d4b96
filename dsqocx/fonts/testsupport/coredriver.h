// Test-only drivers of the player core: opening a core in a block of its
// own with a chosen grant, selecting fonts, setting the output, sources over
// test bytes, and recorders of what the core calls (outline procedures,
// stage slots, bitmap sink), kept as text lines for comparison.
#ifndef DSQ_FONTS_TESTSUPPORT_COREDRIVER_H
#define DSQ_FONTS_TESTSUPPORT_COREDRIVER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "fonts/fontlib/pfrcore.h"

namespace dsqtest {

// The user value of a test core: what its procedures record, and the bytes
// its read-procedure sources read (kind 0 reads blocks[0], kind 1
// blocks[context]).
struct TestUser {
    std::vector<std::string> calls;
    std::vector<const std::vector<uint8_t>*> blocks;
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> reads;  // block, offset, count
    bool logReads = false;
    int64_t failRead = -1;  // the read (counted from 0) that fails
    int64_t readCount = 0;
};

dsq::PfrSource memorySource(const std::vector<uint8_t>& bytes);
dsq::PfrSource readSource();                   // kind 0 over blocks[0]
dsq::PfrSource contextSource(uint32_t index);  // kind 1 over blocks[index]

// A core in a block of exactly the granted size, freed with it.
struct TestCore {
    std::unique_ptr<uint8_t[]> block;
    uint32_t size = 0;
    dsq::PfrCore* core = nullptr;
    uint32_t minimum = 0, medium = 0, maximum = 0;
    dsq::PfrHeaderSummary summary{};
};

// The grant for the three sizes of the memory needs.
using Grant = std::function<uint32_t(uint32_t minimum, uint32_t medium, uint32_t maximum)>;
uint32_t grantMaximum(uint32_t, uint32_t, uint32_t maximum);

// Scans the headers, asks `grant` for the block size, lays the core out and
// marks it as opened. 2 for a grant below the minimum.
int32_t openCore(const std::vector<dsq::PfrSource>& sources, uint32_t sizeHint, const Grant& grant,
                 TestUser* user, TestCore& out);

// Selects logical font `number` (over all sources), or a created font.
int32_t selectFont(dsq::PfrCore* core, uint32_t number);
int32_t selectCreated(dsq::PfrCore* core, uint16_t handle);
// Copies the output record into the core and prepares it for the font.
int32_t setOutput(dsq::PfrCore* core, const dsq::FontCoreOutputSpec& spec);

// An outline output record whose procedures record into the TestUser
// ("M x y", "L x y", "C x1 y1 x2 y2 x3 y3", "Z", "XS l r", "YS b t",
// "XE p o t", "YE p o t").
dsq::FontCoreOutputSpec outlineSpec(int32_t a, int32_t b, int32_t c, int32_t d, bool curves = true,
                                    const dsq::FontCoreOutlineOptions* options = nullptr);
extern const dsq::FontCoreOutlineOptions kRecordEdges;  // edge procedures that record
// A bounds output record (mode 0) with the given matrix.
dsq::FontCoreOutputSpec boundsSpec(int32_t a, int32_t b, int32_t c, int32_t d);

// A stage and a bitmap sink that record every call they get.
extern const dsq::PfrStage kRecordingStage;
extern const dsq::PfrBitmapSink kRecordingSink;
// Puts both on the core (after setOutput) and lets bitmap strikes be used.
int32_t recordStages(dsq::PfrCore* core);

// Every character code of the current font.
std::vector<uint32_t> listChars(dsq::PfrCore* core);

}  // namespace dsqtest

#endif
