// JPEG image data: a byte of row order (1 bottom-up, 0 top-down) and a
// baseline JPEG stream of three components, the bitmap's bytes in stored
// order (blue, green, red for 24 bits) declared as RGB, so that what is
// written here reads back with its colours unchanged. The coding is
// libjpeg-turbo's; its messages are shown in the application's message box.
#ifndef DSQ_RENDER_RASTER_JPEGGLUE_H
#define DSQ_RENDER_RASTER_JPEGGLUE_H

#include <cstdint>

namespace dsq {

class BitmapBufferI;
class BitmapC;
class InputStreamI;
class OutputStreamI;

// The library quality of a level: 0 to 7 give 20, 30, 45, 55, 65, 80, 90 and
// 100; any other level 80.
int JpegQuality(int32_t level);

// Encodes a bitmap of 4, 8 or 24 bits with pixels; true when every row was
// written. Other bitmaps answer false and write nothing. A failure of the
// library shows its message and raises CMemoryException; a failure of the
// stream is raised as the stream raised it.
bool WriteJpeg(OutputStreamI& stream, BitmapBufferI& bitmap, int32_t level);

// Decodes into a 24-bit bitmap whose pixels it replaces; true when every row
// was read. A header whose pixels pass the size cap (or memory) answers
// false with the new size and depth and no pixels. Failures as WriteJpeg's.
bool ReadJpeg(InputStreamI& stream, BitmapC& bitmap);

// Row `row` of the block as 24-bit triples blue, green, red: 24 bits as they
// lie (one stride), 8 bits through the table, 4 bits two pixels a byte
// ((width + 1) / 2 bytes, so an odd width writes one pixel more); other
// depths write nothing.
void CopyRowAsBgr(const BitmapBufferI& bitmap, uint8_t* buffer, int32_t row);

}  // namespace dsq

#endif
