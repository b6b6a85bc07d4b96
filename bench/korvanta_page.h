// The standard bilevel page read through the wrapper, for the benchmarks of
// the wrapper and of the main program's page view.
#pragma once

#include <pagewrap/korvanta.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tiffpage.h"

namespace bench {

// The standard bilevel page as a page of the page API (0 on failure); the
// file at path is written, read and removed.
inline int32_t korvantaStandardPage(const std::string& path) {
    if (!writeBilevelPageG4(path)) return 0;
    int32_t file = 0, page = 0;
    if (OpenZPFile(path.c_str(), &file, 1, -1, 0) == 0) FileReadPage(file, 1, &page);
    if (file) CloseZPFile(file);
    std::remove(path.c_str());
    return page;
}

}  // namespace bench
