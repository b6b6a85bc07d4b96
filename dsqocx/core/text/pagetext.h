// The text buffer of a page: where the page's characters lie in the
// document (its descriptor in the page entry) and, once loaded, the
// characters themselves.
#ifndef DSQ_CORE_TEXT_PAGETEXT_H
#define DSQ_CORE_TEXT_PAGETEXT_H

#include <cstdint>

#include "core/model/objectroot.h"

namespace dsq {

class PageTextBufferC : public ObjectC {
  public:
    // u16 descriptor length (written 12, counting itself; below 12 is an
    // invalid file), u32 document-wide start, u32 length (its low 16 bits
    // kept), u16 chunk of table 0, then length - 12 bytes skipped. Sets the
    // start known and the text not loaded.
    void ReadDescriptor(InputStreamI& stream);
    void WriteDescriptor(OutputStreamI& stream) const;

    // The chunk of table 0 holding the text record (-1 none) and the
    // record's place among those of the chunk (-1 none).
    int32_t chunkIndex = -1;
    int32_t positionInChunk = -1;
    uint32_t start = 0;
    bool startKnown = false;
    uint16_t length = 0;
    bool loaded = true;
};

}  // namespace dsq

#endif
