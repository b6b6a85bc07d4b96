// Test-only drivers of the font recorder: a recorder in a work area of a
// chosen size over an in-memory spill store with the paged file's
// semantics, an output collector, and the records of a recording (physical
// and logical fonts, characters, strikes, glyph strings) built with the work
// area operations as the font intake builds them.
#ifndef DSQ_FONTS_TESTSUPPORT_RECDRIVER_H
#define DSQ_FONTS_TESTSUPPORT_RECDRIVER_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fonts/fontlib/recorder/recorder.h"

namespace dsqtest {

struct TestRecorder {
    TestRecorder() = default;
    TestRecorder(const TestRecorder&) = delete;
    TestRecorder& operator=(const TestRecorder&) = delete;
    ~TestRecorder();

    // Opens the recorder over a fresh work area of `size` bytes.
    int32_t open(uint32_t size);

    std::unique_ptr<uint8_t[]> area;
    uint32_t areaSize = 0;
    dsq::RecorderContext* rc = nullptr;
    uint32_t user = 0;

    // The spill store: bytes, and the writes and reads it saw.
    std::vector<uint8_t> spill;
    std::vector<std::pair<uint32_t, uint32_t>> spillWrites;  // offset, count
    int64_t failSpillWrite = -1, failSpillRead = -1;         // the call that fails (from 0)
    int64_t spillWriteCalls = 0, spillReadCalls = 0;

    // The block written, and its pieces.
    std::vector<uint8_t> out;
    std::vector<std::pair<uint32_t, uint32_t>> pieces;  // position, count
    int64_t failWrite = -1;
    bool outOfOrder = false;

    // Records, built with the work area operations (retrying after
    // RecorderMakeRoom); null when no room is left.
    dsq::PhysicalFont* addPhysical(const std::string& identifier,
                                   const std::vector<uint8_t>& aux = {},
                                   uint16_t outlineResolution = 1000);
    dsq::LogicalFont* addLogical(dsq::PhysicalFont* font, uint16_t style = 0, int16_t thickness = 0,
                                 int16_t lineJoin = 0, int32_t miterLimit = 0);
    dsq::RecorderCharacter* addChar(dsq::PhysicalFont* font, uint16_t code, int16_t setWidth,
                                    uint16_t size, uint32_t offset, int ascii = -1);
    dsq::Strike* addStrike(dsq::PhysicalFont* font, uint16_t xppm, uint16_t yppm);
    dsq::BitmapCharacter* addBitmapChar(dsq::PhysicalFont* font, dsq::Strike* strike, uint16_t code,
                                        uint16_t size, uint32_t offset);
    // Builds the string behind the section and keeps it; its section offset.
    int64_t addGlyphString(const std::vector<uint8_t>& bytes);

  private:
    void* fontData(uint32_t n);
    void* high(uint32_t n);
};

// A spill store page as 512 index entries.
std::vector<int16_t> spillIndexPage(const TestRecorder& t, uint32_t page);

}  // namespace dsqtest

#endif
