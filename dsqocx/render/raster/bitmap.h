// Device-independent bitmaps in memory: the format (size, depth, colour
// table, row order), the pixel block, and a ready BITMAPINFO for drawing.
// They read and write themselves as the stored bitmap record, reduce their
// depth (reduce.cpp), and transform their pixels (transform.cpp).
//
// Rows are padded to 32 bits; pixels are packed from the most significant
// bits; 8-bit pixels are table indices, 24-bit pixels the bytes blue, green,
// red. A new bitmap is bottom-up (row 0 of the block is the image's bottom
// row).
#ifndef DSQ_RENDER_RASTER_BITMAP_H
#define DSQ_RENDER_RASTER_BITMAP_H

#include <win/dib.h>
#include <win/types.h>

#include <cstdint>

#include "core/geometry.h"
#include "core/model/objectroot.h"
#include "render/raster/colortable.h"

namespace dsq {

class InputStreamI;
class OutputStreamI;

// The markers around a stored bitmap record.
inline constexpr uint32_t kBitmapStartMarker = 0xABAC2340;
inline constexpr uint32_t kBitmapEndMarker = 0xABADD340;
// Record flags.
inline constexpr uint16_t kBitmapBottomUp = 1;
inline constexpr uint16_t kBitmapStandardTable = 2;

// The largest pixel block a bitmap may hold: 2^28 bytes (a 600 dpi A4
// colour page takes about 104 MB).
inline constexpr uint64_t kMaxPixelBytes = uint64_t(1) << 28;

// Bytes of a row of width pixels of bits each, padded to 32 bits.
constexpr uint64_t RowStride(uint32_t width, uint32_t bits) {
    return (uint64_t(width) * bits + 31) / 32 * 4;
}
// Whether a bitmap of that size fits the cap: width and height within
// 0..2^31 - 1, one row and the whole block at most kMaxPixelBytes.
constexpr bool FitsSizeCap(int64_t width, int64_t height, int32_t bits) {
    if (width < 0 || height < 0 || width > INT32_MAX || height > INT32_MAX || bits < 0)
        return false;
    const uint64_t stride = RowStride(uint32_t(width), uint32_t(bits));
    return stride <= kMaxPixelBytes && stride * uint64_t(height) <= kMaxPixelBytes;
}

class BitmapFormatI : public ObjectC {
  public:
    BitmapFormatI() = default;
    BitmapFormatI(const BitmapFormatI&) = delete;
    BitmapFormatI& operator=(const BitmapFormatI&) = delete;
    // Releases the table's palette and deletes the table.
    ~BitmapFormatI() override;

    // The record's fields from the width to the colour entries. A record
    // the bitmap cannot hold is refused: the format is emptied and the
    // invalid-file failure raised.
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;

    // 7: the format changed (size, depth or table).
    virtual void FormatChanged() = 0;

    void SetSize(int32_t width, int32_t height);
    // Bits as given; colours 1 << bits for a negative count, the count
    // itself up to 8 bits, 0 above. The colour table is freed.
    void SetDepth(int32_t bits, int32_t colours);
    // Takes the table over (null: none) and the depth and count from it.
    void SetColorTable(ColorTableC* table);

    // Row bytes at the bitmap's width and depth.
    uint64_t Stride() const { return RowStride(uint32_t(width), uint32_t(bits)); }
    // Colour i of the table; black without a table.
    RgbColor TableColor(int32_t index) const;

    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;
    int32_t colours = 0;
    int32_t bottomUp = 1;
    ColorTableC* colorTable = nullptr;

  protected:
    void FreeColorTable();
};

class BitmapBufferI : public BitmapFormatI {
  public:
    // Frees the pixel block.
    ~BitmapBufferI() override;

    // The whole record: markers (read, not compared), format, pixels. A
    // record whose pixels end early leaves the rest of the block zero; a
    // refused record leaves the bitmap without table and pixels.
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;

    // 8: applies the linear part of a transform to the pixels
    // (transform.cpp).
    virtual void Transform(const TransformC& transform);
    // 9: called before the pixels are written or transformed.
    virtual void PreparePixels() = 0;

    // A zero-filled block of height x stride, or the present block resized to
    // that (common bytes kept, new ones 0). Null, and the bitmap without
    // pixels, when the size passes the cap or memory runs out.
    uint8_t* AllocatePixels();
    void FreePixels();
    // Exchanges row k with row height - 1 - k and toggles the bottom-up flag.
    void FlipRows();

    // Depth reduction (reduce.cpp): with error diffusion (ConvertTo...) or to
    // the nearest colour (ReduceTo...), in place, to 1, 4 or 8 bits; the
    // bitmap takes a copy of the target table.
    void ConvertToDepth(int32_t bits);
    void ConvertToTable(const ColorTableC& target);
    void ReduceToDepth(int32_t bits);
    void ReduceToTable(const ColorTableC& target);
    void RemapIndices(const ColorTableC& target);
    void ReduceTrueColor(const ColorTableC& target);
    void DitherToColorTable(const ColorTableC& target);
    void DitherToBlackWhite(const ColorTableC& target);

    // Orientation (transform.cpp): every row reversed; a quarter turn
    // clockwise as the image is seen (false, nothing changed, when the
    // turned block passes the cap or cannot be had).
    void MirrorRows();
    bool TurnClockwise();

    uint8_t* pixels = nullptr;  // height x stride bytes (AllocZeroedBlock)

  protected:
    // Puts a new block of rows (a block of height x stride of the new format,
    // or null) in place of the present one.
    void ReplacePixels(uint8_t* block);
};

class BitmapC : public BitmapBufferI {
  public:
    BitmapC() = default;
    // A copy of the format, table (its palette not) and pixels.
    explicit BitmapC(const BitmapBufferI& other);
    BitmapC(const BitmapC& other) : BitmapC(static_cast<const BitmapBufferI&>(other)) {}
    // Captures a GDI bitmap through the display: up to 4 bits per pixel as 4
    // with the sixteen colours, up to 8 as the cube, else 24. Without pixels
    // when GetDIBits fails.
    explicit BitmapC(win::HBITMAP bitmap);
    ~BitmapC() override;

    void FormatChanged() override;
    void PreparePixels() override;

    // The header and colour table that describe the pixels (40 + 4 x colours
    // bytes), built on first call and kept until the format changes; owned
    // by the bitmap.
    win::BITMAPINFO* GetBitmapInfo();
    void ReleaseBitmapInfo();

    win::BITMAPINFO* bitmapInfo = nullptr;
};

}  // namespace dsq

#endif
