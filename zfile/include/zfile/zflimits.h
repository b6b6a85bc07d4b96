/* Lowering the module's size limits, for tests and fuzzers. */
#ifndef ZFILE_ZFLIMITS_H
#define ZFILE_ZFLIMITS_H

#include <zfile/zfrecords.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Fields 0 keep their default; a field above its default gives ZF_E_ARG. */
typedef struct ZF_LIMITS_S {
    int32_t size;               /* sizeof(ZF_LIMITS_S) */
    int32_t maxWidth;           /* 2^20 */
    int32_t maxHeight;          /* 2^20 */
    int32_t maxPages;           /* TIFF pages, 65536 */
    int32_t maxZwfPages;        /* 2^20 */
    int32_t maxImagesPerPage;   /* 4096 */
    int32_t maxAnnotations;     /* 65535 */
    int32_t maxAnnotationBytes; /* 16 MiB */
    int32_t maxAuthorBytes;     /* 65535 */
    int32_t reserved;
    int64_t maxImageBytes; /* packed row bytes * height, 1 GiB */
} ZF_LIMITS_S;

/* Sets the limits of documents opened or created later on the instance. */
int32_t ZF_SetLimits(int32_t instance, const ZF_LIMITS_S* limits);

#ifdef __cplusplus
}
#endif

#endif
