// The strip read of ZS_ScanOneStrip.
#ifndef ZSCAN_SRC_ZSSCAN_H
#define ZSCAN_SRC_ZSSCAN_H

#include <zscan/zscan.h>

#include <cstdint>

#include "scandrv.h"

// Checks the record and reads one strip from the source. When the caller's
// stride (bytesPerRow) is wider than the source's, the source fills the
// buffer with as many rows as fit at the caller's stride, packed at its own,
// and the rows are then moved apart (the bytes between them stay as they
// were); row 0 does not move.
int ZsReadStrip(CScanDriver& source, ZS_SCANINFO_S* info, uint8_t* buffer, uint32_t bufferSize);

#endif
