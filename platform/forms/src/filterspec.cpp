// The common-dialog control's Filter text and FileName answer.
#include <forms/commondialog.h>

#include <cstring>

namespace win::forms {

std::vector<DialogFilter> ParseDialogFilter(std::string_view filter) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start < filter.size()) {
        size_t bar = filter.find('|', start);
        if (bar == std::string_view::npos) bar = filter.size();
        parts.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<DialogFilter> out;
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        out.push_back({std::string(parts[i]), std::string(parts[i + 1])});
    return out;
}

std::string DialogFilterBlock(std::string_view filter) {
    std::string block;
    for (const DialogFilter& f : ParseDialogFilter(filter)) {
        // The layer's block ends at an empty description.
        block += f.description.empty() ? std::string(" ") : f.description;
        block += '\0';
        block += f.patterns;
        block += '\0';
    }
    block += '\0';
    return block;
}

std::string SelectionFromBuffer(const char* buffer, size_t size) {
    const size_t first = strnlen(buffer, size);
    if (first + 1 >= size || buffer[first + 1] == '\0') return std::string(buffer, first);
    // Folder and names up to the empty name that ends the list.
    size_t end = first + 1;
    while (end < size && buffer[end] != '\0') end += strnlen(buffer + end, size - end) + 1;
    if (end > size) end = size;
    return std::string(buffer, end - 1);
}

long DialogErrorNumber(unsigned long extendedError) noexcept {
    return 32767 - long(extendedError & 0x7FFF);
}

}  // namespace win::forms
