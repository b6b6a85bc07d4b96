/* The image module's progress poll, called by the long loops of the library. */
#ifndef PIXMILL_PROGRESS_H
#define PIXMILL_PROGRESS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 0 = go on, non-zero = stop. Provided by the image module; the library only
   calls it, on the thread that runs the operation (so with contexts on
   several threads it is called from each). Cores return PXM_ERR_CANCELLED
   on a non-zero answer. */
int32_t ZiReportProgress(void);

#ifdef __cplusplus
}
#endif

#endif
