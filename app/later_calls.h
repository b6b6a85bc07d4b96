// Named procedures of the program that later parts fill in; until then they
// do nothing. One line each, in alphabetical order.
#ifndef APP_LATER_CALLS_H
#define APP_LATER_CALLS_H

namespace qvimage {

void GetScanDefaults();         // the Options dialog's Scanner page: fills it
void LoadAnnotationDefaults();  // the Options dialog's Annotations page: fills it
void SaveAnnotationDefaults();  // the Options dialog's Annotations page: stores it
void SetFaxDefaults();          // the Options dialog's Fax page: takes the printer
void SetScannerDefaults();      // the Options dialog's Scanner page: stores the mode

}  // namespace qvimage

#endif
