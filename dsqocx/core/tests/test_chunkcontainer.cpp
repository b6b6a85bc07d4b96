// The chunked container: headers, directories, chunk streams and their
// limits, nested containers, the failures of bad files, documents of the
// test writer in the three codings, and the chunk writer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/chunkcontainer.h"
#include "core/exceptions.h"
#include "core/files.h"
#include "core/model/object.h"
#include "core/streams.h"
#include "core/testsupport/bytebuilder.h"
#include "core/testsupport/containerwriter.h"
#include "core/testsupport/memoryfile.h"
#include "render/testsupport/lzssmemory.h"
#include "render/testsupport/samples.h"

namespace dsq {
namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::ByteBuilder;
using testsupport::MemoryFileC;

// Either signature is accepted as a document's first word. openDocument passes Open the array with
// a count of 2, so an added signature needs that count raised as well.
constexpr uint32_t kSignatures[] = {kDocumentSignature, kDocumentSignature2};

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Opens the container on the file's start, as a document is opened.
void openDocument(ChunkContainerC& container, InputFileC& file) {
    // The rewind puts the file back at its header, so that several containers can be opened on one
    // file in turn after earlier reads have moved its position.
    file.Seek(0, 0);
    container.Open(&file, kSignatures, 2);
}

// Runs the action and demands a CFileException with cause invalidFile and OS error -1. Another
// exception type passes through to the caller, and an action that returns normally is recorded as
// a failure.
template <typename Action>
void expectInvalid(Action action) {
    try {
        action();
        ADD_FAILURE() << "no failure";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::invalidFile);
        EXPECT_EQ(e.m_lOsError, -1);
    }
}

// Up to n bytes of a stream.
Bytes take(InputStreamI& stream, uint32_t n) {
    Bytes out(n);
    // Shrinks the buffer to what Read delivered, so asking for more than a chunk holds shows where
    // it ends: 100 bytes asked of a 6-byte chunk give 6.
    out.resize(stream.Read(out.data(), n));
    return out;
}

// A container made by hand: the header at 0 (a positive count for 4-byte
// entries, else a negative count and the entry size), the chunks' bytes
// one after another, then the directory, whose entries carry each chunk's
// offset and size unless given otherwise, and 0xEE in the bytes past them.
struct HandChunk {
    // The optional values go into the directory only, while the bytes are placed by their real
    // size. With an offset of 5000 the directory points past the file, but the chunk's bytes still
    // lie at 14.
    HandChunk(Bytes bytes, std::optional<uint32_t> offset = {}, std::optional<uint32_t> length = {})
        : bytes(std::move(bytes)), offset(offset), length(length) {}
    Bytes bytes;
    std::optional<uint32_t> offset;
    std::optional<uint32_t> length;
};

// Body and directory grow side by side, and the header is written last because it holds the
// directory's offset, known once the bodies are laid out. Chunks of 3, 5 and 6 bytes with 12-byte
// entries lie at 14, 17 and 22, and the directory starts at 28.
Bytes handMade(uint16_t entrySize, int16_t coding, const std::vector<HandChunk>& chunks,
               uint32_t signature = kDocumentSignature) {
    const auto count = static_cast<int32_t>(chunks.size());
    // Signature, directory offset and count take 12 bytes; the entry size after a negative count
    // takes two more.
    uint32_t at = entrySize == 4 ? 12 : 14;
    ByteBuilder body;
    ByteBuilder directory;
    // The coding leads the directory and is not in the header, which decides when a bad coding is
    // noticed.
    directory.i16(coding);
    for (const HandChunk& c : chunks) {
        directory.u32(c.offset.value_or(at));
        if (entrySize >= 8) directory.u32(c.length.value_or(static_cast<uint32_t>(c.bytes.size())));
        // Entries of 8 bytes or more carry a length. What is left over is filler that a reader has
        // to skip by the entry size: 4 bytes in a 12-byte entry.
        const uint32_t used = entrySize >= 8 ? 8 : 4;
        if (entrySize > used) directory.fill(entrySize - used, 0xEE);
        body.bytes(c.bytes);
        at += static_cast<uint32_t>(c.bytes.size());
    }
    ByteBuilder file;
    file.u32(signature).u32(at);
    if (entrySize == 4)
        file.i32(count);
    else
        file.i32(-count).u16(entrySize);
    return file.bytes(body.data()).bytes(directory.data()).data();
}

