// The document information record: its stored form, the text fields and
// the password field's scrambling.
#include "core/model/docinfo.h"

#include <algorithm>
#include <cstring>

#include "core/memblock.h"
#include "core/model/object.h"
#include "core/objects/objectframe.h"

namespace dsq {

// Class descriptors.

void ClassDescriptorC::Read(InputStreamI& stream) {
    ReadU16(stream, tag);
    ReadU16(stream, flags);
    // Reset first, so a descriptor without a stored size does not keep an earlier one.
    size = 0;
    if ((flags & kNoSize) == 0) {
        uint16_t stored = 0;
        ReadU16(stream, stored);
        size = stored;
    }
}

void ClassDescriptorC::Write(OutputStreamI& stream) const {
    WriteU16(stream, tag);
    WriteU16(stream, flags);
    if ((flags & kNoSize) == 0) WriteU16(stream, static_cast<uint16_t>(size));
}

// Scrambling.

namespace {

constexpr uint32_t kRange = 255;
constexpr uint32_t kStep = 37;

// The offset at position i, 0..254.
inline uint32_t offsetAt(size_t i) {
    // Position 0 gives 37, position 6 gives 259 mod 255 = 4 and position 254 gives 0; the sequence
    // then repeats.
    return static_cast<uint32_t>((kStep * ((i % kRange) + 1)) % kRange);
}

}  // namespace

void ScrambleField(std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (b == 0) continue;
        // Values 1 to 255 are shifted down to 0 to 254 for the modulo and back up, so a non-zero
        // byte never becomes 0. Byte 65 at position 0 becomes 64 + 37 + 1 = 102.
        text[i] = static_cast<char>((b - 1u + offsetAt(i)) % kRange + 1u);
    }
}

void UnscrambleField(std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (b == 0) continue;
        // kRange is added first to keep the unsigned difference from going below 0: 102 at
        // position 0 gives 101 + 255 - 37 = 319, mod 255 = 64, plus 1 = 65.
        text[i] = static_cast<char>((b - 1u + kRange - offsetAt(i)) % kRange + 1u);
    }
}

// The record.

namespace {

// The byte length of the two 16-bit values that Write puts after it: headerValue and the flags.
constexpr uint16_t kWrittenHeaderLength = 4;
const std::string kNoText;

}  // namespace

DocumentInfoC::DocumentInfoC(DocumentC* owner)
    : document(owner),
      versions{{2, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 0, 0}},
      flagBlock(VersionRecordC().flagBlock) {}

DocumentInfoC::~DocumentInfoC() {
    FreeBlock(data_);
}

const std::string& DocumentInfoC::GetField(int32_t i) {
    if (i < 0) return kNoText;
    // Growing a deque at its end leaves its elements in place, so references handed out earlier
    // stay good until Read replaces the list.
    if (fields_.size() <= static_cast<size_t>(i)) fields_.resize(static_cast<size_t>(i) + 1);
    return fields_[static_cast<size_t>(i)];
}

void DocumentInfoC::SetField(int32_t i, const char* text) {
    if (i < 0) return;
    // Called only to grow the list; the text is then set through fields_.
    GetField(i);
    fields_[static_cast<size_t>(i)] = text != nullptr ? text : "";
}

const ClassDescriptorC* DocumentInfoC::FindClassDescriptor(uint16_t tag) const {
    auto it = std::find_if(descriptors.begin(), descriptors.end(),
                           [tag](const ClassDescriptorC& d) { return d.tag == tag; });
    return it != descriptors.end() ? &*it : nullptr;
}

void DocumentInfoC::SetData(const void* bytes, uint32_t size) {
    uint8_t* block = nullptr;
    if (size != 0) {
        // The copy is made before the old block is freed, so bytes may point into the current
        // data, and a failed allocation leaves that data as it was.
        block = static_cast<uint8_t*>(AllocBlock(size));
        std::memcpy(block, bytes, size);
    }
    FreeBlock(data_);
    data_ = block;
    dataSize_ = size;
}

