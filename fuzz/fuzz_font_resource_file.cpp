// Font-resource files as AddFontResourceA reads them: what a file names is
// an absolute path within the format's bounds, and the file is exactly what
// the writer makes of what it names.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fontresfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace win::gdi;
    const bool magic = looksLikeFontResource(data, size);
    const std::optional<FontResource> r = readFontResource(data, size);
    if (!r) return 0;
    const std::string& path = r->fontFile;
    if (!magic || path.empty() || path[0] != '/' || path.size() > kFontResourceMaxPath ||
        path.find('\0') != std::string::npos)
        std::abort();
    const std::vector<uint8_t> again = writeFontResource(*r);
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0) std::abort();
    return 0;
}