// The check gets a container that is not open yet, so the case itself decides when Open runs and
// whether it should fail.
struct ContainerCase {
    const char* name;
    Bytes file;
    std::function<void(ChunkContainerC&, MemoryFileC&)> check;
};

// The rows hold ready-made file bytes. The loop at the end gives each check a fresh file and
// container, so no state passes from one row to the next.
TEST(ChunkContainer, Cases) {
    const Bytes c300 = testsupport::RandomBytes(300, 3);
    const std::vector<ContainerCase> cases = {
        {"32 5E 10 10 opens a document", handMade(4, 0, {{text("abc")}}, kDocumentSignature2),
         [](ChunkContainerC& c, MemoryFileC& f) {
             EXPECT_EQ(f.Bytes()[0], 0x32);
             openDocument(c, f);
             EXPECT_EQ(c.GetChunkCount(), 1);
             EXPECT_EQ(take(*c.OpenChunkStream(0), 3), text("abc"));
         }},
        {"B2 97 E1 69 opens a document", handMade(4, 0, {{text("abc")}}),
         [](ChunkContainerC& c, MemoryFileC& f) {
             EXPECT_EQ(f.Bytes()[0], 0xB2);
             openDocument(c, f);
             EXPECT_EQ(take(*c.OpenChunkStream(0), 3), text("abc"));
         }},
        {"another first word fails before another field is read",
         handMade(4, 0, {{text("abc")}}, 0x69E197B3),
         [](ChunkContainerC& c, MemoryFileC& f) {
             expectInvalid([&] { openDocument(c, f); });
             // A single read that leaves the file at 4 shows that Open stops at the signature. The
             // count keeps -1, the value of a container that is not open.
             EXPECT_EQ(f.reads, 1);
             EXPECT_EQ(f.GetPosition(), 4u);
             EXPECT_EQ(c.GetChunkCount(), -1);
         }},
        {"count -3 with 12-byte entries: offset, length, 4 bytes skipped",
         handMade(12, 0, {{text("one")}, {text("three")}, {text("chunk2")}}),
         [](ChunkContainerC& c, MemoryFileC& f) {
             openDocument(c, f);
             EXPECT_EQ(c.entrySize, 12u);
             ASSERT_EQ(c.GetChunkCount(), 3);
             EXPECT_EQ(c.GetChunkLength(1), 5u);
             // Offsets count from the file's start: 14 after the header, then 14 + 3 = 17 and 17 +
             // 5 = 22. Were the 4 filler bytes not skipped, the second entry would be read from
             // the wrong place.
             EXPECT_EQ(c.chunkOffsets, (std::vector<uint32_t>{14, 17, 22}));
             EXPECT_EQ(c.chunkLengths, (std::vector<uint32_t>{3, 5, 6}));
             EXPECT_EQ(take(*c.OpenChunkStream(2), 100), text("chunk2"));
             EXPECT_EQ(take(*c.OpenChunkStream(0), 100), text("one"));
         }},
        {"a positive count: 4-byte entries, no lengths, no limit",
         handMade(4, 0, {{text("abc")}, {text("def")}}),
         [](ChunkContainerC& c, MemoryFileC& f) {
             openDocument(c, f);
             InputStreamI* s = c.OpenChunkStream(0);
             EXPECT_EQ(c.GetChunkLength(0), 0u);
             EXPECT_TRUE(c.chunkLengths.empty());
             EXPECT_EQ(s->limit, kUnlimited);
             // With no length recorded the stream runs on from chunk 0 into chunk 1. Exactly 6
             // bytes are asked for, since the directory follows them in the file.
             EXPECT_EQ(take(*s, 6), text("abcdef"));
         }},
        {"chunk -1 and chunk count answer null and read nothing",
         handMade(8, 0, {{text("abc")}, {text("def")}}),
         [](ChunkContainerC& c, MemoryFileC& f) {
             openDocument(c, f);
             const int reads = f.reads, seeks = f.seeks;
             EXPECT_EQ(c.OpenChunkStream(-1), nullptr);
             EXPECT_EQ(c.OpenChunkStream(2), nullptr);
             EXPECT_EQ(f.reads, reads);
             EXPECT_EQ(f.seeks, seeks);
             // Only opening a chunk that exists loads the directory, so the refused indexes must
             // leave the offsets empty.
             EXPECT_TRUE(c.chunkOffsets.empty());
         }},
        {"coding 3 fails at the first chunk open, not at Open", handMade(8, 3, {{text("abc")}}),
         [](ChunkContainerC& c, MemoryFileC& f) {
             openDocument(c, f);
             expectInvalid([&] { c.OpenChunkStream(0); });
         }},
        {"an offset beyond the end of the file delivers nothing",
         handMade(8, 0, {{text("abc"), 5000, 0}}),
         [](ChunkContainerC& c, MemoryFileC& f) {
             openDocument(c, f);
             InputStreamI* s = c.OpenChunkStream(0);
             ASSERT_NE(s, nullptr);
             // The recorded length of 0 sets no limit, so it is the file's end that leaves the
             // stream empty. Read answers with a short count, while ReadU8 needs its byte and
             // raises the failure.
             EXPECT_TRUE(take(*s, 10).empty());
             expectInvalid([&] { ReadU8(*s); });
         }},
        {"chunk 2 then chunk 0 answer the same stream, now at chunk 0",
         handMade(8, 0, {{text("zero")}, {text("one")}, {text("two")}}),
         [](ChunkContainerC& c, MemoryFileC& f) {
             openDocument(c, f);
             InputStreamI* two = c.OpenChunkStream(2);
             // Taking one byte leaves the shared stream standing inside chunk 2, a state that
             // opening chunk 0 must replace. A pointer from an earlier open thus follows the
             // latest one.
             EXPECT_EQ(take(*two, 1), text("t"));
             InputStreamI* zero = c.OpenChunkStream(0);
             EXPECT_EQ(zero, two);
             EXPECT_EQ(take(*two, 100), text("zero"));
         }},
        {"a nested container whose first word is not 0 fails",
         handMade(8, 0, {{ByteBuilder().u32(1).u32(0).i32(0).data()}}),
         [](ChunkContainerC& c, MemoryFileC& f) {
             openDocument(c, f);
             ChunkContainerC nested;
             // A nested header has 0 where a document has its signature. The 1 here is refused,
             // and the nested container stays unopened.
             expectInvalid([&] { c.OpenNested(nested, 0); });
             EXPECT_EQ(nested.GetChunkCount(), -1);
         }},
        {"a nested container opens on its own header",
         [] {
             // Chunk 0 holds a nested header whose directory (coding 0, one
             // entry) points at chunk 1's bytes.
             Bytes nested = ByteBuilder().u32(0).u32(14 + 12 + 5).i32(1).data();
             // Nested offsets count from the start of the whole file, not of the nested header.
             // The outer header ends at 14 and the nested one at 26, where the 5 bytes of chunk 1
             // lie; this directory follows at 31.
             Bytes inner = ByteBuilder().i16(0).u32(14 + 12).data();
             // The outer coding 2 does not reach the nested header, directory or chunk, which are
             // stored plainly; the nested directory's own coding 0 governs the read.
             return handMade(8, 2, {{nested}, {text("inner")}, {inner}});
         }(),
         [](ChunkContainerC& c, MemoryFileC& f) {
             openDocument(c, f);
             ChunkContainerC nested;
             c.OpenNested(nested, 0);
             ASSERT_EQ(nested.GetChunkCount(), 1);
             EXPECT_EQ(take(*nested.OpenChunkStream(0), 5), text("inner"));
             // The outer directory has 3 chunks, so 7 names none. That raises nothing, but the
             // nested container loses what it had open.
             c.OpenNested(nested, 7);
             EXPECT_EQ(nested.GetChunkCount(), -1);
         }},
        {"a recorded length of 100 delivers at most 100 stored bytes",
         handMade(8, 0, {{c300, std::nullopt, 100}}),
         [&](ChunkContainerC& c, MemoryFileC& f) {
             // The limit has to hold with a buffer larger than the 100 bytes, with buffer size 0,
             // and with 64 bytes, too few to hold the chunk at once. The file stores 300 bytes, so
             // the cut comes from the recorded length and not from the file's end.
             for (uint32_t size : {512u, 0u, 64u}) {
                 ChunkContainerC buffered(size);
                 openDocument(buffered, f);
                 InputStreamI* s = buffered.OpenChunkStream(0);
                 EXPECT_EQ(take(*s, 1000), Bytes(c300.begin(), c300.begin() + 100)) << size;
                 EXPECT_TRUE(take(*s, 1).empty());
             }
             openDocument(c, f);
         }},
        {"a length of 0 is not recorded: the chunk is unbounded, also after a bounded one",
         handMade(8, 0, {{text("abc")}, {text("defgh"), std::nullopt, 0}}),
         [](ChunkContainerC& c, MemoryFileC& f) {
             openDocument(c, f);
             // Opening the bounded chunk first leaves a limit of its own in the shared stream,
             // which the next open must set back to kUnlimited.
             EXPECT_EQ(take(*c.OpenChunkStream(0), 100), text("abc"));
             InputStreamI* s = c.OpenChunkStream(1);
             EXPECT_EQ(s->limit, kUnlimited);
             EXPECT_EQ(take(*s, 5), text("defgh"));
         }},
        {"a count whose directory does not fit in the file",
         [] {
             Bytes b = handMade(8, 0, {{text("abc")}});
             // Bytes 8 to 11 are the count, low byte first. The fourth is 0xFF already from the
             // count -1, so changing three bytes gives 0xFFFFFC18, which is -1000.
             b[8] = 0x18, b[9] = 0xFC, b[10] = 0xFF;  // count -1000
             return b;
         }(),
         [](ChunkContainerC& c, MemoryFileC& f) {
             openDocument(c, f);
             // Open does not hold the count against the file's size; the 1000 entries of 8 bytes
             // are missed when the directory is read.
             EXPECT_EQ(c.GetChunkCount(), 1000);
             expectInvalid([&] { c.OpenChunkStream(0); });
         }},
        {"the count 0x80000000",
         ByteBuilder().u32(kDocumentSignature).u32(0).u32(0x80000000).u16(8).data(),
         [](ChunkContainerC& c, MemoryFileC& f) { expectInvalid([&] { openDocument(c, f); }); }},
        {"an entry size below 4 fails when the directory is read",
         ByteBuilder().u32(kDocumentSignature).u32(14).i32(-1).u16(3).i16(0).u16(14).u8(0).data(),
         [](ChunkContainerC& c, MemoryFileC& f) {
             // The 5 bytes of the directory, coding and one 3-byte entry, are all in the file, so
             // the failure comes from the entry size, too small for a 4-byte offset.
             openDocument(c, f);
             expectInvalid([&] { c.OpenChunkStream(0); });
         }},
        {"a header cut short", ByteBuilder().u32(kDocumentSignature).u32(14).u16(0xFFFF).data(),
         [](ChunkContainerC& c, MemoryFileC& f) {
             // Two of the count's four bytes are there. They must not be taken for a count, so the
             // container still reports -1.
             expectInvalid([&] { openDocument(c, f); });
             EXPECT_EQ(c.GetChunkCount(), -1);
         }},
        {"a directory offset beyond the file",
         ByteBuilder().u32(kDocumentSignature).u32(4000).i32(1).u32(0).data(),
         [](ChunkContainerC& c, MemoryFileC& f) {
             // Open succeeds because it does not go to the directory at 4000; the first chunk open
             // does.
             openDocument(c, f);
             expectInvalid([&] { c.OpenChunkStream(0); });
         }},
        {"ReadChunkObject outside the directory", handMade(8, 0, {{text("abc")}}),
         [](ChunkContainerC& c, MemoryFileC& f) {
             openDocument(c, f);
             ObjectC object;
             // Index 1 equals the chunk count. OpenChunkStream answers null for such an index, but
             // ReadChunkObject raises.
             expectInvalid([&] { c.ReadChunkObject(object, 1); });
             c.ReadChunkObject(object, 0);
         }},
    };
    for (const ContainerCase& k : cases) {
        SCOPED_TRACE(k.name);
        MemoryFileC file(k.file);
        ChunkContainerC container;
        try {
            // A file failure that a check does not expect becomes a test failure below, so the
            // remaining rows still run. A fatal ASSERT inside a check likewise ends only that
            // lambda.
            k.check(container, file);
        } catch (const CFileException& e) {
            ADD_FAILURE() << "file failure, cause " << e.m_cause;
        }
    }
}

