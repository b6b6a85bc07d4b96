// The stream form of a control's properties.
#include <afx/propexchange.h>

#include <cstring>

namespace afx {

using namespace win;

namespace {

// Turns a control's named properties into a byte stream and back. The stream opens with a
// signature, a version and the length of the body; the body holds a count and then, for each
// property, a kind byte, a name and a value laid out by kind. readPropStream walks this with a
// Reader, which checks the bytes left before each copy, and hands each value to readValue.
// writePropStream must emit the same fields in the same order and widths, so a change to one side
// needs the matching change to the other. Multi-byte numbers are stored low byte first.
constexpr char kSignature[4] = {'Q', 'V', 'P', 'X'};
// The cap keeps the size sums small: 16384 pixels at 32 bits make a row of 65536 bytes, and 16384
// such rows make 1073741824 bytes, which still fits the stream's 32-bit length.
constexpr int32_t kMaxPictureSide = 16384;

// A cursor over bytes it does not own, so the buffer must outlive it. A false return means too few
// bytes were left; a read made of several parts may by then have moved past the first ones.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    size_t left() const { return static_cast<size_t>(end_ - p_); }
    bool bytes(void* out, size_t n) {
        // Comparing the count with what is left, rather than forming p_ + n first, keeps a huge n
        // from producing a pointer outside the buffer.
        if (left() < n) return false;
        std::memcpy(out, p_, n);
        p_ += n;
        return true;
    }
    bool u8(uint8_t* v) { return bytes(v, 1); }
    bool u16(uint16_t* v) {
        // Building the number from single bytes gives the same result on any host byte order: the
        // bytes 0x34 0x12 read as 0x1234.
        uint8_t b[2];
        if (!bytes(b, 2)) return false;
        *v = static_cast<uint16_t>(b[0] | (b[1] << 8));
        return true;
    }
    bool u32(uint32_t* v) {
        uint8_t b[4];
        if (!bytes(b, 4)) return false;
        *v = uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) |
             (uint32_t{b[3]} << 24);
        return true;
    }
    bool i32(int32_t* v) {
        uint32_t u;
        if (!u32(&u)) return false;
        *v = static_cast<int32_t>(u);
        return true;
    }
    bool i64(int64_t* v) {
        uint32_t lo, hi;
        if (!u32(&lo) || !u32(&hi)) return false;
        *v = static_cast<int64_t>((uint64_t{hi} << 32) | lo);
        return true;
    }
    // The length is checked before the string is assigned, so a false length in the stream cannot
    // cause a large allocation. Zero bytes inside the text are kept.
    bool text(std::string* out, size_t length) {
        if (left() < length) return false;
        out->assign(reinterpret_cast<const char*>(p_), length);
        p_ += length;
        return true;
    }

  private:
    const uint8_t* p_;
    const uint8_t* end_;
};

