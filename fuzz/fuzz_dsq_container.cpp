// The chunked container read from hostile bytes. The input is a document
// file: it is opened with both document signatures, with chunk streams of
// 512 bytes for inputs of even length and unbuffered ones for odd; every
// chunk is opened and read (up to 1 MB), then chunk 0 and chunk i + 1 are
// opened and read a little so that the one chunk stream is moved about,
// and chunk i is opened as a nested container whose chunks are read the
// same way. Reads end normally, with the invalid-file failure, or (bad LZW
// data) with the not-supported failure. A budget of opens and bytes keeps
// each input fast.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/chunkcontainer.h"
#include "core/exceptions.h"
#include "core/streams.h"
#include "core/testsupport/memoryfile.h"

namespace {

using namespace dsq;

constexpr uint32_t kSignatures[] = {kDocumentSignature, kDocumentSignature2};
constexpr uint32_t kChunkMost = 1u << 20;
constexpr uint32_t kMovedMost = 4096;

struct Budget {
    int opens = 20000;
    uint64_t bytes = 16u << 20;
};

// Runs a step; false when it failed as a bad file may.
template <typename Step>
bool guarded(Step step) {
    try {
        step();
        return true;
    } catch (const CFileException& e) {
        if (e.m_cause != CFileException::invalidFile || e.m_lOsError != -1) std::abort();
    } catch (const CNotSupportedException&) {
    }
    return false;
}

void drain(InputStreamI* stream, uint32_t most, Budget& budget) {
    if (stream == nullptr) return;
    uint8_t piece[4096];
    for (uint32_t total = 0; total < most && budget.bytes != 0;) {
        const auto ask =
            static_cast<uint32_t>(std::min<uint64_t>({sizeof piece, most - total, budget.bytes}));
        const uint32_t got = stream->Read(piece, ask);
        if (got > ask) std::abort();
        total += got;
        budget.bytes -= got;
        if (got < ask) break;
    }
}

void readChunks(ChunkContainerC& container, Budget& budget, bool nestedToo) {
    const int32_t count = container.GetChunkCount();
    for (int32_t i = 0; i < count && budget.opens > 0; ++i) {
        for (int32_t index : {i, 0, i + 1}) {
            --budget.opens;
            const uint32_t most = index == i ? kChunkMost : kMovedMost;
            const bool ok = guarded([&] { drain(container.OpenChunkStream(index), most, budget); });
            // A directory that does not read fails every open alike.
            if (!ok && container.chunkOffsets.empty()) return;
        }
        if (!nestedToo) continue;
        ChunkContainerC nested(i % 2 == 0 ? 512 : 0);
        --budget.opens;
        if (guarded([&] { container.OpenNested(nested, i); })) readChunks(nested, budget, false);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    testsupport::MemoryFileC file(std::vector<uint8_t>(data, data + size));
    ChunkContainerC document(size % 2 == 0 ? 512 : 0);
    if (!guarded([&] { document.Open(&file, kSignatures, 2); })) return 0;
    Budget budget;
    readChunks(document, budget, true);
    return 0;
}
