// The defaults of the root classes, the byte translators and the ANSI text
// converter.
#include "core/model/object.h"

#include <win/codepage.h>

#include <algorithm>
#include <atomic>

namespace dsq {

// ObjectC.

void ObjectC::Read(InputStreamI&) {}
void ObjectC::Write(OutputStreamI&) {}
bool ObjectC::IsEqual(const ObjectC&) const {
    return false;
}
bool ObjectC::IsLess(const ObjectC&) const {
    return false;
}
int32_t ObjectC::Reserved() const {
    return 0;
}
ObjectC* ObjectC::Clone() const {
    return nullptr;
}

// GraphicObjectI.

void GraphicObjectI::Draw(DrawPortI&) {}

void GraphicObjectI::GetBounds(Box& bounds) const {
    // In 16.16, 0xC0000000 is -16384.0 and 0x7FFFFFFF just under 32768, so the box reaches from
    // -16384 to just under 16384 on both axes.
    bounds =
        Box{static_cast<Fixed>(0xC0000000), static_cast<Fixed>(0xC0000000), 0x7FFFFFFF, 0x7FFFFFFF};
}

void GraphicObjectI::ReadBody(InputStreamI&) {}
void GraphicObjectI::WriteBody(OutputStreamI&) {}
uint32_t GraphicObjectI::ObjectSize() const {
    return 0;
}
// The object must come from new and must not be touched after this call.
void GraphicObjectI::Delete() {
    delete this;
}
bool GraphicObjectI::IsContent() const {
    return false;
}
bool GraphicObjectI::IsText() const {
    return false;
}
bool GraphicObjectI::IsDefined() const {
    return false;
}
// The base ignores the mode and does not take ownership of the page.
void GraphicObjectI::SetOwner(DocPageC* page, uint32_t) {
    owner = page;
}
void GraphicObjectI::Unload() {}
void GraphicObjectI::LoadChunkData(uint32_t) {}
void GraphicObjectI::SaveChunkData(DocumentC&, uint32_t) {}
bool GraphicObjectI::HasChunkData() const {
    return false;
}

bool ContentObjectI::IsContent() const {
    return true;
}

// Record texts.

void ReadRecordText(InputStreamI& s, std::string& out) {
    // Starting from 0 makes a count that a short read leaves unset an empty text.
    uint16_t length = 0;
    ReadU16(s, length);
    if (length > kMaxRecordText) ThrowInvalidFile();
    ReadText(s, length, out);
}

void WriteRecordText(OutputStreamI& s, std::string_view text) {
    // The minimum is taken before the cast, since a size of 65536 would otherwise wrap to 0. A
    // text of 40000 bytes is cut to 32767, the longest that ReadRecordText accepts.
    const auto length = static_cast<uint16_t>(std::min<size_t>(text.size(), kMaxRecordText));
    WriteU16(s, length);
    WriteBytes(s, text.data(), length);
}

// Byte translators.

namespace {
// Replaces the bytes in place. Any byte value can be an index, so a table must have all 256
// entries.
void translate(const uint8_t* table, uint8_t* bytes, uint32_t n) {
    if (table == nullptr) return;
    for (uint32_t i = 0; i < n; ++i) bytes[i] = table[bytes[i]];
}
}  // namespace

void CharTranslatorC::TranslateForward(uint8_t* bytes, uint32_t n) const {
    translate(forward_, bytes, n);
}

void CharTranslatorC::TranslateBackward(uint8_t* bytes, uint32_t n) const {
    translate(backward_, bytes, n);
}

// Text converters.

namespace {
std::atomic<TextConverterI*> current{nullptr};
}  // namespace

TextConverterI::TextConverterI() {
    current.store(this);
}

TextConverterI::~TextConverterI() {
    TextConverterI* self = this;
    // Clears the pointer only if it still names this converter. With A constructed before B,
    // destroying A leaves B current; destroying B leaves null and does not bring A back.
    current.compare_exchange_strong(self, nullptr);
}

TextConverterI* TextConverterI::Current() {
    return current.load();
}

int32_t AnsiTextConverterC::ToWide(const char* src, int32_t srcBytes, char16_t* dst,
                                   int32_t* outLength) {
    int32_t produced = 0;
    // The upper bound keeps 2 * srcBytes within int32_t: 1073741823 doubles to 2147483646. The
    // lower one keeps out -1, which the Windows call takes as "null-terminated". Input outside the
    // range produces 0 characters.
    if (srcBytes > 0 && srcBytes <= INT32_MAX / 2) {
        produced = win::MultiByteToWideChar(win::CP_ACP, win::MB_PRECOMPOSED, src, srcBytes, dst,
                                            2 * srcBytes);
    }
    // This length is in bytes, two for each char16_t: 5 characters answer 5 and store 10.
    if (outLength != nullptr) *outLength = 2 * produced;
    return produced;
}

int32_t AnsiTextConverterC::ToMultiByte(const char16_t* src, int32_t srcChars, char* dst,
                                        int32_t* outLength) {
    int32_t produced = 0;
    if (srcChars > 0 && srcChars <= INT32_MAX / 2) {
        // The last argument is null, so the caller does not learn whether any character was
        // replaced by "?".
        produced = win::WideCharToMultiByte(win::CP_ACP, win::WC_COMPOSITECHECK, src, srcChars, dst,
                                            2 * srcChars, "?", nullptr);
    }
    if (outLength != nullptr) *outLength = produced;
    return produced;
}

bool AnsiTextConverterC::MarksEncodedText() const {
    return false;
}

}  // namespace dsq
