// Names of new files: a prefix, eight random letters or digits and an
// extension, drawn again while a file of that name exists in the folder.
#ifndef IMGCTL_COMMON_TEMPNAME_H
#define IMGCTL_COMMON_TEMPNAME_H

#include <string>

#include "status.h"

namespace imgctl {

// A name (without the folder) that names no file in folder: prefix, eight
// random characters of 0-9 and A-Z, "." and the extension (none when the
// extension is empty; a leading "." of it is not doubled). The folder text
// ends at its first NUL. Fails (5) when the prefix or the extension holds a
// separator or a NUL, so the name stays inside the folder.
Status uniqueFileName(const std::string& folder, const std::string& prefix,
                      const std::string& extension, std::string* name);
// The folder and the name joined with one separator.
std::string joinPath(const std::string& folder, const std::string& name);
// A new empty file of such a name in folder, made exclusively (mode 0600);
// its path.
Status reserveFile(const std::string& folder, const std::string& prefix,
                   const std::string& extension, std::string* path);

}  // namespace imgctl

#endif
