// The platform folders, for the kernel's own sources.
#ifndef WIN_SRC_FOLDERS_INTERNAL_H
#define WIN_SRC_FOLDERS_INTERNAL_H

#include <string>

namespace win::detail {

// The folder, made and furnished with its entries; "" when it cannot be made.
std::string windowsFolder();
std::string systemFolder();

}  // namespace win::detail

#endif
