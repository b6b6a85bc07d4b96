// Keys and values of a root, and the changes made to them.
#include "keytree.h"

#include <win/codepage.h>

#include <algorithm>

namespace win::detail {

namespace {

// Keeps a root's keys as a tree and applies changes to it. Names are compared by a folded,
// lower-case copy stored beside the original. Subkeys stay sorted by that copy, which the binary
// searches here need, while values stay in creation order and are searched one by one. A path is
// split into components, then walked down from the root, each component folded on the way.
bool lessFolded(const std::shared_ptr<RegKey>& key, std::string_view folded) {
    return std::string_view(key->folded) < folded;
}

}  // namespace

// CharLowerA changes the copy in place and stops at its terminator, so the caller's name keeps its
// case.
std::string foldName(std::string_view name) {
    std::string folded(name);
    CharLowerA(folded.data());
    return folded;
}

// The caller folds the name first. The pointer leads into the subkey list and holds only until
// that list changes.
const std::shared_ptr<RegKey>* RegKey::findSubkey(std::string_view folded) const {
    auto it = std::lower_bound(subkeys.begin(), subkeys.end(), folded, lessFolded);
    return it != subkeys.end() && (*it)->folded == folded ? &*it : nullptr;
}

// The pointer holds until a value is added or deleted, since either may move the others.
RegValue* RegKey::findValue(std::string_view folded) {
    for (RegValue& v : values) {
        if (v.folded == folded) return &v;
    }
    return nullptr;
}

const RegValue* RegKey::findValue(std::string_view folded) const {
    return const_cast<RegKey*>(this)->findValue(folded);
}

// The caller must have found the name missing, as a duplicate is not checked for. Inserting at the
// lower bound keeps the order: "b" goes between "a" and "c". The reference survives later
// insertions because the list moves pointers, not keys.
RegKey& RegKey::addSubkey(std::string name, std::string folded) {
    auto it = std::lower_bound(subkeys.begin(), subkeys.end(), folded, lessFolded);
    auto key = std::make_shared<RegKey>();
    key->name = std::move(name);
    key->folded = std::move(folded);
    return **subkeys.insert(it, std::move(key));
}

// Setting "PATH" over an existing "Path" replaces type and data; the place and the spelling "Path"
// stay.
void RegKey::setValue(std::string_view name, DWORD type, std::string data) {
    std::string folded = foldName(name);
    RegValue* v = findValue(folded);
    if (v == nullptr) {
        v = &values.emplace_back();
        v->name = name;
        v->folded = std::move(folded);
    }
    v->type = type;
    v->data = std::move(data);
}

bool RegKey::deleteValue(std::string_view folded) {
    auto it = std::find_if(values.begin(), values.end(),
                           [&](const RegValue& v) { return v.folded == folded; });
    if (it == values.end()) return false;
    values.erase(it);
    return true;
}

// Null or "" gives an empty path, meaning the key itself. "A\B\" gives A and B, but "\A" and
// "A\\B" fail on an empty component. After a failure, parts may hold the components read so far.
bool splitKeyPath(const char* path, KeyPath* parts) {
    parts->clear();
    if (path == nullptr) return true;
    const std::string_view s(path);
    size_t start = 0, i = 0;
    while (i < s.size() || start < s.size()) {
        while (i < s.size() && s[i] != '\\') {
            // The second byte of a double-byte character can equal the backslash, so both bytes
            // are skipped together.
            i += IsDBCSLeadByte(static_cast<BYTE>(s[i])) && i + 1 < s.size() ? 2 : 1;
        }
        const size_t length = i - start;
        if (length == 0 || length > kMaxKeyNameLength || parts->size() == kMaxKeyDepth) {
            return false;
        }
        parts->emplace_back(s.substr(start, length));
        start = ++i;  // past the separator; one at the very end ends the path
    }
    return true;
}

bool isKeyName(std::string_view name) {
    if (name.empty() || name.size() > kMaxKeyNameLength) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        auto b = static_cast<BYTE>(name[i]);
        if (b == 0 || b == '\\') return false;
        // A trail byte may look like a backslash, but not be NUL, which would end the name as a C
        // string.
        if (IsDBCSLeadByte(b) && i + 1 < name.size()) {
            if (name[i + 1] == '\0') return false;
            ++i;
        }
    }
    return true;
}

// Returns shared ownership, so the key outlives its removal from the tree while a caller holds it.
std::shared_ptr<RegKey> findKey(const std::shared_ptr<RegKey>& root, const KeyPath& path) {
    std::shared_ptr<RegKey> key = root;
    for (const std::string& part : path) {
        const std::shared_ptr<RegKey>* next = key->findSubkey(foldName(part));
        if (next == nullptr) return nullptr;
        key = *next;
    }
    return key;
}

// False means the change found nothing to act on or was refused. Only CreateKey adds missing
// components, and it succeeds on an existing key too.
bool applyChange(RegKey& root, const RegChange& change) {
    using Kind = RegChange::Kind;
    RegKey* key = &root;
    // Deleting stops at the parent, whose list holds the entry. For an empty path the subtraction
    // wraps, and the next check returns before the result is used.
    const size_t walk =
        change.kind == Kind::DeleteKey ? change.path.size() - 1 : change.path.size();
    if (change.kind == Kind::DeleteKey && change.path.empty()) return false;
    for (size_t i = 0; i < walk; ++i) {
        std::string folded = foldName(change.path[i]);
        const std::shared_ptr<RegKey>* next = key->findSubkey(folded);
        if (next != nullptr) {
            key = next->get();
        } else if (change.kind == Kind::CreateKey) {
            key = &key->addSubkey(change.path[i], std::move(folded));
        } else {
            return false;
        }
    }
    switch (change.kind) {
        case Kind::CreateKey:
            return true;
        case Kind::SetValue:
            key->setValue(change.name, change.type, change.data);
            return true;
        case Kind::DeleteValue:
            return key->deleteValue(foldName(change.name));
        case Kind::DeleteKey: {
            std::string folded = foldName(change.path.back());
            auto it =
                std::lower_bound(key->subkeys.begin(), key->subkeys.end(), folded, lessFolded);
            // A key with subkeys is kept; values do not prevent deletion and go with the key.
            if (it == key->subkeys.end() || (*it)->folded != folded || !(*it)->subkeys.empty()) {
                return false;
            }
            (*it)->deleted = true;
            // The mark is set before this drops the tree's reference, so holders of the key can
            // still see that it was deleted.
            key->subkeys.erase(it);
            return true;
        }
    }
    return false;
}

// Compares spelling, letter case included, and the order of values, so the same values created in
// another order differ. Subkeys can be compared by index because both lists are sorted.
bool sameTree(const RegKey& a, const RegKey& b) {
    if (a.name != b.name || a.values.size() != b.values.size() ||
        a.subkeys.size() != b.subkeys.size()) {
        return false;
    }
    for (size_t i = 0; i < a.values.size(); ++i) {
        const RegValue &va = a.values[i], &vb = b.values[i];
        if (va.name != vb.name || va.type != vb.type || va.data != vb.data) return false;
    }
    for (size_t i = 0; i < a.subkeys.size(); ++i) {
        if (!sameTree(*a.subkeys[i], *b.subkeys[i])) return false;
    }
    return true;
}

}  // namespace win::detail
