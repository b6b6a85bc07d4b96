// The File menu's Open command and the path and type helpers every file
// road uses. Paths are POSIX; "/" and "\" count alike as separators.
#ifndef APP_WORKSPACE_OPENDIALOG_H
#define APP_WORKSPACE_OPENDIALOG_H

#include <cstdint>
#include <string>

namespace qvimage {

// The document type of a path: the upper-cased extension when it has three
// characters ("JPE" gives "JPG"), "JPG" for JPEG and "TIF" for TIFF, else
// "" (a path without a dot is taken whole).
std::string GetFileType(const std::string& path);
// Searches text backwards from 1-based position start (0: from the end,
// and start becomes the text's length) for a separator (pathMode True) or
// a "." (False); the 1-based position, 0 when there is none.
int16_t FindLastSeparator(const std::string& text, int16_t& start, int16_t pathMode);
// The characters before the last separator, and the rest as it is.
void SplitPath(const std::string& path, std::string& directory, std::string& name);
// Lets the user pick documents (the document manager's dialog, else the
// common open dialog with multiple selection) and opens them.
void ShowOpenDialog();

}  // namespace qvimage

#endif
