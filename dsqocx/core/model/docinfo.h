// The document information record, the first record of a document: the
// writer's version triples and version record, the descriptors of classes
// a reader may not know, the text fields (title, author, dates, password
// and the like), the document-level items, the wide-text summary and a free
// data block.
#ifndef DSQ_CORE_MODEL_DOCINFO_H
#define DSQ_CORE_MODEL_DOCINFO_H

#include <cstdint>
#include <deque>
#include <string>

#include "core/bitset.h"
#include "core/model/objectroot.h"
#include "core/model/versionrecord.h"

namespace dsq {

class DocumentC;

// What a document says of a class by its tag: stored as u16 tag, u16 flags
// and, unless flags bit 0 is set, a u16 size.
class ClassDescriptorC final {
  public:
    // Flags bit 0: the class has no stored size. Bit 1: the class is a
    // graphic-state resource.
    static constexpr uint16_t kNoSize = 0x0001;
    static constexpr uint16_t kResource = 0x0002;

    virtual void Read(InputStreamI& stream);
    virtual void Write(OutputStreamI& stream) const;

    uint16_t tag = 0;
    uint16_t flags = 0;
    // The value handed to the generic object of the class (0 without one).
    uint32_t size = 0;
};

class DocumentInfoC : public ObjectC {
  public:
    // Header flags: bit 0 the wide-text flag, bit 1 field 0 scrambled.
    static constexpr uint16_t kWideTextFlag = 0x0001;
    static constexpr uint16_t kScrambledFlag = 0x0002;

    // Four triples {2, 0, 0}, the flag block and version record of a
    // default version record, no descriptors, fields or data; the
    // wide-text flag clear and valid.
    explicit DocumentInfoC(DocumentC* owner = nullptr);
    ~DocumentInfoC() override;
    DocumentInfoC(const DocumentInfoC&) = delete;
    DocumentInfoC& operator=(const DocumentInfoC&) = delete;

    // The stored form. A record that does not fit it (a header length of 1
    // or 3, a text of 0x8000 bytes or more, a document-level item, an
    // entry past the end of the stream) is an invalid file.
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;

    // The text of field i, the fields first grown to i + 1 when fewer
    // (empty ones). The bytes are in the document's code page, as stored;
    // a negative index answers an empty text and grows nothing.
    const std::string& GetField(int32_t i);
    // Grows as GetField and sets the field to the zero-terminated text.
    void SetField(int32_t i, const char* text);
    int32_t FieldCount() const { return static_cast<int32_t>(fields_.size()); }

    // The first descriptor of the tag, or null.
    const ClassDescriptorC* FindClassDescriptor(uint16_t tag) const;

    // The document's version: the first triple.
    const VersionTripleC& GetVersion() const { return versions[0]; }

    // The data block (null when empty).
    const uint8_t* Data() const { return data_; }
    uint32_t DataSize() const { return dataSize_; }
    void SetData(const void* bytes, uint32_t size);

    // The owning document (not owned).
    DocumentC* document;
    VersionTripleC versions[4];
    std::deque<ClassDescriptorC> descriptors;
    BitSetC flagBlock;
    uint16_t headerValue = 0;
    VersionRecordC versionRecord;
    // Some page holds 16-bit text, and whether that is up to date.
    bool wideText = false;
    bool wideTextValid = true;

  private:
    std::deque<std::string> fields_;
    uint8_t* data_ = nullptr;  // size-prefixed block
    uint32_t dataSize_ = 0;
};

// The password field's scrambling, in place: over the 255 non-zero byte
// values, the byte at position i moved by (37 * (i + 1)) mod 255 (zero bytes
// stay).
void ScrambleField(std::string& text);
void UnscrambleField(std::string& text);

}  // namespace dsq

#endif
