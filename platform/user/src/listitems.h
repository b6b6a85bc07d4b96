// The items of list boxes and combo boxes: texts (or, in owner-drawn lists
// without strings, the item data in their place), item data, sorting and
// searching as both controls do them.
#ifndef USER_LISTITEMS_H
#define USER_LISTITEMS_H

#include <win/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace win::user {

struct ListItem {
    std::string text;
    uintptr_t data = 0;
};

class ItemList {
  public:
    std::vector<ListItem> items;
    bool sorted = false;
    bool hasStrings = true;

    int count() const { return int(items.size()); }
    bool valid(WPARAM index) const { return index < items.size(); }
    // Where an item of this text goes: the end, or its place in a sorted
    // list (letter case aside, after equal texts).
    int insertPosition(std::string_view text) const;
    // The item read from an ADDSTRING or INSERTSTRING lParam.
    ListItem itemOf(LPARAM lParam) const;
    // The first item after `start` (-1: from the first), wrapping around,
    // whose text begins with (exact: is) `text`, letter case aside; for a
    // list without strings the item whose data is `data`. -1 when none.
    int find(WPARAM start, LPARAM lParam, bool exact) const;
    // GETTEXT: the text and its terminator (the data for a list without
    // strings) into buffer; its length, or -1 for a bad index.
    LRESULT copyText(WPARAM index, LPARAM buffer) const;
    LRESULT textLength(WPARAM index) const;
};

}  // namespace win::user

#endif
