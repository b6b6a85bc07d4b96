// Reading and writing the document record, binding the document tables.
#include "core/model/pagelist.h"

#include <map>

#include "core/chunkcontainer.h"
#include "core/model/object.h"
#include "core/streams.h"
#include "fonts/docfontlist.h"

namespace dsq {

namespace {
// Buffer size for the container and for tables 1 to 5; table 0 is created with 0 instead.
constexpr uint32_t kStreamBuffer = 512;
}

// One pass with a running count for each chunk number. Chunks {5, 5, -1, 7, 5} give places {0, 1,
// -1, 0, 2}; every negative chunk keeps the initial -1 and is not counted.
std::vector<int32_t> PlacesInChunks(const std::vector<int32_t>& chunks) {
    std::vector<int32_t> places(chunks.size(), -1);
    std::map<int32_t, int32_t> seen;
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i] < 0) continue;
        // The map creates a missing count as 0, and the post-increment stores the place before
        // counting this entry.
        places[i] = seen[chunks[i]]++;
    }
    return places;
}

DocPageListC::DocPageListC() : fonts(std::make_unique<DocFontListC>(this)) {}

// The pages go while the tables and the resource list still exist; fonts, being a member, is
// destroyed only after this body. The container is only forgotten here, as it is not owned.
DocPageListC::~DocPageListC() {
    DeletePages();
    CloseTables();
    container = nullptr;
}

// Going from the last page means that nothing has to be shifted or renumbered. The loop ends only
// because DeletePage shortens the list, which an override must keep doing.
void DocPageListC::DeletePages() {
    while (!pages.empty()) DeletePage(PageCount() - 1);
}

void DocPageListC::CloseTables() {
    // A reference to the slot, so that the null assigned below reaches readTables and a second
    // call finds nothing to delete.
    for (ChunkContainerC*& table : readTables) {
        if (table == nullptr) continue;
        table->Detach();
        delete table;
        table = nullptr;
    }
    tablesOpen = false;
}

// The record in chunk 0 is read in full before any table is bound. Tables left from an earlier
// call are reused and bound again, not allocated twice.
void DocPageListC::ReadFromContainer(ChunkContainerC& source) {
    container = &source;
    source.SetBufferSize(kStreamBuffer);
    source.ReadChunkObject(*this, 0);
    for (int32_t t = 0; t < kDocumentTables; ++t) {
        if (readTables[t] == nullptr)
            readTables[t] = new ChunkContainerC(t == 0 ? 0 : kStreamBuffer);
    }
    tablesOpen = true;
    for (int32_t t = 0; t < kDocumentTables; ++t) source.OpenNested(*readTables[t], TableChunk(t));
    // The resource list reads through tables 2 and 3, that is chunks 3 and 4, so it is attached
    // only after both are bound.
    fonts->Attach(readTables[2], readTables[3]);
}

void DocPageListC::Read(InputStreamI& stream) {
    info.Read(stream);
    fonts->ReadHeader(stream);
    // A block with its own u16 length, passed over without being kept; Write stores it with length
    // 0.
    uint16_t skipped = 0;
    ReadU16(stream, skipped);
    stream.Skip(skipped);
    uint16_t count = 0;
    ReadU16(stream, count);
    // The old pages go before the new ones are appended, so the indexes given to NewPage match
    // positions in the list.
    DeletePages();
    pages.reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        DocPageC* page = NewPage(i);
        pages.push_back(page);
        // The owner is set before the entry is read, so the page can already reach its document
        // during ReadEntry.
        page->document = this;
        page->ReadEntry(stream);
    }
    uint16_t endMark = 0;
    ReadU16(stream, endMark);

    // Places depend on the pages before each one, so they are worked out once all entries are
    // read. Pages with content chunks 9, 9, 12 get content places 0, 1, 0; text places are counted
    // separately from the text chunks.
    std::vector<int32_t> contentChunks;
    std::vector<int32_t> textChunks;
    for (DocPageC* page : pages) {
        contentChunks.push_back(page->contentChunk);
        textChunks.push_back(page->text.chunkIndex);
    }
    const std::vector<int32_t> contentPlaces = PlacesInChunks(contentChunks);
    const std::vector<int32_t> textPlaces = PlacesInChunks(textChunks);
    for (size_t i = 0; i < pages.size(); ++i) {
        pages[i]->placeInChunk = contentPlaces[i];
        pages[i]->text.positionInChunk = textPlaces[i];
    }
}

