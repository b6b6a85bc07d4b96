// The document's font table: one DocFontEntryC per distinct font
// description of a DSQ document, read block by block from table 2 of the
// document container when first asked for, and the set of the character
// codes that occur in the document's text (chunk 0 of table 3). An entry
// decides once whether its font is played from the PFR data the document
// carries (in a chunk of table 3), taken from the installed face, or
// replaced by a substitute.
#ifndef DSQ_FONTS_DOCFONTTABLE_H
#define DSQ_FONTS_DOCFONTTABLE_H

#include <win/gdiobj.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/bitset.h"
#include "core/fixed.h"
#include "core/geometry.h"
#include "core/model/objectroot.h"
#include "fonts/fontdescriptor.h"

namespace afx {
class Dc;
}

namespace dsq {

class ChunkContainerC;
class DocFontTableC;
class FontMetricsC;
class FontStateC;
struct RealizationMemo;

// A data chunk that names no PFR data (any value with bit 15 set does too).
inline constexpr uint16_t kNoDataChunk = 0xFFFF;

// Reads a header of the resource list or the font table: u16 length L,
// the n u16 fields (a count, the objects per block, ...), then L - 2n bytes
// skipped. A count (field 0) above 0 with no objects per block (field 1) is
// an invalid file.
void ReadBlockHeader(InputStreamI& stream, uint16_t* fields, uint32_t n);

class DocFontEntryC : public ObjectC {
  public:
    // An empty description, no data chunk, font id -1.
    explicit DocFontEntryC(DocFontTableC* table = nullptr);
    // A copy of the description.
    DocFontEntryC(const FontDescriptorC& description, int16_t fontId, DocFontTableC* table);
    // Frees the substitute and gives the font manager's memo back.
    ~DocFontEntryC() override;
    DocFontEntryC(const DocFontEntryC&) = delete;
    DocFontEntryC& operator=(const DocFontEntryC&) = delete;

    // The description's stored form, then u16 data chunk. The document
    // carries the font when bit 15 of the chunk is clear.
    void Read(InputStreamI& stream) override;
    // Completes the description's metrics from the installed face first.
    void Write(OutputStreamI& stream) override;

    void AddUse(int32_t n) { useCount += n; }
    uint32_t CarriesFont() const { return carriesFont; }
    // Marks the description played from document data and the document as
    // carrying it; the table then loads its used-character set.
    void MarkEmbedded();
    // Hands the document's font data to the font player (at most once);
    // nonzero when the player has accepted it.
    uint32_t LoadEmbeddedFont();
    // The device font for the DC at the placement, left selected in it (the
    // caller deletes it); null without a font manager.
    win::HFONT Realize(afx::Dc& dc, const PortPlacement& placement, Fixed size, Fixed angle,
                       Fixed scale);
    // The metrics of the font at the size and scale (nothing without a font
    // manager).
    void GetMetrics(Fixed size, Fixed scale, FontMetricsC& metrics);
    // The description the font manager works with: the substitute when one
    // is needed, else the entry's own. Resolves the entry first.
    const FontDescriptorC& EffectiveDescription();

    FontDescriptorC description;
    uint16_t dataChunk = kNoDataChunk;
    uint32_t carriesFont = 0;
    uint32_t played = 0;
    // -1 for entries read from the document, else the table index.
    int16_t fontId = -1;
    int32_t useCount = 0;
    DocFontTableC* table;
    // Kept by the font manager between its calls.
    RealizationMemo* cell = nullptr;
    uint32_t resolved = 0;
    uint32_t needsSubstitute = 0;
    std::unique_ptr<FontDescriptorC> substitute;

  private:
    void resolve();
};

class DocFontTableC : public ObjectC {
  public:
    // No entries, a clear 256-bit used-character set, no containers.
    DocFontTableC();
    // Destroys every entry.
    ~DocFontTableC() override;
    DocFontTableC(const DocFontTableC&) = delete;
    DocFontTableC& operator=(const DocFontTableC&) = delete;

    // Keeps both containers (not owned) and sizes the entries to the count.
    void Attach(ChunkContainerC* descriptors, ChunkContainerC* fontData);
    // u16 header length L (at least 4), u16 font count, u16 fonts per block,
    // L - 4 bytes skipped. A count above 0 with no fonts per block is an
    // invalid file.
    void ReadHeader(InputStreamI& stream);
    void WriteHeader(OutputStreamI& stream);

    // The entry of the index with one more use, its block read first; null
    // outside 0 .. count - 1 or when no block holds it.
    DocFontEntryC* GetFont(int16_t index);
    // The entry whose description equals the state's, or a new one appended,
    // with one more use.
    DocFontEntryC* FindOrAdd(const FontStateC& state);
    // Marks the codes of the text; a negative length ends it at its first
    // zero byte.
    void MarkUsedCharacters(const char* text, int32_t length);
    // The used-character set, read from the document the first time.
    BitSetC& GetUsedCharacters();
    // Loads the used-character set and notes that an embedded font was
    // played or marked; once.
    void NoteEmbeddedFont();

    int32_t Count() const { return fontCount; }

    std::vector<DocFontEntryC*> entries;
    int32_t fontsPerBlock = 0;
    int32_t fontCount = 0;
    uint32_t embeddedFontSeen = 0;
    ChunkContainerC* descriptorContainer = nullptr;
    ChunkContainerC* fontDataContainer = nullptr;
    BitSetC usedCharacters;
    uint32_t usedCharactersLoaded = 0;

  private:
    void readBlock(int32_t block);
    void loadUsedCharacters();
};

}  // namespace dsq

#endif
