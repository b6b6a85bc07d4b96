// The document's resource list: headers, resource blocks read on demand,
// merging, used characters, and the counted-string helpers of the module.
#include "fonts/docfontlist.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <typeinfo>

#include "core/chunkcontainer.h"
#include "core/exceptions.h"
#include "core/model/object.h"
#include "core/objects/graphicstate/graphicstate.h"
#include "core/objects/objectfactory.h"
#include "fonts/fontstate.h"

namespace dsq {

namespace {

// How far back a new resource is compared.
constexpr int32_t kMergeWindow = 1024;
// The entries grow by this many slots at a time.
constexpr size_t kEntryGrowth = 512;

// Lets a unique_ptr release objects through Delete, as the list's destructor does.
struct DeleteObject {
    void operator()(GraphicObjectI* object) const { Delete(object); }
};

}  // namespace

DocFontListC::DocFontListC(DocPageListC* owner) : document(owner) {}

DocFontListC::~DocFontListC() {
    for (GraphicObjectI* entry : entries) Delete(entry);
}

void DocFontListC::Attach(ChunkContainerC* resources, ChunkContainerC* fontData) {
    resourceContainer = resources;
    // The slots are sized by entryCount, so ReadHeader has to run first. Old pointers are
    // overwritten without being deleted, so this belongs before any entry is loaded.
    entries.assign(static_cast<size_t>(entryCount), nullptr);
    fontTable.Attach(resources, fontData);
}

void DocFontListC::ReadHeader(InputStreamI& stream) {
    uint16_t fields[3] = {};
    ReadBlockHeader(stream, fields, 3);
    entryCount = fields[0];
    entriesPerBlock = fields[1];
    firstChunk = fields[2];
    fontTable.ReadHeader(stream);
}

void DocFontListC::WriteHeader(OutputStreamI& stream) {
    WriteU16(stream, 6);
    WriteU16(stream, static_cast<uint16_t>(entryCount));
    WriteU16(stream, static_cast<uint16_t>(entriesPerBlock));
    WriteU16(stream, static_cast<uint16_t>(firstChunk));
    fontTable.WriteHeader(stream);
}

void DocFontListC::readBlock(int32_t block) {
    InputStreamI* stream = resourceContainer->OpenChunkStream(firstChunk + block);
    if (stream == nullptr) return;
    uint16_t raw = 0;
    ReadU16(*stream, raw);
    // Read as signed: a count of 0x8000 or more turns negative and the loop does not run.
    const int32_t n = static_cast<int16_t>(raw);
    for (int32_t k = 0; k < n; ++k) {
        uint16_t tag = 0;
        ReadU16(*stream, tag);
        // Each record is turned into an object even if it is not kept, because reading it is what
        // brings the stream to the next tag. The unique_ptr deletes those not stored.
        std::unique_ptr<GraphicObjectI, DeleteObject> object(
            CreateObjectByTag(document, tag, *stream, nullptr));
        // With 512 entries per block, entry 3 of block 2 is resource 1027.
        const int64_t at = int64_t{entriesPerBlock} * block + k;
        // Only graphic-state resources are shared; an object past the
        // count, or for a slot already filled, is not stored either.
        auto* resource = dynamic_cast<GraphicStateI*>(object.get());
        // Leaving filled slots alone keeps pointers handed out earlier valid when a block is read
        // a second time.
        if (resource == nullptr || at >= entryCount || entries[static_cast<size_t>(at)] != nullptr)
            continue;
        resource->resourceIndex = static_cast<uint16_t>(at);
        entries[static_cast<size_t>(at)] = object.release();
    }
    stream->DiscardBuffer();
}

GraphicObjectI* DocFontListC::GetEntry(uint16_t index) {
    // Both limits matter: between ReadHeader and Attach the count is known but the slots do not
    // exist yet.
    if (index >= entryCount || index >= entries.size()) return nullptr;
    // An empty slot brings in its whole block, so its neighbours are ready as well. A slot that
    // stays empty causes another read at the next request.
    if (entries[index] == nullptr && resourceContainer != nullptr && entriesPerBlock > 0)
        readBlock(index / entriesPerBlock);
    GraphicObjectI* entry = entries[index];
    if (entry == nullptr) return nullptr;
    if (entry->classTag == kTagFontState) {
        auto* state = dynamic_cast<FontStateC*>(entry);
        // A font state read from a block gets its font only when first asked for, and only once.
        if (state != nullptr && state->GetFontEntry() == nullptr)
            state->AttachFontEntry(fontTable.GetFont(static_cast<int16_t>(state->fontId)), true);
    }
    return entry;
}

GraphicObjectI* DocFontListC::GetFont(uint16_t index) {
    GraphicObjectI* entry = GetEntry(index);
    // This is the counting way to fetch an entry; GetEntry leaves useCount as it is.
    if (auto* resource = dynamic_cast<GraphicStateI*>(entry)) ++resource->useCount;
    return entry;
}

GraphicObjectI* DocFontListC::FindOrAddFont(GraphicObjectI* object) {
    if (object == nullptr) return nullptr;
    // Ours from here on, also when reading a block fails.
    std::unique_ptr<GraphicObjectI, DeleteObject> owned(object);
    auto* resource = dynamic_cast<GraphicStateI*>(object);
    // The private mark is not a number of users, so it is cleared before the count goes up.
    if (resource != nullptr && resource->useCount == kPrivateUse) resource->useCount = 0;
    // Only the newest entries are compared, latest first: with 3000 entries these are 2999 down to
    // 1976. An equal resource further back is stored again.
    const int32_t last = std::max(entryCount - kMergeWindow, 0);
    for (int32_t i = entryCount - 1; i >= last; --i) {
        GraphicObjectI* entry = GetEntry(static_cast<uint16_t>(i));
        // The types must match exactly before IsEqual is asked.
        if (entry == nullptr || typeid(*entry) != typeid(*object) || !entry->IsEqual(*object))
            continue;
        // The object passed in is deleted here, so callers must go on with the returned pointer.
        owned.reset();
        if (auto* shared = dynamic_cast<GraphicStateI*>(entry)) ++shared->useCount;
        return entry;
    }
    if (resource != nullptr) {
        ++resource->useCount;
        resource->resourceIndex = static_cast<uint16_t>(entryCount);
    }
    // Growing beforehand means that, when the slots already match entryCount, push_back need not
    // allocate while it holds the released pointer.
    if (entries.size() == entries.capacity()) entries.reserve(entries.size() + kEntryGrowth);
    // Brings the slots to entryCount so that the new entry lands at the index just put in
    // resourceIndex.
    entries.resize(static_cast<size_t>(entryCount), nullptr);
    entries.push_back(owned.release());
    ++entryCount;
    // The list owns the object by now, and the raw pointer is still good. The font is looked up
    // only for entries really added, not for merged ones.
    if (object->classTag == kTagFontState) {
        if (auto* state = dynamic_cast<FontStateC*>(object))
            state->AttachFontEntry(fontTable.FindOrAdd(*state), false);
    }
    return object;
}

void DocFontListC::MarkUsedCharacters(const char* text, int32_t length) {
    fontTable.MarkUsedCharacters(text, length);
}

InputStreamI& ReadCountedString(InputStreamI& stream, std::string& out) {
    uint16_t raw = 0;
    ReadU16(stream, raw);
    const int16_t n = static_cast<int16_t>(raw);
    // A negative count reads as an empty string: 0xFFFF is -1 and gives no characters.
    ReadText(stream, n > 0 ? static_cast<uint32_t>(n) : 0u, out);
    return stream;
}

char* DuplicateString(const std::string& text) {
    // The caller owns the copy and frees it with delete[]. Zero bytes inside the text are copied
    // too, so C string functions would stop at the first of them.
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

}  // namespace dsq
