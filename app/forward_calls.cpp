// Procedures filled in by later parts of the program; they do nothing yet.
#include "forward_calls.h"

namespace qvimage {

FrmProgressCalls frmProgress;

void UpdateScanMenu() {}
void FrmProgressCalls::HideForm() {}
void FrmProgressCalls::Load() {
    Loaded = true;
}
void FrmProgressCalls::ZOrder() {}

}  // namespace qvimage
