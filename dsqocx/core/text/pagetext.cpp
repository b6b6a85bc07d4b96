// The page text buffer: descriptor, record, loading and appending.
#include "core/text/pagetext.h"

#include <algorithm>
#include <cstring>

#include "core/chunkcontainer.h"
#include "core/exceptions.h"
#include "core/model/docpage.h"
#include "core/model/document.h"
#include "core/model/object.h"
#include "core/model/pagelist.h"
#include "core/streams.h"

namespace dsq {

namespace {

constexpr uint16_t kDescriptorLength = 12;
constexpr uint32_t kGrowStep = 256;
constexpr uint32_t kMaxLength = 0xFFFF;

// Steps over a record nobody waits for: a wide page's as u16 n, u16 m and
// m bytes, any other as u16 n and n bytes.
void passOver(InputStreamI& stream, bool wide) {
    uint16_t n = 0;
    ReadU16(stream, n);
    // A wide record with n = 0 ends there, without an m, as Read and Write also have it. Otherwise
    // m replaces n as the number of bytes to skip.
    if (wide && n != 0) ReadU16(stream, n);
    stream.Skip(n);
}

// The texts of a pass that a failure kept from their records.
void markDamaged(const std::vector<PageTextBufferC*>& places, size_t last) {
    for (size_t p = 0; p <= last; ++p) {
        PageTextBufferC* t = places[p];
        // Texts read before the failure are already marked loaded and keep their characters. The
        // rest become empty, and setting loaded stops a later Load from trying again.
        if (t == nullptr || t->loaded) continue;
        t->damaged = true;
        t->loaded = true;
        t->length = 0;
    }
}

}  // namespace

bool PageTextBufferC::IsWide() const {
    return page != nullptr && page->wideText;
}

void PageTextBufferC::Reserve(uint32_t size) {
    if (size <= textBlock.size()) return;
    // Goes to the next multiple of 256 above size, even when size is one itself: 300 and 256 both
    // give 512. Characters already in the block are kept.
    textBlock.resize(size / kGrowStep * kGrowStep + kGrowStep);
}

void PageTextBufferC::ReadDescriptor(InputStreamI& stream) {
    uint16_t size = 0;
    ReadU16(stream, size);
    // This check also keeps the subtraction for the skip below from going negative. A descriptor
    // of length 16 has 4 extra bytes skipped.
    if (size < kDescriptorLength) ThrowInvalidFile();
    uint32_t first = 0;
    uint32_t count = 0;
    uint16_t chunk = 0;
    ReadU32(stream, first);
    ReadU32(stream, count);
    ReadU16(stream, chunk);
    if (size > kDescriptorLength) stream.Skip(size - kDescriptorLength);
    start = first;
    startKnown = true;
    length = static_cast<uint16_t>(count);
    chunkIndex = static_cast<int16_t>(chunk);
    // The descriptor does not carry positionInChunk. It has to be set separately before Load,
    // which treats a negative place as no text.
    loaded = false;
}

void PageTextBufferC::WriteDescriptor(OutputStreamI& stream) {
    const uint32_t first = GetTextStart();
    WriteU16(stream, kDescriptorLength);
    WriteU32(stream, first);
    WriteU32(stream, length);
    WriteU16(stream, static_cast<uint16_t>(chunkIndex));
}

void PageTextBufferC::Read(InputStreamI& stream) {
    uint16_t n = 0;
    ReadU16(stream, n);
    // Dropped first so that a copy from an earlier record cannot be written back by Write.
    wideCopy.clear();
    if (n == 0) {
        length = 0;
        loaded = true;
        return;
    }
    TextConverterI* converter = TextConverterI::Current();
    if (!IsWide()) {
        Reserve(n);
        ReadBytes(stream, textBlock.data(), n);
        if (converter != nullptr)
            converter->TranslateForward(reinterpret_cast<uint8_t*>(textBlock.data()), n);
        length = n;
        loaded = true;
        return;
    }
    uint16_t m = 0;
    ReadU16(stream, m);
    // All m bytes are kept, even an odd last one, while only whole units are converted: m = 7
    // gives 3 characters.
    wideCopy.resize(m);
    ReadBytes(stream, wideCopy.data(), m);
    const uint32_t chars = m / 2u;
    std::vector<char16_t> wide(chars);
    if (chars != 0) std::memcpy(wide.data(), wideCopy.data(), chars * 2u);
    // The conversion may yield up to two bytes a character.
    Reserve(std::max<uint32_t>(n, chars * 2u));
    // Stays 0 when there is no converter, and the whole text then becomes dots.
    int32_t produced = 0;
    if (converter != nullptr && chars != 0) {
        int32_t out = 0;
        produced = converter->ToMultiByte(wide.data(), static_cast<int32_t>(chars),
                                          textBlock.data(), &out);
        produced = std::clamp<int32_t>(produced, 0, static_cast<int32_t>(chars * 2u));
    }
    // With n = 5 and 3 bytes produced, offsets 3 and 4 become dots. The length is n in any case,
    // so bytes converted beyond n do not count as text.
    if (static_cast<uint32_t>(produced) < n)
        std::fill(textBlock.begin() + produced, textBlock.begin() + n, '.');
    length = n;
    loaded = true;
}

void PageTextBufferC::Write(OutputStreamI& stream) {
    // Without this, length could still be the one from the descriptor while textBlock holds no
    // characters yet.
    if (!loaded) Load();
    WriteU16(stream, length);
    if (length == 0) return;
    if (!IsWide()) {
        // The backward translation works in place, so it runs on a copy and the buffer stays in
        // its loaded form.
        std::vector<uint8_t> bytes(textBlock.begin(), textBlock.begin() + length);
        if (TextConverterI* converter = TextConverterI::Current())
            converter->TranslateBackward(bytes.data(), length);
        WriteBytes(stream, bytes.data(), length);
        return;
    }
    // There is no 16-bit original to write back, so one is made from textBlock. The buffer has
    // room for two units, or 4 bytes, per character.
    if (wideCopy.empty()) {
        std::vector<char16_t> wide(2u * length);
        int32_t bytes = 0;
        if (TextConverterI* converter = TextConverterI::Current())
            converter->ToWide(textBlock.data(), length, wide.data(), &bytes);
        bytes = std::clamp<int32_t>(bytes, 0, static_cast<int32_t>(4u * length));
        // The byte count is stored in 16 bits; 0xFFFE is the largest even value, so the cut falls
        // between whole units.
        bytes = std::min<int32_t>(bytes, 0xFFFE);
        WriteU16(stream, static_cast<uint16_t>(bytes));
        WriteBytes(stream, wide.data(), static_cast<uint32_t>(bytes));
        return;
    }
    WriteU16(stream, static_cast<uint16_t>(wideCopy.size()));
    WriteBytes(stream, wideCopy.data(), static_cast<uint32_t>(wideCopy.size()));
}

void PageTextBufferC::Load() {
    if (loaded) return;
    DocPageListC* document = page != nullptr ? page->document : nullptr;
    ChunkContainerC* table = document != nullptr ? document->GetReadTable(0) : nullptr;
    // With no open table or no record to go to, the text is settled as empty and later calls
    // return at once.
    if (document == nullptr || !document->tablesOpen || table == nullptr || chunkIndex < 0 ||
        positionInChunk < 0) {
        length = 0;
        loaded = true;
        return;
    }
    // Every page of the chunk by its place; those waiting are read.
    std::vector<PageTextBufferC*> places;
    // Records in a chunk follow one another without an index, so reaching one means walking over
    // all before it. Sorting the pages by place lets a single walk serve every waiting text;
    // places no page claims stay null.
    for (DocPageC* other : document->pages) {
        PageTextBufferC& t = other->text;
        if (t.chunkIndex != chunkIndex || t.positionInChunk < 0) continue;
        const auto place = static_cast<size_t>(t.positionInChunk);
        if (place >= places.size()) places.resize(place + 1, nullptr);
        places[place] = &t;
    }
    // The walk ends at the last waiting text. If places 0 and 1 are loaded and 2 waits, last is 2
    // and the first two records are only stepped over.
    size_t last = 0;
    for (size_t p = 0; p < places.size(); ++p)
        if (places[p] != nullptr && !places[p]->loaded) last = p;
    // Declared outside the try block so that the buffer is discarded after a failure too.
    InputStreamI* stream = nullptr;
    try {
        // The directory is read on first use and may fail too.
        stream = table->OpenChunkStream(chunkIndex);
        if (stream == nullptr) ThrowInvalidFile();
        for (size_t p = 0; p <= last; ++p) {
            PageTextBufferC* t = places[p];
            // A loaded text is not read again, since that would undo what Append added. A place
            // without a page is stepped over as an 8-bit record.
            if (t == nullptr || t->loaded) {
                passOver(*stream, t != nullptr && t->IsWide());
                continue;
            }
            t->Read(*stream);
        }
    } catch (const CFileException&) {
        // Each record is found only by getting through the one before it, so a failure gives up
        // all texts still waiting in this pass.
        markDamaged(places, last);
    } catch (const CNotSupportedException&) {
        markDamaged(places, last);
    }
    if (stream != nullptr) stream->DiscardBuffer();
}

const char* PageTextBufferC::GetText(uint32_t offset) {
    Load();
    // The limit is the capacity and not length, so callers must keep to length themselves. The
    // pointer holds only until the block grows, as in Append.
    if (offset >= textBlock.size()) return nullptr;
    return textBlock.data() + offset;
}

bool PageTextBufferC::Append(const char* bytes, uint16_t count) {
    Load();
    // Summed in 32 bits so the limit can be tested: 65,000 + 1,000 gives 66,000 and is refused
    // before anything changes.
    const uint32_t total = uint32_t{length} + count;
    if (total > kMaxLength) return false;
    Reserve(total);
    // The bytes must not lie in textBlock itself, because Reserve may just have moved it.
    if (count != 0) std::memcpy(textBlock.data() + length, bytes, count);
    length = static_cast<uint16_t>(total);
    if (page != nullptr && page->document != nullptr) {
        // A page's own start depends only on the pages before it, so forgetting begins with the
        // next page.
        if (DocPageC* next = page->document->GetPage(page->pageIndex + 1))
            next->text.InvalidateStart();
    }
    return true;
}

uint32_t PageTextBufferC::GetTextStart() {
    if (startKnown) return start;
    DocPageListC* document = page != nullptr ? page->document : nullptr;
    if (document == nullptr || document->GetPage(page->pageIndex - 1) == nullptr) return 0;
    // Back to the nearest page whose start is known (or the first page),
    // then forward, caching each start on the way.
    int32_t i = page->pageIndex - 1;
    while (i > 0 && !document->GetPage(i)->text.startKnown) --i;
    // This page either has a known start or is page 0, which starts at 0.
    PageTextBufferC* previous = &document->GetPage(i)->text;
    uint32_t running = previous->startKnown ? previous->start : 0;
    for (int32_t j = i + 1; j <= page->pageIndex; ++j) {
        // Only lengths are needed, so no text is loaded. With lengths 100 and 50 on pages 0 and 1,
        // page 1 starts at 100 and page 2 at 150.
        running += previous->length;
        PageTextBufferC& t = document->GetPage(j)->text;
        t.start = running;
        t.startKnown = true;
        previous = &t;
    }
    // The last round of the loop has set this page's own start, which relies on pageIndex being
    // its place in the document.
    return start;
}

void PageTextBufferC::InvalidateStart() {
    startKnown = false;
    if (page == nullptr || page->document == nullptr) return;
    for (int32_t i = page->pageIndex + 1;; ++i) {
        DocPageC* next = page->document->GetPage(i);
        // Ending at the first uncached page relies on no cached start lying beyond it.
        // GetTextStart keeps to this by filling every page between the known one and the one asked
        // for.
        if (next == nullptr || !next->text.startKnown) break;
        next->text.startKnown = false;
    }
}

uint32_t DocumentC::GetPageTextStart(int32_t pageIndex) {
    DocPageC* page = GetPage(pageIndex);
    return page != nullptr ? page->text.GetTextStart() : 0;
}

uint32_t DocumentC::GetPageTextCount(int32_t pageIndex) {
    DocPageC* page = GetPage(pageIndex);
    return page != nullptr ? page->text.length : 0;
}

uint32_t DocumentC::GetTextLength() {
    if (PageCount() == 0) return 0;
    const int32_t last = PageCount() - 1;
    return GetPageTextStart(last) + GetPageTextCount(last);
}

int32_t DocumentC::FindPageOfTextPosition(int32_t position) {
    if (position < 0) return 0;
    const auto wanted = static_cast<uint32_t>(position);
    int32_t i = 0;
    uint32_t sum = 0;
    // Searches tend to stay near the last hit, so the walk begins there unless that page starts
    // after the wanted position; then it begins at page 0.
    if (DocPageC* last = GetPage(lastTextPage_)) {
        const uint32_t first = last->text.GetTextStart();
        if (first <= wanted) {
            i = lastTextPage_;
            sum = first;
        }
    }
    for (; i < PageCount(); ++i) {
        sum += pages[static_cast<size_t>(i)]->text.length;
        // A position equal to the sum belongs to a later page: with lengths 100 and 50, position
        // 100 is on page 1. Empty pages are never chosen here.
        if (wanted < sum) {
            lastTextPage_ = i;
            return i;
        }
    }
    // Positions past the end go to the last page; a document without pages gives -1.
    return PageCount() - 1;
}

}  // namespace dsq
