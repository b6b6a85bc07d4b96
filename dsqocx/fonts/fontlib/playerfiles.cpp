// The player's files: the TrueType output file the builder writes through a
// 4096-byte buffer (one file at a time, module state), and the names of
// font-resource files.
#include <win/files.h>
#include <win/system.h>

#include <algorithm>
#include <cstring>

#include "fonts/fontlib/fontplayer.h"

namespace dsq {

using namespace win;

namespace {

// Bytes collect in one buffer that goes to the file when it fills, or when a tell, seek or close
// needs the real file position. All calls share one state block, so a file must be opened first
// and closed before the next open. A seek flushes and then lets one write bypass the buffer to
// patch earlier bytes, after which output continues at the end.
constexpr uint32_t kBufferBytes = 4096;

struct TtfOutput {
    HFILE file = HFILE_ERROR;
    HGLOBAL bufferBlock;
    uint8_t* buffer = nullptr;
    uint32_t buffered = 0;
    bool afterSeek = false;
};
TtfOutput gOut;

int32_t Flush() {
    if (gOut.buffered == 0) return 0;
    const uint32_t n = gOut.buffered;
    // The count is cleared before the write, so the bytes of a failed write are dropped and the
    // next flush does not try them again.
    gOut.buffered = 0;
    return _lwrite(gOut.file, reinterpret_cast<LPCSTR>(gOut.buffer), n) == n ? 0 : -1;
}

}  // namespace

extern "C" {

int32_t TtfFileOpen(char* name, int32_t create) {
    if (create) {
        char folder[MAX_PATH];
        char path[MAX_PATH];
        const DWORD len = GetTempPathA(sizeof folder, folder);
        // With 0 as its number GetTempFileNameA also creates the file, which reserves the name;
        // _lcreat below truncates that same file.
        if (len == 0 || len >= sizeof folder || GetTempFileNameA(folder, "TTF", 0, path) == 0 ||
            std::strlen(path) >= kPlayerNameBytes)
            return -1;
        std::strcpy(name, path);
    }
    // The buffer outlives the file: the first open allocates it and later opens reuse it.
    if (!gOut.buffer) {
        gOut.bufferBlock = GlobalAlloc(GMEM_FIXED, kBufferBytes);
        if (!gOut.bufferBlock) return -1;
        gOut.buffer = static_cast<uint8_t*>(GlobalLock(gOut.bufferBlock));
    }
    gOut.file = _lcreat(name, 0);
    gOut.buffered = 0;
    gOut.afterSeek = false;
    return gOut.file == HFILE_ERROR ? -1 : 0;
}

int32_t TtfFileWrite(const void* bytes, uint32_t length) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    // A patch must be a single call: the position moves back to the end afterwards, so a second
    // write would be appended.
    if (gOut.afterSeek) {
        gOut.afterSeek = false;
        const bool ok = _lwrite(gOut.file, reinterpret_cast<LPCSTR>(p), length) == length;
        _llseek(gOut.file, 0, 2);
        return ok ? 0 : -1;
    }
    while (length > 0) {
        const uint32_t n = std::min(length, kBufferBytes - gOut.buffered);
        std::memcpy(gOut.buffer + gOut.buffered, p, n);
        gOut.buffered += n;
        p += n;
        length -= n;
        if (gOut.buffered == kBufferBytes && Flush() != 0) return -1;
    }
    return 0;
}

uint32_t TtfFileTell() {
    // Bytes still in the buffer are not counted in the file position, so they go out first.
    Flush();
    const LONG at = _llseek(gOut.file, 0, 1);
    return at < 0 ? 0 : static_cast<uint32_t>(at);
}

int32_t TtfFileSeek(uint32_t position) {
    if (Flush() != 0 || position > 0x7FFFFFFF) return -1;
    const LONG at = _llseek(gOut.file, static_cast<LONG>(position), 0);
    gOut.afterSeek = true;
    return at == static_cast<LONG>(position) ? 0 : -1;
}

int32_t TtfFileClose() {
    const int32_t rc = Flush();
    _llseek(gOut.file, 0, 2);
    _lclose(gOut.file);
    gOut.file = HFILE_ERROR;
    return rc;
}

void FontPlayerMakeFotName(char* name, uint32_t attempt) {
    char folder[MAX_PATH];
    const DWORD len = GetTempPathA(sizeof folder, folder);
    // 12 is the length of "tmp", five digits and ".FOT"; using >= leaves room for the terminating
    // zero.
    if (len == 0 || len >= sizeof folder || len + 12 >= kPlayerNameBytes) {
        name[0] = '\0';
        return;
    }
    uint32_t v = GetTickCount() + attempt * 0x9E37u;
    char digits[6];
    // The lowest four bits come first: v = 0x12345 gives "54321".
    for (int i = 0; i < 5; ++i, v >>= 4) digits[i] = "0123456789ABCDEF"[v & 0xF];
    digits[5] = '\0';
    std::strcpy(name, folder);
    std::strcat(name, "tmp");
    std::strcat(name, digits);
    std::strcat(name, ".FOT");
}

}  // extern "C"

}  // namespace dsq
