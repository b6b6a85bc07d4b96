// The document's font table and its entries: headers, font blocks read on
// demand, merging, the used-character set, and the resolution of an entry
// between the document's font, the installed face and a substitute.
#include "fonts/docfonttable.h"

#include <cstring>

#include "core/chunkcontainer.h"
#include "core/exceptions.h"
#include "core/model/object.h"
#include "fonts/fontmanager.h"
#include "fonts/fontstate.h"
#include "fonts/textengine.h"

namespace dsq {

namespace {

// Font entries are read from the descriptor container a block at a time, merged by equal
// description, and settled once each on the description the font manager works with. ReadHeader
// must run before Attach, which sizes the entry slots from the count; GetFont then fills them on
// demand. The first call for metrics or a device font resolves the entry: its embedded data goes
// to the font engine, then the manager looks for the face, then for a substitute. Entries reach
// back to their table for the data container and the used-character set.
constexpr int32_t kUsedCharacterBits = 256;

}  // namespace

// Entries.

DocFontEntryC::DocFontEntryC(DocFontTableC* owner) : table(owner) {}

DocFontEntryC::DocFontEntryC(const FontDescriptorC& d, int16_t id, DocFontTableC* owner)
    : description(d), fontId(id), table(owner) {}

DocFontEntryC::~DocFontEntryC() {
    // An entry the font manager has given no memo has nothing to hand back.
    if (cell == nullptr) return;
    if (FontManagerI* manager = GetFontManager())
        manager->FreeRealization(cell);
    else
        delete cell;  // the manager's release, which has gone before the document
}

void DocFontEntryC::Read(InputStreamI& stream) {
    description.Read(stream);
    ReadU16(stream, dataChunk);
    // Bit 15 clear means a chunk number: 0x0005 names chunk 5, while 0xFFFF names none.
    carriesFont = (dataChunk & 0x8000) == 0 ? 1 : 0;
}

void DocFontEntryC::Write(OutputStreamI& stream) {
    description.ComputeMetrics();
    description.Write(stream);
    WriteU16(stream, dataChunk);
}

// The played field stays as it was, so this mark alone does not make Realize or GetMetrics report
// a font loaded by the player.
void DocFontEntryC::MarkEmbedded() {
    description.flags |= kFontPlayed;
    carriesFont = 1;
    if (table != nullptr) table->NoteEmbeddedFont();
}

uint32_t DocFontEntryC::LoadEmbeddedFont() {
    // Once an offer has been made the chunk has bit 15 set, so later calls end here with the
    // stored answer.
    if (played || (dataChunk & 0x8000) != 0 || table == nullptr) return played;
    // Fetched before the data chunk is opened, because the first call may itself open chunk 0 of
    // the same container and discard its buffer.
    const BitSetC& used = table->GetUsedCharacters();
    ChunkContainerC* data = table->fontDataContainer;
    InputStreamI* stream = data != nullptr ? data->OpenChunkStream(dataChunk) : nullptr;
    // The data is offered to the player once, whatever it answers.
    dataChunk = kNoDataChunk;
    FontEngineC* engine = GetFontEngine();
    played = stream != nullptr && engine != nullptr &&
                     engine->LoadEmbeddedFont(description, *stream, used)
                 ? 1
                 : 0;
    if (stream != nullptr) stream->DiscardBuffer();
    if (played) {
        description.flags |= kFontPlayed;
        carriesFont = 1;
        table->NoteEmbeddedFont();
    } else {
        // Missing or refused data leaves the entry as one that carries no font, and resolve goes
        // on to the installed face.
        carriesFont = 0;
    }
    return played;
}

void DocFontEntryC::resolve() {
    if (resolved) return;
    needsSubstitute = 0;
    FontManagerI* manager = GetFontManager();
    // The manager is asked only when no embedded font was loaded. A substitute can be needed only
    // when a manager exists, which is why FindSubstitute below is called without another check.
    if (!LoadEmbeddedFont() && manager != nullptr && !manager->IsFaceAvailable(&cell, description))
        needsSubstitute = 1;
    // Set even when there is no manager; the entry then keeps its own description for good.
    resolved = 1;
    if (needsSubstitute && substitute == nullptr) {
        substitute = std::make_unique<FontDescriptorC>();
        manager->FindSubstitute(&cell, description, *substitute);
    }
}

// The reference points into the entry and lasts no longer than it does.
const FontDescriptorC& DocFontEntryC::EffectiveDescription() {
    resolve();
    return needsSubstitute ? *substitute : description;
}

win::HFONT DocFontEntryC::Realize(afx::Dc& dc, const PortPlacement& placement, Fixed size,
                                  Fixed angle, Fixed scale) {
    const FontDescriptorC& effective = EffectiveDescription();
    FontManagerI* manager = GetFontManager();
    if (manager == nullptr) return nullptr;
    // Both descriptions are passed, the entry's own and the one settled on, which are the same
    // object unless a substitute is in use.
    return manager->RealizeDeviceFont(&cell, dc, placement, description, effective, size, angle,
                                      scale, 0, played != 0);
}

void DocFontEntryC::GetMetrics(Fixed size, Fixed scale, FontMetricsC& metrics) {
    const FontDescriptorC& effective = EffectiveDescription();
    if (FontManagerI* manager = GetFontManager())
        manager->GetMetrics(&cell, effective, size, scale, metrics, played != 0);
}

// The table.

DocFontTableC::DocFontTableC() : usedCharacters(kUsedCharacterBits) {}

DocFontTableC::~DocFontTableC() {
    // Use counts are not consulted, so pointers got from GetFont or FindOrAdd end with the table.
    for (DocFontEntryC* entry : entries) delete entry;
}

void DocFontTableC::Attach(ChunkContainerC* descriptors, ChunkContainerC* fontData) {
    descriptorContainer = descriptors;
    fontDataContainer = fontData;
    // Only grows the list; the new slots stay null until their block is read.
    if (entries.size() < static_cast<size_t>(fontCount))
        entries.resize(static_cast<size_t>(fontCount), nullptr);
}

void ReadBlockHeader(InputStreamI& stream, uint16_t* fields, uint32_t n) {
    uint16_t length = 0;
    ReadU16(stream, length);
    for (uint32_t i = 0; i < n; ++i) ReadU16(stream, fields[i]);
    // With n = 2, a length of 10 skips 6 bytes. A length below 4 skips nothing, though both fields
    // have been read. The check that follows looks at fields[1], so n must be at least 2.
    if (length > 2 * n) stream.Skip(length - 2 * n);
    if (fields[0] > 0 && fields[1] == 0) ThrowInvalidFile();
}

void DocFontTableC::ReadHeader(InputStreamI& stream) {
    uint16_t fields[2] = {};
    ReadBlockHeader(stream, fields, 2);
    fontCount = fields[0];
    fontsPerBlock = fields[1];
}

void DocFontTableC::WriteHeader(OutputStreamI& stream) {
    // The length of the two u16 fields that follow.
    WriteU16(stream, 4);
    WriteU16(stream, static_cast<uint16_t>(fontCount));
    WriteU16(stream, static_cast<uint16_t>(fontsPerBlock));
}

void DocFontTableC::readBlock(int32_t block) {
    InputStreamI* stream = descriptorContainer->OpenChunkStream(block);
    if (stream == nullptr) return;
    uint16_t raw = 0;
    ReadU16(*stream, raw);
    // The count is taken as signed, so 0xFFFF becomes -1 and the loop reads nothing.
    const int32_t n = static_cast<int16_t>(raw);
    for (int32_t k = 0; k < n; ++k) {
        // Held by a unique_ptr so that the entry is freed when its read throws or when no slot
        // takes it.
        auto entry = std::make_unique<DocFontEntryC>(this);
        entry->Read(*stream);
        // With 16 fonts per block, entry 3 of block 2 belongs in slot 35.
        const int64_t at = int64_t{fontsPerBlock} * block + k;
        // Past the count, or in a slot already filled: not stored.
        if (at < fontCount && entries[static_cast<size_t>(at)] == nullptr)
            entries[static_cast<size_t>(at)] = entry.release();
    }
    stream->DiscardBuffer();
}

DocFontEntryC* DocFontTableC::GetFont(int16_t index) {
    if (index < 0 || index >= fontCount || static_cast<size_t>(index) >= entries.size())
        return nullptr;
    const auto at = static_cast<size_t>(index);
    // A slot its block does not fill stays null, so each later request for it reads the block
    // again.
    if (entries[at] == nullptr && descriptorContainer != nullptr && fontsPerBlock > 0)
        readBlock(index / fontsPerBlock);
    DocFontEntryC* entry = entries[at];
    if (entry != nullptr) entry->AddUse(1);
    return entry;
}

DocFontEntryC* DocFontTableC::FindOrAdd(const FontStateC& state) {
    // Searches from the newest entry back, reading blocks as it meets empty slots. GetFont adds a
    // use to every entry it returns, so a mismatch has to take that use off again.
    for (int32_t i = fontCount - 1; i >= 0; --i) {
        DocFontEntryC* entry = GetFont(static_cast<int16_t>(i));
        if (entry == nullptr) continue;
        if (entry->description.IsEqual(state.description)) return entry;  // GetFont counted it
        entry->AddUse(-1);
    }
    auto* entry = new DocFontEntryC(state.description, static_cast<int16_t>(fontCount), this);
    // Brings the list to exactly fontCount slots, so that push_back lands at the index just given
    // as the font id.
    entries.resize(static_cast<size_t>(fontCount), nullptr);
    entries.push_back(entry);
    ++fontCount;
    entry->AddUse(1);
    return entry;
}

void DocFontTableC::MarkUsedCharacters(const char* text, int32_t length) {
    if (text == nullptr) return;
    const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    uint8_t* bits = usedCharacters.Bytes();
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        // One bit per code, lowest bit first: 'A' (65) sets bit 1 of byte 8.
        bits[c >> 3] |= static_cast<uint8_t>(1u << (c & 7));
    }
}

void DocFontTableC::loadUsedCharacters() {
    if (usedCharactersLoaded) return;
    // Returns without setting the flag, so a call made after Attach can still load the set.
    if (fontDataContainer == nullptr || fontDataContainer->GetChunkCount() < 1) return;
    // Set before the read, so a chunk that fails to open or read is not tried again.
    usedCharactersLoaded = 1;
    InputStreamI* stream = fontDataContainer->OpenChunkStream(0);
    if (stream == nullptr) return;
    // Read apart, so that a failing read leaves the set whole.
    BitSetC stored;
    stored.Read(*stream);
    stream->DiscardBuffer();
    // A stored set may be shorter than the 256 codes marked in it.
    if (stored.BitCount() < kUsedCharacterBits) stored.SetSize(kUsedCharacterBits);
    usedCharacters = stored;
}

BitSetC& DocFontTableC::GetUsedCharacters() {
    loadUsedCharacters();
    return usedCharacters;
}

void DocFontTableC::NoteEmbeddedFont() {
    if (embeddedFontSeen) return;
    loadUsedCharacters();
    embeddedFontSeen = 1;
}

}  // namespace dsq
