// Variant coercions by the automation rules (numbers as locale 0x0409 writes
// them).
#include <win/oleauto.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace win {

namespace {

// Converts variants between automation types by way of an intermediate form. convert first settles
// equal types, empty, null and objects; text goes through asciiOf and one of the parsers, and the
// numeric types go through numberOf into a Number that toNumeric range-checks for the target. The
// public entry points resolve references first, convert into a local variant and replace the
// destination last, so a failed conversion leaves it as it was. Currency is an integer count of
// ten-thousandths throughout, and dates are days from 30 December 1899.
constexpr int64_t kCyScale = 10000;
constexpr double kMinDate = -657434.0;  // 1 January 100
constexpr double kMaxDate = 2958466.0;  // 1 January 10000
// Added to a date serial to get days since 1970, and subtracted to go back: serial 2 is day
// -25567, 1 January 1900.
constexpr int64_t kEpochDays = -25569;  // 30 December 1899 from 1 January 1970

// A number on its way between types: exact integer, real or currency.
struct Number {
    enum Kind { Int, Real, Currency } kind = Int;
    int64_t i = 0;  // Int, or Currency in ten-thousandths
    double d = 0;
};

// VT_EMPTY belongs here because numberOf turns it into integer zero.
bool isNumeric(VARTYPE vt) {
    switch (vt) {
        case VT_EMPTY:
        case VT_I2:
        case VT_I4:
        case VT_R4:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
        case VT_BOOL:
        case VT_UI1:
        case VT_UI4:
            return true;
        default:
            return false;
    }
}

// Exact sources keep an integer or currency form, so nothing is lost in a double before the
// target's range is checked. True becomes -1, and types without a case give integer 0.
Number numberOf(const VARIANT& v) {
    Number n;
    switch (v.vt) {
        case VT_I2:
            n.i = v.iVal;
            break;
        case VT_I4:
            n.i = v.lVal;
            break;
        case VT_UI1:
            n.i = v.bVal;
            break;
        case VT_UI4:
            n.i = v.ulVal;
            break;
        case VT_BOOL:
            n.i = v.boolVal != 0 ? -1 : 0;
            break;
        case VT_R4:
            n.kind = Number::Real;
            n.d = v.fltVal;
            break;
        case VT_R8:
            n.kind = Number::Real;
            n.d = v.dblVal;
            break;
        case VT_DATE:
            n.kind = Number::Real;
            n.d = v.date;
            break;
        case VT_CY:
            n.kind = Number::Currency;
            n.i = v.cyVal.int64;
            break;
        default:
            break;
    }
    return n;
}

// Rounds halves to even; nullopt when out of the 64-bit range or not a number.
std::optional<int64_t> roundEven(double d) {
    if (!std::isfinite(d)) return std::nullopt;
    const double r = std::nearbyint(d);  // the default rounding is to nearest even
    // The bound is 2 to the 63rd as a double. It is excluded at the top, where it does not fit
    // int64_t, and its negative is allowed at the bottom, where it does.
    if (r < -9.2233720368547758e18 || r >= 9.2233720368547758e18) return std::nullopt;
    return static_cast<int64_t>(r);
}

// Division truncates, so the remainder decides whether to step away from zero; a tie steps only
// from an odd quotient. 25000 / 10000 gives 2, 35000 gives 4, and -35000 gives -4. The divisor
// must be positive.
int64_t divRoundEven(int64_t value, int64_t divisor) {
    int64_t q = value / divisor, r = value % divisor;
    const int64_t twice = 2 * (r < 0 ? -r : r);
    // The sign comes from value, not q, because q is 0 for something like -6000 / 10000, which has
    // to become -1.
    if (twice > divisor || (twice == divisor && (q % 2) != 0)) q += value < 0 ? -1 : 1;
    return q;
}

std::optional<int64_t> integerOf(const Number& n) {
    switch (n.kind) {
        case Number::Int:
            return n.i;
        case Number::Real:
            return roundEven(n.d);
        case Number::Currency:
            return divRoundEven(n.i, kCyScale);
    }
    return std::nullopt;
}

double realOf(const Number& n) {
    switch (n.kind) {
        case Number::Int:
            return static_cast<double>(n.i);
        case Number::Real:
            return n.d;
        case Number::Currency:
            return static_cast<double>(n.i) / kCyScale;
    }
    return 0;
}

// Tests the unrounded value, so a currency of 0.0001 counts as true.
bool isZero(const Number& n) {
    return n.kind == Number::Real ? n.d == 0 : n.i == 0;
}

// vt is written last: on each failure out is still VT_EMPTY and owns nothing, which callers rely
// on when they drop it.
HRESULT toNumeric(const Number& n, VARTYPE vt, VARIANT* out) {
    VariantInit(out);
    auto integer = [&](int64_t lo, int64_t hi) -> std::optional<int64_t> {
        // Rounding comes before the range test, so 32767.4 fits VT_I2 as 32767 while 32767.5
        // rounds to 32768 and overflows.
        auto i = integerOf(n);
        if (!i || *i < lo || *i > hi) return std::nullopt;
        return i;
    };
    switch (vt) {
        case VT_I2: {
            auto i = integer(-32768, 32767);
            if (!i) return DISP_E_OVERFLOW;
            out->iVal = static_cast<SHORT>(*i);
            break;
        }
        case VT_I4: {
            auto i = integer(INT32_MIN, INT32_MAX);
            if (!i) return DISP_E_OVERFLOW;
            out->lVal = static_cast<LONG>(*i);
            break;
        }
        case VT_UI1: {
            auto i = integer(0, 255);
            if (!i) return DISP_E_OVERFLOW;
            out->bVal = static_cast<BYTE>(*i);
            break;
        }
        case VT_UI4: {
            auto i = integer(0, UINT32_MAX);
            if (!i) return DISP_E_OVERFLOW;
            out->ulVal = static_cast<ULONG>(*i);
            break;
        }
        case VT_BOOL:
            out->boolVal = isZero(n) ? VARIANT_FALSE : VARIANT_TRUE;
            break;
        case VT_R4: {
            const double d = realOf(n);
            // Infinity and NaN pass through to the float; only finite values too large for it are
            // refused.
            if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
            out->fltVal = static_cast<float>(d);
            break;
        }
        case VT_R8:
            out->dblVal = realOf(n);
            break;
        case VT_DATE: {
            const double d = realOf(n);
            // Written as a negated range so that NaN, which fails both comparisons, is refused
            // too.
            if (!(d >= kMinDate && d < kMaxDate)) return DISP_E_OVERFLOW;
            out->date = d;
            break;
        }
        case VT_CY: {
            if (n.kind == Number::Currency) {
                out->cyVal.int64 = n.i;
            } else if (n.kind == Number::Int) {
                // Checked by division beforehand, since the multiplication itself could overflow.
                // The largest whole amount accepted is 922337203685477.
                if (n.i > INT64_MAX / kCyScale || n.i < INT64_MIN / kCyScale)
                    return DISP_E_OVERFLOW;
                out->cyVal.int64 = n.i * kCyScale;
            } else {
                auto i = roundEven(n.d * kCyScale);
                if (!i) return DISP_E_OVERFLOW;
                out->cyVal.int64 = *i;
            }
            break;
        }
        default:
            return DISP_E_TYPEMISMATCH;
    }
    out->vt = vt;
    return S_OK;
}

// ---- Dates ----------------------------------------------------------------

struct CivilDate {
    int64_t year;
    unsigned month, day;
};

// Shifts the day count to start at 1 March of year 0, so the leap day falls at the end of a year,
// and works in 400-year eras of 146097 days. Day 0 becomes 719468: era 4, year-of-era 369,
// day-of-year 306, which comes out as 1 January 1970.
CivilDate civilFromDays(int64_t z) {  // z: days since 1970-01-01
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, so the calendar year is one
    // higher.
    return {y + (m <= 2), m, d};
}

// Inverse of civilFromDays with the same March-based year. It does not check the day: 30 February
// 2023 simply gives the count of 2 March, which parseDate uses to detect bad dates.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The fraction is the time of day even when the serial is negative, so -1.25 gives 12/29/1899
// 6:00:00 AM. The serial must be in range already, as the cast to an integer assumes.
std::string formatDate(double serial) {
    int64_t day = static_cast<int64_t>(serial);  // toward zero: the fraction is the time
    double fraction = std::fabs(serial - static_cast<double>(day));
    int64_t seconds = static_cast<int64_t>(std::nearbyint(fraction * 86400.0));
    // Rounding can reach a full day: 1.999999 rounds to 86400 seconds and becomes midnight of day
    // 2.
    if (seconds >= 86400) {
        seconds -= 86400;
        day += serial < 0 ? -1 : 1;
    }
    char text[64];
    std::string out;
    // Day 0 with a time prints the time alone, as 0.5 gives 12:00:00 PM; serial 0 still prints
    // 12/30/1899 so the text is not empty.
    if (day != 0 || seconds == 0) {
        const CivilDate c = civilFromDays(day + kEpochDays);
        std::snprintf(text, sizeof text, "%u/%u/%lld", c.month, c.day,
                      static_cast<long long>(c.year));
        out = text;
    }
    if (seconds != 0) {
        const int h = static_cast<int>(seconds / 3600), m = static_cast<int>(seconds / 60 % 60),
                  s = static_cast<int>(seconds % 60);
        std::snprintf(text, sizeof text, "%d:%02d:%02d %s", h % 12 == 0 ? 12 : h % 12, m, s,
                      h < 12 ? "AM" : "PM");
        if (!out.empty()) out += ' ';
        out += text;
    }
    return out;
}

// ---- Text -----------------------------------------------------------------

// The string's ASCII text, spaces around removed; nullopt when it holds
// another character.
std::optional<std::string> asciiOf(BSTR s) {
    std::string out;
    const UINT n = SysStringLen(s);
    out.reserve(n);
    for (UINT i = 0; i < n; ++i) {
        // A zero is refused too, because the parsers work on C strings and would stop at it.
        if (s[i] >= 0x80 || s[i] == 0) return std::nullopt;
        out += static_cast<char>(s[i]);
    }
    const size_t first = out.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    const size_t last = out.find_last_not_of(" \t");
    return out.substr(first, last - first + 1);
}

// Folds only a, so b must be given in upper case.
bool equalsNoCase(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != b[i]) return false;
    }
    return true;
}

