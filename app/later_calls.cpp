// Procedures filled in by later parts of the program; they do nothing yet.
#include "later_calls.h"

namespace qvimage {

void GetScanDefaults() {}
void LoadAnnotationDefaults() {}
void SaveAnnotationDefaults() {}
void SetFaxDefaults() {}
void SetScannerDefaults() {}

}  // namespace qvimage
