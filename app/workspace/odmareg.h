// Registration with a document manager, tried once per run.
#ifndef APP_WORKSPACE_ODMAREG_H
#define APP_WORKSPACE_ODMAREG_H

#include <win/odma.h>

#include <cstdint>

namespace qvimage {

// True when a document manager is available: registers "VI Verediv" at the
// first call (OdmaHandle -1 when that fails, never tried again).
int16_t RegisterOdma();
// The registration's handle for the document-management calls (null
// before a registration succeeded).
win::ODMHANDLE OdmaSession();

}  // namespace qvimage

#endif
