// File dialog filters: "text" NUL "patterns" NUL pairs ended by an empty
// text; patterns are split at ";" and match names without regard to letter
// case.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace win::cdlg {

using FilterList = std::vector<std::pair<std::string, std::string>>;

// The pairs of a filter block (null: none). A text without its patterns
// ends the list.
FilterList parseFilters(const char* block);
// The patterns of a pattern list, blanks around them dropped.
std::vector<std::string> splitPatterns(const std::string& patterns);
// Whether a file name matches one of the patterns.
bool matchesPatterns(const std::string& name, const std::string& patterns);

}  // namespace win::cdlg
