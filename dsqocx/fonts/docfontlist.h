// The document's resource list: the graphic-state resources that many pages
// share (fonts and the others), each kept once with a use count and reached
// by its index. Entries are read from table 2 of the document container a
// block at a time when first asked for; new resources are merged with equal
// ones among the last 1024. The list holds the document's font table, to
// whose entries font states are bound.
#ifndef DSQ_FONTS_DOCFONTLIST_H
#define DSQ_FONTS_DOCFONTLIST_H

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/objectroot.h"
#include "fonts/docfonttable.h"

namespace dsq {

class ChunkContainerC;
class DocPageListC;
class GraphicObjectI;

class DocFontListC : public ObjectC {
  public:
    // An empty list of the document (not owned; handed to the object
    // factory for every entry read).
    explicit DocFontListC(DocPageListC* document = nullptr);
    // Destroys every entry, whatever its use count, then the font table.
    ~DocFontListC() override;
    DocFontListC(const DocFontListC&) = delete;
    DocFontListC& operator=(const DocFontListC&) = delete;

    // Keeps table 2 as the resource container (not owned), sizes the
    // entries to the count and attaches the font table to both tables.
    void Attach(ChunkContainerC* resources, ChunkContainerC* fontData);
    // The list's header (u16 length L, at least 6; u16 entry count, entries
    // per block, first chunk; L - 6 bytes skipped), then the font table's.
    // A count above 0 with no entries per block is an invalid file.
    void ReadHeader(InputStreamI& stream);
    // The counts from the arrays, the rest as read.
    void WriteHeader(OutputStreamI& stream);

    // The entry of the index, its block read first; null outside
    // 0 .. count - 1 or when no block holds it. A font state not yet bound
    // is bound to its font table entry now.
    GraphicObjectI* GetEntry(uint16_t index);
    // The same, with one more use.
    GraphicObjectI* GetFont(uint16_t index);
    // The entry to use in place of the object, which the list takes over:
    // an equal one among the last 1024 (the object destroyed) or the object
    // itself appended, with one more use.
    GraphicObjectI* FindOrAddFont(GraphicObjectI* object);
    // Marks the codes of the text in the font table; a negative length ends
    // the text at its first zero byte.
    void MarkUsedCharacters(const char* text, int32_t length);

    int32_t Count() const { return entryCount; }
    DocFontTableC& GetFontTable() { return fontTable; }

    DocPageListC* document;
    DocFontTableC fontTable;
    std::vector<GraphicObjectI*> entries;
    ChunkContainerC* resourceContainer = nullptr;
    int32_t entriesPerBlock = 0;
    int32_t firstChunk = 0;
    int32_t entryCount = 0;

  private:
    void readBlock(int32_t block);
};

// Reads a u16 length n (a negative one reads as 0) and n bytes into the
// string; answers the stream.
InputStreamI& ReadCountedString(InputStreamI& stream, std::string& out);
// A new zero-terminated heap copy of the text (free it with delete[]).
char* DuplicateString(const std::string& text);

}  // namespace dsq

#endif
