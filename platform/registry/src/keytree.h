// The tree of keys and values of one root, and the changes made to it.
#ifndef WIN_REGISTRY_KEYTREE_H
#define WIN_REGISTRY_KEYTREE_H

#include <win/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace win::detail {

inline constexpr size_t kMaxKeyNameLength = 255;
inline constexpr size_t kMaxKeyDepth = 512;
inline constexpr size_t kMaxValueNameLength = 16383;
inline constexpr size_t kMaxValueSize = size_t{1} << 20;
inline constexpr size_t kMaxStoreFileSize = size_t{64} << 20;

// The form in which names compare: lower case by the ANSI code page.
std::string foldName(std::string_view name);

struct RegValue {
    std::string name;  // as created
    std::string folded;
    DWORD type = 0;
    std::string data;
};

// A key. Handles keep keys alive by shared pointer; a key taken out of the
// tree is marked deleted and keeps nothing below it.
struct RegKey {
    std::string name;  // as created ("" for a root)
    std::string folded;
    std::vector<RegValue> values;                  // in creation order
    std::vector<std::shared_ptr<RegKey>> subkeys;  // by folded name
    bool deleted = false;

    // The subkey or value of a folded name, or null.
    const std::shared_ptr<RegKey>* findSubkey(std::string_view folded) const;
    RegValue* findValue(std::string_view folded);
    const RegValue* findValue(std::string_view folded) const;
    // Adds a subkey that is not there yet (in its place among the others).
    RegKey& addSubkey(std::string name, std::string folded);
    // Sets a value: one that exists keeps its place and its name.
    void setValue(std::string_view name, DWORD type, std::string data);
    bool deleteValue(std::string_view folded);
};

using KeyPath = std::vector<std::string>;  // components as the caller wrote them

// Splits a key path of a caller into its components at "\" (the trail byte
// of a two-byte character is no separator); one trailing "\" is allowed.
// False for an empty component, a component longer than kMaxKeyNameLength,
// or more than kMaxKeyDepth components. null and "" give no component.
bool splitKeyPath(const char* path, KeyPath* parts);
// A name that splitKeyPath takes as exactly one component.
bool isKeyName(std::string_view name);

// The key at a path below root, or null.
std::shared_ptr<RegKey> findKey(const std::shared_ptr<RegKey>& root, const KeyPath& path);

// A change, as the calls make it and as it is made again on the tree of a
// file that another process replaced.
struct RegChange {
    enum class Kind { CreateKey, SetValue, DeleteValue, DeleteKey };
    Kind kind;
    KeyPath path;
    std::string name;  // of a value
    DWORD type = 0;
    std::string data;
};

// Makes a change on a tree. CreateKey creates every missing component;
// SetValue and DeleteValue need the key; DeleteKey takes out a key without
// subkeys (marking it deleted). False, changing nothing, when the change
// does not apply.
bool applyChange(RegKey& root, const RegChange& change);

// Both trees hold the same names (letter case counting), values and data in
// the same order.
bool sameTree(const RegKey& a, const RegKey& b);

}  // namespace win::detail

#endif
