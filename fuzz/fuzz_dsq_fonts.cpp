// The document fonts of a DSQ document from hostile bytes. First the bytes
// are the resource list's and font table's headers, then u16 n and n bytes
// of a font block, u16 m and m bytes of a resource block, and the rest the
// stored used-character set; the blocks become chunks 0 and 1 of table 2,
// the set chunk 0 of table 3 (plain containers recording lengths, in a
// memory file). Every entry the headers count is asked for, font states
// measured (no font manager: through their entries), copies merged back,
// fonts looked up and characters marked. Then the same bytes are a run of
// records, each after a selector byte: a font state, a font descriptor or a
// text style; states and styles written, read back and compared. Reading
// ends normally or with the invalid-file failure, which the document's
// opening code catches as the harness does.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/chunkcontainer.h"
#include "core/exceptions.h"
#include "core/model/object.h"
#include "core/streams.h"
#include "core/testsupport/memoryfile.h"
#include "fonts/docfontlist.h"
#include "fonts/fontmanager.h"
#include "fonts/fontstate.h"
#include "fonts/textstyle.h"

namespace {

using namespace dsq;
using Bytes = std::vector<uint8_t>;

[[noreturn]] void fail() {
    std::abort();
}

void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Appends a nested container (signature 0, 8-byte entries, plain) of the
// chunks; answers where its header starts.
uint32_t appendTable(Bytes& file, const std::vector<Bytes>& chunks) {
    const auto start = static_cast<uint32_t>(file.size());
    Bytes offsets;
    file.resize(file.size() + 14);
    for (const Bytes& c : chunks) {
        put32(offsets, static_cast<uint32_t>(file.size()));
        put32(offsets, static_cast<uint32_t>(c.size()));
        file.insert(file.end(), c.begin(), c.end());
    }
    Bytes header;
    put32(header, 0);
    put32(header, static_cast<uint32_t>(file.size()));
    put32(header, static_cast<uint32_t>(-static_cast<int32_t>(chunks.size())));
    put16(header, 8);
    std::copy(header.begin(), header.end(), file.begin() + start);
    put16(file, 0);
    file.insert(file.end(), offsets.begin(), offsets.end());
    return start;
}

// u16 n, then up to n bytes of what is left.
Bytes piece(const uint8_t*& at, const uint8_t* end) {
    if (end - at < 2) return {};
    const size_t n = std::min<size_t>(at[0] | at[1] << 8, static_cast<size_t>(end - at - 2));
    at += 2;
    Bytes out(at, at + n);
    at += n;
    return out;
}

Bytes written(ObjectC& object) {
    MemoryOutputStreamC out;
    object.Write(out);
    return {out.Data(), out.Data() + out.Size()};
}

template <typename T>
void readBack(T& object, const Bytes& bytes) {
    MemoryInputStreamC in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    in.SetShortReadInvalid(true);
    try {
        object.Read(in);
    } catch (...) {
        fail();
    }
    if (in.available + in.limit != 0) fail();
}

void document(const uint8_t* data, size_t size) {
    MemoryInputStreamC in(data, static_cast<uint32_t>(size));
    in.SetShortReadInvalid(true);
    DocFontListC list;
    list.ReadHeader(in);
    const uint8_t* at = data + (size - (in.available + in.limit));
    const uint8_t* end = data + size;
    const Bytes fonts = piece(at, end);
    const Bytes resources = piece(at, end);
    const Bytes used(at, end);

    Bytes bytes;
    const uint32_t table2 = appendTable(bytes, {fonts, resources});
    const uint32_t table3 = appendTable(bytes, {used});
    testsupport::MemoryFileC file(std::move(bytes));
    ChunkContainerC tables[2];
    const uint32_t nested = kNestedSignature;
    file.Seek(table2, 0);
    tables[0].Open(&file, &nested, 1);
    file.Seek(table3, 0);
    tables[1].Open(&file, &nested, 1);
    list.Attach(&tables[0], &tables[1]);

    DocFontTableC& table = list.GetFontTable();
    const int32_t count = std::min(list.Count(), 256);
    for (int32_t i = 0; i < count; ++i) {
        GraphicObjectI* entry = list.GetFont(static_cast<uint16_t>(i));
        if (entry == nullptr) continue;
        if (auto* state = dynamic_cast<FontStateC*>(entry)) {
            FontMetricsC metrics;
            state->GetMetrics(metrics);
            state->PrepareFont();
            if (state->GetFontEntry() != nullptr &&
                state->GetFontId() != static_cast<uint16_t>(state->GetFontEntry()->fontId))
                fail();
        }
        // Merging a copy back: the entry itself, or an equal earlier one.
        if (i < 16 && table.Count() <= 1024) {
            auto* copy = static_cast<GraphicObjectI*>(entry->Clone());
            if (copy != nullptr && list.FindOrAddFont(copy) == nullptr) fail();
        }
    }
    for (int32_t f = 0; f < std::min(table.Count(), 256); ++f) {
        if (DocFontEntryC* e = table.GetFont(static_cast<int16_t>(f))) e->AddUse(-1);
    }
    const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 512));
    list.MarkUsedCharacters(text.c_str(), -1);
    list.MarkUsedCharacters(text.data(), static_cast<int32_t>(text.size()));
    table.NoteEmbeddedFont();
    if (table.GetUsedCharacters().BitCount() < 256) fail();
    MemoryOutputStreamC out;
    list.WriteHeader(out);
}

void records(const uint8_t* data, size_t size) {
    MemoryInputStreamC in(data, static_cast<uint32_t>(size));
    in.SetShortReadInvalid(true);
    while (in.available + in.limit != 0) {
        switch (ReadU8(in) % 3) {
            case 0: {
                FontStateC state;
                state.Read(in);
                FontStateC back;
                readBack(back, written(state));
                if (!back.IsEqual(state) || back.angle != state.angle) fail();
                break;
            }
            case 1: {
                FontDescriptorC descriptor;
                descriptor.Read(in);
                break;
            }
            default: {
                TextStyleC style;
                style.Read(in);
                const Bytes first = written(style);
                TextStyleC back;
                readBack(back, first);
                if (written(back) != first) fail();
                TextAttributes attributes;
                back.GetTextAttributes(attributes);
                if (attributes.bold > 1 || attributes.openFlag & ~8u) fail();
                attributes.Release();
                break;
            }
        }
    }
}

template <typename Read>
void guarded(Read read) {
    try {
        read();
    } catch (const CFileException& e) {
        if (e.m_cause != CFileException::invalidFile) fail();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    guarded([&] { document(data, size); });
    guarded([&] { records(data, size); });
    return 0;
}
