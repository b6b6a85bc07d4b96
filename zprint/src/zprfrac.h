// Fractions of the print geometry and the rounding multiply-divide.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace zpr {

// Products are taken in 128 bits and results held to the 64-bit range, so
// that no caller's value can overflow.
inline int64_t saturate(__int128 v) {
    if (v > INT64_MAX) return INT64_MAX;
    if (v < INT64_MIN) return INT64_MIN;
    return int64_t(v);
}

// a x b / c rounded to the nearest whole number (halves away from zero);
// -1 for c = 0.
inline int64_t mulDiv(int64_t a, int64_t b, int64_t c) {
    if (c == 0) return -1;
    const __int128 p = __int128(a) * b;
    const bool negative = (p < 0) != (c < 0);
    const __int128 ap = p < 0 ? -p : p, ac = c < 0 ? -__int128(c) : __int128(c);
    const __int128 q = (ap + ac / 2) / ac;
    return saturate(negative ? -q : q);
}

// value x num / den + 0.5, truncated (for values that are not negative and
// a positive denominator).
inline int64_t scaleRound(int64_t value, int64_t num, int64_t den) {
    return saturate((2 * __int128(value) * num + den) / (2 * __int128(den)));
}

struct ZprFraction {
    int64_t num = 1;
    int64_t den = 1;

    ZprFraction() = default;
    ZprFraction(int64_t n, int64_t d) : num(n), den(d) { reduce(); }

    // (quotient, 1) when the numerator is a multiple of the denominator,
    // else both divided by small primes while both stay divisible.
    void reduce() {
        if (den == 0) return;
        if (num % den == 0) {
            num /= den;
            den = 1;
            return;
        }
        for (int64_t p : {19, 17, 13, 11, 7, 5, 3, 2}) {
            while (num % p == 0 && den % p == 0) {
                num /= p;
                den /= p;
            }
        }
    }
    double value() const { return double(num) / double(den); }
};

}  // namespace zpr
