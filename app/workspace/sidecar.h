// The annotation file kept beside a document whose pages the program draws
// itself (BMP, JPG, GIF, PCX, DCX, ZWF): the path without the last
// characters of the type's length, followed by "mkp" (scan.zwf: scan.mkp,
// Pic.jpeg: Pic.jmkp). When another file of those types in the same folder
// gives the same name (Pic.bmp and Pic.jpg), each keeps its own
// "<file name>.mkp" instead, and reads the shared one only while its own
// does not exist yet; the shared one is never written.
#ifndef APP_WORKSPACE_SIDECAR_H
#define APP_WORKSPACE_SIDECAR_H

#include <string>

namespace qvimage {

// The plain name: path less the type's length, followed by "mkp".
std::string SidecarName(const std::string& path, const std::string& fileType);
// The annotation file to open for the document.
std::string SidecarToRead(const std::string& path, const std::string& fileType);
// The annotation file a save writes.
std::string SidecarToWrite(const std::string& path, const std::string& fileType);

}  // namespace qvimage

#endif
