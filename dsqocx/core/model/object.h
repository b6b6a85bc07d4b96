// The object model's roots: ObjectC (core/model/objectroot.h), the graphic
// base of everything that lies on a page, the fixed-width stream helpers,
// and the process-wide text converter with the byte translators it derives
// from.
#ifndef DSQ_CORE_MODEL_OBJECT_H
#define DSQ_CORE_MODEL_OBJECT_H

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/exceptions.h"
#include "core/geometry.h"
#include "core/model/objectroot.h"
#include "core/streams.h"

namespace dsq {

class DocPageC;
class DocumentC;
class DrawPortI;
class TransformC;

// Base of every persistent object that belongs to a page: content objects,
// graphic-state resources, page items and images.
class GraphicObjectI : public ObjectC {
  public:
    // 7: draws the object (nothing).
    virtual void Draw(DrawPortI& port);
    // 8: the bounds {x, y, width, height} (the whole plane: -16384.0 and the
    // largest width and height).
    virtual void GetBounds(Box& bounds) const;
    // 9, 10: the swap form (nothing).
    virtual void ReadBody(InputStreamI& stream);
    virtual void WriteBody(OutputStreamI& stream);
    // 11: bytes the object accounts for in memory; 0: no swap body.
    virtual uint32_t ObjectSize() const;
    // 12: destroys the object.
    virtual void Delete();
    // 13-15 (false).
    virtual bool IsContent() const;
    virtual bool IsText() const;
    virtual bool IsDefined() const;
    // 16: attaches the object to its page; the mode is for overrides (3 read
    // by a page or path, 4 added to a container, 5 removed).
    virtual void SetOwner(DocPageC* page, uint32_t mode);
    // 17-20: external data (nothing, false).
    virtual void Unload();
    virtual void LoadChunkData(uint32_t value);
    virtual void SaveChunkData(DocumentC& document, uint32_t value);
    virtual bool HasChunkData() const;
    // 21: applies a 2-D affine transform to the geometry.
    virtual void Transform(const TransformC& transform) = 0;

