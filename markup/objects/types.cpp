// The table of built-in object types.
#include "objects/types.h"

namespace mkp {

// Maps an object's type code to the descriptor that carries its operations, which is how code
// holding nothing but a code reaches the right behaviour. The descriptors are constants, so the
// caller neither changes nor frees what it gets. An unknown code answers null, which callers have
// to test for, and a new type needs its own case here.
const MKP_object_type* MKP_object_type_find(uint16_t code) noexcept {
    switch (code) {
        case MKP_OBJECT_LINE:
            return &kLineType;
        case MKP_OBJECT_ARROW:
            return &kArrowType;
        case MKP_OBJECT_RECTANGLE:
            return &kRectangleType;
        case MKP_OBJECT_HIGHLIGHTER:
            return &kHighlighterType;
        case MKP_OBJECT_HOT_SPOT:
            return &kHotSpotType;
        case MKP_OBJECT_REDACTION:
            return &kRedactionType;
        case MKP_OBJECT_ELLIPSE:
            return &kEllipseType;
        case MKP_OBJECT_POLYGON:
            return &kPolygonType;
        case MKP_OBJECT_POLYLINE:
            return &kPolylineType;
        case MKP_OBJECT_FREEHAND:
            return &kFreehandType;
        case MKP_OBJECT_TEXT:
            return &kTextType;
        case MKP_OBJECT_STICKY_NOTE:
            return &kStickyNoteType;
        case MKP_OBJECT_STAMP:
            return &kStampType;
        case MKP_OBJECT_BUTTON:
            return &kButtonType;
        case MKP_OBJECT_SOUND:
            return &kSoundType;
        default:
            return nullptr;
    }
}

}  // namespace mkp