TEST(ChunkContainer, DetachForgetsTheFile) {
    MemoryFileC file(handMade(8, 0, {{text("abc")}}));
    ChunkContainerC container;
    openDocument(container, file);
    ASSERT_NE(container.OpenChunkStream(0), nullptr);
    container.Detach();
    EXPECT_EQ(container.GetChunkCount(), -1);
    EXPECT_EQ(container.OpenChunkStream(0), nullptr);
    EXPECT_EQ(container.chunkStream, nullptr);
    // Opened again, it reads the new file's directory.
    MemoryFileC other(handMade(8, 0, {{text("xy")}, {text("zz")}}));
    // Chunk 1 exists in the second file only, so a one-entry directory left over from the first
    // could not answer it.
    openDocument(container, other);
    EXPECT_EQ(take(*container.OpenChunkStream(1), 10), text("zz"));
}

// The seven-chunk document of the test writer: chunk 0, then six tables.
struct Sample {
    // Kept beside the encoded bytes because it holds the chunks' plain contents, which the reads
    // are compared with.
    testsupport::ContainerLayout layout;
    Bytes bytes;
};

Sample sample(int16_t coding) {
    Sample s{testsupport::SampleDocument(coding, testsupport::SampleText(3000, 9), 1500), {}};
    s.bytes = testsupport::ContainerBytes(s.layout);
    return s;
}

