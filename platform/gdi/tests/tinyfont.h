// A TrueType font made by the tests: a symbol font (its only character map
// is the Windows symbol one) whose code 0xF041 is a wide box (advance 700 of
// 1000 units) and whose other codes 0xF020 .. 0xF0FF a narrow one (300).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fonttest {

std::vector<uint8_t> symbolFont(const std::string& family);
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace fonttest
