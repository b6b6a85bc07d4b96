// The pictures of cursors and icons: RT_CURSOR and RT_ICON resources read
// into images (cursor.cpp). The resource bytes may come from a data file, so
// every size is checked.
#ifndef USER_CURSOR_IMAGE_H
#define USER_CURSOR_IMAGE_H

#include <win/types.h>

#include <QImage>
#include <QPoint>
#include <cstddef>
#include <vector>

namespace win::user {

inline constexpr int kMaxIconSide = 256;

struct IconImage {
    QPoint hotSpot;
    QImage colour;  // the XOR colours, Format_RGB32
    QImage mask;    // the AND mask, Format_RGB32: white where the bit is 1
    // The two parts as packed DIBs (header, colour table, bits), for DrawIcon.
    std::vector<unsigned char> colourDib, maskDib;
};

// Reads a resource: with `hotSpot` two WORDs (x, y) before the DIB. False
// for anything that is not a DIB of 1 to 256 x 1 to 256 pixels whose height
// field counts both parts, with all its bytes present.
bool decodeIconResource(const void* bytes, size_t size, bool hotSpot, IconImage* out);

// The image the pointer shows for a cursor picture: the colour where the
// mask is 0, clear where it is 1 and the colour black, black elsewhere.
QImage cursorPixels(const IconImage& image);

}  // namespace win::user

#endif