TEST(ChunkContainer, TestWriterDocumentsReadBackInEveryCoding) {
    for (int16_t coding : {0, 1, 2}) {
        const Sample s = sample(coding);
        MemoryFileC file(s.bytes);
        for (uint32_t bufferSize : {512u, 0u}) {
            SCOPED_TRACE(testing::Message() << "coding " << coding << ", buffer " << bufferSize);
            ChunkContainerC document(bufferSize);
            openDocument(document, file);
            ASSERT_EQ(document.GetChunkCount(), 7);
            const Bytes& first = s.layout.chunks[0].bytes;
            // Just the chunk's own size is asked for, so this does not test where chunk 0 ends;
            // the nested chunks below are asked for 10 bytes more.
            EXPECT_EQ(take(*document.OpenChunkStream(0), static_cast<uint32_t>(first.size())),
                      first);
            for (int32_t t = 1; t <= 6; ++t) {
                // A new container for each table starts unopened, so the coding of 0 checked below
                // cannot be left over from the table before.
                ChunkContainerC table(bufferSize);
                document.OpenNested(table, t);
                const auto& layout = *s.layout.chunks[static_cast<size_t>(t)].nested;
                // Table t holds t chunks, with 8-byte entries when t is odd and 12-byte ones when
                // it is even. Table 4 thus has 4 chunks and 4 bytes to skip in each entry.
                ASSERT_EQ(table.GetChunkCount(), t);
                EXPECT_EQ(table.entrySize, t % 2 == 1 ? 8u : 12u);
                EXPECT_EQ(table.coding, 0);  // the directory is read on the first open
                // Going from the last chunk to the first makes the opens jump backwards, so simply
                // reading on from the previous chunk cannot pass by chance.
                for (int32_t c = t - 1; c >= 0; --c) {
                    const Bytes& want = layout.chunks[static_cast<size_t>(c)].bytes;
                    InputStreamI* stream = table.OpenChunkStream(c);
                    EXPECT_EQ(table.coding, coding);
                    // Getting just the wanted bytes, although 10 more are asked for, shows that
                    // the stream stops at the chunk's end in each coding.
                    EXPECT_EQ(take(*stream, static_cast<uint32_t>(want.size()) + 10), want)
                        << "table " << t << " chunk " << c;
                }
            }
        }
    }
}

