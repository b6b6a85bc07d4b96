// One page of a DSQ document: its entry in the document record (size,
// label, flags, the chunks of its content and text), the page record with
// the device unit that compact coordinates count in, its text buffer and the
// document the page belongs to.
#ifndef DSQ_CORE_MODEL_DOCPAGE_H
#define DSQ_CORE_MODEL_DOCPAGE_H

#include <cstdint>
#include <string>

#include "core/model/objectroot.h"
#include "core/pagerecord.h"
#include "core/text/pagetext.h"

namespace dsq {

class DocPageListC;

class DocPageC : public ObjectC {
  public:
    // A page at that index of its document, in no document yet.
    explicit DocPageC(int32_t index = 0) : pageIndex(index) { text.page = this; }

    // The page entry: u16 length L (at least 12, counting itself), i32
    // width, i32 height, i16 content chunk; when L > 12 the u8 flags (bit 0
    // text hint off, bit 1 wide text), when L > 13 the u16 label length n
    // and n bytes; the rest of L skipped. A label that does not fit L is
    // an invalid file. Then the page record and the text descriptor.
    void ReadEntry(InputStreamI& stream);
    // Makes a label first when there is none.
    void WriteEntry(OutputStreamI& stream);

    // The label, made when empty.
    const std::string& GetLabel();
    // Five characters of 32 to 255 from the page's and the document's
    // identities and the tick count, then ".".
    void MakeLabel();

    // Values 1 and 2 are the device unit of the page's point lists.
    PageRecordC pageRecord;
    PageTextBufferC text;
    // The owning document (not owned); null while the page is in none.
    DocPageListC* document = nullptr;
    // The page's position in its document.
    int32_t pageIndex;
    // 16.16 page size.
    int32_t width = 0;
    int32_t height = 0;
    // The chunk of table 1 holding the page record (-1 none) and the
    // record's place among those of the chunk (-1 none).
    int32_t contentChunk = -1;
    int32_t placeInChunk = -1;
    bool contentLoaded = true;
    bool textHint = true;
    bool wideText = false;
    std::string label;
    bool labelFromFile = false;
};

}  // namespace dsq

#endif