// Versions, version record, flag block and header values go straight into the members, so a later
// failure leaves them changed. Descriptors, fields and data are gathered in locals and replace the
// old ones only once the whole record has been read.
void DocumentInfoC::Read(InputStreamI& stream) {
    for (VersionTripleC& v : versions) v.Read(stream);
    versionRecord.Read(stream);
    flagBlock.Read(stream);

    uint16_t headerLength = 0;
    ReadU16(stream, headerLength);
    // The header holds 16-bit values, so these lengths would cut one in half. Length 0 has neither
    // value, 2 only headerValue, 4 also the flags; of a length of 6 the last two bytes are
    // skipped.
    if (headerLength == 1 || headerLength == 3) ThrowInvalidFile();
    uint16_t flags = 0;
    if (headerLength >= 2) ReadU16(stream, headerValue);
    if (headerLength >= 4) {
        ReadU16(stream, flags);
        if ((flags & kWideTextFlag) != 0) wideText = true;
        if (headerLength > 4) stream.Skip(headerLength - 4u);
    }

    // The arrays grow entry by entry, so that a count the stream does not
    // hold fails at its end without having been allocated.
    uint16_t count = 0;
    ReadU16(stream, count);
    std::deque<ClassDescriptorC> newDescriptors;
    for (uint32_t k = 0; k < count; ++k) newDescriptors.emplace_back().Read(stream);

    ReadU16(stream, count);
    // The references are not kept, but must be read to bring the stream to the text fields.
    for (uint32_t k = 0; k < count; ++k) {
        DataRefC dropped;
        dropped.Read(stream);
    }

    ReadU16(stream, count);
    std::deque<std::string> newFields;
    for (uint32_t k = 0; k < count; ++k) ReadRecordText(stream, newFields.emplace_back());
    // With a header shorter than 4 the flags are still 0, and field 0 is taken as plain text.
    if ((flags & kScrambledFlag) != 0 && !newFields.empty()) UnscrambleField(newFields.front());

    // Document-level items: only an empty list so far.
    ReadU16(stream, count);
    if (count != 0) ThrowInvalidFile();

    uint32_t size = 0;
    ReadU32(stream, size);
    uint8_t* block = size != 0 ? static_cast<uint8_t*>(ReadBlock(stream, size)) : nullptr;

    // Nothing from here on throws, so the new block cannot leak and the lists and data change
    // together.
    descriptors = std::move(newDescriptors);
    fields_ = std::move(newFields);
    FreeBlock(data_);
    data_ = block;
    dataSize_ = size;
}

void DocumentInfoC::Write(OutputStreamI& stream) {
    for (const VersionTripleC& v : versions) v.Write(stream);
    versionRecord.Write(stream);
    flagBlock.Write(stream);

    WriteU16(stream, kWrittenHeaderLength);
    WriteU16(stream, headerValue);
    // The scrambled flag is written unconditionally and must match the scrambling of field 0
    // below; with wide text the value is 3, otherwise 2.
    WriteU16(stream, static_cast<uint16_t>(kScrambledFlag | (wideText ? kWideTextFlag : 0)));

    // Count and loop share the capped value, so the number stored matches the entries that follow.
    const auto descriptorCount =
        static_cast<uint16_t>(std::min<size_t>(descriptors.size(), 0xFFFF));
    WriteU16(stream, descriptorCount);
    for (size_t k = 0; k < descriptorCount; ++k) descriptors[k].Write(stream);

    // No data references.
    WriteU16(stream, 0);

    const auto fieldCount = static_cast<uint16_t>(std::min<size_t>(fields_.size(), 0xFFFF));
    WriteU16(stream, fieldCount);
    for (size_t k = 0; k < fieldCount; ++k) {
        if (k == 0) {
            // Scrambling works in place, so it is done on a copy and the field in memory stays
            // readable.
            std::string scrambled = fields_[0];
            ScrambleField(scrambled);
            WriteRecordText(stream, scrambled);
        } else {
            WriteRecordText(stream, fields_[k]);
        }
    }

    // Document-level items: an empty list.
    WriteU16(stream, 0);

    WriteU32(stream, dataSize_);
    if (dataSize_ != 0) stream.WriteLarge(data_, dataSize_);
}

}  // namespace dsq