std::optional<Number> parseNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    if (text.size() > 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h')) {
        // At most 16 digits after the prefix, so v cannot overflow while it is built.
        if (text.size() > 18) return std::nullopt;
        uint64_t v = 0;
        for (size_t i = 2; i < text.size(); ++i) {
            const char c = text[i];
            int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
            if (digit < 0) return std::nullopt;
            v = v * 16 + static_cast<unsigned>(digit);
        }
        // Values are read as non-negative, so &HFF is 255; anything that sets the top bit does not
        // fit and is refused.
        if (v > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
        Number n;
        n.i = static_cast<int64_t>(v);
        return n;
    }
    // Sign, digits with thousands separators, decimals, exponent.
    std::string plain;
    size_t i = 0;
    if (text[i] == '+' || text[i] == '-') plain += text[i++];
    bool digits = false, point = false, exponent = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            plain += c;
        } else if (c == ',' && digits && !point && !exponent) {
            continue;
        } else if (c == '.' && !point && !exponent) {
            point = true;
            plain += c;
        } else if ((c == 'e' || c == 'E') && digits && !exponent) {
            exponent = true;
            plain += c;
            if (i + 1 < text.size() && (text[i + 1] == '+' || text[i + 1] == '-')) {
                plain += text[++i];
            }
            if (i + 1 >= text.size()) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (!digits) return std::nullopt;
    Number n;
    if (!point && !exponent) {
        errno = 0;
        char* end = nullptr;
        const long long v = std::strtoll(plain.c_str(), &end, 10);
        // Digits too long for 64 bits set errno and fall through to be read as a real, so
        // 9223372036854775808 is still accepted, as a double.
        if (errno == 0 && *end == 0) {
            n.i = v;
            return n;
        }
    }
    n.kind = Number::Real;
    n.d = std::strtod(plain.c_str(), nullptr);
    if (!std::isfinite(n.d)) return std::nullopt;
    return n;
}

