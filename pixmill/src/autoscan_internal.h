// What the autoscan sources share: the binarization run of the text layer.
#pragma once

#include <pixmill/autoscan.h>

namespace pxm::autoscan {

// Starts the run into the state's text layer (which must exist) at its
// size: the adaptive binarizer under PXM_AUTOSCAN_ADAPTIVE, else the tiled
// one with the despeckle flag as its speck switch.
PxmError startBinarizer(PxmContext* ctx, PxmAutoscan* s, int32_t depth, uint32_t res);
// Ends a run under way (either kind); the first failure is returned.
PxmError finishBinarizer(PxmContext* ctx, PxmAutoscan* s);

}  // namespace pxm::autoscan
