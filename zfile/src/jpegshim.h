/* The module's libjpeg calls, each inside its own setjmp frame in C: the
   library's error exit jumps back into the frame that called it, which holds
   only plain data, and its failure becomes a result code. No jump crosses a
   C++ frame. Bytes come and go through the callbacks of QvjIo, which return
   normally; a failure they report ends the call with their result. */
#ifndef ZFILE_JPEGSHIM_H
#define ZFILE_JPEGSHIM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QvjIo {
    void* user;
    /* Up to n bytes into buffer: the count, 0 at the end, or a negative result. */
    int32_t (*read)(void* user, unsigned char* buffer, int32_t n);
    /* n bytes: 0 or a negative result. */
    int32_t (*write)(void* user, const unsigned char* buffer, int32_t n);
    /* Percent of a multi-scan decode: 0 goes on, a negative result stops. May be null. */
    int32_t (*progress)(void* user, int32_t percent);
} QvjIo;

/* Colour spaces, as libjpeg numbers them. */
enum { QVJ_UNKNOWN = 0, QVJ_GREY = 1, QVJ_RGB = 2, QVJ_YCBCR = 3, QVJ_CMYK = 4, QVJ_YCCK = 5 };

typedef struct QvjHeader {
    int32_t width;
    int32_t height;
    int32_t components;
    int32_t colorSpace;  /* of the stored samples */
    int32_t densityUnit; /* 0 none, 1 inch, 2 centimetre */
    int32_t xDensity;
    int32_t yDensity;
    int32_t progressive;
    int32_t arithmetic;
    int32_t precision;
    int32_t adobe; /* an APP14 marker: CMYK samples are stored inverted */
} QvjHeader;

typedef struct QvjDecoder QvjDecoder;

/* maxMemory: libjpeg's max_memory_to_use; maxScans: scans read before the
   decode stops with ZF_E_LIMIT. Null without memory. */
QvjDecoder* qvjDecoderNew(const QvjIo* io, int64_t maxMemory, int32_t maxScans);
int32_t qvjReadHeader(QvjDecoder* d, QvjHeader* header);
/* Starts decompressing into outColorSpace (QVJ_GREY, QVJ_RGB or QVJ_CMYK);
   a multi-scan file is read whole here, reporting progress. */
int32_t qvjStartDecoder(QvjDecoder* d, int32_t outColorSpace);
int32_t qvjReadRows(QvjDecoder* d, unsigned char** rows, int32_t n);
void qvjDecoderFree(QvjDecoder* d);

typedef struct QvjParams {
    int32_t width;
    int32_t height;
    int32_t components; /* 1 grey, 3 RGB (stored as YCbCr) */
    int32_t quality;
    int32_t subsample; /* chroma 4:2:0, else 4:4:4 */
    int32_t optimize;  /* optimised Huffman tables */
    int32_t xDpi;
    int32_t yDpi;
} QvjParams;

typedef struct QvjEncoder QvjEncoder;

QvjEncoder* qvjEncoderNew(const QvjIo* io);
int32_t qvjStartEncoder(QvjEncoder* e, const QvjParams* params);
int32_t qvjWriteRows(QvjEncoder* e, unsigned char** rows, int32_t n);
int32_t qvjFinishEncoder(QvjEncoder* e);
void qvjEncoderFree(QvjEncoder* e);

#ifdef __cplusplus
}
#endif

#endif