// Both containers move the position of one file while each keeps its own stream. A refill that
// trusted the position left by its own last read would pick up bytes from the other chunk's place.
TEST(ChunkContainer, TwoContainersOfOneFileReadAlternately) {
    for (int16_t coding : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "coding " << coding);
        const Sample s = sample(coding);
        MemoryFileC file(s.bytes);
        ChunkContainerC document(512);
        openDocument(document, file);
        ChunkContainerC table(512);
        document.OpenNested(table, 3);
        InputStreamI* top = document.OpenChunkStream(0);
        InputStreamI* inner = table.OpenChunkStream(2);
        const Bytes& wantTop = s.layout.chunks[0].bytes;
        const Bytes& wantInner = s.layout.chunks[3].nested->chunks[2].bytes;
        Bytes gotTop, gotInner;
        // The piece sizes run 1, 4, 13, 40, 121, 364, 392, 476, 27 and so on, which mixes small
        // and large reads at shifting places in the 512-byte buffers. The + 1 keeps a piece from
        // being 0, which would read nothing.
        for (uint32_t piece = 1; gotTop.size() < wantTop.size(); piece = piece * 3 % 701 + 1) {
            Bytes a = take(*top, piece);
            gotTop.insert(gotTop.end(), a.begin(), a.end());
            if (gotInner.size() < wantInner.size()) {
                Bytes b = take(*inner, piece);
                gotInner.insert(gotInner.end(), b.begin(), b.end());
            }
        }
        // The last piece can run past the end of chunk 0, so the surplus is cut off. gotInner is
        // compared uncut: its stream has to stop at the chunk's end by itself.
        gotTop.resize(wantTop.size());
        EXPECT_EQ(gotTop, wantTop);
        EXPECT_EQ(gotInner, wantInner);
    }
}

