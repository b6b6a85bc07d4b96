/* The colour-management module that Zimage loads by name ("LHColSyn.dll"):
   profiles opened from files, their headers read and written, chains of
   profiles concatenated into colour worlds, and 24-bit bitmaps matched in
   place through a world. Backed by Little CMS 2. Only the seven CM and CW
   entry points leave the library; every one answers an IcmStatus (0 done)
   except CWDisposeColorWorld. One thread at a time. */
#ifndef ICM_ICM_H
#define ICM_ICM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t IcmStatus;

enum {
    ICM_OK = 0,
    ICM_ERR_CANNOT_OPEN = -23,     /* the file cannot be read, or holds no usable profile */
    ICM_ERR_BAD_ARGUMENT = -50,    /* null or out-of-range argument, bad bitmap */
    ICM_ERR_NO_MEMORY = -108,
    ICM_ERR_CANCELLED = -128,      /* the progress procedure asked to stop */
    ICM_ERR_NOT_FOUND = -176,      /* no file at the location's path */
    ICM_ERR_CANNOT_CONCAT = -178,  /* the profiles do not chain into a world */
    ICM_ERR_BAD_LOCATION = -4205   /* not a file location, or its path not terminated in it */
};

typedef struct IcmProfile* IcmProfileRef;
typedef struct IcmWorld* IcmWorldRef;

/* Where a profile is: a file. The path is zero-terminated inside the
   record's path field; a longer path cannot be named. */
enum { ICM_FILE_LOCATION = 1, ICM_PATH_BYTES = 256 };

typedef struct IcmProfileLocation {
    uint16_t kind; /* ICM_FILE_LOCATION */
    uint8_t reserved[10];
    char path[ICM_PATH_BYTES];
} IcmProfileLocation;

/* A profile's 128-byte header: the file's header words in host order.
   The module acts on two of them when a world is made, taking both from
   the chain's first (source) profile: bits 18-19 of flags are the
   rendering intent (0 perceptual, 1 relative colorimetric, 2 saturation,
   3 absolute colorimetric) and quality (the file's rendering-intent word)
   the precision of the world (0 normal, 1 draft, 2 best, 3 exact, without
   a precalculated table; larger values count as 0). */
enum { ICM_INTENT_SHIFT = 18, ICM_INTENT_MASK = 3u << ICM_INTENT_SHIFT };
enum { ICM_QUALITY_NORMAL = 0, ICM_QUALITY_DRAFT = 1, ICM_QUALITY_BEST = 2, ICM_QUALITY_EXACT = 3 };

typedef struct IcmProfileHeader {
    uint32_t size;
    uint32_t cmm;
    uint32_t version;
    uint32_t deviceClass;
    uint32_t colorSpace;
    uint32_t connectionSpace;
    uint16_t dateTime[6];
    uint32_t signature; /* 'acsp' */
    uint32_t platform;
    uint32_t flags;
    uint32_t manufacturer;
    uint32_t model;
    uint32_t attributes[2]; /* high word first */
    uint32_t quality;
    int32_t illuminant[3];
    uint32_t creator;
    uint8_t profileId[16];
    uint8_t reserved[28];
} IcmProfileHeader;

/* The profiles of a chain, source first: count references follow. */
typedef struct IcmProfileSet {
    uint16_t last; /* count - 1 */
    uint16_t count;
    IcmProfileRef profiles[];
} IcmProfileSet;

/* Colour spaces of a 24-bit bitmap: bytes red, green, blue per pixel, or
   blue, green, red. */
enum { ICM_RGB24_SPACE = 8193, ICM_BGR24_SPACE = 8206 };

typedef struct IcmBitmap {
    uint8_t* image;
    int32_t width;     /* pixels per line */
    int32_t height;    /* lines */
    int32_t rowBytes;  /* distance of lines, at least 3 x width */
    int32_t pixelSize; /* 24 */
    uint32_t space;    /* ICM_RGB24_SPACE or ICM_BGR24_SPACE */
    uint32_t user1;
    uint32_t user2;
} IcmBitmap;

/* Called before every ICM_PROGRESS_LINES lines of a match with the lines
   not yet matched; a non-zero answer stops the match. */
typedef int32_t (*IcmProgressProc)(int32_t linesLeft, void* refCon);
enum { ICM_PROGRESS_LINES = 16 };

/* Opens the profile the location names. The caller closes it. */
IcmStatus CMOpenProfile(IcmProfileRef* profile, const IcmProfileLocation* location);
IcmStatus CMGetProfileHeader(IcmProfileRef profile, IcmProfileHeader* header);
/* Replaces the header; version, class, spaces, flags, manufacturer,
   model, attributes, quality and id also change the profile itself. */
IcmStatus CMSetProfileHeader(IcmProfileRef profile, const IcmProfileHeader* header);
/* Makes a world that matches from the set's first profile to its last
   (24-bit bitmaps in and out, so both must be RGB profiles). The profiles
   may be closed afterwards; the caller disposes of the world. */
IcmStatus CWConcatColorWorld(IcmWorldRef* world, const IcmProfileSet* set);
IcmStatus CMCloseProfile(IcmProfileRef profile);
/* Matches the bitmap in place (matched must be null). Stopped by the
   progress procedure: ICM_ERR_CANCELLED, the lines from the stop on
   untouched. */
IcmStatus CWMatchBitmap(IcmWorldRef world, IcmBitmap* bitmap, IcmProgressProc progress,
                        void* refCon, IcmBitmap* matched);
void CWDisposeColorWorld(IcmWorldRef world);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(IcmProfileHeader) == 128 && offsetof(IcmProfileHeader, flags) == 44 &&
                  offsetof(IcmProfileHeader, quality) == 64,
              "header layout");
static_assert(offsetof(IcmProfileLocation, path) == 12, "location layout");
#endif

#endif
