// A file in memory for tests: an InputFileC whose bytes are a vector, whose
// end can be put after any k bytes (a file cut short), and which counts its
// reads and seeks.
#ifndef DSQ_CORE_TESTSUPPORT_MEMORYFILE_H
#define DSQ_CORE_TESTSUPPORT_MEMORYFILE_H

#include <cstdint>
#include <vector>

#include "core/files.h"

namespace dsq::testsupport {

class MemoryFileC : public InputFileC {
  public:
    explicit MemoryFileC(std::vector<uint8_t> bytes = {});

    // Opening and closing always succeed and keep the bytes.
    bool Open(const FileNameI& name, uint32_t mode, CFileException* error) override;
    void Close() override;
    uint64_t Seek(int64_t offset, uint32_t origin) override;
    uint64_t GetPosition() override;
    uint32_t Read(void* destination, uint32_t n) override;
    using InputFileC::Read;

    // Reads see the file end after k bytes.
    void CutAfter(uint64_t k) { end_ = k < bytes_.size() ? k : bytes_.size(); }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    int reads = 0;
    int seeks = 0;

  private:
    std::vector<uint8_t> bytes_;
    uint64_t end_;
    uint64_t position_ = 0;
};

}  // namespace dsq::testsupport

#endif
