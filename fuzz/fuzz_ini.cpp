// Profile (INI) text from outside: every query answers within its buffer,
// terminated, and counts what it copied.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "profile_text.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// A single value: count < size, terminator at the count.
void queryValue(std::string_view text, const char* section, const char* key, win::DWORD size) {
    std::vector<char> buffer(size + 1, '#');
    win::DWORD n = win::detail::profileString(text, section, key, "default", buffer.data(), size);
    check(n < size && buffer[n] == '\0' && std::strlen(buffer.data()) == n && buffer[size] == '#');
}

// A list: names ending in terminators, then a second one, within the size.
// A list that may have been cut loses its last name.
std::vector<std::string> queryList(std::string_view text, const char* section, win::DWORD size) {
    std::vector<char> buffer(size + 1, '#');
    win::DWORD n = win::detail::profileString(text, section, nullptr, "", buffer.data(), size);
    check(buffer[size] == '#');
    std::vector<std::string> names;
    if (size < 2) return names;
    // Whole: n is the index of the list's terminator. Cut: n is size - 2, the
    // cut name's terminator, and the list's follows.
    bool whole = n <= size - 1 && buffer[n] == '\0' && (n == 0 || buffer[n - 1] == '\0');
    bool cut = n == size - 2 && buffer[n] == '\0' && buffer[n + 1] == '\0';
    check(whole || cut);
    for (win::DWORD pos = 0; pos < n;) {
        std::string name(buffer.data() + pos);
        pos += static_cast<win::DWORD>(name.size()) + 1;
        names.push_back(std::move(name));
    }
    if (n + 2 >= size && !names.empty()) names.pop_back();
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    win::DWORD small = size > 0 ? data[0] % 16 : 1;
    std::vector<std::string> sections = queryList(text, nullptr, 4096);
    queryList(text, nullptr, small);
    for (size_t i = 0; i < sections.size() && i < 8; ++i) {
        const char* section = sections[i].c_str();
        std::vector<std::string> keys = queryList(text, section, 4096);
        queryList(text, section, small);
        for (size_t k = 0; k < keys.size() && k < 8; ++k) {
            queryValue(text, section, keys[k].c_str(), 256);
            queryValue(text, section, keys[k].c_str(), small + 1);
            std::string_view value;
            check(win::detail::profileValue(text, section, keys[k], &value));
            win::detail::profileNumber(value);
        }
        queryValue(text, section, "missing key", 8);
    }
    return 0;
}
