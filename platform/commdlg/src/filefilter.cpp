// Filters of the file dialogs.
#include "filefilter.h"

#include <fnmatch.h>

#include <cstring>

namespace win::cdlg {

// Splits a filter block into pairs, splits each pair's patterns at the semicolons, and tests file
// names against them.
FilterList parseFilters(const char* block) {
    FilterList filters;
    if (!block) return filters;
    while (*block) {
        std::string text = block;
        block += text.size() + 1;
        if (!*block) break;
        std::string patterns = block;
        block += patterns.size() + 1;
        filters.emplace_back(std::move(text), std::move(patterns));
    }
    return filters;
}

std::vector<std::string> splitPatterns(const std::string& patterns) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= patterns.size()) {
        size_t end = patterns.find(';', start);
        if (end == std::string::npos) end = patterns.size();
        size_t a = patterns.find_first_not_of(' ', start);
        size_t b = patterns.find_last_not_of(' ', end == 0 ? 0 : end - 1);
        // In "*.c; *.h" the second piece runs from 4 to 8 and is trimmed to 5 through 7. Blank
        // pieces, as in "*.c; ;*.h", are dropped.
        if (a != std::string::npos && a < end && b != std::string::npos && b >= a)
            out.push_back(patterns.substr(a, b - a + 1));
        start = end + 1;
    }
    return out;
}

bool matchesPatterns(const std::string& name, const std::string& patterns) {
    for (const std::string& p : splitPatterns(patterns)) {
        // "*.*" is every file, with or without a dot, as the dialogs always had it.
        if (p == "*.*" || p == "*") return true;
        // FNM_PERIOD makes a leading dot match only a dot in the pattern, so "*.txt" does not list
        // ".hidden.txt".
        if (fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0) return true;
    }
    return false;
}

}  // namespace win::cdlg
