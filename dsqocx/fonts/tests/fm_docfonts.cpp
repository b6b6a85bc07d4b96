// The document's resource list and font table on containers of the DSQ test
// writer: headers, resource and font blocks read on demand (each chunk
// opened once, counted at the file), merging, binding of font states, the
// used-character set, and the resolution of font entries between the
// document's PFR data, the installed face and a substitute.
#include <afx/dc.h>
#include <fonttest.h>
#include <gtest/gtest.h>
#include <win/dc.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/bitset.h"
#include "core/chunkcontainer.h"
#include "core/exceptions.h"
#include "core/model/object.h"
#include "core/objects/graphicstate/fills.h"
#include "core/objects/graphicstate/pens.h"
#include "core/objects/segments.h"
#include "core/streams.h"
#include "core/testsupport/bytebuilder.h"
#include "core/testsupport/containerwriter.h"
#include "core/testsupport/memoryfile.h"
#include "fonts/docfontlist.h"
#include "fonts/fontmanager.h"
#include "fonts/fontstate.h"
#include "fonts/tests/fm_support.h"
#include "fonts/textengine.h"
#include "render/port/testsupport/recordingport.h"

namespace {

using namespace dsq;
using Bytes = std::vector<uint8_t>;
using qvtest::PrivateFontConfig;
using testsupport::ByteBuilder;

// Builds small documents in memory and checks how the resource list and the font table read them
// on demand, merge new entries and choose the font to draw with. Helpers write resource blocks,
// font blocks and headers; Document packs them into a container of three chunks, opens it and
// attaches the list. The file records where it was sought to, and by counting seeks to a chunk's
// offset the tests prove that a block or font is read once. The later tests realise font states on
// a real device context with a font manager that counts its work.
constexpr uint32_t kSignatures[] = {kDocumentSignature, kDocumentSignature2};

// A memory file that keeps the offsets it was sought to.
class SeekingFile : public testsupport::MemoryFileC {
  public:
    using MemoryFileC::MemoryFileC;
    uint64_t Seek(int64_t offset, uint32_t origin) override {
        // Absolute seeks alone are noted, since Document::opened compares them with the chunks'
        // absolute offsets.
        if (origin == 0) targets.push_back(static_cast<uint64_t>(offset));
        return MemoryFileC::Seek(offset, origin);
    }
    std::vector<uint64_t> targets;
};

Bytes written(ObjectC& object) {
    return testsupport::Written(object);
}

// A resource block: u16 n, then each object's tag and record.
Bytes resourceBlock(const std::vector<ObjectC*>& objects) {
    ByteBuilder b;
    b.u16(static_cast<uint16_t>(objects.size()));
    // The block takes over the objects it is given and deletes each one once it is written, so
    // callers can pass new objects inline. The cast to a reference throws if an object has no
    // class tag to write.
    for (ObjectC* o : objects) {
        b.u16(dynamic_cast<GraphicObjectI&>(*o).classTag).bytes(written(*o));
        delete o;
    }
    return b.data();
}

struct FontRecord {
    FontDescriptorC description;
    uint16_t dataChunk;
};

// A font block: u16 n, then each description and its data chunk.
Bytes fontBlock(std::vector<FontRecord> fonts) {
    ByteBuilder b;
    b.u16(static_cast<uint16_t>(fonts.size()));
    // The data chunk number follows each description: 0xFFFF stands for no font data, and a number
    // with bit 15 set is likewise not offered for loading.
    for (FontRecord& f : fonts) b.bytes(written(f.description)).u16(f.dataChunk);
    return b.data();
}

FontDescriptorC face(const char* name, int16_t weight = 400) {
    return FontDescriptorC(name, weight, false, false, false, kCharSetAnsi, 0, 0, 0, 0);
}

// The width serves as an identity: pens built with different widths are unequal, and a test can
// tell from the width which record it got back.
PenResourceC* pen(int32_t width) {
    return new PenResourceC(kPenSolid, width * kFixedOne, {1, 2, 3});
}

FontStateC* stateOf(uint16_t fontId) {
    // A state as it stands in a document: it names its font by id and gets the description from
    // the font table when it is bound.
    auto* s = new FontStateC;
    s->fontId = fontId;
    return s;
}

Bytes header(uint16_t count, uint16_t perBlock, uint16_t first, uint16_t fonts,
             uint16_t fontsPerBlock) {
    // Each part opens with its length in bytes, not counting the length word: 6 for the three
    // resource words and 4 for the two font words.
    return ByteBuilder()
        .u16(6)
        .u16(count)
        .u16(perBlock)
        .u16(first)
        .u16(4)
        .u16(fonts)
        .u16(fontsPerBlock)
        .data();
}

// A document of three chunks: the header bytes, table 2 and table 3, every
// container of the coding; the list read from it and attached.
class Document {
  public:
    Document(const Bytes& headers, std::vector<Bytes> table2, std::vector<Bytes> table3,
             int16_t coding = 0, DocPageListC* owner = nullptr)
        : list(owner) {
        testsupport::ContainerLayout layout;
        layout.coding = coding;
        layout.chunks.push_back(testsupport::DataChunk(headers));
        // Chunk 1 of the outer container becomes table 2 and chunk 2 becomes table 3. The chunks
        // are moved out of the parameters, which are not used again.
        for (std::vector<Bytes>* table : {&table2, &table3}) {
            testsupport::ContainerLayout nested;
            nested.signature = kNestedSignature;
            nested.coding = coding;
            nested.entrySize = 8;
            for (Bytes& c : *table) nested.chunks.push_back(testsupport::DataChunk(std::move(c)));
            layout.chunks.push_back(testsupport::NestedChunk(std::move(nested)));
        }
        file = std::make_unique<SeekingFile>(testsupport::ContainerBytes(layout));
        file->Seek(0, 0);
        top.Open(file.get(), kSignatures, 2);
        top.OpenNested(tables[0], 1);
        top.OpenNested(tables[1], 2);
        // The header gives the counts and block sizes that turn an index into a chunk, and the
        // tables attached next supply those chunks.
        list.ReadHeader(*top.OpenChunkStream(0));
        list.Attach(&tables[0], &tables[1]);
        // The directories read now, so that later seeks are the chunks'.
        for (ChunkContainerC& t : tables) t.GetChunkLength(0);
        file->targets.clear();
    }

