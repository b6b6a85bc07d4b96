// One page of a DSQ document, as far as the page objects need it: the page
// record with the device unit that compact coordinates count in, and the
// document the page belongs to.
#ifndef DSQ_CORE_MODEL_DOCPAGE_H
#define DSQ_CORE_MODEL_DOCPAGE_H

#include <cstdint>

#include "core/model/objectroot.h"
#include "core/pagerecord.h"

namespace dsq {

class DocumentC;

class DocPageC : public ObjectC {
  public:
    // A page at that index of its document, in no document yet.
    explicit DocPageC(int32_t index = 0) : pageIndex(index) {}

    // Values 1 and 2 are the device unit of the page's point lists.
    PageRecordC pageRecord;
    // The owning document (not owned); null while the page is in none.
    DocumentC* document = nullptr;
    // The page's position in its document.
    int32_t pageIndex;
};

}  // namespace dsq

#endif