// "M/D/YYYY", "h:mm[:ss] [AM|PM]" or both.
std::optional<double> parseDate(const std::string& text) {
    const char* p = text.c_str();
    auto number = [&](int maxDigits, int* value) {
        int n = 0, v = 0;
        while (*p >= '0' && *p <= '9' && n < maxDigits) v = v * 10 + (*p++ - '0'), ++n;
        *value = v;
        return n > 0;
    };
    auto spaces = [&] {
        while (*p == ' ') ++p;
    };
    double serial = 0;
    bool any = false;
    const char* start = p;
    int a, b, c;
    // A leading number without a slash may be an hour, so p goes back to the start and the text is
    // tried as a time.
    if (number(2, &a) && *p == '/') {
        ++p;
        if (!number(2, &b) || *p != '/') return std::nullopt;
        ++p;
        const char* yearStart = p;
        if (!number(4, &c)) return std::nullopt;
        // Depends on the digits typed, not the value: 29 means 2029 and 30 means 1930, but 0029
        // stays year 29.
        if (p - yearStart <= 2) c += c < 30 ? 2000 : 1900;
        if (a < 1 || a > 12 || b < 1 || b > 31) return std::nullopt;
        const int64_t days = daysFromCivil(c, static_cast<unsigned>(a), static_cast<unsigned>(b));
        // Converts back to catch days the month lacks: 2/30/2023 lands on 2 March, and 2 is not
        // 30.
        if (civilFromDays(days).day != static_cast<unsigned>(b)) return std::nullopt;
        serial = static_cast<double>(days - kEpochDays);
        any = true;
        spaces();
        start = p;
    } else {
        p = start;
    }
    if (*p != 0) {
        int h, m, s = 0;
        if (!number(2, &h) || *p != ':') return std::nullopt;
        ++p;
        if (!number(2, &m)) return std::nullopt;
        if (*p == ':') {
            ++p;
            if (!number(2, &s)) return std::nullopt;
        }
        spaces();
        if ((p[0] == 'A' || p[0] == 'a' || p[0] == 'P' || p[0] == 'p') &&
            (p[1] == 'M' || p[1] == 'm')) {
            if (h < 1 || h > 12) return std::nullopt;
            const bool pm = p[0] == 'P' || p[0] == 'p';
            h = h % 12 + (pm ? 12 : 0);
            p += 2;
        }
        spaces();
        if (*p != 0 || h > 23 || m > 59 || s > 59) return std::nullopt;
        const double fraction = (h * 3600 + m * 60 + s) / 86400.0;
        // Moves away from zero for negative days, mirroring formatDate: 12/29/1899 6:00 AM is -1 -
        // 0.25 = -1.25.
        serial = serial < 0 ? serial - fraction : serial + fraction;
        any = true;
    }
    if (!any) return std::nullopt;
    return serial;
}

