// What the tests of the page objects share: reading tagged records through
// the factory from bytes as a chunk stream hands them out, the
// invalid-file check, 16.16 literals and placements at a resolution.
#ifndef DSQ_CORE_TESTS_OBJECTTESTING_H
#define DSQ_CORE_TESTS_OBJECTTESTING_H

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/exceptions.h"
#include "core/model/docpage.h"
#include "core/model/object.h"
#include "core/objects/objectfactory.h"
#include "core/streams.h"
#include "core/testsupport/bytebuilder.h"

namespace dsq::testing {

constexpr Fixed fx(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

constexpr Point pt(double x, double y) {
    return {fx(x), fx(y)};
}

struct DeleteObject {
    void operator()(GraphicObjectI* object) const { Delete(object); }
};
template <typename T = GraphicObjectI>
using Owned = std::unique_ptr<T, DeleteObject>;

// A stream over the bytes that fails short reads, as chunk streams do.
struct ChunkBytes {
    explicit ChunkBytes(const std::vector<uint8_t>& b)
        : bytes(b), stream(bytes.data(), static_cast<uint32_t>(bytes.size())) {
        stream.SetShortReadInvalid(true);
    }
    // The bytes not read yet.
    uint32_t Left() const { return stream.available + stream.limit; }

    std::vector<uint8_t> bytes;
    MemoryInputStreamC stream;
};

// The object of the tag read from the record through the factory, as the
// class T (checked).
template <typename T = GraphicObjectI>
Owned<T> ReadTagged(uint16_t tag, const std::vector<uint8_t>& record, DocPageC* page = nullptr,
                    uint32_t* left = nullptr) {
    ChunkBytes in(record);
    Owned<GraphicObjectI> object(CreateObjectByTag(nullptr, tag, in.stream, page));
    if (left != nullptr) *left = in.Left();
    T* typed = dynamic_cast<T*>(object.get());
    if (typed == nullptr) return nullptr;
    object.release();
    return Owned<T>(typed);
}

inline bool FailsAsInvalidFile(const std::function<void()>& f) {
    try {
        f();
    } catch (const CFileException& e) {
        return e.m_cause == CFileException::invalidFile && e.m_lOsError == -1;
    }
    return false;
}

// A page whose device unit is (x, y).
inline std::unique_ptr<DocPageC> PageWithUnit(Fixed x, Fixed y) {
    auto page = std::make_unique<DocPageC>();
    page->pageRecord.deviceUnitX = static_cast<uint32_t>(x);
    page->pageRecord.deviceUnitY = static_cast<uint32_t>(y);
    return page;
}

// Origin (0, 0) at dpi pixels per inch: 72.0 / dpi points per pixel.
inline PagePlacement PlacementAt(int32_t dpi) {
    const Fixed scale = FixedDiv(PointsPerInch, dpi << 16);
    return {0, 0, scale, scale, kFixedOne};
}

}  // namespace dsq::testing

#endif