    // How often chunk c of table 2 or 3 was opened.
    int opened(int table, int32_t c) const {
        // Tables are numbered 2 and 3 as in the document, hence the shift by 2. Opening a chunk
        // seeks to its start, so the number of such seeks is the number of openings.
        const uint64_t at = tables[table - 2].chunkOffsets[static_cast<size_t>(c)];
        return static_cast<int>(std::count(file->targets.begin(), file->targets.end(), at));
    }

    // Members are destroyed from last to first, so the list goes before the tables it is attached
    // to, and the containers go before the file they read from.
    std::unique_ptr<SeekingFile> file;
    ChunkContainerC top;
    ChunkContainerC tables[2];
    DocFontListC list;
};

TEST(DocFontHeaders, ReadSkippedAndRefused) {
    struct Case {
        Bytes bytes;
        bool valid;
        int32_t count = 0, perBlock = 0, first = 0, fonts = 0, fontsPerBlock = 0;
    };
    const Case cases[] = {
        {header(0, 0, 0, 0, 0), true, 0, 0, 0, 0, 0},
        {header(700, 512, 3, 2, 64), true, 700, 512, 3, 2, 64},
        // Longer headers: the extra bytes skipped.
        {ByteBuilder()
             .u16(10)
             .u16(5)
             .u16(8)
             .u16(1)
             .u32(0xEEEEEEEE)
             .u16(8)
             .u16(3)
             .u16(2)
             .u32(0xDDDDDDDD)
             .data(),
         true, 5, 8, 1, 3, 2},
        // Counts without block sizes are a malformed document.
        {header(1, 0, 0, 0, 0), false},
        {header(0, 0, 0, 1, 0), false},
    };
    for (const Case& c : cases) {
        Bytes bytes = c.bytes;
        // A marker after the header: reading it back below proves that the extra bytes of a longer
        // header were skipped, and nothing beyond them.
        bytes.push_back(0x5A);
        MemoryInputStreamC in(bytes.data(), static_cast<uint32_t>(bytes.size()));
        DocFontListC list;
        if (!c.valid) {
            EXPECT_THROW(list.ReadHeader(in), CFileException);
            continue;
        }
        list.ReadHeader(in);
        EXPECT_EQ(ReadU8(in), 0x5A);
        EXPECT_EQ(list.Count(), c.count);
        EXPECT_EQ(list.entriesPerBlock, c.perBlock);
        EXPECT_EQ(list.firstChunk, c.first);
        EXPECT_EQ(list.fontTable.Count(), c.fonts);
        EXPECT_EQ(list.fontTable.fontsPerBlock, c.fontsPerBlock);
        // Writing gives the short form with lengths 6 and 4 whatever the length that was read, so
        // the extra bytes of the long header are not carried over.
        MemoryOutputStreamC out;
        list.WriteHeader(out);
        EXPECT_EQ(Bytes(out.Data(), out.Data() + out.Size()),
                  header(static_cast<uint16_t>(c.count), static_cast<uint16_t>(c.perBlock),
                         static_cast<uint16_t>(c.first), static_cast<uint16_t>(c.fonts),
                         static_cast<uint16_t>(c.fontsPerBlock)));
    }
}

TEST(DocFontList, AnEmptyListHasNoEntries) {
    Document doc(header(0, 0, 0, 0, 0), {}, {});
    EXPECT_EQ(doc.list.GetFont(0), nullptr);
    EXPECT_EQ(doc.list.fontTable.GetFont(0), nullptr);
    // With a count of 0 both lookups must answer null from the header alone, without touching the
    // file.
    EXPECT_TRUE(doc.file->targets.empty());
}

class DocFontBlocks : public testing::TestWithParam<int16_t> {};

TEST_P(DocFontBlocks, AWholeBlockIsReadOnceWhenFirstAskedFor) {
    // With 512 entries per block and the first block in chunk 2, entry 700 is in block 700 / 512 =
    // 1, thus chunk 3, at place 188. Asking for it fills slots 512 to 711 and leaves block 0
    // unread.
    std::vector<ObjectC*> first, second;
    for (int32_t k = 0; k < 512; ++k) first.push_back(pen(k));
    for (int32_t k = 0; k < 200; ++k) second.push_back(pen(512 + k));
    Document doc(header(712, 512, 2, 0, 0), {{}, {}, resourceBlock(first), resourceBlock(second)},
                 {}, GetParam());

    auto* p = dynamic_cast<PenResourceC*>(doc.list.GetFont(700));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, 700 * kFixedOne);
    EXPECT_EQ(p->useCount, 1);
    EXPECT_EQ(p->resourceIndex, 700);
    EXPECT_EQ(doc.opened(2, 3), 1);
    EXPECT_EQ(doc.opened(2, 2), 0);
    for (uint16_t i = 512; i < 712; ++i) EXPECT_NE(doc.list.entries[i], nullptr) << i;
    EXPECT_EQ(doc.list.entries[511], nullptr);