// The early return also covers negative zero, which would print as -0. %G drops trailing zeros, so
// 2.50 gives 2.5.
std::string formatReal(double d, int digits) {
    if (d == 0) return "0";
    char text[64];
    std::snprintf(text, sizeof text, "%.*G", digits, d);
    return text;
}

std::string formatCurrency(int64_t cy) {
    const bool negative = cy < 0;
    // Negated as unsigned because the smallest int64_t has no positive counterpart.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(cy) : static_cast<uint64_t>(cy);
    std::string out = std::to_string(magnitude / kCyScale);
    uint64_t fraction = magnitude % kCyScale;
    if (fraction != 0) {
        // For -12500 the parts are 1 and 2500, giving .2500, then .25 and finally -1.25. The loop
        // ends because fraction is not zero.
        char text[8];
        std::snprintf(text, sizeof text, ".%04u", static_cast<unsigned>(fraction));
        std::string f = text;
        while (f.back() == '0') f.pop_back();
        out += f;
    }
    return negative ? "-" + out : out;
}

HRESULT toString(const VARIANT& v, USHORT flags, VARIANT* out) {
    std::string text;
    switch (v.vt) {
        case VT_EMPTY:
            break;
        case VT_I2:
        case VT_I4:
        case VT_UI1:
        case VT_UI4:
            text = std::to_string(numberOf(v).i);
            break;
        case VT_BOOL:
            if ((flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL)) != 0) {
                text = v.boolVal != 0 ? "True" : "False";
            } else {
                text = v.boolVal != 0 ? "-1" : "0";
            }
            break;
        case VT_R4:
            text = formatReal(v.fltVal, 7);
            break;
        case VT_R8:
            text = formatReal(v.dblVal, 15);
            break;
        case VT_CY:
            text = formatCurrency(v.cyVal.int64);
            break;
        case VT_DATE:
            // Refused before formatDate, whose integer cast needs a bounded value; NaN fails here
            // too.
            if (!(v.date >= kMinDate && v.date < kMaxDate)) return DISP_E_OVERFLOW;
            text = formatDate(v.date);
            break;
        default:
            return DISP_E_TYPEMISMATCH;
    }
    std::u16string wide(text.begin(), text.end());
    VariantInit(out);
    out->bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (out->bstrVal == nullptr) return E_OUTOFMEMORY;
    out->vt = VT_BSTR;
    return S_OK;
}

