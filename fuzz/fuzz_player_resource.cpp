// The font player over outside PFR data: the bytes arrive through a read
// procedure that gathers them from pieces of varying length; the resource
// is added (held in memory, or in a spill file when the header names more
// than 64 KiB and the first byte asks for padding up to that length), the
// core is built over it, every logical font's information is read, and the
// resource is removed and the instance closed. No spill file may remain.
#include <strings.h>
#include <unistd.h>
#include <win/files.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

bool ownSpillFilesLeft() {
    char folder[MAX_PATH];
    if (GetTempPathA(sizeof folder, folder) == 0) return false;
    char own[32];
    std::snprintf(own, sizeof own, "PFR%X_", static_cast<unsigned>(getpid()));
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (strncasecmp(e.path().filename().c_str(), own, std::strlen(own)) == 0) return true;
    return false;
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
        if (FontPlayerGetFontInfo(inst, &info) == 0) {
            auto* p = static_cast<FontPlayerInstance*>(GlobalLock(inst));
            FontPlayerLockData(p);
            const uint32_t fonts = FontCoreGetFontCount(p->core);
            for (uint32_t f = 0; f < fonts && f < 16; ++f)
                if (FontCoreSelectFont(p->core, f) == 0) FontPlayerReadFontInfo(p, &info);
            FontPlayerUnlockData(p);
            GlobalUnlock(inst);
        }
        if (FontPlayerRemoveFontResource(inst, res) != 0) std::abort();
    }
    if (FontPlayerClose(inst) != 0) std::abort();
    if (ownSpillFilesLeft()) std::abort();
    return 0;
}