    // Entry 701 came in with the same block, so the file must see no further seek.
    const size_t seeks = doc.file->targets.size();
    auto* q = dynamic_cast<PenResourceC*>(doc.list.GetFont(701));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->width, 701 * kFixedOne);
    EXPECT_EQ(doc.file->targets.size(), seeks);
    EXPECT_EQ(doc.list.GetEntry(700), p);
    // Looking the entry up again adds no use; the count stays at the one it got when it was read.
    EXPECT_EQ(p->useCount, 1);
    // The count itself is the first index out of range. It and 0xFFFF give null instead of reading
    // a block.
    EXPECT_EQ(doc.list.GetFont(712), nullptr);
    EXPECT_EQ(doc.list.GetFont(0xFFFF), nullptr);
    EXPECT_EQ(dynamic_cast<PenResourceC*>(doc.list.GetFont(3))->width, 3 * kFixedOne);
    EXPECT_EQ(doc.opened(2, 2), 1);
}

// Runs the block test under two container codings, as reading on demand must not depend on how the
// chunks are coded.
INSTANTIATE_TEST_SUITE_P(Codings, DocFontBlocks, testing::Values(int16_t{0}, int16_t{2}));

TEST(DocFontList, OnlyResourcesBelowTheCountAreKept) {
    // Block 0 holds a line segment (no resource) at index 1; block 1 holds
    // one object more than the count leaves room for.
    Document doc(header(6, 4, 1, 0, 0),
                 {{},
                  resourceBlock({pen(0), new LineSegmentC, new FillResourceC, stateOf(0xFFFF)}),
                  resourceBlock({pen(4), pen(5), pen(6)})},
                 {});
    EXPECT_NE(doc.list.GetEntry(0), nullptr);
    // An object that is not a resource leaves its slot null and still takes up an index, so the
    // fill resource after it stays at 2.
    EXPECT_EQ(doc.list.GetEntry(1), nullptr);
    EXPECT_NE(dynamic_cast<FillResourceC*>(doc.list.GetEntry(2)), nullptr);
    auto* own = dynamic_cast<FontStateC*>(doc.list.GetEntry(3));
    ASSERT_NE(own, nullptr);
    // Font id 0xFFFF names no font, so the state stays without an entry and keeps its own
    // description.
    EXPECT_EQ(own->GetFontEntry(), nullptr);
    EXPECT_EQ(dynamic_cast<PenResourceC*>(doc.list.GetEntry(5))->width, 5 * kFixedOne);
    EXPECT_EQ(doc.list.GetEntry(6), nullptr);
    // The third pen of block 1 would be entry 6. It is dropped, and the vector does not grow past
    // the count in the header.
    EXPECT_EQ(doc.list.entries.size(), 6u);
}