TEST(ChunkContainer, LzwDataThatIsInvalidIsNotSupported) {
    // Clear, then the undefined code 258 with no code before it.
    testsupport::ContainerLayout layout;
    // Coding 0 makes the writer store the four bytes unchanged; the patch below then declares them
    // to be LZW data.
    layout.coding = 0;
    layout.entrySize = 8;
    layout.chunks.push_back(testsupport::DataChunk({0x00, 0x05, 0x06, 0x04}));
    testsupport::WrittenContainer written;
    Bytes bytes = testsupport::ContainerBytes(layout, &written);
    // The directory starts with its 16-bit coding, low byte first, so one byte turns 0 into 1
    // while the entry's offset and length stay as written.
    bytes[written.directoryOffset] = 1;  // the directory's coding
    MemoryFileC file(bytes);
    ChunkContainerC container;
    openDocument(container, file);
    InputStreamI* stream = container.OpenChunkStream(0);
    // Opening the stream succeeds. The bad data is met during the read, and the exception is of
    // another class than the CFileException of a damaged directory.
    EXPECT_THROW(take(*stream, 10), CNotSupportedException);
}

class ChunkWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        name_ = (std::filesystem::temp_directory_path() / "dsqwriterXXXXXX").string();
        // mkstemp replaces the six X characters inside name_ and creates the file, so name_ is the
        // real path from here on. The descriptor is closed because DiskFileC opens the file again
        // by name.
        const int fd = mkstemp(name_.data());
        ASSERT_GE(fd, 0);
        close(fd);
        ASSERT_TRUE(file_.Open(name_.c_str(), DiskFileC::modeReadWrite, nullptr));
    }
    void TearDown() override {
        file_.Close();
        std::remove(name_.c_str());
    }
    // Reads the whole file and leaves its position at the end. Bytes still buffered in a writer
    // are not included, so EndChunk has to come first.
    Bytes contents() {
        Bytes bytes(static_cast<size_t>(file_.GetLength()));
        file_.Seek(0, win::File::begin);
        file_.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return bytes;
    }
    std::string name_;
    DiskFileC file_;
};

