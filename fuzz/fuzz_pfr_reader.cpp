// The PFR reader over outside bytes: as a memory source and as a
// read-procedure source, each opened with the minimum, medium and maximum
// grant, and both together; every logical font loaded, its characters
// enumerated and their boxes measured; a font created for every font ID
// found, enumerated and deleted.
#include <set>
#include <string>
#include <vector>

#include "fonts/fontlib/pfrcore.h"
#include "fonts/testsupport/coredriver.h"

namespace {

using namespace dsq;
using namespace dsqtest;

void exercise(TestCore& core) {
    PfrCore* c = core.core;
    std::set<std::string> ids;
    for (uint32_t font = 0; font < c->logicalCount && font < 16; ++font) {
        if (selectFont(c, font) != 0) continue;
        PfrFontInfo info;
        if (PfrGetFontInfo(c, &info) == 0 && c->physical.hasFontId) ids.insert(info.fontId);
        const std::vector<uint32_t> codes = listChars(c);
        if (setOutput(c, boundsSpec(12 << 16, 0, 0, 12 << 16)) != 0) continue;
        for (size_t i = 0; i < codes.size() && i < 64; ++i) PfrMakeChar(c, codes[i], 0);
        c->state &= static_cast<uint16_t>(~kPfrStateOutput);
    }
    const FontCoreTransform plain{{0x10000, 0, 0, 0x10000}, 0, 0, 0, 0, 0};
    const FontCoreTransform stroked{{0x10000, 0, 0, 0x10000}, 1, 0, 40, 0, 0x40000};
    std::vector<uint16_t> handles;
    for (const std::string& id : ids) {
        for (const FontCoreTransform* t : {&plain, &stroked}) {
            uint16_t h = 0;
            if (PfrCreateFont(c, id.c_str(), 1000, t, &h) != 0) continue;
            handles.push_back(h);
            if (selectCreated(c, h) != 0) continue;
            uint32_t number = 0;
            PfrFontInfo info;
            FontCoreTransform got;
            PfrGetCreatedFontInfo(c, &number, &info, &got);
            for (uint32_t code : listChars(c)) PfrMakeChar(c, code, 1);
        }
    }
    uint16_t h = 0;
    PfrCreateFont(c, "no such font", 1000, &plain, &h);
    for (uint16_t handle : handles) PfrDeleteFont(c, handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    const Grant grants[3] = {[](uint32_t mn, uint32_t, uint32_t) { return mn; },
                             [](uint32_t, uint32_t md, uint32_t) { return md; }, grantMaximum};
    for (int kind = 0; kind < 3; ++kind) {
        std::vector<PfrSource> sources;
        if (kind != 1) sources.push_back(memorySource(bytes));
        if (kind != 0) sources.push_back(contextSource(0));
        for (int g = kind == 2 ? 2 : 0; g < 3; ++g) {
            TestUser user;
            user.blocks = {&bytes};
            TestCore core;
            // Plans above 1 MB are not granted (inputs are far smaller).
            const Grant capped = [&](uint32_t mn, uint32_t md, uint32_t mx) {
                const uint32_t want = grants[g](mn, md, mx);
                return want > (1u << 20) ? 0u : want;
            };
            if (openCore(sources, 200, capped, &user, core) == 0) exercise(core);
        }
    }
    return 0;
}