// Text for VT_BOOL that is neither true nor false falls through to the number parser, so 0 is
// false and 2 is true. VT_DATE takes date syntax only, and the other targets are read as a number
// first.
HRESULT fromString(BSTR s, VARTYPE vt, VARIANT* out) {
    const std::optional<std::string> text = asciiOf(s);
    if (!text) return DISP_E_TYPEMISMATCH;
    if (vt == VT_BOOL) {
        VariantInit(out);
        out->vt = VT_BOOL;
        if (equalsNoCase(*text, "TRUE") || equalsNoCase(*text, "#TRUE#")) {
            out->boolVal = VARIANT_TRUE;
            return S_OK;
        }
        if (equalsNoCase(*text, "FALSE") || equalsNoCase(*text, "#FALSE#")) {
            out->boolVal = VARIANT_FALSE;
            return S_OK;
        }
    }
    if (vt == VT_DATE) {
        const std::optional<double> serial = parseDate(*text);
        if (!serial) return DISP_E_TYPEMISMATCH;
        Number n;
        n.kind = Number::Real;
        n.d = *serial;
        return toNumeric(n, VT_DATE, out);
    }
    const std::optional<Number> n = parseNumber(*text);
    if (!n) return DISP_E_TYPEMISMATCH;
    return toNumeric(*n, vt, out);
}

// Tells a type not handled at all (DISP_E_BADVARTYPE) from a known type the value cannot become
// (DISP_E_TYPEMISMATCH).
bool knownTarget(VARTYPE vt) {
    return isNumeric(vt) || vt == VT_NULL || vt == VT_BSTR || vt == VT_DISPATCH ||
           vt == VT_UNKNOWN || vt == VT_ERROR;
}

