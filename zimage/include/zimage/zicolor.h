/* Colour matching: the chain of profiles a converting get stream matches
   its 24-bit lines through (ZI_GetDescriptor's colorChain). Matching needs
   the colour-management module; without it a chain gives -989. */
#ifndef ZIMAGE_ZICOLOR_H
#define ZIMAGE_ZICOLOR_H

#include <zimage/zibase.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A profile file and the quality its matching asks for: 0 leaves the
   profile's own setting; 1, 2, 4 or 8. The path is at most 255 bytes. */
typedef struct ZI_ProfileFile {
    const char* path;
    uint32_t quality;
} ZI_ProfileFile;

enum { ZI_PROFILE_KIND_FILE = 1 };

typedef struct ZI_ProfileEntry {
    uint32_t size;     /* sizeof(ZI_ProfileEntry) */
    uint32_t kind;     /* ZI_PROFILE_KIND_FILE, the only kind accepted */
    const void* data;  /* a ZI_ProfileFile */
    uint32_t dataSize; /* size of the data, not 0 */
} ZI_ProfileEntry;

typedef struct ZI_ColorChain {
    uint32_t size;   /* sizeof(ZI_ColorChain) */
    uint32_t intent; /* 0-3; any other value counts as 0 */
    uint16_t keyIndex;
    uint16_t count;                  /* at least 2 */
    const ZI_ProfileEntry* entries; /* in matching order, source first */
} ZI_ColorChain;

#ifdef __cplusplus
}
#endif

#endif
