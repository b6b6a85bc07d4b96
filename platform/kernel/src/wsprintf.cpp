// The bounded formatter of the window layer's text calls.
#include <win/codepage.h>

#include <cstring>

namespace win {

namespace {

// The most wsprintfA and wvsprintfA write, the terminator included.
constexpr size_t kFormatLimit = 1024;

// Appends to a buffer of size bytes (size >= 1), keeping room for the
// terminator; what does not fit is dropped.
class Writer {
  public:
    // One byte is set aside for the terminator, so count_ never exceeds room_ and room_ - count_
    // below cannot wrap.
    Writer(char* buffer, size_t size) : buffer_(buffer), room_(size - 1) {}

    void put(char c) {
        if (count_ < room_) buffer_[count_++] = c;
    }
    void put(const char* s, size_t n) {
        n = n < room_ - count_ ? n : room_ - count_;
        // Callers pass a null pointer with length 0 for an absent prefix; returning here keeps it
        // away from memcpy.
        if (n == 0) return;
        std::memcpy(buffer_ + count_, s, n);
        count_ += n;
    }
    void repeat(char c, size_t n) {
        n = n < room_ - count_ ? n : room_ - count_;
        std::memset(buffer_ + count_, c, n);
        count_ += n;
    }
    // Returns the characters actually stored, not the length the full text would have had.
    int finish() {
        buffer_[count_] = '\0';
        return static_cast<int>(count_);
    }

