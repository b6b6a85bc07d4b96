// The document part of the DSQ test writer.
#include "core/testsupport/documentwriter.h"

#include <algorithm>

#include "core/model/docinfo.h"
#include "core/model/docpage.h"
#include "core/model/object.h"
#include "core/objects/objectframe.h"
#include "core/streams.h"
#include "core/testsupport/bytebuilder.h"
#include "core/testsupport/dsqrecords.h"
#include "fonts/docfontlist.h"

namespace dsq::testsupport {

namespace {

// Turns a TestDocument, a plain description of pages and resources, into the bytes of a whole
// file. DocumentRecordBytes makes the record for chunk 0, and DocumentLayout puts it in front of
// the tables that hold texts, page contents and resource blocks. DocumentBytes then has the
// container part write that layout. The record and the tables are made from the same description
// in separate passes, so chunk numbers, text lengths and the block size have to agree between
// them.
std::vector<uint8_t> streamBytes(const MemoryOutputStreamC& out) {
    return {out.Data(), out.Data() + out.Size()};
}

// Chunks 0 .. the highest chunk named, each the concatenation of the
// pieces given for it in order.
std::vector<ChunkLayout> chunksOf(
    const std::vector<std::pair<int32_t, std::vector<uint8_t>>>& pieces) {
    // Starting at 0 gives at least one chunk, empty when there are no pieces. Pieces for 2, 2 and
    // 3 give four chunks: 0 and 1 empty, 2 with both its pieces joined, 3 with one.
    int32_t last = 0;
    for (const auto& [chunk, bytes] : pieces) last = std::max(last, chunk);
    std::vector<ChunkLayout> chunks(static_cast<size_t>(last + 1));
    for (const auto& [chunk, bytes] : pieces) {
        if (chunk < 0) continue;
        auto& target = chunks[static_cast<size_t>(chunk)].bytes;
        target.insert(target.end(), bytes.begin(), bytes.end());
    }
    return chunks;
}

}  // namespace

// Width and height are whole units and become 16.16 here, so 612 is stored as 40108032.
TestPage MakeTestPage(int32_t width, int32_t height, std::string label, int16_t contentChunk,
                      int16_t textChunk, std::string text, bool wide) {
    TestPage p;
    p.width = width << 16;
    p.height = height << 16;
    p.label = std::move(label);
    p.contentChunk = contentChunk;
    p.textChunk = textChunk;
    p.text = std::move(text);
    p.wide = wide;
    return p;
}

TestDocument ThreePageDocument(int16_t coding) {
    TestDocument d;
    d.coding = coding;
    // The first two pages share content chunk 5 and text chunk 2, so their records stand one after
    // the other there; the third page has chunks of its own.
    d.pages = {MakeTestPage(612, 792, "i", 5, 2, "first page"),
               MakeTestPage(612, 792, "ii", 5, 2, "second"),
               MakeTestPage(792, 612, "", 6, 3, "third")};
    return d;
}

TestDocument ContentDocument(int16_t coding) {
    TestDocument d = ThreePageDocument(coding);
    d.pages.push_back(MakeTestPage(612, 792, "iv", 7, 4, "four"));
    const Bytes line = Tagged(kTagLine, LineRecord({}, {1 << 16, 1 << 16}));
    // A bare 16-bit value and a tagged record count as one element each. elementCount is set by
    // hand and must be changed together with elements.
    d.pages[0].elements = ByteBuilder().u16(0x0004).bytes(line).data();
    d.pages[0].elementCount = 2;
    d.pages[1].elements = ByteBuilder().bytes(line).u16(0x0002).data();
    d.pages[1].elementCount = 2;
    d.pages[2].elements = Tagged(kTagDrawMode, {7});
    d.pages[2].elementCount = 1;
    for (uint8_t k = 0; k < 6; ++k) d.resources.push_back(Tagged(kTagDrawMode, {k}));
    return d;
}

// Wide text has two counts, characters and then bytes: "four" gives 4, 8 and eight bytes of text,
// 12 bytes in all. An empty text is its zero count alone, wide or not.
std::vector<uint8_t> TextRecord(const std::string& text, bool wide) {
    ByteBuilder b;
    b.u16(static_cast<uint16_t>(text.size()));
    if (text.empty()) return b.data();
    if (!wide) {
        b.text(text);
        return b.data();
    }
    b.u16(static_cast<uint16_t>(text.size() * 2));
    // The cast to an unsigned byte keeps a character such as 0xE9 as 0x00E9; a signed char would
    // widen to 0xFFE9.
    for (char c : text) b.u16(static_cast<uint8_t>(c));
    return b.data();
}

std::vector<uint8_t> DocumentRecordBytes(const TestDocument& document) {
    MemoryOutputStreamC out;
    DocumentInfoC info;
    // One wide page is enough to set the flag for the document; each page also keeps its own.
    info.wideText = std::any_of(document.pages.begin(), document.pages.end(),
                                [](const TestPage& p) { return p.wide; });
    info.Write(out);
    DocFontListC fonts;
    fonts.entryCount = static_cast<int32_t>(document.resources.size());
    // Must be the block size by which DocumentLayout cuts the resources, and firstChunk 0 fits its
    // block numbers, which start at 0.
    fonts.entriesPerBlock = kResourcesPerBlock;
    fonts.firstChunk = 0;
    fonts.WriteHeader(out);
    WriteU16(out, static_cast<uint16_t>(document.skipped.size()));
    WriteBytes(out, document.skipped.data(), static_cast<uint32_t>(document.skipped.size()));
    WriteU16(out, static_cast<uint16_t>(document.pages.size()));
    // Counts characters, not bytes, over all pages and does not start again with a new text chunk.
    // The texts "first page", "second" and "third" start at 0, 10 and 16.
    uint32_t start = 0;
    for (size_t i = 0; i < document.pages.size(); ++i) {
        const TestPage& spec = document.pages[i];
        DocPageC page(static_cast<int32_t>(i));
        page.width = spec.width;
        page.height = spec.height;
        page.label = spec.label;
        page.contentChunk = spec.contentChunk;
        page.textHint = spec.textHint;
        page.wideText = spec.wide;
        page.pageRecord.deviceUnitX = page.pageRecord.value3 = 1 << 16;
        page.pageRecord.deviceUnitY = page.pageRecord.value4 = 1 << 16;
        page.text.chunkIndex = spec.textChunk;
        page.text.start = start;
        page.text.startKnown = true;
        page.text.length = static_cast<uint16_t>(spec.text.size());
        start += page.text.length;
        MemoryOutputStreamC entry;
        page.WriteEntry(entry);
        std::vector<uint8_t> bytes = streamBytes(entry);
        if (spec.label.empty()) {
            // No label: an entry of length 13, the flags only.
            ByteBuilder b;
            // The new length 13 replaces the first two bytes and counts itself, so 11 bytes follow
            // from the old entry. Its bytes 13 and 14 are dropped, as labelEnd is 15 for a label
            // of size 0, and the rest is kept.
            b.u16(13);
            b.bytes({bytes.begin() + 2, bytes.begin() + 13});
            const size_t labelEnd = 2 + 13 + page.label.size();
            b.bytes({bytes.begin() + static_cast<std::ptrdiff_t>(labelEnd), bytes.end()});
            bytes = b.data();
        }
        WriteBytes(out, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    WriteU16(out, document.endMark);
    return streamBytes(out);
}

ContainerLayout DocumentLayout(const TestDocument& document) {
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> texts;
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> records;
    for (const TestPage& page : document.pages) {
        // A negative chunk number means that the page has no record of this kind.
        if (page.textChunk >= 0)
            texts.emplace_back(page.textChunk, TextRecord(page.text, page.wide));
        if (page.contentChunk >= 0) {
            ByteBuilder b;
            b.u16(page.elementCount).bytes(page.elements);
            records.emplace_back(page.contentChunk, b.data());
        }
    }
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> blocks;
    for (size_t first = 0; first < document.resources.size(); first += kResourcesPerBlock) {
        // The last block may be short, so each block starts with its own count.
        const size_t end = std::min(document.resources.size(), first + kResourcesPerBlock);
        ByteBuilder b;
        b.u16(static_cast<uint16_t>(end - first));
        for (size_t k = first; k < end; ++k) b.bytes(document.resources[k]);
        blocks.emplace_back(static_cast<int32_t>(first / kResourcesPerBlock), b.data());
    }
    // The order fixes the chunk numbers in the document: texts in 1, contents in 2, resources in
    // 3, then three tables with one empty chunk each.
    const std::vector<ChunkLayout> tables[6] = {chunksOf(texts),  chunksOf(records),
                                                chunksOf(blocks), {ChunkLayout{}},
                                                {ChunkLayout{}},  {ChunkLayout{}}};
    ContainerLayout layout;
    layout.coding = document.coding;
    layout.chunks.push_back(DataChunk(DocumentRecordBytes(document)));
    // The limit of 6 keeps the index inside tables; a smaller tableCount leaves out the last ones.
    for (int32_t t = 0; t < std::min(document.tableCount, 6); ++t) {
        ContainerLayout table;
        table.signature = kNestedSignature;
        table.coding = document.coding;
        table.entrySize = 8;
        table.chunks = tables[t];
        layout.chunks.push_back(NestedChunk(std::move(table)));
    }
    return layout;
}

std::vector<uint8_t> DocumentBytes(const TestDocument& document) {
    return ContainerBytes(DocumentLayout(document));
}

}  // namespace dsq::testsupport