class Writer {
  public:
    void bytes(const void* data, size_t n) { out_.append(static_cast<const char*>(data), n); }
    void u8(uint8_t v) { out_ += static_cast<char>(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void i64(int64_t v) {
        u32(static_cast<uint32_t>(v));
        u32(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
    }
    std::string& text() { return out_; }

  private:
    std::string out_;
};

// The bytes a bitmap of that shape has in its own format.
bool bitmapBytes(int32_t width, int32_t height, uint16_t bits, uint64_t* size) {
    // The sign test has to come before the conversion to uint64_t below, where a negative side
    // would become an enormous number.
    if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) {
        return false;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return false;
    }
    // Rows are padded to whole 16-bit words. At 24 bits, 3 pixels need 72 bits: (72 + 15) / 16 = 5
    // words, so 10 bytes.
    const uint64_t row = (uint64_t(width) * bits + 15) / 16 * 2;
    *size = row * uint64_t(height);
    return true;
}

// Reads one value of its kind; S_OK, STG_E_READFAULT (cut short) or
// STG_E_INVALIDHEADER (does not read as that kind).
HRESULT readValue(Reader& r, StoredProp* v) {
    uint32_t length;
    switch (v->kind) {
        case PropKind::Bool: {
            uint8_t b;
            if (!r.u8(&b)) return STG_E_READFAULT;
            // The writer emits just 0 or 1, so a larger byte marks a damaged stream.
            if (b > 1) return STG_E_INVALIDHEADER;
            v->b = b != 0;
            return S_OK;
        }
        case PropKind::Short: {
            uint16_t s;
            if (!r.u16(&s)) return STG_E_READFAULT;
            // Going through int16_t keeps the sign when the value widens: 0xFFFF becomes -1, not
            // 65535.
            v->i = static_cast<int16_t>(s);
            return S_OK;
        }
        case PropKind::Long:
        case PropKind::Color:
            return r.i32(&v->i) ? S_OK : STG_E_READFAULT;
        case PropKind::Float: {
            uint32_t bits;
            if (!r.u32(&bits)) return STG_E_READFAULT;
            std::memcpy(&v->f, &bits, sizeof bits);
            return S_OK;
        }
        case PropKind::String:
            if (!r.u32(&length)) return STG_E_READFAULT;
            return r.text(&v->text, length) ? S_OK : STG_E_READFAULT;
        case PropKind::Picture: {
            if (!r.u8(&v->pictureType)) return STG_E_READFAULT;
            // Types 0 and 3 end after the type byte, and the writer adds bitmap fields for type 1
            // alone.
            if (v->pictureType == 0 || v->pictureType == 3) return S_OK;
            if (v->pictureType != 1) return STG_E_INVALIDHEADER;
            if (!r.i32(&v->width) || !r.i32(&v->height) || !r.u16(&v->bitsPixel) ||
                !r.u32(&length)) {
                return STG_E_READFAULT;
            }
            uint64_t expected;
            // The stored length must equal the size worked out from the shape, so code that later
            // trusts width, height and depth finds exactly that many bits.
            if (!bitmapBytes(v->width, v->height, v->bitsPixel, &expected) || expected != length) {
                return STG_E_INVALIDHEADER;
            }
            // Tested before the resize, so memory is reserved only for bytes that are really
            // present. It also means the copy below cannot fail.
            if (r.left() < length) return STG_E_READFAULT;
            v->bits.resize(length);
            r.bytes(v->bits.data(), length);
            return S_OK;
        }
        case PropKind::Font: {
            uint16_t w, c;
            if (!r.u32(&length)) return STG_E_READFAULT;
            if (length > 31) return STG_E_INVALIDHEADER;  // a face name holds at most 31
            if (!r.text(&v->text, length) || !r.i64(&v->fontSize) || !r.u16(&w) || !r.u16(&c) ||
                !r.u8(&v->fontFlags)) {
                return STG_E_READFAULT;
            }
            // Only the three low flag bits are defined here; a set higher bit rejects the font.
            if (v->fontSize < 0 || (v->fontFlags & ~7u) != 0) return STG_E_INVALIDHEADER;
            v->weight = static_cast<int16_t>(w);
            v->charset = static_cast<int16_t>(c);
            return S_OK;
        }
    }
    return STG_E_INVALIDHEADER;
}

}  // namespace

// A cut-off stream gives STG_E_READFAULT and a malformed one STG_E_INVALIDHEADER. The version is
// passed on without a check, so judging it is left to the caller.
HRESULT readPropStream(const uint8_t* data, size_t size, PropStreamContents* out) {
    Reader r(data, size);
    char signature[4];
    uint32_t version, length, count;
    if (!r.bytes(signature, 4) || !r.u32(&version) || !r.u32(&length)) return STG_E_READFAULT;
    if (std::memcmp(signature, kSignature, 4) != 0) return STG_E_INVALIDHEADER;
    // The body must fill the rest of the buffer exactly: fewer bytes count as cut short, extra
    // ones as malformed.
    if (r.left() < length) return STG_E_READFAULT;
    if (r.left() > length) return STG_E_INVALIDHEADER;
    if (!r.u32(&count)) return STG_E_READFAULT;
    // Bounding the count here keeps the reserve below in proportion to the input: with 10 bytes
    // left, a count of 3 is already refused.
    if (count > r.left() / 4) return STG_E_READFAULT;  // each entry takes 4 bytes or more
    // Filled locally and moved out at the end, so a failed read leaves *out as it was.
    PropStreamContents contents;
    contents.version = version;
    contents.props.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t kind;
        uint16_t nameLength;
        if (!r.u8(&kind) || !r.u16(&nameLength)) return STG_E_READFAULT;
        // This range must match the values of PropKind, because the kind is cast to that type
        // below. A new kind needs this limit, readValue and the writer changed together.
        if (kind < 1 || kind > 8 || nameLength == 0) return STG_E_INVALIDHEADER;
        std::string name;
        if (!r.text(&name, nameLength)) return STG_E_READFAULT;
        if (name.find('\0') != std::string::npos) return STG_E_INVALIDHEADER;
        StoredProp value;
        value.kind = static_cast<PropKind>(kind);
        if (HRESULT read = readValue(r, &value); FAILED(read)) return read;
        // Entries keep the order of the stream, and a repeated name is not merged or refused here.
        contents.props.emplace_back(std::move(name), std::move(value));
    }
    // Bytes left after the last entry mean that the count and the body length disagree.
    if (r.left() != 0) return STG_E_INVALIDHEADER;
    *out = std::move(contents);
    return S_OK;
}

