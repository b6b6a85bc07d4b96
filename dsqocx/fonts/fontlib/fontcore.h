// The guarded entry points of the player core: open a core over PFR
// sources in a caller-granted block, lay out and tune the glyph cache,
// choose sources and fonts, read font information, create transformed
// fonts, set the output and render or measure characters and strings.
// Every entry point checks the core's state word first and answers 0 or a
// code; no exception leaves them.
#ifndef DSQ_FONTS_FONTLIB_FONTCORE_H
#define DSQ_FONTS_FONTLIB_FONTCORE_H

#include <cstdint>

#include "fonts/fontlib/pfrcore.h"

namespace dsq {

// Codes of this layer (the core's own pass through).
inline constexpr int32_t kFontCoreBadState = 1;
inline constexpr int32_t kFontCoreBadSource = 11;
inline constexpr int32_t kFontCoreBadGreyBits = 14;

// String flags.
inline constexpr uint32_t kFontCoreWideCodes = 1;
inline constexpr uint32_t kFontCoreRoundX = 2;
inline constexpr uint32_t kFontCoreRoundY = 4;

extern "C" {

// Asked for the core's block with the three plans' sizes; answers the
// block and its size in *granted (at least the minimum), or null.
typedef void* (*FontCoreGrantProc)(uint32_t minimum, uint32_t medium, uint32_t maximum,
                                   uint32_t* granted, void* user);

int32_t FontCoreInitGlyphCache(GlyphCache** cache, void* block, uint32_t size);
int32_t FontCoreSetCacheParams(PfrCore* core, int32_t on, uint16_t minimumFit, uint16_t polarity,
                               uint16_t alignment, uint16_t bottomUp);
int32_t FontCoreOpen(PfrCore** core, GlyphCache* cache, uint32_t sizing, uint16_t count,
                     const PfrSource* sources, FontCoreGrantProc grant, void* user);
int32_t FontCoreOpenSingle(PfrCore** core, GlyphCache* cache, uint32_t sizing, PfrReadProc read,
                           FontCoreGrantProc grant, void* user);
int32_t FontCoreSetSubstitute(PfrCore* core, uint16_t code);
int32_t FontCoreClearSubstitute(PfrCore* core);
int32_t FontCoreSelectSource(PfrCore* core, int32_t index);
uint32_t FontCoreGetFontCount(PfrCore* core);
int32_t FontCoreCreateFont(PfrCore* core, const char* fontId, uint16_t unitsPerEm,
                           const FontCoreTransform* transform, uint16_t* handle);
int32_t FontCoreDeleteFont(PfrCore* core, uint16_t handle);
uint32_t FontCoreGetCreatedCount(PfrCore* core);
int32_t FontCoreSelectFont(PfrCore* core, uint32_t number);
int32_t FontCoreGetFontInfo(PfrCore* core, uint32_t* number, PfrFontInfo* info,
                            FontCoreTransform* transform);
int32_t FontCoreListChars(PfrCore* core, PfrCharProc procedure);
int32_t FontCoreGetCharBox(PfrCore* core, uint32_t code, int16_t box[6]);
int32_t FontCoreSetOutput(PfrCore* core, const FontCoreOutputSpec* spec);
int32_t FontCoreDrawChar(PfrCore* core, uint32_t code, int32_t* penX, int32_t* penY);
int32_t FontCoreGetCharAdvance(PfrCore* core, uint32_t code, int32_t* penX, int32_t* penY);
int32_t FontCoreDrawString(PfrCore* core, uint32_t flags, uint32_t count, const void* codes,
                           int32_t* penX, int32_t* penY);
int32_t FontCoreMeasureString(PfrCore* core, uint32_t flags, uint32_t count, const void* codes,
                              int32_t* penX, int32_t* penY);
int32_t FontCoreIsInvalid(const PfrCore* core);
int32_t FontCoreTransformPoint(PfrCore* core, int32_t x, int32_t y, int32_t* outX, int32_t* outY);
int32_t FontCoreSetTransform(PfrCore* core, const FontCoreTransform* transform);
int32_t FontCoreGetCharDeviceBox(PfrCore* core, uint32_t code, int32_t box[4]);

}  // extern "C"

}  // namespace dsq

#endif
