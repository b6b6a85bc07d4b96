/* Scan-line streams: reading an image's lines into the caller's buffer and
   writing the caller's lines into an image.

   Line format in the caller's buffer. One plane (bilevel, grey, palette
   indices, or one plane of a 24-bit image with ZI_STREAM_PLANAR): pixels
   left to right packed from the most significant bit of each byte, (width
   x bits + 7) / 8 significant bytes. 24-bit lines otherwise interleave the
   planes: 3 x width bytes, red, green, blue per pixel (blue, green, red
   with ZI_STREAM_BGR_ORDER). Every line is padded to a multiple of 4
   bytes; consecutive lines start bytes-per-line bytes apart, which must be
   at least the padded line length. With ZI_STREAM_INVERT polarity the
   padded line is complemented, and with ZI_STREAM_SWAP_BYTES each 32-bit
   word of the padded line has its bytes reversed. Padding bits read out as
   0 (1 when complemented) and are ignored when written. */
#ifndef ZIMAGE_ZISTREAM_H
#define ZIMAGE_ZISTREAM_H

#include <zimage/ziimage.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t ZI_StreamFlags;

enum {
    ZI_STREAM_BGR_ORDER = 1,  /* interleaved 24-bit pixels as blue, green, red */
    ZI_STREAM_BOTTOM_UP = 2,  /* lines run from the last line to the first */
    ZI_STREAM_INVERT = 4,     /* complemented lines for deeper images, stored lines for bilevel */
    ZI_STREAM_PLANAR = 8,     /* 24-bit planes one at a time, chosen by the plane selector */
    ZI_STREAM_SWAP_BYTES = 16 /* bytes reversed in every 32-bit word of a line */
};

struct ZI_ColorChain;

/* What a converting get stream delivers: lines of the sub-rectangle (x, y,
   width, height, in display pixels; clipped to the display, one that starts
   beyond it becomes its last column or line) of a display on which the
   whole image is mapped to displayWidth x displayHeight, in the target
   type, converted with the options (ZI_ConvertOptions), through the tone
   map when given, and colour-matched through the chain when the target is
   24-bit (ignored for other targets). The stream renders a band of band
   lines (0: 16) at a time and reads forward only; a descriptor that asks
   for nothing (the image's type and size, the whole display, no map, no
   chain) reads like a plain stream. */
typedef struct ZI_GetDescriptor {
    uint32_t reserved;
    ZI_BrightnessContrastMap map; /* applied to each band, or null */
    const struct ZI_ColorChain* colorChain;
    ZI_ImageType targetType;
    uint32_t options;
    uint32_t displayWidth;
    uint32_t displayHeight;
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
} ZI_GetDescriptor;

/* The line format a get stream suggests: bytes per line of one plane,
   band lines 0 and flags BGR order plus invert for deeper images; with a
   descriptor the bytes of a line of the target type and band lines 16.
   Results: 0; -998; -997; -999 for a null out pointer; -992. */
ZI_Result ZI_GetQuery(ZI_Handle instance, ZI_Handle image, const ZI_GetDescriptor* descriptor,
                      uint32_t* bytesPerLine, uint32_t* bandLines, ZI_StreamFlags* flags);
/* Opens a get stream on the image and writes its handle; the image must
   outlive the stream. With a descriptor the stream converts (see above);
   bytes per line must then hold a padded line of the sub-rectangle in the
   target type. Results: 0; -998; -997; -999 for bytes per line below the
   padded line length, a null out pointer, a display or target type that
   cannot be made, a colour chain that fails its check or with planar
   lines; -989 for a colour chain without the colour-management module;
   -990; -1000; -992. A converting stream's ZI_Get delivers no lines past
   the image's last line (and, reading bottom-up, past the sub-rectangle's
   first line) and answers the result so far. */
ZI_Result ZI_GetStart(ZI_Handle instance, ZI_Handle image, ZI_StreamFlags flags,
                      uint32_t bytesPerLine, uint32_t bandLines, const ZI_GetDescriptor* descriptor,
                      ZI_Handle* stream);
/* Reads the next lineCount lines into the buffer. planeSelector 1-3 picks
   the plane of a 24-bit image read with ZI_STREAM_PLANAR; it is ignored
   otherwise. Lines beyond the image are not read and keep -999.
   Results: 0; -995; -999; -993 for a stream that does not read; -991. */
ZI_Result ZI_Get(ZI_Handle stream, void* buffer, uint32_t planeSelector, uint32_t lineCount);
/* Ends the stream (of any kind). Always 0 once the handle is known; -995. */
ZI_Result ZI_GetFinish(ZI_Handle stream);

/* The line format a put stream suggests (as ZI_GetQuery without a
   descriptor). Results: 0; -998; -997; -993 for reserved not 0; -999;
   -992. */
ZI_Result ZI_PutQuery(ZI_Handle instance, ZI_Handle image, uint32_t reserved,
                      uint32_t* bytesPerLine, uint32_t* bandLines, ZI_StreamFlags* flags);
/* Opens a put stream on the image. ignored is not read; reserved must be
   0 (else -993). Results as ZI_GetStart. */
ZI_Result ZI_PutStart(ZI_Handle instance, ZI_Handle image, ZI_StreamFlags flags,
                      uint32_t bytesPerLine, uint32_t ignored, uint32_t reserved,
                      ZI_Handle* stream);
/* Writes the next lineCount lines from the buffer, as ZI_Get reads them. */
ZI_Result ZI_Put(ZI_Handle stream, const void* buffer, uint32_t planeSelector, uint32_t lineCount);
/* Ends the stream (of any kind). Always 0 once the handle is known; -995. */
ZI_Result ZI_PutFinish(ZI_Handle stream);

#ifdef __cplusplus
}
#endif

#endif