std::string writePropStream(const PropStreamContents& contents) {
    // The body is built first because its length goes into the header. With no properties the body
    // is just the 4-byte count, and the whole stream takes 16 bytes.
    Writer body;
    body.u32(static_cast<uint32_t>(contents.props.size()));
    for (const auto& [name, v] : contents.props) {
        body.u8(static_cast<uint8_t>(v.kind));
        // The name length has 16 bits, and the reader refuses empty names and names with a zero
        // byte, so names must keep to those limits to survive a round trip.
        body.u16(static_cast<uint16_t>(name.size()));
        body.bytes(name.data(), name.size());
        switch (v.kind) {
            case PropKind::Bool:
                body.u8(v.b ? 1 : 0);
                break;
            case PropKind::Short:
                body.u16(static_cast<uint16_t>(v.i));
                break;
            case PropKind::Long:
            case PropKind::Color:
                body.u32(static_cast<uint32_t>(v.i));
                break;
            case PropKind::Float: {
                uint32_t bits;
                std::memcpy(&bits, &v.f, sizeof bits);
                body.u32(bits);
                break;
            }
            case PropKind::String:
                body.u32(static_cast<uint32_t>(v.text.size()));
                body.bytes(v.text.data(), v.text.size());
                break;
            case PropKind::Picture:
                body.u8(v.pictureType);
                if (v.pictureType == 1) {
                    body.u32(static_cast<uint32_t>(v.width));
                    body.u32(static_cast<uint32_t>(v.height));
                    body.u16(v.bitsPixel);
                    body.u32(static_cast<uint32_t>(v.bits.size()));
                    body.bytes(v.bits.data(), v.bits.size());
                }
                break;
            case PropKind::Font:
                body.u32(static_cast<uint32_t>(v.text.size()));
                body.bytes(v.text.data(), v.text.size());
                body.i64(v.fontSize);
                body.u16(static_cast<uint16_t>(v.weight));
                body.u16(static_cast<uint16_t>(v.charset));
                body.u8(v.fontFlags);
                break;
        }
    }
    Writer out;
    out.bytes(kSignature, 4);
    out.u32(contents.version);
    out.u32(static_cast<uint32_t>(body.text().size()));
    out.text() += body.text();
    // text() returns a reference, so without the move the whole stream would be copied.
    return std::move(out.text());
}

}  // namespace afx
