// The matcher's three tables of family names, in the parser's key form:
// the alias groups (names of one design), the look-alike groups and the
// four class lists (fixed pitch, serif, sans serif, script). They stand as
// they are, misspelt and spaced entries included.
#ifndef DSQ_FONTS_FACETABLES_H
#define DSQ_FONTS_FACETABLES_H

#include "fonts/installedfonts.h"

namespace dsq {

extern const FaceTable kAliasTable;
extern const FaceTable kLookAlikeTable;
extern const FaceTable kClassLists;

// The face names the font layer stands a metric-compatible face in for
// (win::GetFontSubstitute).
extern const char* const kStandInFaces[];
extern const int32_t kStandInFaceCount;

}  // namespace dsq

#endif
