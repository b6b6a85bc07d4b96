// The Windows Metafile Format: a header of 9 words, then records of a size
// in words (4 bytes), a function (2 bytes) and parameters of 16-bit words,
// ending with a record of function 0; little-endian. Files may start with a
// placeable header of 22 bytes, which is read and skipped.
#pragma once

#include <win/dib.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "metarecord.h"

namespace win::gdi {

namespace wmf {

inline constexpr uint16_t kMemory = 1;  // header types
inline constexpr uint16_t kDisk = 2;
inline constexpr size_t kHeaderBytes = 18;

}  // namespace wmf

// Records a metafile's operations as metafile records.
class JobSink;  // printjob.h

class WmfSink final : public MetaSink {
  public:
    WmfSink();
    ~WmfSink() override;

    bool put(const OpView& op) override;
    size_t mark() const override { return records_.size(); }
    void rollback(size_t mark) override { records_.resize(mark); }

    // The metafile: header (of a type above, with `objects` slots), the
    // records and the end record. Throws std::bad_alloc.
    std::vector<uint8_t> finish(uint16_t type, int objects) const;

    // The file the metafile goes to, when it has one.
    std::unique_ptr<JobSink> file;

  private:
    std::vector<uint8_t> records_;
};

// Reads a metafile's records as operations.
class WmfReader {
  public:
    // bytes: a metafile checked by checkWmf.
    explicit WmfReader(std::span<const uint8_t> bytes);
    // Slots the metafile's objects take (from its header).
    int objectSlots() const { return objects_; }
    // The next operation, in *op (valid until the next call); false at the
    // end and at a record that does not read (then bad() is true).
    bool next(OpView* op);
    bool bad() const { return bad_; }

  private:
    enum class Read { Op, Skip, Bad };
    Read decode(uint16_t function, std::span<const uint8_t> params, OpView* op);
    bool dib(std::span<const uint8_t> bytes, UINT colorUse, size_t lines, OpView* op);

    std::span<const uint8_t> bytes_;
    size_t at_ = wmf::kHeaderBytes;
    size_t end_ = 0;
    uint32_t maxRecord_ = 0;
    int objects_ = 0;
    bool bad_ = false;
    // Where decoded values live.
    std::array<int32_t, 10> args_{};
    std::vector<POINT> points_;
    std::vector<INT> counts_;
    std::vector<RECT> rects_;
    std::vector<uint8_t> bytes0_;
    DibLayout layout_{};  // of the last DIB read
};

// The metafile within bytes (a placeable header skipped, anything past the
// header's size dropped) when it is well formed: its header's fields agree
// with its records, every record lies inside it and reads, and no object
// slot is named beyond the header's count or made when all are taken.
bool checkWmf(std::span<const uint8_t> bytes, std::span<const uint8_t>* metafile);

}  // namespace win::gdi