TEST_F(ChunkWriterTest, AppendsAndSetsChunksAtTheEndOfTheFile) {
    ChunkWriterC writer(file_, 0, 512);
    // -2 is neither a chunk index nor the -1 that asks for appending, so it would show that
    // BeginChunk had stored nothing.
    int32_t first = -2, fourth = -2;
    // Index -1 appends, which gives 0 in an empty directory. A given index, such as 3 below, sets
    // that entry and fills the gap before it.
    OutputStreamI* s = writer.BeginChunk(&first, -1);
    WriteBytes(*s, text("hello world").data(), 11);
    // The buffered bytes of the open chunk go out before the next one starts.
    EXPECT_EQ(writer.BeginChunk(&fourth, 3), s);
    WriteBytes(*s, text("four").data(), 4);
    writer.EndChunk();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(fourth, 3);
    // Entries 1 and 2 are zeros that stand for no chunk. Entry 3 starts at 11, right after the 11
    // bytes of the first chunk.
    EXPECT_EQ(writer.chunkOffsets, (std::vector<uint32_t>{0, 0, 0, 11}));
    EXPECT_EQ(writer.chunkLengths, (std::vector<uint32_t>{11, 0, 0, 4}));
    EXPECT_EQ(writer.currentChunk, -1);
    EXPECT_EQ(contents(), text("hello worldfour"));
}

TEST_F(ChunkWriterTest, CodingTwoRecordsTheCodedLengths) {
    const Bytes a = testsupport::SampleText(5000, 4), b = testsupport::SampleText(700, 5);
    ChunkWriterC writer(file_, 2, 512);
    OutputStreamI* s = writer.BeginChunk(nullptr, -1);
    EXPECT_EQ(s->codingKind, 2u);
    s->WriteLarge(a.data(), static_cast<uint32_t>(a.size()));
    // Ends the open chunk and begins the next on the same stream object, so s stays in use for
    // both.
    writer.BeginChunk(nullptr, -1);
    s->WriteLarge(b.data(), static_cast<uint32_t>(b.size()));
    writer.EndChunk();
    const Bytes all = contents();
    ASSERT_EQ(writer.chunkOffsets.size(), 2u);
    // The chunks lie end to end, so the second offset equals the first length. The lengths count
    // coded bytes, not the 5000 and 700 that were written to the stream.
    EXPECT_EQ(writer.chunkOffsets[1], writer.chunkLengths[0]);
    EXPECT_EQ(all.size(), writer.chunkLengths[0] + writer.chunkLengths[1]);
    // Each chunk is decoded on its own, from its first byte to its recorded end, so the second may
    // not depend on data coded for the first.
    EXPECT_EQ(testsupport::LzssDecode(all.data(), writer.chunkLengths[0]), a);
    EXPECT_EQ(testsupport::LzssDecode(all.data() + writer.chunkOffsets[1], writer.chunkLengths[1]),
              b);
    ChunkWriterC none(file_, 1, 0);
    // For coding 1 there is no stream to write to. The null answer means that a caller has to
    // check the result before writing.
    EXPECT_EQ(none.BeginChunk(nullptr, -1), nullptr);
}

}  // namespace
}  // namespace dsq
