// The PixTran interface library ("pixdfltn.dll" of the system folder) and
// calls through its 16 entry points. Loads are counted: the first resolves
// the entry points and starts the library, the last ends it and forgets
// them. A call through an entry point that is missing (or while the library
// is not loaded) logs "pixtrnld: <name> proc not found" and answers -4409.
#ifndef ZSCAN_SRC_PXWLOAD_H
#define ZSCAN_SRC_PXWLOAD_H

#include <pixtran/pixtran.h>

#include <cstdint>

// 0, or -4504 when the library cannot be loaded.
int32_t PxwLoadLibrary();
void PxwUnloadLibrary();
bool PxwLibraryLoaded();

namespace pxw {

PIXSTATUS DrvGetError(const PIXDRIVER* driver, PIXSTATUS status, char* text, uint32_t size);
PIXSTATUS DrvInitialize(PIXDRIVER* driver, const char* name);
PIXSTATUS DrvUnload(PIXDRIVER* driver);
PIXSTATUS DrvRunStart(PIXDRIVER* driver, PIXRUN* run);
PIXSTATUS DrvRunDone(uint32_t run);
PIXSTATUS DrvLoad(const char* name, PIXDRIVER* driver, uint32_t flags);
PIXSTATUS DrvGetScanName(char* text);
PIXSTATUS DrvSetScanName(uint32_t window);
PIXSTATUS FileFindNext(PIXFIND* record);
PIXSTATUS FileFindFirst(const char* pattern, PIXFIND* record);
PIXSTATUS DrvRunStep(uint32_t run, uint8_t* buffer, uint32_t bytes);
// An empty text when the entry point is missing.
void PrintDecimal(char* text, int32_t number);
// Null when the entry point is missing.
void* MemAlloc(uint32_t bytes);

}  // namespace pxw

#endif
