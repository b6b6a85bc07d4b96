// The text engine: the one process-wide object through which the viewer
// creates GDI fonts and measures and draws text, and which loads the fonts a
// document carries into the font player (which installs them for the
// process) and records installed fonts into PFR data.
#ifndef DSQ_FONTS_TEXTENGINE_H
#define DSQ_FONTS_TEXTENGINE_H

#include <afx/dc.h>
#include <afx/gdiobject.h>
#include <win/font.h>
#include <win/memory.h>

#include <cstdint>
#include <vector>

#include "core/model/objectroot.h"

namespace dsq {

class BitSetC;
class DataCacheC;
class FontDescriptorC;
class InputStreamI;
class OutputStreamI;
class PlayerFontC;

// A font handle held while it is being selected, deleted unless detached.
class TempFontC : public afx::Font {
  public:
    explicit TempFontC(win::HFONT font) { Attach(font); }
};

class TextEngineBaseC : public ObjectC {
  public:
    // Becomes the process-wide text engine.
    TextEngineBaseC();
    // Clears the process-wide pointer.
    ~TextEngineBaseC() override;
    TextEngineBaseC(const TextEngineBaseC&) = delete;
    TextEngineBaseC& operator=(const TextEngineBaseC&) = delete;

    virtual int32_t IsReady() = 0;

    // The loaded embedded fonts in load order (owned by the engine).
    std::vector<PlayerFontC*> loadedFonts;
};

class FontEngineC : public TextEngineBaseC {
  public:
    // Creates the cache of PFR bytes (5,120 bytes resident and spilled).
    FontEngineC();
    // Releases and removes every loaded font, closes recorder and player.
    ~FontEngineC() override;

    int32_t IsReady() override { return 1; }
    // The recorder is open and the character set is no double-byte one.
    virtual bool PrepareRecorder(const FontDescriptorC& descriptor);
    // PFR data of the font written to the stream.
    virtual bool RecordFont(const FontDescriptorC& descriptor, OutputStreamI& stream,
                            const BitSetC& used, bool player);
    // The font at the stream's position loaded and installed (or it was).
    virtual bool LoadEmbeddedFont(const FontDescriptorC& descriptor, InputStreamI& stream,
                                  const BitSetC& used);

    // Creates the font, selects it into the output DC and a different
    // attribute DC; the font selected before (the attribute DC's) through
    // `previous`. The caller owns the font; null when it cannot be made.
    win::HFONT CreateAndSelectFont(afx::Dc& dc, const FontDescriptorC& descriptor,
                                   const win::LOGFONTA& font, bool player, win::HGDIOBJ* previous,
                                   int32_t reserved);
    // Measuring on the attribute DC.
    void GetTextExtent(win::SIZE& size, afx::Dc& dc, const char* text, int32_t length);
    win::SIZE GetTextExtent(afx::Dc& dc, const char* text, int32_t length) {
        win::SIZE size{};
        GetTextExtent(size, dc, text, length);
        return size;
    }
    win::BOOL GetTextMetrics(afx::Dc& dc, win::TEXTMETRICA& metrics);
    win::BOOL GetCharWidths(afx::Dc& dc, uint32_t first, uint32_t last, win::INT* widths);
    // Drawing on the output DC.
    win::BOOL TextOut(afx::Dc& dc, int x, int y, const char* text, int32_t length);
    win::BOOL ExtTextOut(afx::Dc& dc, int x, int y, uint32_t options, const win::RECT* rect,
                         const char* text, uint32_t length, const win::INT* advances);
    // The first loaded font of an equal descriptor and the same used set.
    PlayerFontC* FindLoadedFont(const FontDescriptorC& descriptor, const BitSetC& used);

    // The font library's callbacks; the user value is unused (loads and
    // recordings are not nested: the engine keeps the stream).
    static uint32_t RecorderWrite(uintptr_t user, const void* bytes, uint32_t n);
    static uint32_t PlayerRead(uint32_t user, void* buffer, uint32_t n);

    DataCacheC* GetFontDataCache() const { return fontDataCache_; }
    win::HGLOBAL GetPlayer() const { return player_; }

  private:
    bool openPlayer();
    bool openRecorder();

    win::HGLOBAL recorder_{};
    win::HGLOBAL player_{};
    uint32_t (*writeCallback_)(uintptr_t, const void*, uint32_t) = nullptr;
    uint32_t (*readCallback_)(uint32_t, void*, uint32_t) = nullptr;
    DataCacheC* fontDataCache_ = nullptr;
    PlayerFontC* loading_ = nullptr;
    InputStreamI* readStream_ = nullptr;
    OutputStreamI* writeStream_ = nullptr;
};

// The process-wide text engine; null when none exists.
FontEngineC* GetFontEngine();

// Test hooks: called for every font CreateAndSelectFont creates and for
// every measuring call (extent, metrics, widths).
struct TextEngineHooks {
    void (*onCreateFont)(const win::LOGFONTA& font, void* user) = nullptr;
    void (*onMeasure)(void* user) = nullptr;
    void* user = nullptr;
};
void SetTextEngineHooks(const TextEngineHooks* hooks);

}  // namespace dsq

#endif
