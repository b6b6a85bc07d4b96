// The page entry, the page label, the page record and the content loaded
// on demand.
#include <win/system.h>

#include "core/chunkcontainer.h"
#include "core/exceptions.h"
#include "core/model/docpage.h"
#include "core/model/object.h"
#include "core/model/pagelist.h"
#include "core/objects/graphicstate/graphicstate.h"
#include "core/objects/objectfactory.h"
#include "core/streams.h"
#include "fonts/docfontlist.h"

namespace dsq {

namespace {

// Reads and writes page entries, and loads a page's objects only when they are first needed.
// ReadEntry marks the page as waiting; a later LoadContent, called directly or through Write,
// LoadAll, GetObjectCount or GetObject, reads the records of all pages waiting on the same chunk.
// Objects are owned by the page, except shared resources, which belong to the document's resource
// list and are use-counted. The contentLoaded flag ties this together: once it is set, LoadContent
// returns at once.
constexpr uint16_t kEntryBase = 12;
constexpr uint8_t kNoTextHint = 0x01;
constexpr uint8_t kWideText = 0x02;

char labelChar(uint32_t v) {
    return static_cast<char>(v % 224 + 32);
}

}  // namespace

void DocPageC::ReadEntry(InputStreamI& stream) {
    contentLoaded = false;
    uint16_t size = 0;
    uint32_t w = 0;
    uint32_t h = 0;
    uint16_t chunk = 0;
    ReadU16(stream, size);
    if (size < kEntryBase) ThrowInvalidFile();
    ReadU32(stream, w);
    ReadU32(stream, h);
    ReadU16(stream, chunk);
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    // Goes through int16_t to keep the sign: a stored 0xFFFF becomes -1, no chunk.
    contentChunk = static_cast<int16_t>(chunk);
    // Counts down the bytes of L not yet read. With L = 21, 9 remain; the flags leave 8, the label
    // length 6, and a label of 6 bytes leaves 0. An entry that ends before the label leaves the
    // label member as it was.
    uint32_t remaining = size - kEntryBase;
    textHint = true;
    wideText = false;
    if (remaining > 0) {
        const uint8_t flags = ReadU8(stream);
        textHint = (flags & kNoTextHint) == 0;
        wideText = (flags & kWideText) != 0;
        --remaining;
    }
    if (remaining > 0) {
        if (remaining < 2) ThrowInvalidFile();
        uint16_t n = 0;
        ReadU16(stream, n);
        remaining -= 2;
        if (n > remaining) ThrowInvalidFile();
        ReadText(stream, n, label);
        labelFromFile = true;
        remaining -= n;
    }
    // The page record and text descriptor lie outside L, so the stream must stand exactly at its
    // end before they are read.
    if (remaining > 0) stream.Skip(remaining);
    pageRecord.Read(stream);
    text.ReadDescriptor(stream);
}

void DocPageC::WriteEntry(OutputStreamI& stream) {
    if (label.empty()) MakeLabel();
    // Set after MakeLabel, which clears it: once written, the label is the one the file holds.
    labelFromFile = true;
    const auto n = static_cast<uint16_t>(label.size());
    // 15 is the base of 12, one byte of flags and two of label length; a label of 6 bytes gives
    // 21.
    WriteU16(stream, static_cast<uint16_t>(n + 15));
    WriteU32(stream, static_cast<uint32_t>(width));
    WriteU32(stream, static_cast<uint32_t>(height));
    WriteU16(stream, static_cast<uint16_t>(contentChunk));
    WriteU8(stream,
            static_cast<uint8_t>((textHint ? 0 : kNoTextHint) | (wideText ? kWideText : 0)));
    WriteU16(stream, n);
    WriteBytes(stream, label.data(), n);
    pageRecord.Write(stream);
    text.WriteDescriptor(stream);
}

const std::string& DocPageC::GetLabel() {
    if (label.empty()) MakeLabel();
    return label;
}

void DocPageC::MakeLabel() {
    const auto self = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this));
    const uint32_t ticks = win::GetTickCount();
    const auto owner = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(document));
    label.clear();
    // Each value is reduced to one character by labelChar: 300 % 224 + 32 is 108, "l". The label
    // is likely to differ between pages but is not checked against others.
    for (uint32_t v : {self, self >> 8, ticks, ticks >> 8, owner}) label += labelChar(v);
    label += '.';
    labelFromFile = false;
}

