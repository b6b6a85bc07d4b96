// Writing keys of HKEY_CLASSES_ROOT, for the registration calls.
#ifndef WIN_COM_REGWRITE_H
#define WIN_COM_REGWRITE_H

#include <win/registry.h>

#include <string>

namespace win::detail {

// Creates the key (and its missing parents) and, when value is given, sets
// the named value (null: the default value) to the text; commits. The first
// error of the creation, the write or the commit.
LONG writeClassesText(const std::string& path, LPCSTR valueName, const char* value);

}  // namespace win::detail

#endif
