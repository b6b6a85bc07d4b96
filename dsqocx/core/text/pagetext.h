// The text buffer of a page: where the page's characters lie in the
// document (its descriptor in the page entry), its record in the page-text
// chunks and, once loaded, the characters themselves. The characters of all
// pages laid end to end in page order make the document-wide text positions.
#ifndef DSQ_CORE_TEXT_PAGETEXT_H
#define DSQ_CORE_TEXT_PAGETEXT_H

#include <cstdint>
#include <vector>

#include "core/model/objectroot.h"

namespace dsq {

class DocPageC;

class PageTextBufferC : public ObjectC {
  public:
    // u16 descriptor length (written 12, counting itself; below 12 is an
    // invalid file), u32 document-wide start, u32 length (its low 16 bits
    // kept), u16 chunk of table 0, then length - 12 bytes skipped. Sets the
    // start known and the text not loaded.
    void ReadDescriptor(InputStreamI& stream);
    // Writes the current start, computed first when not cached.
    void WriteDescriptor(OutputStreamI& stream);

    // The text record: u16 n; for an 8-bit page n bytes, through the
    // current converter's forward table (backward when written); for a
    // wide page u16 m and m bytes of 16-bit text, kept for writing back and
    // converted to multibyte, padded with "." up to n. Sets loaded.
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;

    // Loads, on first access, the not-yet-loaded texts of every page of the
    // document in this text's chunk, in one pass of the chunk's stream. A
    // bad record leaves the pages of that pass with what was read and marks
    // them damaged; they are not read again.
    void Load();
    // The character at the page-relative offset, loading first.
    const char* GetText(uint32_t offset = 0);
    // Appends count characters after the current length; the later pages'
    // starts are forgotten. A text that would pass 65,535 characters is
    // refused (false).
    bool Append(const char* bytes, uint16_t count);

    // The start of the page's text in the document, computed from the
    // previous page and cached (the first page answers 0 uncached).
    uint32_t GetTextStart();
    // Forgets the cached start of this page and of the following pages
    // whose start is cached.
    void InvalidateStart();

    // The owning page (not owned).
    DocPageC* page = nullptr;
    // The characters; its size is the capacity, a multiple of 256 once
    // grown.
    std::vector<char> textBlock;
    // The 16-bit text as read from a wide page, kept for writing back.
    std::vector<uint8_t> wideCopy;
    // The chunk of table 0 holding the text record (-1 none) and the
    // record's place among those of the chunk (-1 none).
    int32_t chunkIndex = -1;
    int32_t positionInChunk = -1;
    uint32_t start = 0;
    bool startKnown = false;
    uint16_t length = 0;
    bool loaded = true;
    // A failure of the file met while the text was read.
    bool damaged = false;

  private:
    // Grows the block so that it holds size bytes.
    void Reserve(uint32_t size);
    bool IsWide() const;
};

}  // namespace dsq

#endif
