// Procedures filled in by later parts of the program; they do nothing yet.
#include "forward_calls.h"

namespace qvimage {

FrmProgressCalls frmProgress;

void UpdateScanMenu() {}
void FrmProgressCalls::HideForm() {}

}  // namespace qvimage