void DocPageListC::Write(OutputStreamI& stream) {
    // The summary is rebuilt from the pages whether or not it was valid, because the information
    // record that stores it is written before the page entries.
    info.wideText = false;
    for (const DocPageC* page : pages) info.wideText = info.wideText || page->wideText;
    info.wideTextValid = true;
    info.Write(stream);
    fonts->WriteHeader(stream);
    // Length 0 of the block that Read skips; the field must stay or the page count would be read
    // from the wrong place.
    WriteU16(stream, 0);
    WriteU16(stream, static_cast<uint16_t>(pages.size()));
    for (DocPageC* page : pages) page->WriteEntry(stream);
    WriteU16(stream, kDocumentEndMark);
}

// Does nothing without a container, so a repeated call is harmless. The pages stay in the list;
// only their source goes away.
void DocPageListC::Release(uint32_t argument) {
    if (container == nullptr) return;
    // Everything is read before the tables close.
    for (DocPageC* page : pages) page->LoadAll(argument);
    CloseTables();
    container = nullptr;
}

void DocPageListC::InsertPage(DocPageC* page, int32_t index) {
    // With 3 pages, both -1 and 7 become 3, which appends.
    if (index < 0 || index > PageCount()) index = PageCount();
    pages.insert(pages.begin() + index, page);
    page->document = this;
    // Adding a page can only turn the summary on, so wideTextValid is left as it is.
    if (page->wideText) info.wideText = true;
    Renumber(index);
}

DocPageC* DocPageListC::RemovePage(int32_t index) {
    DocPageC* page = GetPage(index);
    if (page == nullptr) return nullptr;
    // This may have been the only page with wide text; AnyPageWideText recounts when next asked.
    if (page->wideText) info.wideTextValid = false;
    page->document = nullptr;
    pages.erase(pages.begin() + index);
    Renumber(index);
    return page;
}

void DocPageListC::DeletePage(int32_t index) {
    DocPageC* page = GetPage(index);
    if (page == nullptr) return;
    if (page->wideText) info.wideTextValid = false;
    // The page leaves the list and the others are renumbered before it is destroyed, so the list
    // never holds a dangling pointer while its destructor runs.
    pages.erase(pages.begin() + index);
    Renumber(index);
    delete page;
}

// Callers pass the first position that changed. After a change at 2, a hint of 1 survives, while a
// hint of 2 or more becomes -1; textHint2Value is dropped together with textHint2.
void DocPageListC::Renumber(int32_t index) {
    for (int32_t i = index; i < PageCount(); ++i) {
        pages[static_cast<size_t>(i)]->pageIndex = i;
        pages[static_cast<size_t>(i)]->text.startKnown = false;
    }
    if (textHint1 >= index) textHint1 = -1;
    if (textHint2 >= index) textHint2 = textHint2Value = -1;
}

DocPageC* DocPageListC::FindPageByLabel(const std::string& text) const {
    for (DocPageC* page : pages)
        if (page->label == text) return page;
    return nullptr;
}

bool DocPageListC::AnyPageWideText() {
    if (!info.wideTextValid) {
        info.wideText = false;
        for (const DocPageC* page : pages) info.wideText = info.wideText || page->wideText;
        info.wideTextValid = true;
    }
    return info.wideText;
}

DocPageC* DocPageListC::NewPage(int32_t index) {
    return new DocPageC(index);
}

DocPageC* DocPageListC::GetPage(int32_t index) const {
    if (index < 0 || index >= PageCount()) return nullptr;
    return pages[static_cast<size_t>(index)];
}

ChunkContainerC* DocPageListC::GetReadTable(int32_t t) const {
    return t >= 0 && t < kDocumentTables ? readTables[t] : nullptr;
}

ChunkWriterC* DocPageListC::GetWriteTable(int32_t t) const {
    return t >= 0 && t < kDocumentTables ? writeTables[t] : nullptr;
}

}  // namespace dsq
