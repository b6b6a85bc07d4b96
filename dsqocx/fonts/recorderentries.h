// The font recorder's outer entry points, as the text engine calls them.
// They are weak references: until the recorder's outer layer is linked in,
// their addresses are null and the engine's recording operations answer
// false.
#ifndef DSQ_FONTS_RECORDERENTRIES_H
#define DSQ_FONTS_RECORDERENTRIES_H

#include <win/types.h>

#include <cstdint>

namespace dsq {

extern "C" {
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
// A recorder instance, or null.
[[gnu::weak]] win::HGLOBAL FontRecorderOpen();
#ifdef __clang__
#pragma clang diagnostic pop
#endif
// 0; frees the instance.
[[gnu::weak]] uint32_t FontRecorderClose(win::HGLOBAL recorder);
// Records the font selected in the DC: (recorder, DC, strike request or
// null, options, output mode (0: a write procedure), output, output value,
// characters, character count, character kind, character-mapping procedure
// or null); 0 on success.
[[gnu::weak]] uint32_t FontRecorderRecordFont(win::HGLOBAL recorder, win::HDC dc,
                                              const void* strikes, uint32_t options,
                                              uint32_t outputMode, uintptr_t output,
                                              uintptr_t outputValue, const char* characters,
                                              uint32_t count, uint32_t kind, const void* map);
}

}  // namespace dsq

#endif