// Converts a value (not by reference) into a fresh variant.
HRESULT convert(const VARIANT& v, USHORT flags, VARTYPE vt, VARIANT* out, int depth) {
    VariantInit(out);
    // Must come first: it lets null, error and object values be copied to their own type, which
    // the cases below would refuse or query.
    if (v.vt == vt) return VariantCopy(out, &v);
    if (vt == VT_EMPTY) return S_OK;
    if (vt == VT_NULL) {
        if (v.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
        out->vt = VT_NULL;
        return S_OK;
    }
    switch (v.vt) {
        case VT_NULL:
        case VT_ERROR:
            return DISP_E_TYPEMISMATCH;
        case VT_DISPATCH:
        case VT_UNKNOWN: {
            IUnknown* object = v.vt == VT_DISPATCH ? v.pdispVal : v.punkVal;
            if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
                if (object == nullptr) {
                    out->vt = vt;
                    return S_OK;
                }
                void* asked = nullptr;
                if (FAILED(object->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                                                  &asked))) {
                    return DISP_E_TYPEMISMATCH;
                }
                out->vt = vt;
                // byref shares the union's storage with the interface pointers, so this stores the
                // reference QueryInterface returned, and out now owns it.
                out->byref = asked;
                return S_OK;
            }
            // Other targets need the object's default property, fetched once: depth above 0 means
            // the property returned another object, and stopping here prevents an endless chain.
            if (v.vt != VT_DISPATCH || object == nullptr || (flags & VARIANT_NOVALUEPROP) != 0 ||
                depth > 0) {
                return DISP_E_TYPEMISMATCH;
            }
            DISPPARAMS none = {nullptr, nullptr, 0, 0};
            VARIANT value;
            VariantInit(&value);
            const HRESULT got =
                v.pdispVal->Invoke(DISPID_VALUE, IID_NULL, 0x0409, DISPATCH_PROPERTYGET, &none,
                                   &value, nullptr, nullptr);
            if (FAILED(got)) return DISP_E_TYPEMISMATCH;
            VARIANT plain;
            VariantInit(&plain);
            HRESULT result = VariantCopyInd(&plain, &value);
            VariantClear(&value);
            if (FAILED(result)) return result;
            result = convert(plain, flags, vt, out, depth + 1);
            VariantClear(&plain);
            return result;
        }
        case VT_BSTR:
            if (vt == VT_DISPATCH || vt == VT_UNKNOWN || vt == VT_ERROR) return DISP_E_TYPEMISMATCH;
            return fromString(v.bstrVal, vt, out);
        default:
            break;
    }
    if (vt == VT_BSTR) return toString(v, flags, out);
    if (!isNumeric(v.vt) || !isNumeric(vt)) return DISP_E_TYPEMISMATCH;
    return toNumeric(numberOf(v), vt, out);
}

}  // namespace

// The locale argument is ignored; text follows the one fixed format. src is copied before dst is
// touched, so both may be the same variant.
HRESULT VariantChangeTypeEx(VARIANT* dst, const VARIANT* src, LCID, USHORT flags,
                            VARTYPE vt) noexcept {
    if (dst == nullptr || src == nullptr) return E_INVALIDARG;
    if (!knownTarget(vt) && vt != VT_EMPTY) return DISP_E_BADVARTYPE;
    VARIANT value;
    VariantInit(&value);
    HRESULT result = VariantCopyInd(&value, src);
    if (FAILED(result)) return result;
    VARIANT converted;
    result = convert(value, flags, vt, &converted, 0);
    VariantClear(&value);
    if (FAILED(result)) return result;
    if (dst == src && (src->vt & VT_BYREF) != 0) {
        *dst = converted;  // a reference owns nothing
        return S_OK;
    }
    // Clearing can fail, for example on a locked array; dst then does not take the converted
    // value, so that one is freed here.
    result = VariantClear(dst);
    if (FAILED(result)) {
        VariantClear(&converted);
        return result;
    }
    *dst = converted;
    return S_OK;
}

HRESULT VariantChangeType(VARIANT* dst, const VARIANT* src, USHORT flags, VARTYPE vt) noexcept {
    return VariantChangeTypeEx(dst, src, 0x0409, flags, vt);
}

}  // namespace win
