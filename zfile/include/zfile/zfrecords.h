/* Records, result codes and constants of the file-format module. */
#ifndef ZFILE_ZFRECORDS_H
#define ZFILE_ZFRECORDS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Results: 0 success, 2 success for a page without annotations (only from
   ZF_SetPage), failures negative. */
enum {
    ZF_OK = 0,
    ZF_NO_ANNOTATIONS = 2,
    ZF_E_ARG = -1001,         /* null pointer, size word, flags, format, kind */
    ZF_E_INSTANCE = -1002,    /* unknown instance handle */
    ZF_E_DOCUMENT = -1003,    /* unknown document handle (or one of another instance) */
    ZF_E_STATE = -1004,       /* call out of order */
    ZF_E_IO = -1005,          /* the token's seek, write or length failed */
    ZF_E_FORMAT = -1006,      /* no known signature; empty stream with nothing to create */
    ZF_E_CORRUPT = -1007,     /* short read, bad offset, count or checksum */
    ZF_E_UNSUPPORTED = -1008, /* known but not readable or writable here */
    ZF_E_LIMIT = -1009,       /* beyond the module's size limits */
    ZF_E_NOMEM = -1010,
    ZF_E_PAGE = -1011,  /* page number out of range */
    ZF_E_IMAGE = -1012, /* image number out of range or of the wrong role */
    ZF_E_TYPE = -1013,  /* type not holdable losslessly by the format */
    ZF_E_FULL = -1014,  /* no further page or image fits */
    ZF_E_READONLY = -1015,
    ZF_E_ANNOT = -1016, /* no such annotation, or a format without annotations */
    ZF_E_CANCELLED = -1017,
    ZF_E_ROWS = -1018, /* row count out of range */
    ZF_E_CODEC = -1019 /* a codec library refused the data */
};

/* Formats. 2 is reserved: never reported, refused with ZF_E_UNSUPPORTED. */
enum {
    ZF_FORMAT_ZWF = 1,
    ZF_FORMAT_RESERVED = 2,
    ZF_FORMAT_TIFF = 3,
    ZF_FORMAT_PCX = 4,
    ZF_FORMAT_DCX = 5,
    ZF_FORMAT_BMP = 6,
    ZF_FORMAT_JPEG = 7,
    ZF_FORMAT_GIF = 8
};

/* Support flags (ZF_SUPPORTINFO_S.flags). */
enum {
    ZF_SUPPORT_PAGES = 0x40,    /* several pages per file */
    ZF_SUPPORT_IMAGES = 0x80,   /* several images per page, masks */
    ZF_SUPPORT_BOTTOMUP = 0x100 /* strips cross bottom row first; reads pass ZF_STREAM_BOTTOMUP */
};

/* Image types: the page module's types + 1. */
enum {
    ZF_TYPE_BILEVEL = 1, /* 1 bit, 1 = white */
    ZF_TYPE_GREY4 = 2,   /* 4 bits, 0 = black */
    ZF_TYPE_GREY8 = 3,   /* 8 bits, 0 = black */
    ZF_TYPE_PALETTE4 = 4,
    ZF_TYPE_PALETTE8 = 5,
    ZF_TYPE_RGB = 6 /* 24 bits R, G, B */
};
#define ZF_TYPE_BIT(type) (1u << ((type)-1))

/* Roles of the images of a page. */
enum { ZF_ROLE_FIRST = 0, ZF_ROLE_LAYER = 1, ZF_ROLE_MASK = 2 };

/* Write options (compression). */
enum {
    ZF_OPTION_DEFAULT = 0,
    ZF_OPTION_NONE = 1,
    ZF_OPTION_LOSSLESS = 2,
    ZF_OPTION_FAX_PACKBITS = 4,
    ZF_OPTION_LZW = 8,
    ZF_OPTION_DEFLATE = 32,
    ZF_OPTION_JPEG = 64
};

/* Stream flags of ZF_ImageWriteStart and ZF_ImageReadStart. */
enum { ZF_STREAM_BOTTOMUP = 2, ZF_STREAM_MASK = 4 };

/* ZF_AddPageStart flags. */
enum { ZF_PAGE_SWAP = 1 };

/* The caller's stream. Zfile copies the record at open and never closes the
   stream; the callbacks run inside Zfile calls on the caller's thread.
   read and write answer the bytes moved, seek the new offset from the start
   or -1, length the stream's length without moving. */
typedef struct ZF_TOKEN_S {
    int32_t size; /* sizeof(ZF_TOKEN_S) */
    void* stream;
    int32_t word1;
    int32_t word2;
    int32_t (*read)(void* stream, void* buffer, int32_t count);
    int32_t (*write)(void* stream, const void* buffer, int32_t count);
    int64_t (*seek)(void* stream, int64_t offset);
    int64_t (*length)(void* stream);
} ZF_TOKEN_S;

typedef struct ZF_DOCINFO_S {
    int32_t size; /* sizeof(ZF_DOCINFO_S) */
    int32_t pages;
    char* author;         /* UTF-8, Zfile's until ZF_SetAuthor or close; null outside ZWF */
    uint16_t authorBytes; /* bytes of author */
    uint16_t reserved;
    int32_t referencePage; /* 0 none */
} ZF_DOCINFO_S;

typedef struct ZF_PAGEINFO_S {
    int32_t size; /* 12 */
    int32_t images;
    int32_t annotations;
} ZF_PAGEINFO_S;

typedef struct ZF_SUPPORTINFO_S {
    int32_t size;         /* 16 */
    uint32_t options;     /* options used as given (their own values as bits); 0 always */
    uint32_t nativeTypes; /* ZF_TYPE_BIT of the types held losslessly */
    uint32_t flags;       /* ZF_SUPPORT_* */
} ZF_SUPPORTINFO_S;

typedef struct ZF_IMAGEINFO_S {
    int32_t size; /* 820 */
    int32_t x;    /* offset on the page */
    int32_t y;
    int32_t xDpi;
    int32_t yDpi;
    int32_t width;
    int32_t height;
    int32_t maskImage; /* number of this image's mask, 0 none */
    int32_t option;    /* option used (read), ignored on write */
    int32_t quality;   /* quality used (read), ignored on write */
    int32_t rowsPerStrip;
    int32_t type;         /* ZF_TYPE_* */
    int32_t role;         /* ZF_ROLE_* (read), assigned by Zfile on write */
    uint8_t palette[768]; /* 256 R, G, B triples */
} ZF_IMAGEINFO_S;

typedef struct ZF_ANNOTINFO_S {
    int32_t size; /* 28 */
    int32_t wordA;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t wordB; /* data size (read) */
} ZF_ANNOTINFO_S;

/* Progress of long calls: (document, percent 0..100); answer 1 to stop. */
typedef int32_t (*ZF_PROGRESSFUNC)(int32_t word, int32_t percent);

#ifdef __cplusplus
}
#endif

#endif