TEST(DocFontList, ABadBlockIsAnInvalidFile) {
    const Bytes whole = resourceBlock({pen(0), pen(1)});
    // Two bytes less cut into the second pen and leave the first one whole, so the block fails
    // halfway through.
    const Bytes cut(whole.begin(), whole.end() - 2);
    Document doc(header(2, 2, 0, 0, 0), {cut}, {});
    // The list owns what it is handed, also when the search fails.
    EXPECT_THROW(doc.list.FindOrAddFont(pen(9)), CFileException);
    // What was read before the failure stays; the slot after it fails again.
    EXPECT_NE(doc.list.GetEntry(0), nullptr);
    EXPECT_THROW(doc.list.GetEntry(1), CFileException);
    // The failed addition appended nothing.
    EXPECT_EQ(doc.list.Count(), 2);
    // The second document is cut nowhere; here it is the class tag that no object answers to.
    Document unknown(header(2, 2, 0, 0, 0), {ByteBuilder().u16(1).u16(0xE123).data()}, {});
    EXPECT_THROW(unknown.list.GetEntry(0), CFileException);
}

TEST(DocFontList, NewResourcesMergeWithTheLast1024) {
    DocFontListC list;
    // The widths all differ, so no pen merges with an earlier one and the index equals the width.
    // With 1100 entries the last 1024 are 76 to 1099, which is why 76 and 75 are tried below as
    // the two sides of the limit.
    for (int32_t k = 0; k < 1100; ++k) ASSERT_NE(list.FindOrAddFont(pen(k)), nullptr);
    ASSERT_EQ(list.Count(), 1100);
    auto* shared = dynamic_cast<PenResourceC*>(list.GetEntry(1090));
    EXPECT_EQ(shared->useCount, 1);
    EXPECT_EQ(shared->resourceIndex, 1090);

    // Equal to an entry within reach: that entry, one more use; the new
    // object goes (the leak checker watches).
    EXPECT_EQ(list.FindOrAddFont(pen(1090)), shared);
    EXPECT_EQ(shared->useCount, 2);
    EXPECT_EQ(list.FindOrAddFont(pen(76)), list.GetEntry(76));
    EXPECT_EQ(list.Count(), 1100);
    // Further back: appended.
    PenResourceC* far = pen(75);
    EXPECT_EQ(list.FindOrAddFont(far), far);
    EXPECT_EQ(list.Count(), 1101);
    EXPECT_EQ(far->resourceIndex, 1100);
    EXPECT_EQ(far->useCount, 1);
    // A private copy is counted from 0.
    const std::unique_ptr<PenResourceC> original(pen(5000));
    auto* copy = static_cast<PenResourceC*>(original->Clone());
    // A clone starts with the special private count instead of a number of uses. Adding it must
    // replace that mark by 1, not add to it.
    ASSERT_EQ(copy->useCount, kPrivateUse);
    EXPECT_EQ(list.FindOrAddFont(copy), copy);
    EXPECT_EQ(copy->useCount, 1);
    EXPECT_TRUE(copy->IsDefined());
    // Another class with equal values does not match.
    auto* styled = new StyledPenResourceC;
    styled->style = kPenSolid;
    styled->width = 7 * kFixedOne;
    styled->colour = {1, 2, 3};
    EXPECT_EQ(list.FindOrAddFont(styled), styled);
}

