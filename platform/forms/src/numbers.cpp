// Number helpers of the program's code: Val, CInt, CLng, Fix, Int, Hex and
// date formats.
#include <forms/error.h>
#include <forms/helpers.h>
#include <forms/twips.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace win::forms {

// Converts between text, numbers and dates for program code. Val reads the number at the start of
// a text and gives 0 where there is none. CInt and CLng round and raise an overflow error out of
// range, and Hex goes through CLng and so shares its rounding and limits. Format writes a date by
// runs of pattern letters.
double Val(const std::string& text) noexcept {
    size_t i = 0, n = text.size();
    auto skip = [&] {
        while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
            ++i;
    };
    skip();
    if (i + 1 < n && text[i] == '&') {
        char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
        // Any other letter after the ampersand leaves base 0; the decimal part then finds no digit
        // and gives 0.
        int base = kind == 'H' ? 16 : kind == 'O' ? 8 : 0;
        if (base != 0) {
            i += 2;
            uint64_t v = 0;
            size_t digits = 0;
            for (; i < n; ++i) {
                int c = std::toupper(static_cast<unsigned char>(text[i]));
                int d = std::isdigit(c) ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 99;
                if (d >= base) break;
                // Only the low 32 bits are kept, so &H123456789 is read as &H23456789.
                v = (v * uint64_t(base) + uint64_t(d)) & 0xFFFFFFFFull;
                ++digits;
            }
            if (digits == 0) return 0;
            // Up to four hex digits are a 16-bit value, longer ones 32-bit.
            if (base == 16 && digits <= 4) return static_cast<int16_t>(v);
            // The count of digits decides, not the value: &HFFFF is -1 above, while &H0FFFF has
            // five digits and gives 65535 here.
            return static_cast<int32_t>(static_cast<uint32_t>(v));
        }
    }
    // Sign, digits (blanks inside are skipped), point, exponent.
    std::string num;
    if (i < n && (text[i] == '+' || text[i] == '-')) num += text[i++];
    bool point = false, any = false;
    // "1 2 3" reads as 123, and "1.2.3" stops at the second point and reads as 1.2.
    for (; i < n; ++i) {
        char c = text[i];
        if (c == ' ' || c == '\t') continue;
        if (std::isdigit(static_cast<unsigned char>(c))) {
            num += c;
            any = true;
        } else if (c == '.' && !point) {
            num += c;
            point = true;
        } else {
            break;
        }
    }
    if (any && i < n && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
        size_t j = i + 1;
        // A "d" exponent is written as "e", the form strtod knows: "1d3" gives 1000.
        std::string exp = "e";
        if (j < n && (text[j] == '+' || text[j] == '-')) exp += text[j++];
        size_t start = exp.size();
        while (j < n && std::isdigit(static_cast<unsigned char>(text[j]))) exp += text[j++];
        // An exponent without digits is dropped, so "12e" and "12e+" give 12.
        if (exp.size() > start) num += exp;
    }
    if (!any) return 0;
    return std::strtod(num.c_str(), nullptr);
}

int16_t CInt(double value) {
    double r = std::nearbyint(value);
    // Halves round to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives
    // 4. The range is tested after rounding, so 32767.5 overflows. The negated test also catches
    // NaN, for which every comparison is false.
    if (!(r >= -32768.0 && r <= 32767.0)) RaiseError(vbErrOverflow);
    return static_cast<int16_t>(r);
}

int32_t CLng(double value) {
    double r = std::nearbyint(value);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) RaiseError(vbErrOverflow);
    return static_cast<int32_t>(r);
}

double Fix(double value) noexcept {
    // Cuts towards zero, where Int goes down: for -2.5 this gives -2 and Int gives -3.
    return std::trunc(value);
}

double Int(double value) noexcept {
    return std::floor(value);
}

std::string Hex(double value) {
    int32_t v = CLng(value);
    char buffer[16];
    // Negative values that fit 16 bits print as four digits: -1 gives FFFF, but -32769 gives
    // FFFF7FFF.
    if (v >= -32768 && v < 0)
        std::snprintf(buffer, sizeof buffer, "%X", static_cast<unsigned>(static_cast<uint16_t>(v)));
    else
        std::snprintf(buffer, sizeof buffer, "%X", static_cast<uint32_t>(v));
    return buffer;
}

// For 7 March 2005, "d.mm.yy" gives "7.03.05". A run of one letter prints without padding and a
// longer one with at least two digits, except for years. Minutes are "n", since "m" is the month.
std::string Format(const DateTime& d, const std::string& format) {
    std::string out;
    size_t i = 0;
    auto count = [&](char c) {
        size_t k = i;
        while (k < format.size() && std::tolower(static_cast<unsigned char>(format[k])) == c) ++k;
        return k - i;
    };
    auto two = [&](int v, size_t width) {
        char b[16];
        std::snprintf(b, sizeof b, width >= 2 ? "%02d" : "%d", v);
        out += b;
    };
    while (i < format.size()) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
        size_t k =
            (c == 'm' || c == 'd' || c == 'y' || c == 'h' || c == 'n' || c == 's') ? count(c) : 0;
        switch (k == 0 ? '\0' : c) {
            case 'm':
                two(d.Month, k);
                break;
            case 'd':
                two(d.Day, k);
                break;
            case 'y':
                // Fewer than four letters, even one, give the last two digits: 2005 becomes 05.
                if (k >= 4)
                    two(d.Year, 4);
                else
                    two(d.Year % 100, 2);
                break;
            case 'h':
                two(d.Hour, k);
                break;
            case 'n':
                two(d.Minute, k);
                break;
            case 's':
                two(d.Second, k);
                break;
            default:
                // Copied as written, not lower-cased; k becomes 1 so that the loop moves on.
                out += format[i];
                k = 1;
                break;
        }
        i += k;
    }
    return out;
}

}  // namespace win::forms