  private:
    char* buffer_;
    size_t room_;
    size_t count_ = 0;
};

struct Spec {
    bool left = false;
    bool zero = false;
    bool alternate = false;
    size_t width = 0;
    // Kept apart from the value because "%.0d" and "%d" differ, though precision is 0 in both.
    bool hasPrecision = false;
    size_t precision = 0;
};

// A decimal count of the format, stopping short of overflow (larger values
// cannot fit any buffer anyway).
size_t readCount(const char*& f) {
    size_t n = 0;
    while (*f >= '0' && *f <= '9') {
        // Further digits are consumed but ignored once n reaches 100000, so n never exceeds 999999
        // and the format is still read in step.
        if (n < 100000) n = n * 10 + static_cast<size_t>(*f - '0');
        ++f;
    }
    return n;
}

// The text padded to the width: on the left with spaces, or zeros after the
// prefix (sign, "0x") with the "0" flag, or on the right with "-".
void field(Writer& out, const Spec& spec, const char* prefix, size_t prefixLength, const char* body,
           size_t bodyLength, bool zeroAllowed) {
    size_t length = prefixLength + bodyLength;
    size_t pad = spec.width > length ? spec.width - length : 0;
    // "-" overrides "0". With width 6, prefix "-" and body "42", the pad is 3: "-00042" with
    // zeros, "   -42" with spaces, "-42   " with "-".
    bool zeros = spec.zero && !spec.left && zeroAllowed;
    if (!spec.left && !zeros) out.repeat(' ', pad);
    out.put(prefix, prefixLength);
    if (zeros) out.repeat('0', pad);
    out.put(body, bodyLength);
    if (spec.left) out.repeat(' ', pad);
}

void number(Writer& out, const Spec& spec, uint32_t magnitude, bool negative, unsigned base,
            bool capitals) {
    const char* digitSet = capitals ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[16];
    size_t n = 0;
    // Digits come out lowest first and are reversed when copied to body. Zero yields none, so its
    // single "0" comes from the default wanted count of 1; with "%.0d" zero prints no digit.
    for (uint32_t v = magnitude; v != 0; v /= base) digits[n++] = digitSet[v % base];
    // At least one digit, or the precision's count of them.
    size_t wanted = spec.hasPrecision ? spec.precision : 1;
    char body[48];
    size_t bodyLength = 0;
    size_t leading = wanted > n ? wanted - n : 0;
    // Keeps the body within its 48 bytes: "%.60d" of 7 asks for 59 zeros and gets 47.
    if (leading > sizeof body - n) leading = sizeof body - n;
    while (bodyLength < leading) body[bodyLength++] = '0';
    while (n > 0) body[bodyLength++] = digits[--n];
    char prefix[2];
    size_t prefixLength = 0;
    if (negative) prefix[prefixLength++] = '-';
    // Zero gets no "0x". The callers pass negative only with base 10, so the sign and "0x" never
    // meet and two bytes of prefix are enough.
    if (spec.alternate && base == 16 && magnitude != 0) {
        prefix[prefixLength++] = '0';
        prefix[prefixLength++] = capitals ? 'X' : 'x';
    }
    // A precision turns the "0" flag off, as in C's printf, so the width is then filled with
    // spaces.
    field(out, spec, prefix, prefixLength, body, bodyLength, !spec.hasPrecision);
}

int format(char* buffer, size_t size, LPCSTR fmt, va_list args) {
    Writer out(buffer, size);
    if (fmt == nullptr) return out.finish();
    for (const char* f = fmt; *f != '\0';) {
        if (*f != '%') {
            const char* run = f;
            while (*f != '\0' && *f != '%') ++f;
            out.put(run, static_cast<size_t>(f - run));
            continue;
        }
        ++f;
        Spec spec;
        // Flags may come in any order and repeat. In "%010d" the first 0 is the flag and the width
        // is 10.
        for (;; ++f) {
            if (*f == '-') {
                spec.left = true;
            } else if (*f == '0') {
                spec.zero = true;
            } else if (*f == '#') {
                spec.alternate = true;
            } else {
                break;
            }
        }
        spec.width = readCount(f);
        if (*f == '.') {
            ++f;
            // Set even when no digits follow, so "%.d" means precision 0.
            spec.hasPrecision = true;
            spec.precision = readCount(f);
        }
        // The length letter is skipped and has no effect: numbers are read as 32 bits with or
        // without it.
        if (*f == 'l' || *f == 'h') ++f;
        switch (char type = *f) {
            case '\0':
                // The format ended inside a specification; stopping here keeps the ++f below from
                // stepping past the terminator.
                return out.finish();
            case 'd':
            case 'i': {
                int32_t v = va_arg(args, int32_t);
                // Negated as unsigned because the lowest int32_t has no positive counterpart; it
                // gives 2147483648.
                uint32_t magnitude =
                    v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
                number(out, spec, magnitude, v < 0, 10, false);
                break;
            }
            case 'u':
                number(out, spec, va_arg(args, uint32_t), false, 10, false);
                break;
            case 'x':
            case 'X':
                number(out, spec, va_arg(args, uint32_t), false, 16, type == 'X');
                break;
            case 'c': {
                char c = static_cast<char>(va_arg(args, int));
                field(out, spec, nullptr, 0, &c, 1, true);
                break;
            }
            case 's': {
                const char* s = va_arg(args, const char*);
                if (s == nullptr) s = "(null)";
                // With a precision the string need not be terminated, as strnlen reads no further
                // than that many bytes.
                size_t n = spec.hasPrecision ? strnlen(s, spec.precision) : std::strlen(s);
                field(out, spec, nullptr, 0, s, n, true);
                break;
            }
            default:  // "%%", and any other character, stands for itself
                out.put(type);
                break;
        }
        ++f;
    }
    return out.finish();
}

}  // namespace

int wsprintfA(LPSTR buffer, LPCSTR format, ...) noexcept {
    va_list args;
    va_start(args, format);
    int n = wvsprintfA(buffer, format, args);
    va_end(args);
    return n;
}

int wvsprintfA(LPSTR buffer, LPCSTR fmt, va_list args) noexcept {
    if (buffer == nullptr) return -1;
    // The buffer's size is not known here, so the caller must provide room for kFormatLimit bytes
    // or be sure that the text is shorter.
    return format(buffer, kFormatLimit, fmt, args);
}

int wvnsprintfA(LPSTR buffer, int size, LPCSTR fmt, va_list args) noexcept {
    // A size of 0 or less must stop here: Writer needs room for the terminator, and a negative
    // size would become a huge size_t.
    if (buffer == nullptr || size <= 0) return -1;
    return format(buffer, static_cast<size_t>(size), fmt, args);
}

}  // namespace win
