// The module's type libraries (one per control family, each a "TYPELIB"
// resource of the module) and its registration.
#ifndef IMGCTL_COMMON_TYPELIBS_H
#define IMGCTL_COMMON_TYPELIBS_H

#include <win/typelib.h>

namespace imgctl {

// "TYPELIB" resource numbers of the module.
enum : unsigned {
    kImgeditLibResource = 1,
    kThumbnailLibResource = 2,
    kAdminLibResource = 3,
    kScanLibResource = 4,
};

extern const win::TypeLibDescription kImgeditTypeLib;
extern const win::TypeLibDescription kThumbnailTypeLib;
extern const win::TypeLibDescription kAdminTypeLib;

// String resources: the controls' user type names.
enum : unsigned { kIdsThumbnailName = 100, kIdsAdminName = 101, kIdsEditName = 102 };
// Misc status of the controls (OLEMISC_ bits: activate when visible, set
// client site first, inside out, can't link, recompose on resize).
inline constexpr unsigned long kControlMiscStatus = 0x20191;
inline constexpr unsigned long kInvisibleMiscStatus = 0x20191 | 0x400;  // invisible at run time

}  // namespace imgctl

#endif
