// The memory-backed file of the tests.
#include "core/testsupport/memoryfile.h"

#include <algorithm>
#include <cstring>

namespace dsq::testsupport {

// The end is taken from the member, as the parameter has been moved from by then; this needs
// bytes_ declared before end_.
MemoryFileC::MemoryFileC(std::vector<uint8_t> bytes)
    : bytes_(std::move(bytes)), end_(bytes_.size()) {}

bool MemoryFileC::Open(const FileNameI&, uint32_t, CFileException* error) {
    if (error != nullptr) *error = CFileException(CFileException::none, 0);
    // Only the position is reset; a cut made by CutAfter stays in force.
    position_ = 0;
    return true;
}

void MemoryFileC::Close() {}

uint64_t MemoryFileC::Seek(int64_t offset, uint32_t origin) {
    ++seeks;
    // Origin 2 counts from the cut end, and values other than 0 and 2 count from the current
    // position.
    int64_t from = origin == 0   ? 0
                   : origin == 2 ? static_cast<int64_t>(end_)
                                 : static_cast<int64_t>(position_);
    int64_t to = from + offset;
    if (to < 0) throw CFileException(CFileException::badSeek, 131);
    position_ = static_cast<uint64_t>(to);
    return position_;
}

uint64_t MemoryFileC::GetPosition() {
    return position_;
}

uint32_t MemoryFileC::Read(void* destination, uint32_t n) {
    ++reads;
    // A seek may go past the end; this test then also keeps end_ - position_ from wrapping.
    if (position_ >= end_) return 0;
    uint32_t k = static_cast<uint32_t>(std::min<uint64_t>(n, end_ - position_));
    std::memcpy(destination, bytes_.data() + position_, k);
    position_ += k;
    return k;
}

}  // namespace dsq::testsupport
