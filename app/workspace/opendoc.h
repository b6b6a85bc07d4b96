// Opening a file, a document manager's document or a newly scanned file
// into a tab.
#ifndef APP_WORKSPACE_OPENDOC_H
#define APP_WORKSPACE_OPENDOC_H

#include <cstdint>
#include <string>

namespace qvimage {

// Opens path (a file, an identifier beginning "::ODMA", or a file, one
// character and such an identifier) at page (0 or beyond the end: the
// last), in a new tab at tabIndex (0: after the last), or with replace in
// the current slot and tab. keepSelection leaves the selected tab as it is;
// createWithoutAsking scans a missing or empty file without the question.
// On return path holds the file opened. Failures are reported to the user.
void OpenDocument(std::string& path, int16_t page, int16_t tabIndex, int16_t replace,
                  int16_t keepSelection, int16_t createWithoutAsking);

// Dispatch numbers of the imaging controls and the viewer used by opening.
inline constexpr int kImgEditImage = 1;
inline constexpr int kImgEditPage = 6;
inline constexpr int kImgEditProperty17 = 17;
inline constexpr int kImgEditDisplay = 301;
inline constexpr int kThumbImage = 16;
inline constexpr int kThumbSelected = 200;
inline constexpr int kAdminImage = 4;
inline constexpr int kAdminPageCount = 12;
inline constexpr int kDsqCurrentPage = 4;
inline constexpr int kDsqPageCount = 12;
inline constexpr int kDsqOpenFile = 22;

}  // namespace qvimage

#endif