namespace {

constexpr uint16_t kFirstTag = 0xE000;

// One use less of a shared resource, or the object destroyed.
void dropObject(GraphicObjectI* object) {
    if (object->IsDefined()) {
        if (auto* state = dynamic_cast<GraphicStateI*>(object)) {
            // The count stops at 0, and the resource itself is not destroyed here.
            if (state->useCount > 0) --state->useCount;
            return;
        }
    }
    object->Delete();
}

// Steps over a record nobody waits for: its objects are read and dropped.
void passOver(InputStreamI& stream, DocPageListC* document) {
    uint16_t count = 0;
    ReadU16(stream, count);
    for (uint16_t k = 0; k < count; ++k) {
        uint16_t value = 0;
        ReadU16(stream, value);
        // An index has no record after it and took no use here, so there is nothing to undo.
        if (value < kFirstTag) continue;
        // Records carry no length, so the only way past an object is to read it in full.
        CreateObjectByTag(document, value, stream, nullptr)->Delete();
    }
}

// The pages of a pass that a failure kept from their records.
void markDamaged(const std::vector<DocPageC*>& waiting) {
    for (DocPageC* page : waiting) {
        // Pages read before the failure are complete and stay undamaged; null slots belong to
        // records nobody waits for.
        if (page == nullptr || page->contentLoaded) continue;
        page->damaged = true;
        page->contentLoaded = true;
    }
}

}  // namespace

DocPageC::~DocPageC() {
    ReleaseContent();
}

void DocPageC::Read(InputStreamI& stream) {
    uint16_t count = 0;
    ReadU16(stream, count);
    // Drops the earlier objects and resets groupCount, so that reading a page again does not add
    // to them.
    ReleaseContent();
    content.reserve(count);
    for (uint16_t k = 0; k < count; ++k) {
        uint16_t value = 0;
        ReadU16(stream, value);
        GraphicObjectI* object = nullptr;
        if (value >= kFirstTag) {
            object = CreateObjectByTag(document, value, stream, this);
            // A resource given inline is shared like one given by index.
            if (object->IsDefined() && document != nullptr)
                object = document->GetFonts().FindOrAddFont(object);
        } else {
            if (document == nullptr) ThrowInvalidFile();
            object = document->GetFonts().GetFont(value);
            if (object == nullptr) ThrowInvalidFile();
        }
        // Stored before the next element is read, so that if a later one throws, ReleaseContent
        // still finds this object.
        content.push_back(object);
        object->SetOwner(this, 3);
        if (object->classTag == kTagGroup) ++groupCount;
    }
    // Set only after the last element; markDamaged recognises a page cut short by the flag still
    // being false.
    contentLoaded = true;
}

void DocPageC::Write(OutputStreamI& stream) {
    // Without this a page still waiting for its record would be written with a count of 0.
    LoadContent();
    WriteU16(stream, static_cast<uint16_t>(content.size()));
    for (GraphicObjectI* object : content) {
        auto* state = object->IsDefined() ? dynamic_cast<GraphicStateI*>(object) : nullptr;
        if (state != nullptr) {
            WriteU16(stream, state->resourceIndex);
            continue;
        }
        WriteU16(stream, object->classTag);
        object->Write(stream);
    }
}

void DocPageC::LoadContent() {
    if (contentLoaded) return;
    ChunkContainerC* table = document != nullptr ? document->GetReadTable(1) : nullptr;
    if (document == nullptr || !document->tablesOpen || table == nullptr || contentChunk < 0 ||
        placeInChunk < 0) {
        // A page that cannot be loaded now counts as loaded with what it holds, so a call before
        // the tables are open is not retried later unless the flag is cleared again, as ReadEntry
        // does.
        contentLoaded = true;
        return;
    }
    std::vector<DocPageC*> waiting;
    for (DocPageC* other : document->pages) {
        if (other->contentLoaded || other->contentChunk != contentChunk || other->placeInChunk < 0)
            continue;
        const auto place = static_cast<size_t>(other->placeInChunk);
        // Slots follow the order of records in the chunk. With pages waiting at places 0 and 2,
        // slot 1 stays null and its record is passed over to reach the third.
        if (place >= waiting.size()) waiting.resize(place + 1, nullptr);
        waiting[place] = other;
    }
    InputStreamI* stream = nullptr;
    try {
        // The directory is read on first use and may fail too.
        stream = table->OpenChunkStream(contentChunk);
        if (stream == nullptr) ThrowInvalidFile();
        for (DocPageC* page : waiting) {
            if (page == nullptr)
                passOver(*stream, document);
            else
                page->Read(*stream);
        }
    } catch (const CFileException&) {
        markDamaged(waiting);
    } catch (const CNotSupportedException&) {
        markDamaged(waiting);
    }
    if (stream != nullptr) stream->DiscardBuffer();
}

void DocPageC::ReleaseContent() {
    // Objects go in reverse of the order in which they were read.
    for (auto it = content.rbegin(); it != content.rend(); ++it) dropObject(*it);
    content.clear();
    groupCount = 0;
}

void DocPageC::LoadAll(uint32_t value) {
    // Returning here leaves contentLoaded alone, whereas LoadContent would mark the page loaded
    // without reading it.
    if (document == nullptr || !document->tablesOpen) return;
    LoadContent();
    text.Load();
    for (GraphicObjectI* object : content) object->LoadChunkData(value);
}

int32_t DocPageC::GetObjectCount() {
    LoadContent();
    return static_cast<int32_t>(content.size());
}

GraphicObjectI* DocPageC::GetObject(int32_t i) {
    LoadContent();
    if (i < 0 || static_cast<size_t>(i) >= content.size()) return nullptr;
    return content[static_cast<size_t>(i)];
}

}  // namespace dsq