TEST(DocFontList, FontStatesAreBoundToTheFontTable) {
    DocFontListC list;
    auto* a = new FontStateC(face("Liberation Sans"), 10 * kFixedOne, 0, 0, kFixedOne);
    EXPECT_EQ(list.FindOrAddFont(a), a);
    DocFontEntryC* entry = a->GetFontEntry();
    ASSERT_NE(entry, nullptr);
    // The first face gets font id 0, its position in the font table, and the state is given that
    // same id.
    EXPECT_EQ(entry->fontId, 0);
    EXPECT_EQ(a->GetFontId(), 0);
    EXPECT_EQ(entry->useCount, 1);
    EXPECT_EQ(list.fontTable.GetFont(0), entry);
    // Takes one use off by hand, so that the count of 2 checked below stands for the two states
    // bound to this entry. Without this line it would be 3.
    entry->AddUse(-1);

    // An equal state: the first one.
    EXPECT_EQ(list.FindOrAddFont(new FontStateC(*a)), a);
    EXPECT_EQ(a->useCount, 2);
    // Another size of the same face: a second resource, the same font.
    auto* b = new FontStateC(face("Liberation Sans"), 20 * kFixedOne, 0, 0, kFixedOne);
    list.FindOrAddFont(b);
    EXPECT_EQ(b->GetFontEntry(), entry);
    EXPECT_EQ(entry->useCount, 2);
    // A new face: font id 1, equal to its index.
    auto* c = new FontStateC(face("DejaVu Sans", 700), 10 * kFixedOne, 0, 0, kFixedOne);
    list.FindOrAddFont(c);
    EXPECT_EQ(c->GetFontId(), 1);
    EXPECT_EQ(list.fontTable.Count(), 2);
    // Three resources share two fonts: the two sizes of Liberation Sans are separate states bound
    // to one font entry.
    EXPECT_EQ(list.Count(), 3);
    // A state played from document data marks its entry embedded.
    FontDescriptorC played = face("Test Sans PFR");
    played.flags = kFontPlayed;
    auto* d = new FontStateC(played, 10 * kFixedOne, 0, 0, kFixedOne);
    list.FindOrAddFont(d);
    EXPECT_EQ(d->GetFontEntry()->CarriesFont(), 1u);
    EXPECT_EQ(list.fontTable.embeddedFontSeen, 1u);
}

TEST(DocFontList, StatesReadFromBlocksTakeTheirFontsDescription) {
    // Font blocks in chunks 0 and 1, the resources from chunk 2 on.
    Document doc(
        header(3, 3, 2, 3, 2),
        {fontBlock({{face("Liberation Serif"), 0xFFFF}, {face("Liberation Mono"), 0x8000}}),
         fontBlock({{face("DejaVu Sans"), 0xFFFF}}),
         resourceBlock({stateOf(1), stateOf(0), stateOf(9)})},
        {});
    // Resource 0 names font 1, the second record of the first font block, so one lookup reads the
    // resource block and then font chunk 0. The state, stored without a description, takes over
    // that of Liberation Mono.
    auto* s = dynamic_cast<FontStateC*>(doc.list.GetFont(0));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->GetFontEntry(), nullptr);
    EXPECT_EQ(s->description.faceName, "Liberation Mono");
    EXPECT_EQ(s->GetFontEntry()->useCount, 1);
    EXPECT_EQ(s->GetFontEntry()->fontId, -1);
    // Data chunk 0x8000: the document does not carry the font.
    EXPECT_EQ(s->GetFontEntry()->CarriesFont(), 0u);
    EXPECT_EQ(doc.opened(2, 0), 1);
    // Asked again: bound already, nothing read.
    const size_t seeks = doc.file->targets.size();
    EXPECT_EQ(doc.list.GetFont(0), s);
    EXPECT_EQ(doc.file->targets.size(), seeks);
    EXPECT_EQ(s->GetFontEntry()->useCount, 1);
    // Font 2 lies in the second font block.
    auto* t = dynamic_cast<FontStateC*>(doc.list.GetFont(2));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetFontEntry(), nullptr);  // font 9 is past the count
    EXPECT_EQ(doc.list.fontTable.GetFont(2)->description.faceName, "DejaVu Sans");
    // With two fonts per block, font 2 is the first of block 1. That chunk is opened when font 2
    // is asked for, and the resource chunk is not opened again.
    EXPECT_EQ(doc.opened(2, 1), 1);
    EXPECT_EQ(doc.opened(2, 2), 1);
    EXPECT_EQ(doc.list.fontTable.GetFont(-1), nullptr);
}

