// The document part of the DSQ test writer: a document described page by
// page is laid out as a container, chunk 0 the document record (the
// information record, the resource list's two headers, a skipped block,
// the page entries, the end mark) and chunks 1 to 6 the tables: page texts
// in table 0, page records in table 1, resource blocks of 512 entries in
// table 2. Records go through their own Write where there is one.
#ifndef DSQ_CORE_TESTSUPPORT_DOCUMENTWRITER_H
#define DSQ_CORE_TESTSUPPORT_DOCUMENTWRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "core/testsupport/containerwriter.h"

namespace dsq::testsupport {

struct TestPage {
    // 16.16 page size.
    int32_t width = 612 << 16;
    int32_t height = 792 << 16;
    std::string label;
    // Chunks of table 1 (record) and table 0 (text); -1 none.
    int16_t contentChunk = -1;
    int16_t textChunk = -1;
    bool textHint = true;
    // Wide pages store their text as 16-bit units of the given bytes.
    bool wide = false;
    std::string text;
    // The page record's elements after its u16 count (resource indexes
    // and tagged objects), and the count.
    std::vector<uint8_t> elements;
    uint16_t elementCount = 0;
};

struct TestDocument {
    int16_t coding = 2;
    std::vector<TestPage> pages;
    // Each resource as its tag and record.
    std::vector<std::vector<uint8_t>> resources;
    // The skipped block after the resource headers.
    std::vector<uint8_t> skipped;
    uint16_t endMark = 0x7456;
    // Chunks of the document container after chunk 0 (6: all tables).
    int32_t tableCount = 6;
};

inline constexpr uint32_t kResourcesPerBlock = 512;

// A page of the size in points, with its label, chunks and text.
TestPage MakeTestPage(int32_t width, int32_t height, std::string label, int16_t contentChunk,
                      int16_t textChunk, std::string text, bool wide = false);
// Three pages: 612 x 792 "i" and "ii" sharing content chunk 5 and text
// chunk 2, then 792 x 612 without label in chunks 6 and 3.
TestDocument ThreePageDocument(int16_t coding = 2);
// The three pages with content, and a fourth in chunks 7 and 4: page 0
// holds resource 4 and a line, page 1 a line and resource 2, page 2 a
// drawing mode given inline, page 3 nothing; resources 0 to 5 are drawing
// modes 0 to 5.
TestDocument ContentDocument(int16_t coding = 2);

// Chunk 0's bytes.
std::vector<uint8_t> DocumentRecordBytes(const TestDocument& document);
// The container layout and its bytes.
ContainerLayout DocumentLayout(const TestDocument& document);
std::vector<uint8_t> DocumentBytes(const TestDocument& document);

// The u16-counted 8-bit text record of a page, or a wide one (u16 n, u16
// byte count m, m bytes of 16-bit units).
std::vector<uint8_t> TextRecord(const std::string& text, bool wide);

}  // namespace dsq::testsupport

#endif
