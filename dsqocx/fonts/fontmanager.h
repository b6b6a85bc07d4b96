// The font manager: where a document font becomes a device font. It creates
// the device font of a descriptor at a size, angle and horizontal scale and
// fits it to the document's sample width; tells whether a face is really
// installed and finds the installed face that replaces it; and measures
// fonts and strings on the reference display in 16.16 points, keeping the
// last measured fonts in a cache. One instance per process, reached through
// GetFontManager.
#ifndef DSQ_FONTS_FONTMANAGER_H
#define DSQ_FONTS_FONTMANAGER_H

#include <win/font.h>
#include <win/gdiobj.h>

#include <cstdint>

#include "core/fixed.h"
#include "core/geometry.h"
#include "core/model/objectroot.h"
#include "core/mrucache.h"
#include "fonts/fontdescriptor.h"

namespace afx {
class Dc;
}

namespace dsq {

class InstalledFontListC;

// What one fitting found, so that the next realisation of the same document
// font on the same kind of device skips it. The requested height, scale, x
// divisor and the two device flags are its key.
struct RealizationMemo {
    int32_t fittedHeight;
    int32_t width;
    int32_t requestedHeight;
    Fixed scale;
    int32_t rasterPrinter;
    int32_t postScript;
    Fixed xDivisor;
};

// A font's metrics at one size, 16.16 points.
class FontMetricsC : public ObjectC {
  public:
    FontMetricsC() = default;
    FontMetricsC(const FontMetricsC&) = default;
    FontMetricsC& operator=(const FontMetricsC&) = default;
    ObjectC* Clone() const override { return new FontMetricsC(*this); }

    Fixed height = 0;
    Fixed ascent = 0;
    Fixed averageWidth = 0;
    Fixed maximumWidth = 0;
    Fixed externalLeading = 0;
    Fixed widths[256] = {};
    uint8_t classification[10] = {};
};

// The metrics cache's key: a descriptor, a size and a horizontal scale.
class FontMetricsKeyC : public ObjectC {
  public:
    FontMetricsKeyC(const FontDescriptorC& descriptor, Fixed size, Fixed scale)
        : descriptor(descriptor), size(size), scale(scale) {}
    void Read(InputStreamI& stream) override { descriptor.Read(stream); }
    void Write(OutputStreamI& stream) override { descriptor.Write(stream); }
    bool IsEqual(const ObjectC& other) const override;
    ObjectC* Clone() const override { return new FontMetricsKeyC(*this); }

    FontDescriptorC descriptor;
    Fixed size;
    Fixed scale;
};

class FontManagerI : public ObjectC {
  public:
    // Takes the list (owned; null: an empty one), creates the metrics
    // cache (40) and the process-wide text engine, and becomes the
    // process-wide manager.
    explicit FontManagerI(InstalledFontListC* installed);
    // Clears the process-wide pointer, deletes the cache, the list and the
    // text engine.
    ~FontManagerI() override;
    FontManagerI(const FontManagerI&) = delete;
    FontManagerI& operator=(const FontManagerI&) = delete;

    // A font created and selected into the DC; the caller deletes it after
    // selecting another.
    virtual win::HFONT RealizeDeviceFont(RealizationMemo** memo, afx::Dc& dc,
                                         const PortPlacement& placement,
                                         const FontDescriptorC& document,
                                         const FontDescriptorC& effective, Fixed size, Fixed angle,
                                         Fixed scale, uint32_t reserved, bool player) = 0;
    // 1 when the face is really installed, else 0.
    virtual int32_t IsFaceAvailable(RealizationMemo** memo, const FontDescriptorC& descriptor) = 0;
    // Fills `out` with the installed face that best replaces the document
    // font (scoring may fill the document descriptor's metrics).
    virtual void FindSubstitute(RealizationMemo** memo, FontDescriptorC& document,
                                FontDescriptorC& out) = 0;
    virtual void GetMetrics(RealizationMemo** memo, const FontDescriptorC& descriptor, Fixed size,
                            Fixed scale, FontMetricsC& metrics, bool player) = 0;
    // The width of the string in 16.16 points.
    virtual Fixed GetTextWidth(RealizationMemo** memo, const FontDescriptorC& descriptor,
                               Fixed size, Fixed scale, const char* text, int32_t length,
                               bool player) = 0;
    virtual void FreeRealization(RealizationMemo* memo) = 0;

    InstalledFontListC* GetInstalledFonts() const { return installed_; }
    MruCacheC& GetMetricsCache() { return *metricsCache_; }

  protected:
    MruCacheC* metricsCache_;
    InstalledFontListC* installed_;
};

class FontManagerC : public FontManagerI {
  public:
    // (installed-font list or null, two values that are ignored).
    FontManagerC(InstalledFontListC* installed, int32_t, int32_t);
    // Deletes the reference IC.
    ~FontManagerC() override;

    win::HFONT RealizeDeviceFont(RealizationMemo** memo, afx::Dc& dc,
                                 const PortPlacement& placement, const FontDescriptorC& document,
                                 const FontDescriptorC& effective, Fixed size, Fixed angle,
                                 Fixed scale, uint32_t reserved, bool player) override;
    int32_t IsFaceAvailable(RealizationMemo** memo, const FontDescriptorC& descriptor) override;
    void FindSubstitute(RealizationMemo** memo, FontDescriptorC& document,
                        FontDescriptorC& out) override;
    void GetMetrics(RealizationMemo** memo, const FontDescriptorC& descriptor, Fixed size,
                    Fixed scale, FontMetricsC& metrics, bool player) override;
    Fixed GetTextWidth(RealizationMemo** memo, const FontDescriptorC& descriptor, Fixed size,
                       Fixed scale, const char* text, int32_t length, bool player) override;
    void FreeRealization(RealizationMemo* memo) override;
    // Creates the descriptor's font at a pixel height (a character height),
    // escapement (tenths of a degree) and average width (0 natural) and
    // selects it into the DC; the previously selected font through
    // `previous` when given.
    virtual win::HFONT CreateDeviceFont(uint32_t ignored, afx::Dc& dc,
                                        const FontDescriptorC& descriptor, int32_t height,
                                        int32_t escapement, int32_t width, bool player,
                                        win::HGDIOBJ* previous, int32_t reserved);
    // A new DC wrapper on an information context of the display (owned by
    // the caller).
    virtual afx::Dc* CreateReferenceIC();

    // The reference IC, created on first use.
    afx::Dc& GetReferenceIC();

  private:
    afx::Dc* referenceIC_ = nullptr;
};

// The process-wide font manager; null when none exists.
FontManagerI* GetFontManager();

// 16.16 to whole device units, halves away from zero.
inline int32_t RoundToDevice(Fixed v) {
    return FixedRound(v);
}

}  // namespace dsq

#endif