TEST(DocFontTable, UsedCharactersLoadOnceAndGrowTo256) {
    // A stored set of 8 bits.
    BitSetC small(8);
    // Bits 0 and 2 of a set that is shorter than needed. They must survive the growth to 256 bits.
    small.Bytes()[0] = 0x05;
    Document doc(header(0, 0, 0, 0, 0), {}, {written(small)});
    DocFontTableC& table = doc.list.fontTable;
    BitSetC& used = table.GetUsedCharacters();
    EXPECT_EQ(used.BitCount(), 256);
    EXPECT_EQ(used.Bytes()[0], 0x05);
    // Length -1 takes the text up to its terminator, while length 1 below marks z and leaves q
    // out. A character c sets bit c % 8 of byte c / 8, read as unsigned: 0xFF is bit 7 of byte 31
    // and 0x80 is bit 0 of byte 16.
    doc.list.MarkUsedCharacters("\xFF\x80 A", -1);
    doc.list.MarkUsedCharacters("zq", 1);
    EXPECT_EQ(used.Bytes()[31], 0x80);
    EXPECT_EQ(used.Bytes()[16], 0x01);
    EXPECT_EQ(used.Bytes()[4], 0x01);
    EXPECT_EQ(used.Bytes()['A' / 8], 1 << ('A' % 8));
    EXPECT_EQ(used.Bytes()['z' / 8], 1 << ('z' % 8));
    EXPECT_EQ(used.Bytes()['q' / 8] & (1 << ('q' % 8)), 0);
    // Called twice to show that embeddedFontSeen is a mark and not a counter, and that neither
    // call reads the stored set again.
    table.NoteEmbeddedFont();
    table.NoteEmbeddedFont();
    EXPECT_EQ(&table.GetUsedCharacters(), &used);
    EXPECT_EQ(doc.opened(3, 0), 1);
    EXPECT_EQ(table.embeddedFontSeen, 1u);
    // Without a font data table the set stays as it is.
    DocFontTableC alone;
    alone.MarkUsedCharacters("a", 1);
    EXPECT_EQ(alone.GetUsedCharacters().BitCount(), 256);
    alone.NoteEmbeddedFont();
    // With no table to read from, the set is not marked as loaded, though it already has its full
    // 256 bits.
    EXPECT_EQ(alone.usedCharactersLoaded, 0u);
}

// A font manager that counts substitutions and face checks.
class CountingManager : public FontManagerC {
  public:
    CountingManager() : FontManagerC(nullptr, 0, 0) {}
    // Both overrides count the call and then run the base class, so the tests see real font
    // choices together with how often they were asked for.
    int32_t IsFaceAvailable(RealizationMemo** memo, const FontDescriptorC& d) override {
        ++faceChecks;
        return FontManagerC::IsFaceAvailable(memo, d);
    }
    void FindSubstitute(RealizationMemo** memo, FontDescriptorC& d, FontDescriptorC& out) override {
        ++substitutions;
        FontManagerC::FindSubstitute(memo, d, out);
    }
    int faceChecks = 0;
    int substitutions = 0;
};

// 96 dpi: 0.75 points per pixel.
constexpr PortPlacement kScreen{0, 0, 0xC000, 0xC000, kFixedOne};

