// JPEG streams over a window of a document's stream, through the C frame
// of jpegshim.h. The JPEG format reads and writes whole files with these; a
// JPEG stream inside another container uses them on a window of it.
#pragma once

#include <memory>
#include <vector>

#include "backend.h"
#include "jpegshim.h"
#include "window.h"

namespace zf {

// Reads the header of the JPEG stream at base (limit bytes, -1 to the end)
// into rec: size, resolution and type (8-bit grey, or RGB for colour).
// ZF_E_UNSUPPORTED for 12-bit, lossless, arithmetic and other than 1, 3 or
// 4 components, ZF_E_LIMIT beyond the limits, ZF_E_CODEC when libjpeg
// refuses the data.
int32_t readJpegHeader(Stream& stream, int64_t base, int64_t limit, const Limits& limits,
                       ImageRecord& rec);

// Rows of a JPEG stream, top row first. libjpeg's memory is bounded by the
// image limit; a multi-scan file is decoded whole at open() with progress,
// and more than 1000 scans give ZF_E_LIMIT.
class JpegReader : public RowReader {
  public:
    JpegReader(Stream& stream, int64_t base, int64_t limit, const Limits& limits,
               const Progress* progress);
    ~JpegReader() override;
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;

    // Reads the header as readJpegHeader does.
    int32_t readHeader(ImageRecord& rec);
    // Reads the header and starts decompressing.
    int32_t open(ImageRecord& rec);
    int32_t read(uint8_t* dst, int32_t rows, size_t rowBytes) override;

  private:
    StreamWindow window_;
    Limits limits_;
    const Progress* progress_;
    QvjIo io_{};
    QvjDecoder* decoder_ = nullptr;
    bool cmyk_ = false;
    bool inverted_ = false;  // CMYK stored inverted (APP14)
    int32_t width_ = 0;
    std::vector<uint8_t> line_;
    std::vector<uint8_t*> rows_;
};

// Writes an image of any type as JPEG at `quality`: bilevel and grey types
// as grey, palettes as grey when every entry is grey, else RGB (stored as
// YCbCr, 4:2:0 below quality 90, 4:4:4 from 90). Huffman tables are
// optimised up to 16 Mpx.
class JpegWriter : public RowWriter {
  public:
    explicit JpegWriter(StreamWindow& window) : window_(window) {}
    ~JpegWriter() override;
    JpegWriter(const JpegWriter&) = delete;
    JpegWriter& operator=(const JpegWriter&) = delete;

    int32_t start(const ImageRecord& rec, int32_t quality);
    int32_t write(const uint8_t* src, int32_t rows, size_t rowBytes) override;
    int32_t finish() override;

  private:
    StreamWindow& window_;
    QvjIo io_{};
    QvjEncoder* encoder_ = nullptr;
    ImageRecord rec_;
    int32_t components_ = 0;
    bool direct_ = false;  // rows go in as given
    std::vector<uint8_t> lines_;
    std::vector<uint8_t*> rows_;
};

}  // namespace zf
