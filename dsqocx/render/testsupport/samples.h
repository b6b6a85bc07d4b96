// Sample data for the coding tests and benchmarks, made by code: text of
// words, random bytes, and the standard grey page's 8-bit pixels.
#ifndef DSQ_RENDER_TESTSUPPORT_SAMPLES_H
#define DSQ_RENDER_TESTSUPPORT_SAMPLES_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dsq::testsupport {

// n bytes of text: words of a small vocabulary, spaces and line ends.
std::vector<uint8_t> SampleText(size_t n, uint32_t seed = 1);
// n bytes of a pseudo-random generator.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed = 1);
// The standard grey page (2550 x 3300), one byte a pixel, rows top first:
// 8,415,000 bytes, made once.
const std::vector<uint8_t>& GreyPageBytes();

}  // namespace dsq::testsupport

#endif