class DocFonts
    : public fonttest::WithFonts<PrivateFontConfig::Liberation | PrivateFontConfig::DejaVu> {
  protected:
    void SetUp() override {
        manager = std::make_unique<CountingManager>();
        dc.CreateCompatibleDC(nullptr);
    }
    void TearDown() override {
        // GDI does not delete a font that is selected in a device context, so a stock font takes
        // its place before the handles are released.
        dc.SelectStockObject(win::SYSTEM_FONT);
        for (win::HFONT f : fonts) win::DeleteObject(f);
    }
    // Realises the state and answers the face selected.
    std::string realize(const FontStateC& state) {
        // The handle is kept until TearDown, because the font is to stay selected in the context
        // while its face name is read and afterwards.
        const win::HFONT f = state.RealizeFont(dc, kScreen);
        EXPECT_TRUE(f);
        fonts.push_back(f);
        return fonttest::faceOf(dc.m_hDC);
    }
    Bytes usedBytes() {
        BitSetC used(256);
        // Marks codes 32 to 126, the printable ASCII characters.
        for (int c = 32; c < 127; ++c) used.Bytes()[c / 8] |= static_cast<uint8_t>(1 << (c % 8));
        return written(used);
    }

    std::unique_ptr<CountingManager> manager;
    afx::Dc dc;
    std::vector<win::HFONT> fonts;
};

TEST_F(DocFonts, TheDocumentsFontIsPlayedTheInstalledFaceUsedAndAMissingOneReplaced) {
    // Stops here when the font data is missing; the checks below would otherwise fail for want of
    // input.
    ASSERT_FALSE(fmtest::fixturePfr().empty());
    FontStateC* own = new FontStateC(face("Liberation Sans"), 9 * kFixedOne, 0, 0, kFixedOne);
    // Seven resources, four per block from chunk 1 on: entries 0 to 3 are in the first block and 4
    // to 6 in the second. The three fonts fit in one block in chunk 0. Only the first names a data
    // chunk, number 1 of table 3, and the other two must be found installed or replaced.
    Document doc(header(7, 4, 1, 3, 8),
                 {fontBlock({{face("Test Sans PFR"), 1},
                             {face("DejaVu Sans"), 0xFFFF},
                             {face("Futura Medium"), 0xFFFF}}),
                  resourceBlock({stateOf(0), own, pen(1), new FillResourceC}),
                  resourceBlock({stateOf(1), stateOf(2), pen(2)})},
                 {usedBytes(), fmtest::fixturePfr()});

    auto* played = dynamic_cast<FontStateC*>(doc.list.GetFont(0));
    ASSERT_NE(played, nullptr);
    DocFontEntryC* entry = played->GetFontEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->CarriesFont(), 1u);
    // The face name comes from the context after selection, so it proves that the document's own
    // data was loaded and is what GDI draws with.
    EXPECT_EQ(realize(*played), "Test Sans PFR");
    EXPECT_EQ(entry->played, 1u);
    EXPECT_EQ(entry->description.flags & kFontPlayed, kFontPlayed);
    // The chunk number is wiped once the data has been offered, so the second realisation below
    // finds nothing to load and the chunk stays at one opening.
    EXPECT_EQ(entry->dataChunk, 0xFFFF);
    EXPECT_EQ(entry->needsSubstitute, 0u);
    EXPECT_EQ(doc.opened(3, 1), 1);
    EXPECT_EQ(doc.opened(3, 0), 1);
    EXPECT_EQ(doc.list.fontTable.embeddedFontSeen, 1u);
    EXPECT_EQ(realize(*played), "Test Sans PFR");
    EXPECT_EQ(doc.opened(3, 1), 1);
    // Its metrics are the played font's.
    FontMetricsC m, direct;
    played->GetMetrics(m);
    // Asks the manager directly with the same description, size and scale. Equal heights and all
    // 256 equal widths show that the state measured the played font and not a substitute.
    manager->GetMetrics(nullptr, entry->description, played->size, played->scale, direct, true);
    EXPECT_GT(m.height, 0);
    EXPECT_EQ(m.height, direct.height);
    EXPECT_EQ(std::vector<Fixed>(m.widths, m.widths + 256),
              std::vector<Fixed>(direct.widths, direct.widths + 256));
    // The drawing port measures its font state through the same road.
    RecordingPortC port;
    played->Draw(port);
    EXPECT_EQ(port.fontSize, played->size);
    EXPECT_EQ(port.GetFontMetrics().height, m.height);
    EXPECT_EQ(port.GetFontMetrics().widths[int{'W'}], m.widths[int{'W'}]);

    auto* installed = dynamic_cast<FontStateC*>(doc.list.GetFont(4));
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(realize(*installed), "DejaVu Sans");
    // An installed face is used as it is: no substitute is wanted and none is made.
    EXPECT_EQ(installed->GetFontEntry()->needsSubstitute, 0u);
    EXPECT_EQ(installed->GetFontEntry()->substitute, nullptr);

    auto* missing = dynamic_cast<FontStateC*>(doc.list.GetFont(5));
    ASSERT_NE(missing, nullptr);
    const std::string replaced = realize(*missing);
    // Which face takes its place depends on the matcher, so the test asks just for some other face
    // with a name.
    EXPECT_NE(replaced, "Futura Medium");
    EXPECT_FALSE(replaced.empty());
    DocFontEntryC* third = missing->GetFontEntry();
    EXPECT_EQ(third->needsSubstitute, 1u);
    ASSERT_NE(third->substitute, nullptr);
    // From here on the entry answers with the substitute's description in place of its own.
    EXPECT_EQ(third->EffectiveDescription().faceName, third->substitute->faceName);
    // Three font entries and one substitution: neither the played nor the installed font asked for
    // one.
    EXPECT_EQ(manager->substitutions, 1);

    // The state with its own description goes to the font manager.
    auto* unbound = dynamic_cast<FontStateC*>(doc.list.GetFont(1));
    ASSERT_NE(unbound, nullptr);
    // The state was stored with id 0xFFFF or no bound entry, so its own description decides and
    // the font table has no part in it.
    EXPECT_EQ(unbound->GetFontEntry(), nullptr);
    EXPECT_EQ(realize(*unbound), "Liberation Sans");
    // Table 3's used-character set was read once in all.
    EXPECT_EQ(doc.opened(3, 0), 1);
}

