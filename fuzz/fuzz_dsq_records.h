// What the DSQ page-object fuzz targets share: objects owned until Delete,
// the abort that reports a fault, an object's document form, and reading
// back bytes that our own writer made.
#ifndef QV_FUZZ_FUZZ_DSQ_RECORDS_H
#define QV_FUZZ_FUZZ_DSQ_RECORDS_H

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/model/docpage.h"
#include "core/objects/objectfactory.h"
#include "core/streams.h"

namespace dsqfuzz {

struct DeleteObject {
    void operator()(dsq::GraphicObjectI* object) const { dsq::Delete(object); }
};
using Owned = std::unique_ptr<dsq::GraphicObjectI, DeleteObject>;

[[noreturn]] inline void fail() {
    std::abort();
}

inline std::vector<uint8_t> written(dsq::GraphicObjectI& object) {
    dsq::MemoryOutputStreamC out;
    object.Write(out);
    return {out.Data(), out.Data() + out.Size()};
}

// Reads bytes that our own writer made, with the page as owner: any failure,
// and any byte left over, is a fault.
inline Owned readBack(dsq::ObjectTag tag, const std::vector<uint8_t>& bytes, dsq::DocPageC* page) {
    dsq::MemoryInputStreamC in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    in.SetShortReadInvalid(true);
    try {
        Owned object(dsq::CreateObjectByTag(nullptr, tag, in, page));
        if (in.available + in.limit != 0) fail();
        object->SetOwner(page, 3);
        return object;
    } catch (...) {
        fail();
    }
}

}  // namespace dsqfuzz

#endif
