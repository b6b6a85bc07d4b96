// Sample data made by code.
#include "render/testsupport/samples.h"

#include <pages.h>

#include <cstring>

namespace dsq::testsupport {

namespace {

// Derives test data from a seed or from the grey test page. SampleText and RandomBytes each keep
// their own generator state and pass it to step, so equal arguments give equal bytes. step
// advances the state modulo 2^32 and returns its upper 24 bits, because the lowest bits of such a
// generator repeat after very few steps.
uint32_t step(uint32_t& x) {
    x = x * 1664525u + 1013904223u;
    return x >> 8;
}

}  // namespace

std::vector<uint8_t> SampleText(size_t n, uint32_t seed) {
    static const char* const kWords[] = {
        "the",   "page",  "of",     "document", "viewer", "and",   "chunk", "window",
        "coded", "bytes", "to",     "a",        "in",     "table", "with",  "image",
        "is",    "for",   "stream", "on",       "match",  "by",    "text",  "line",
    };
    std::vector<uint8_t> out;
    // The last round starts below n and adds at most nine bytes, an eight-letter word and its
    // separator, so the vector never has to grow again.
    out.reserve(n + 16);
    uint32_t x = seed;
    size_t lineLength = 0;
    while (out.size() < n) {
        const char* w = kWords[step(x) % (sizeof kWords / sizeof kWords[0])];
        const size_t k = std::strlen(w);
        out.insert(out.end(), w, w + k);
        lineLength += k + 1;
        // The length counts separators too; a line at 70 can still take an eight-letter word,
        // which makes 79 bytes with its line end.
        if (lineLength > 70) {
            out.push_back('\n');
            lineLength = 0;
        } else {
            out.push_back(step(x) % 11 == 0 ? ',' : ' ');
        }
    }
    // Cuts off the overshoot, so the text may end in the middle of a word.
    out.resize(n);
    return out;
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> out(n);
    uint32_t x = seed;
    for (uint8_t& b : out) b = static_cast<uint8_t>(step(x));
    return out;
}

const std::vector<uint8_t>& GreyPageBytes() {
    static const std::vector<uint8_t> page = [] {
        const pxmtest::RawPage& raw = pxmtest::greyPage();
        const size_t w = pxmtest::kPageWidth;
        const size_t h = pxmtest::kPageHeight;
        std::vector<uint8_t> p(w * h);
        for (size_t y = 0; y < h; ++y) {
            const uint8_t* row = reinterpret_cast<const uint8_t*>(raw.origin()) +
                                 static_cast<size_t>(raw.bytesPerLine) * y;
            // Pixels 0 to 3 come from bytes 3, 2, 1 and 0, as the source reverses each group of
            // four.
            for (size_t x = 0; x < w; ++x) p[y * w + x] = row[x ^ 3];
        }
        return p;
    }();
    return page;
}

}  // namespace dsq::testsupport