TEST_F(DocFonts, RefusedDataIsOfferedOnceAndTheSubstituteMadeOnce) {
    // Bytes that are no font, so the player refuses them although the record claims to carry one.
    Bytes garbage(300, 0xA5);
    Document doc(header(1, 1, 1, 2, 2),
                 {fontBlock({{face("Qv Missing Face"), 1}, {face("Qv Other Face"), 0x8000}}),
                  resourceBlock({stateOf(0)})},
                 {usedBytes(), garbage});
    auto* state = dynamic_cast<FontStateC*>(doc.list.GetFont(0));
    ASSERT_NE(state, nullptr);
    DocFontEntryC* entry = state->GetFontEntry();
    EXPECT_EQ(entry->CarriesFont(), 1u);
    // Two realisations and one metrics request make three uses of the entry. The counters below
    // must still show one opening of the data, one face check and one substitution, since the
    // outcome is kept in the entry.
    realize(*state);
    realize(*state);
    FontMetricsC m;
    state->GetMetrics(m);
    EXPECT_GT(m.height, 0);
    EXPECT_EQ(entry->played, 0u);
    // The entry carried a font before the first use. The refusal clears its chunk number, so it
    // now counts as a font without data.
    EXPECT_EQ(entry->CarriesFont(), 0u);
    EXPECT_EQ(entry->dataChunk, 0xFFFF);
    EXPECT_EQ(entry->needsSubstitute, 1u);
    EXPECT_EQ(manager->substitutions, 1);
    EXPECT_EQ(manager->faceChecks, 1);
    EXPECT_EQ(doc.opened(3, 1), 1);
    // The refused data must leave no font behind in the engine's list.
    EXPECT_TRUE(GetFontEngine()->loadedFonts.empty());

    // A record whose data chunk has bit 15 set is never offered.
    DocFontEntryC* other = doc.list.fontTable.GetFont(1);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->CarriesFont(), 0u);
    FontStateC temporary(other->description, 12 * kFixedOne, 0, 0, kFixedOne);
    // Binds a state on the stack to the entry by hand, as the document holds no resource that
    // names font 1.
    temporary.AttachFontEntry(other, false);
    temporary.GetMetrics(m);
    // The number stays as it was read, whereas the refused font's was wiped: this data was not
    // offered at all.
    EXPECT_EQ(other->dataChunk, 0x8000);
    EXPECT_EQ(other->played, 0u);
    EXPECT_EQ(doc.opened(3, 1), 1);
    // The second entry needs a substitute of its own, which brings the total from 1 to 2.
    EXPECT_EQ(manager->substitutions, 2);
}

}  // namespace
