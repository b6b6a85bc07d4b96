// One page of a DSQ document: its entry in the document record (size,
// label, flags, the chunks of its content and text), the page record with
// the device unit that compact coordinates count in, its text buffer and the
// document the page belongs to.
#ifndef DSQ_CORE_MODEL_DOCPAGE_H
#define DSQ_CORE_MODEL_DOCPAGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/objectroot.h"
#include "core/pagerecord.h"
#include "core/text/pagetext.h"

namespace dsq {

class DocPageListC;
class GraphicObjectI;

class DocPageC : public ObjectC {
  public:
    // A page at that index of its document, in no document yet.
    explicit DocPageC(int32_t index = 0) : pageIndex(index) { text.page = this; }
    // Releases the content.
    ~DocPageC() override;
    DocPageC(const DocPageC&) = delete;
    DocPageC& operator=(const DocPageC&) = delete;

    // The page record: u16 count, then per element a u16: 0xE000-0xFFFF a
    // class tag and the object's record, else an index into the document's
    // resource list (taken with one more use). Resources read by their tag
    // join the resource list. Sets the content loaded.
    void Read(InputStreamI& stream) override;
    // Shared resources as their index, every other object as its tag and
    // record.
    void Write(OutputStreamI& stream) override;

    // Loads, when the page waits for its record and its document's tables
    // are open, the records of every waiting page of the content chunk in
    // one pass. A failure of the file leaves the pages of the pass with
    // what they read, marked damaged; they are not read again.
    void LoadContent();
    // Destroys the objects; shared resources lose one use.
    void ReleaseContent();
    // Loads the content and the text, then every object's chunk data.
    void LoadAll(uint32_t value);
    bool IsDamaged() const { return damaged; }

    // The number of objects and object i, after loading; null outside.
    int32_t GetObjectCount();
    GraphicObjectI* GetObject(int32_t i);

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
    // The page's objects in drawing order (owned, shared resources used).
    std::vector<GraphicObjectI*> content;
    // Objects of tag 0xFFB0 in the content.
    int32_t groupCount = 0;
    bool damaged = false;
};

}  // namespace dsq

#endif
