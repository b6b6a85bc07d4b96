// The page list of a document: its pages in order, the six tables of the
// document container through which pages and resources are read, the
// resource list and the document information record. Chunk 0 of the
// container holds the document record: the information record, the
// resource list's headers, a skipped block, the page entries and an end
// mark; chunks 1 to 6 are tables 0 to 5.
#ifndef DSQ_CORE_MODEL_PAGELIST_H
#define DSQ_CORE_MODEL_PAGELIST_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/model/docinfo.h"
#include "core/model/docpage.h"
#include "core/model/objectroot.h"

namespace dsq {

class ChunkContainerC;
class ChunkWriterC;
class DocFontListC;

inline constexpr int32_t kDocumentTables = 6;
inline constexpr uint16_t kDocumentEndMark = 0x7456;

class DocPageListC : public ObjectC {
  public:
    DocPageListC();
    // Deletes the pages from the last, closes the tables, frees the
    // resource list.
    ~DocPageListC() override;
    DocPageListC(const DocPageListC&) = delete;
    DocPageListC& operator=(const DocPageListC&) = delete;

    // Reads the document record from chunk 0 of an opened container (not
    // owned) and binds the six tables to chunks 1 to 6. Failures of the
    // file propagate.
    void ReadFromContainer(ChunkContainerC& container);
    // The document record.
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;
    // Loads every page, then closes and frees the tables and forgets the
    // container.
    virtual void Release(uint32_t argument);
    // Takes the page over at the index (after the last for a negative one
    // or one past the end), moves it into this document and renumbers.
    virtual void InsertPage(DocPageC* page, int32_t index);
    // Takes the page of the index out of the document and hands it to the
    // caller; null outside the list.
    virtual DocPageC* RemovePage(int32_t index);
    // Removes and destroys the page of the index; nothing outside the list.
    virtual void DeletePage(int32_t index);
    // A new page for the index.
    virtual DocPageC* NewPage(int32_t index);

    // The first page whose label is the text, or null.
    DocPageC* FindPageByLabel(const std::string& text) const;
    // Some page holds wide text; recomputed only when the information
    // record's summary is not valid.
    bool AnyPageWideText();

    // The page of the index, null outside 0 .. count - 1.
    DocPageC* GetPage(int32_t index) const;
    int32_t PageCount() const { return static_cast<int32_t>(pages.size()); }
    // Table t (0 to 5), null outside.
    ChunkContainerC* GetReadTable(int32_t t) const;
    ChunkWriterC* GetWriteTable(int32_t t) const;
    static int32_t TableChunk(int32_t t) { return t + 1; }
    DocFontListC& GetFonts() { return *fonts; }

    std::vector<DocPageC*> pages;
    ChunkContainerC* container = nullptr;
    bool tablesOpen = false;
    ChunkContainerC* readTables[kDocumentTables] = {};
    ChunkWriterC* writeTables[kDocumentTables] = {};
    std::unique_ptr<DocFontListC> fonts;
    // Document-wide text position hints (page indexes), -1 when none.
    int32_t textHint1 = -1;
    int32_t textHint2 = -1;
    int32_t textHint2Value = -1;
    DocumentInfoC info;

  protected:
    // Page indexes from index on, their text starts forgotten, the text
    // hints that do not lie before it cleared.
    void Renumber(int32_t index);
    void DeletePages();
    void CloseTables();
};

// The place of each page's record among the pages of its chunk: the number
// of earlier pages with the same chunk; -1 for chunk -1.
std::vector<int32_t> PlacesInChunks(const std::vector<int32_t>& chunks);

}  // namespace dsq

#endif
