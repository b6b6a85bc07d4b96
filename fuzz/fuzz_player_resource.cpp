// The font player over outside PFR data: the bytes arrive through a read
// procedure that gathers them from pieces of varying length; the resource
// is added (held in memory, or in a spill file when the header names more
// than 64 KiB and the first byte asks for padding up to that length), the
// core is built over it, every logical font's information is read, a
// memory DC is bound, every face name the data lists is selected, and all
// byte values are measured and drawn at depths 1 and 4 (nothing is
// installed); then the resource is removed and the instance closed. No
// temporary file of the player may remain.
#include <strings.h>
#include <unistd.h>
#include <win/files.h>
#include <win/gdi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fonts/fontlib/fontcore.h"
#include "fonts/fontlib/fontplayer.h"

namespace {

using namespace dsq;
using namespace win;

struct Stream {
    const std::vector<uint8_t>* bytes;
    size_t pos;
    uint32_t seed;
};
Stream gStream;

uint32_t readPieces(uint32_t, void* buffer, uint32_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count && gStream.pos < gStream.bytes->size()) {
        gStream.seed = gStream.seed * 1664525u + 1013904223u;
        size_t n = 1 + (gStream.seed >> 20) % 700;
        n = std::min<size_t>({n, count - done, gStream.bytes->size() - gStream.pos});
        std::memcpy(out + done, gStream.bytes->data() + gStream.pos, n);
        gStream.pos += n;
        done += static_cast<uint32_t>(n);
    }
    return done;
}

bool ownFilesLeft() {
    char folder[MAX_PATH];
    if (GetTempPathA(sizeof folder, folder) == 0) return false;
    for (const char* prefix : {"PFR", "TTF"}) {
        char own[32];
        std::snprintf(own, sizeof own, "%s%X_", prefix, static_cast<unsigned>(getpid()));
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (strncasecmp(e.path().filename().c_str(), own, std::strlen(own)) == 0) return true;
    }
    return false;
}

// A 32-bit memory DC of 160 x 48 pixels, made once.
HDC target() {
    static HDC dc = [] {
        const HDC screen = CreateScreenDC(160, 48, 32, 1);
        const HDC mem = CreateCompatibleDC(screen);
        SelectObject(mem, CreateCompatibleBitmap(screen, 160, 48));
        return mem;
    }();
    return dc;
}

// Selects the face at a size taken from the data, then measures and draws
// every byte value at depths 1 and 4.
void drawFace(HGLOBAL inst, const PlayerFontInfo& face, uint8_t knob) {
    LOGFONTA lf{};
    lf.lfHeight = (knob & 1) ? -(6 + knob % 19) : 6 + knob % 23;
    lf.lfWidth = (knob & 2) ? -(4 + knob % 11) : 0;
    lf.lfEscapement = (knob & 4) ? (knob * 97) % 3600 : 0;
    lf.lfWeight = (knob & 8) ? 700 : face.weight;
    lf.lfItalic = (knob & 16) ? 1 : face.italic;
    std::memcpy(lf.lfFaceName, face.faceName, sizeof face.faceName);
    lf.lfFaceName[sizeof lf.lfFaceName - 1] = 0;
    FontPlayerSelectFont(inst, &lf);
    char all[256];
    for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
    SIZE size{};
    FontPlayerGetTextExtent(inst, all, 256, &size);
    int32_t widths[256];
    FontPlayerGetCharWidths(inst, 0, 255, widths);
    PlayerFontInfo metrics;
    FontPlayerGetTextMetrics(inst, &metrics);
    const HDC dc = target();
    SetBkMode(dc, (knob & 32) ? OPAQUE : TRANSPARENT);
    SetTextAlign(dc, (knob & 64) ? TA_BASELINE : TA_TOP);
    const RECT clip{4, 2, 150, 40};
    int32_t spacing[64];
    for (int i = 0; i < 64; ++i) spacing[i] = (i * knob) % 17 - 3;
    for (int16_t depth : {1, 4}) {
        FontPlayerSetBitDepth(inst, depth);
        for (int row = 0; row < 4; ++row)
            FontPlayerTextOut(inst, 2 - 8 * row, 24, all + 64 * row, 64);
        FontPlayerExtTextOut(inst, 10, 30, ETO_CLIPPED | ((knob & 128) ? ETO_OPAQUE : 0), &clip,
                             all + 32, 64, spacing);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    std::vector<uint8_t> bytes(data + 2, data + size);
    if ((data[0] & 1) && bytes.size() >= kPlayerHeaderBytes) {
        auto get24 = [&](size_t at) {
            return (uint32_t{bytes[at]} << 16) | (uint32_t{bytes[at + 1]} << 8) | bytes[at + 2];
        };
        const uint32_t total = get24(35) + get24(32) + 8;
        if (total > bytes.size() && total <= (1u << 20)) bytes.resize(total);
    }
    gStream = {&bytes, 0, data[1]};
    HGLOBAL inst = FontPlayerOpen(nullptr);
    if (!inst) std::abort();
    HGLOBAL res = FontPlayerAddFontResource(
        inst, kPlayerSourceRead, reinterpret_cast<uintptr_t>(&readPieces), 0, nullptr, nullptr);
    if (res) {
        PlayerFontInfo info;
        std::vector<PlayerFontInfo> faces;
        if (FontPlayerGetFontInfo(inst, &info) == 0) {
            auto* p = static_cast<FontPlayerInstance*>(GlobalLock(inst));
            FontPlayerLockData(p);
            const uint32_t fonts = FontCoreGetFontCount(p->core);
            for (uint32_t f = 0; f < fonts && f < 16; ++f) {
                if (FontCoreSelectFont(p->core, f) != 0) continue;
                FontPlayerReadFontInfo(p, &info);
                bool seen = false;
                for (const PlayerFontInfo& g : faces)
                    seen = seen || std::strcmp(g.faceName, info.faceName) == 0;
                if (!seen && faces.size() < 4) faces.push_back(info);
            }
            FontPlayerUnlockData(p);
            GlobalUnlock(inst);
        }
        if (!faces.empty()) {
            const RECT bound{0, 0, 160, 48};
            FontPlayerBindDC(inst, target(), (data[1] & 2) ? &bound : nullptr);
            for (const PlayerFontInfo& face : faces) drawFace(inst, face, data[1]);
        }
        if (FontPlayerRemoveFontResource(inst, res) != 0) std::abort();
    }
    if (FontPlayerClose(inst) != 0) std::abort();
    if (ownFilesLeft()) std::abort();
    return 0;
}
