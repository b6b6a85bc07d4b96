// The image-edit control's paste on outside bytes: the first byte chooses
// the page's image type and where the image goes, the rest is the
// clipboard's DIB, pasted into a small page.
#include <zpage/zpage.h>

#include <cstdint>
#include <vector>

#include "edit/editpaste.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool live = ZP_InitInstance() == 0;
    if (!live || size < 1) return 0;
    int32_t page = 0;
    if (ZP_CreateEmptyPage(&page, 40, 30, 100, 100) != 0) return 0;
    const int32_t type = data[0] % 6;
    if (type != ZP_TYPE_BILEVEL) ZP_ConvertType(page, 0, type, 0, nullptr);
    const int32_t x = (data[0] >> 3) & 7, y = data[0] >> 6;
    // The block as the clipboard hands it: its own bytes.
    const std::vector<uint8_t> block(data + 1, data + size);
    imgctl::pasteDib(page, block.data(), block.size(), x * 6, y * 9);
    ZP_DeletePage(page);
    return 0;
}
