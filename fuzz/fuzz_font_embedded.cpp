// A font a DSQ document carries, loaded by the text engine from hostile
// bytes: the player reads them through the engine's read procedure, which
// keeps a copy; a font the player takes is built, installed, kept and its
// copy put into the engine's cache. The copy must be exactly the bytes the
// stream gave, the same load again must read nothing, and deleting the
// engine must take every font away again (its files included).
#include <win/files.h>

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/bitset.h"
#include "core/streams.h"
#include "fonts/fontdescriptor.h"
#include "fonts/fontlib/fontplayer.h"
#include "fonts/playerfont.h"
#include "fonts/textengine.h"

namespace {

using namespace dsq;

[[noreturn]] void fail() {
    std::abort();
}

bool exists(const char* path) {
    return path[0] != 0 && win::GetFileAttributesA(path) != win::INVALID_FILE_ATTRIBUTES;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QGuiApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "fuzz_font_embedded";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    if (size > 1 << 18) return 0;
    const FontDescriptorC descriptor("Test Sans PFR", 400, false, false, false, kCharSetAnsi, 2, 0,
                                     0, 0);
    BitSetC used(256);
    used.Bytes()['a' / 8] = 0xFF;

    auto* engine = new FontEngineC;
    MemoryInputStreamC in(data, static_cast<uint32_t>(size));
    const bool loaded = engine->LoadEmbeddedFont(descriptor, in, used);
    const uint32_t consumed = static_cast<uint32_t>(size) - in.limit;
    FontPlayerFont record{};
    if (loaded) {
        if (engine->loadedFonts.size() != 1) fail();
        PlayerFontC& font = *engine->loadedFonts[0];
        MemoryOutputStreamC out;
        font.WriteBytes(out, *engine->GetFontDataCache());
        if (out.Size() != consumed || std::memcmp(out.Data(), data, consumed) != 0) fail();
        MemoryInputStreamC again(data, static_cast<uint32_t>(size));
        if (!engine->LoadEmbeddedFont(descriptor, again, used) || again.limit != size) fail();
        record = *static_cast<FontPlayerFont*>(win::GlobalLock(font.realizedFont));
        win::GlobalUnlock(font.realizedFont);
    } else if (!engine->loadedFonts.empty() || engine->GetFontDataCache()->entryCount != 0) {
        fail();
    }
    delete engine;
    if (exists(record.ttfName) || exists(record.fotName)) fail();
    return 0;
}