    // The tag the object is stored under (0xE000-0xFFFF, 0xFF01 for items).
    uint16_t classTag = 0;
    // The page that holds the object (not owned); null until SetOwner.
    DocPageC* owner = nullptr;
};

// Destroys an object through its Delete; null is ignored.
inline void Delete(GraphicObjectI* object) {
    if (object != nullptr) object->Delete();
}

// Base of the page-content objects.
class ContentObjectI : public GraphicObjectI {
  public:
    bool IsContent() const override;
};

// Fixed-width values and byte blocks through a buffered stream, little-endian
// as they lie in memory. Each copies straight from or into the buffer when it
// holds (or has room for) the whole value, else hands the whole value to the
// stream's Read or Write. A short read leaves the rest of the destination as
// it was, unless the stream fails short reads (invalid file).
static_assert(std::endian::native == std::endian::little, "records are read as they lie");

namespace detail {
// A value the buffer cannot serve, through Read; the bytes that do not come
// stay as in old. Out of line, and the value passes in and out by value, so
// that the caller's variable need not live in memory.
template <typename T>
[[gnu::noinline]] T readThrough(InputStreamI& s, T old) {
    if (s.Read(&old, sizeof(T)) != sizeof(T) && s.shortReadInvalid) ThrowInvalidFile();
    return old;
}
// A caller may read into a variable it has not set: what a short read leaves
// of it is then as undefined as it was.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
template <typename T>
inline void readValue(InputStreamI& s, T& value) {
    if (s.available >= sizeof(T)) [[likely]] {
        std::memcpy(&value, s.cursor, sizeof(T));
        s.cursor += sizeof(T);
        s.available -= sizeof(T);
    } else {
        value = readThrough(s, value);
    }
}
#pragma GCC diagnostic pop
template <typename T>
inline void writeValue(OutputStreamI& s, T value) {
    if (s.space >= sizeof(T)) {
        std::memcpy(s.cursor, &value, sizeof(T));
        s.cursor += sizeof(T);
        s.space -= sizeof(T);
    } else {
        s.Write(&value, sizeof(T));
    }
}
}  // namespace detail

inline void ReadU8(InputStreamI& s, uint8_t& value) {
    detail::readValue(s, value);
}
inline uint8_t ReadU8(InputStreamI& s) {
    uint8_t value = 0;
    detail::readValue(s, value);
    return value;
}
inline void ReadU16(InputStreamI& s, uint16_t& value) {
    detail::readValue(s, value);
}
inline void ReadU32(InputStreamI& s, uint32_t& value) {
    detail::readValue(s, value);
}
// The count transferred.
inline uint32_t ReadBytes(InputStreamI& s, void* destination, uint32_t n) {
    if (n <= s.available) {
        if (n != 0) std::memcpy(destination, s.cursor, n);
        s.cursor += n;
        s.available -= n;
        return n;
    }
    uint32_t got = s.Read(destination, n);
    if (got != n && s.shortReadInvalid) ThrowInvalidFile();
    return got;
}
inline void WriteU8(OutputStreamI& s, uint8_t value) {
    detail::writeValue(s, value);
}
inline void WriteU16(OutputStreamI& s, uint16_t value) {
    detail::writeValue(s, value);
}
inline void WriteU32(OutputStreamI& s, uint32_t value) {
    detail::writeValue(s, value);
}
inline uint32_t WriteBytes(OutputStreamI& s, const void* source, uint32_t n) {
    if (n <= s.space) {
        if (n != 0) std::memcpy(s.cursor, source, n);
        s.cursor += n;
        s.space -= n;
    } else {
        s.Write(source, n);
    }
    return n;
}

// Texts of records: a u16 byte count, then the bytes. A count of 0x8000 or
// more is an invalid file; the writer stores at most kMaxRecordText bytes.
inline constexpr uint32_t kMaxRecordText = 0x7FFF;
void ReadRecordText(InputStreamI& s, std::string& out);
void WriteRecordText(OutputStreamI& s, std::string_view text);

// A byte translator with an optional forward and backward table of 256 bytes
// each (not owned); without a table the bytes stay as they are.
class CharTranslatorC : public ObjectC {
  public:
    void SetTables(const uint8_t* forward, const uint8_t* backward) {
        forward_ = forward;
        backward_ = backward;
    }
    void TranslateForward(uint8_t* bytes, uint32_t n) const;
    void TranslateBackward(uint8_t* bytes, uint32_t n) const;

  private:
    const uint8_t* forward_ = nullptr;
    const uint8_t* backward_ = nullptr;
};

// The identity translator of font encodings: no tables.
class FontEncodingC : public CharTranslatorC {
  public:
    FontEncodingC() { SetTables(nullptr, nullptr); }
};

// A converter between multibyte text and 16-bit characters. Constructing one
// makes it the process-wide current converter; destroying it clears that.
class TextConverterI : public FontEncodingC {
  public:
    TextConverterI();
    ~TextConverterI() override;
    TextConverterI(const TextConverterI&) = delete;
    TextConverterI& operator=(const TextConverterI&) = delete;

    // The current converter, or null.
    static TextConverterI* Current();

    // Converts srcBytes bytes into dst, which holds 2 * srcBytes characters;
    // answers the characters produced, and twice that in *outLength.
    virtual int32_t ToWide(const char* src, int32_t srcBytes, char16_t* dst,
                           int32_t* outLength) = 0;
    // Converts srcChars characters into dst, which holds 2 * srcChars bytes;
    // *outLength (and the answer) is the bytes produced.
    virtual int32_t ToMultiByte(const char16_t* src, int32_t srcChars, char* dst,
                                int32_t* outLength) = 0;
    // Whether text in fonts of the two double-byte encoding kinds marks its
    // page.
    virtual bool MarksEncodedText() const = 0;
};

// The converter of the ANSI code page; characters without an ANSI form
// become "?".
class AnsiTextConverterC : public TextConverterI {
  public:
    int32_t ToWide(const char* src, int32_t srcBytes, char16_t* dst, int32_t* outLength) override;
    int32_t ToMultiByte(const char16_t* src, int32_t srcChars, char* dst,
                        int32_t* outLength) override;
    bool MarksEncodedText() const override;
};

}  // namespace dsq

#endif
