// The byte grammar of the driver records: little-endian u16 words, where
// 0xFFFF opens a group, 0xFFFE closes the innermost one and any other word
// n is an item of n bytes.
#ifndef DSQ_RENDER_PRINT_DRIVERITEMS_H
#define DSQ_RENDER_PRINT_DRIVERITEMS_H

#include <cstdint>

namespace dsq {

class InputStreamI;
class OutputStreamI;

inline constexpr uint16_t kDriverGroupOpen = 0xFFFF;
inline constexpr uint16_t kDriverGroupClose = 0xFFFE;
// Longest string the grammar carries; longer ones are written cut to it.
inline constexpr uint32_t kDriverStringMost = 0x7FFE;
inline constexpr int16_t kDriverListMost = 16;

struct DriverPoint {
    int32_t x = 0;
    int32_t y = 0;
};

struct DriverRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Reads items of the grammar, remembering when the bytes run out (or a
// length could only move backwards) so that every later read delivers
// nothing.
class DriverItemReader {
  public:
    explicit DriverItemReader(InputStreamI& stream) : stream_(stream) {}
    bool Ended() const { return ended_; }
    // The next word; false at the end.
    bool Word(uint16_t& word);
    // A value item of width 2, 4, 8 or 16 bytes into the given u16/u32
    // fields; a u16 item into an i32 field is sign-extended.
    void U16(uint16_t& value);
    void I16(int32_t& value);
    void U32(uint32_t& value);
    void Pair(int32_t& first, int32_t& second);
    void Rect(DriverRect& rect);
    // A string item as a new heap copy; out is left alone when not even its
    // length came.
    void String(char*& out);
    // Consumes the rest of the current group, nested groups included.
    void SkipRest();

  private:
    bool bytes(void* destination, uint32_t n);
    void skip(uint32_t n);
    InputStreamI& stream_;
    bool ended_ = false;
};

// Item writers of the grammar.
void WriteU16Item(OutputStreamI& stream, uint16_t value);
void WriteU32Item(OutputStreamI& stream, uint32_t value);
void WritePairItem(OutputStreamI& stream, int32_t first, int32_t second);
void WriteRectItem(OutputStreamI& stream, const DriverRect& rect);
// A null string goes out as the empty one.
void WriteStringItem(OutputStreamI& stream, const char* text);

}  // namespace dsq

#endif
