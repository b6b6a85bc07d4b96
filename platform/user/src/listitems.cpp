// The items of list boxes and combo boxes.
#include "listitems.h"

#include <win/codepage.h>

#include <algorithm>
#include <cstring>

namespace win::user {
namespace {

// Keeps the entries of a list control and orders and searches them. hasStrings decides how an
// lParam is read: as a pointer to text, or as a raw value kept in data. itemOf and insertPosition
// change nothing; putting the entry into items is left to the caller. Sorting and searching both
// compare lowercased copies, so letter case plays no part.
std::string folded(std::string_view text) {
    std::string s(text);
    CharLowerA(s.data());
    return s;
}

}  // namespace

int ItemList::insertPosition(std::string_view text) const {
    if (!sorted || !hasStrings) return count();
    const std::string key = folded(text);
    // upper_bound lands after equal texts, so duplicates keep their order of arrival: with "apple"
    // and "Pear" present, "APPLE" gets position 1. The items must already be in this order.
    auto it = std::upper_bound(items.begin(), items.end(), key,
                               [](const std::string& k, const ListItem& item) {
                                   return lstrcmpA(k.c_str(), folded(item.text).c_str()) < 0;
                               });
    return int(it - items.begin());
}

ListItem ItemList::itemOf(LPARAM lParam) const {
    ListItem item;
    if (hasStrings) {
        auto* text = reinterpret_cast<const char*>(lParam);
        if (text != nullptr) item.text = text;
    } else {
        item.data = static_cast<uintptr_t>(lParam);
    }
    return item;
}

int ItemList::find(WPARAM start, LPARAM lParam, bool exact) const {
    const int n = count();
    if (n == 0) return -1;
    // The scan checks start itself last: with 4 items and start 3, first is 4 and the modulo gives
    // 0, 1, 2, 3.
    const int first = (start >= items.size()) ? 0 : int(start) + 1;
    std::string key;
    if (hasStrings) {
        auto* text = reinterpret_cast<const char*>(lParam);
        if (text == nullptr) return -1;
        key = folded(text);
    }
    for (int k = 0; k < n; ++k) {
        const int i = (first + k) % n;
        const ListItem& item = items[size_t(i)];
        if (!hasStrings) {
            if (item.data == static_cast<uintptr_t>(lParam)) return i;
            continue;
        }
        const std::string text = folded(item.text);
        if (exact ? text == key : text.compare(0, key.size(), key) == 0) return i;
    }
    return -1;
}

LRESULT ItemList::copyText(WPARAM index, LPARAM buffer) const {
    if (!valid(index) || buffer == 0) return -1;
    const ListItem& item = items[index];
    auto* out = reinterpret_cast<char*>(buffer);
    if (!hasStrings) {
        std::memcpy(out, &item.data, sizeof item.data);
        return LRESULT(sizeof item.data);
    }
    // The terminator is copied but not counted, so the buffer needs textLength plus 1 bytes.
    std::memcpy(out, item.text.c_str(), item.text.size() + 1);
    return LRESULT(item.text.size());
}

LRESULT ItemList::textLength(WPARAM index) const {
    if (!valid(index)) return -1;
    return hasStrings ? LRESULT(items[index].text.size()) : LRESULT(sizeof(uintptr_t));
}

}  // namespace win::user
