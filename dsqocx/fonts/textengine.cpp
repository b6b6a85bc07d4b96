// The text engine: font creation and selection, measuring and drawing
// through the DC layer, embedded fonts loaded into the font player, and
// fonts recorded into PFR data.
#include "fonts/textengine.h"

#include <win/dc.h>
#include <win/font.h>
#include <win/text.h>

#include <cstring>
#include <string>

#include "core/bitset.h"
#include "core/datacache.h"
#include "core/model/object.h"
#include "core/streams.h"
#include "fonts/fontdescriptor.h"
#include "fonts/fontlib/fontplayer.h"
#include "fonts/fontmanager.h"
#include "fonts/playerfont.h"
#include "fonts/recorderentries.h"

namespace dsq {

namespace {

// Creates, selects and measures GDI fonts and draws text on a DC, and moves fonts in and out of
// PFR data. The constructor registers the engine in theEngine, which is how the static library
// callbacks find their way back to it. Loading and recording each park a stream in the engine,
// call the font library and clear the stream when the call returns, so two loads or two recordings
// must not overlap. Player and recorder are opened on first need. A loaded font keeps its bytes in
// the cache, so recording an equal descriptor and character set writes those out instead of
// running the recorder.
TextEngineBaseC* theEngine = nullptr;
TextEngineHooks hooks;

inline constexpr int32_t kFontDataLimit = 5120;

void measured() {
    if (hooks.onMeasure) hooks.onMeasure(hooks.user);
}

}  // namespace

void SetTextEngineHooks(const TextEngineHooks* h) {
    // The structure is copied, so the caller's may go away; null restores empty hooks, and
    // measured() then calls nothing.
    hooks = h ? *h : TextEngineHooks{};
}

FontEngineC* GetFontEngine() {
    // The downcast is unchecked, so the registered engine has to be a FontEngineC.
    return static_cast<FontEngineC*>(theEngine);
}

TextEngineBaseC::TextEngineBaseC() {
    theEngine = this;
}

TextEngineBaseC::~TextEngineBaseC() {
    // An older engine destroyed after a newer one has registered leaves the newer one's pointer
    // alone.
    if (theEngine == this) theEngine = nullptr;
}

FontEngineC::FontEngineC() : fontDataCache_(new DataCacheC) {
    fontDataCache_->SetLimits(kFontDataLimit, kFontDataLimit);
}

FontEngineC::~FontEngineC() {
    for (PlayerFontC* f : loadedFonts) {
        if (player_) {
            // The realized font goes before the resource it was made from, the reverse of
            // LoadEmbeddedFont. The cache is deleted last because ReleaseFromCache still needs it.
            if (f->realizedFont) FontPlayerReleaseFont(player_, f->realizedFont);
            if (f->resource) FontPlayerRemoveFontResource(player_, f->resource);
        }
        f->ReleaseFromCache(*fontDataCache_);
        delete f;
    }
    loadedFonts.clear();
    if (recorder_ && FontRecorderClose) FontRecorderClose(recorder_);
    if (player_) FontPlayerClose(player_);
    delete fontDataCache_;
    fontDataCache_ = nullptr;
}

bool FontEngineC::openPlayer() {
    if (player_) return true;
    player_ = FontPlayerOpen(nullptr);
    if (!player_) return false;
    readCallback_ = &FontEngineC::PlayerRead;
    return true;
}

bool FontEngineC::openRecorder() {
    if (recorder_) return true;
    if (!FontRecorderOpen) return false;
    recorder_ = FontRecorderOpen();
    if (!recorder_) return false;
    writeCallback_ = &FontEngineC::RecorderWrite;
    return true;
}

bool FontEngineC::PrepareRecorder(const FontDescriptorC& d) {
    // The recorder is opened before the character set is looked at, so a false answer for a
    // double-byte set can still leave it open.
    return openRecorder() && !IsDoubleByteCharSet(d.charSetCode);
}

win::HFONT FontEngineC::CreateAndSelectFont(afx::Dc& dc, const FontDescriptorC&,
                                            const win::LOGFONTA& font, bool, win::HGDIOBJ* previous,
                                            int32_t) {
    // The temporary owns the handle until Detach, so the return after a failed selection also
    // deletes the font. The previous font is handed out only on success.
    TempFontC temp(win::CreateFontIndirectA(&font));
    if (hooks.onCreateFont) hooks.onCreateFont(font, hooks.user);
    if (!temp.GetSafeHandle()) return nullptr;
    const win::HGDIOBJ old = dc.SelectObject(temp.GetSafeHandle());
    if (!old) return nullptr;
    if (previous) *previous = old;
    return win::HFONT(temp.Detach().value);
}

void FontEngineC::GetTextExtent(win::SIZE& size, afx::Dc& dc, const char* text, int32_t length) {
    measured();
    size = dc.GetTextExtent(text, length);
}

win::BOOL FontEngineC::GetTextMetrics(afx::Dc& dc, win::TEXTMETRICA& metrics) {
    measured();
    return dc.GetTextMetrics(&metrics);
}

win::BOOL FontEngineC::GetCharWidths(afx::Dc& dc, uint32_t first, uint32_t last, win::INT* widths) {
    measured();
    return dc.GetCharWidth(first, last, widths);
}

win::BOOL FontEngineC::TextOut(afx::Dc& dc, int x, int y, const char* text, int32_t length) {
    return dc.TextOut(x, y, text, length);
}

win::BOOL FontEngineC::ExtTextOut(afx::Dc& dc, int x, int y, uint32_t options,
                                  const win::RECT* rect, const char* text, uint32_t length,
                                  const win::INT* advances) {
    return dc.ExtTextOut(x, y, options, rect, text, length, advances);
}

PlayerFontC* FontEngineC::FindLoadedFont(const FontDescriptorC& d, const BitSetC& used) {
    for (PlayerFontC* f : loadedFonts) {
        if (!f->descriptor.IsEqual(d)) continue;
        const BitSetC& s = f->usedCharacters;
        if (s.BitCount() != used.BitCount()) continue;
        // The sets must match exactly: a font loaded for A, B and C is not found for A and B.
        // Empty sets match without a memcmp.
        if (s.ByteCount() == used.ByteCount() &&
            (s.ByteCount() == 0 || std::memcmp(s.Bytes(), used.Bytes(), s.ByteCount()) == 0))
            return f;
    }
    return nullptr;
}

uint32_t FontEngineC::PlayerRead(uint32_t, void* buffer, uint32_t n) {
    FontEngineC* engine = GetFontEngine();
    if (!engine || !engine->readStream_) return 0;
    InputStreamI& s = *engine->readStream_;
    // Nothing raised crosses the player: a failing stream or a failed
    // allocation is a short read.
    try {
        const uint32_t count = ReadBytes(s, buffer, n);
        // The bytes are also collected in the font being loaded, so that they can be cached and
        // written out again by RecordFont.
        if (engine->loading_ && engine->fontDataCache_)
            engine->loading_->AppendBytes(buffer, count);
        return count;
    } catch (...) {
        return 0;
    }
}

uint32_t FontEngineC::RecorderWrite(uintptr_t, const void* bytes, uint32_t n) {
    FontEngineC* engine = GetFontEngine();
    if (!engine || !engine->writeStream_) return 0;
    OutputStreamI& s = *engine->writeStream_;
    try {
        WriteBytes(s, bytes, n);
    } catch (...) {
        return 0;
    }
    return n;
}

bool FontEngineC::LoadEmbeddedFont(const FontDescriptorC& d, InputStreamI& stream,
                                   const BitSetC& used) {
    if (!openPlayer()) return false;
    // A hit returns before anything is read, so the stream stays where it was.
    if (fontDataCache_ && FindLoadedFont(d, used)) return true;
    auto* font = new PlayerFontC(d, used);
    // PlayerRead runs inside FontPlayerAddFontResource and takes both pointers from the engine, so
    // they are set before the call and cleared straight after it, on failure too.
    loading_ = font;
    readStream_ = &stream;
    const win::HGLOBAL resource =
        FontPlayerAddFontResource(player_, kPlayerSourceRead,
                                  reinterpret_cast<uintptr_t>(readCallback_), 0, nullptr, nullptr);
    loading_ = nullptr;
    readStream_ = nullptr;
    if (!resource) {
        delete font;
        return false;
    }
    const win::HGLOBAL realized = FontPlayerRealizeFont(player_, 0, 0, resource, nullptr);
    if (!realized) {
        delete font;
        FontPlayerRemoveFontResource(player_, resource);
        return false;
    }
    font->resource = resource;
    font->realizedFont = realized;
    loadedFonts.push_back(font);
    if (fontDataCache_) font->PutInCache(*fontDataCache_);
    return true;
}

bool FontEngineC::RecordFont(const FontDescriptorC& d, OutputStreamI& stream, const BitSetC& used,
                             bool player) {
    if (!openRecorder()) return false;
    if (fontDataCache_) {
        if (PlayerFontC* loaded = FindLoadedFont(d, used)) {
            loaded->WriteBytes(stream, *fontDataCache_);
            return true;
        }
    }
    auto* manager = dynamic_cast<FontManagerC*>(GetFontManager());
    if (!manager || !FontRecorderRecordFont) return false;
    afx::Dc dc;
    if (!dc.CreateCompatibleDC(nullptr)) return false;
    const win::HFONT font = manager->CreateDeviceFont(0, dc, d, 32, 0, 0, player, nullptr, 0);
    char face[32] = {};
    // GDI substitutes another face when the requested one is not installed. Reading back the face
    // selected in the DC and comparing names keeps a substitute from being recorded under this
    // descriptor.
    dc.GetTextFace(32, face);
    face[31] = 0;
    bool ok = false;
    if (font && d.faceName == face) {
        std::string characters;
        // Bit i % 8 of byte i / 8 stands for character code i: code 65 is bit 1 of byte 8 and adds
        // an A.
        for (int32_t i = 0; i < used.BitCount(); ++i)
            if (used.Bytes()[i / 8] & (1u << (i % 8))) characters.push_back(static_cast<char>(i));
        writeStream_ = &stream;
        ok = FontRecorderRecordFont(
                 recorder_, dc.m_hDC, nullptr, 1, 0, reinterpret_cast<uintptr_t>(writeCallback_), 0,
                 characters.c_str(), static_cast<uint32_t>(characters.size()), 1, nullptr) == 0;
        writeStream_ = nullptr;
    }
    // A font must not be deleted while a DC has it selected, so the stock font replaces it first.
    dc.SelectStockObject(win::SYSTEM_FONT);
    if (font) win::DeleteObject(font);
    return ok;
}

}  // namespace dsq
