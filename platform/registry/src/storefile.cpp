// Reading and writing the store's text format.
#include "storefile.h"

#include <win/codepage.h>
#include <win/registry.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <unordered_map>

namespace win::detail {

namespace {

// Turns a registry tree into the store's text and back. Writing walks the tree depth first with
// one shared path string, and passes names and text data through appendText, which settles what
// stays plain and what is escaped. Reading makes a Reader for each call, which cuts the text into
// lines: a key line sets the current key, and the value lines after it fill that key. The first
// fault stops the reading and leaves its line and reason in the caller's StoreFileError. Both
// directions must agree on the escapes, so a change to one needs the matching change in the other.
constexpr char kHex[] = "0123456789abcdef";

// Takes both cases, though appendHexByte writes lowercase; -1 keeps a bad digit apart from the
// value 0.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Two digits whatever the value, high half first: 10 becomes "0a". The reader relies on this width
// to know where an escape ends.
void appendHexByte(uint8_t b, std::string* out) {
    out->push_back(kHex[b >> 4]);
    out->push_back(kHex[b & 15]);
}

// Appends the UTF-8 form of the ANSI character at s (n > 0 bytes left) and
// answers the bytes it took; 0 when they are no character of the code page
// that converts back to the same bytes, or a control character.
size_t ansiCharToUtf8(const char* s, size_t n, std::string* out) {
    // A lead byte with nothing after it is tried as a single byte, so that the conversion does not
    // read past the end.
    const int length = IsDBCSLeadByte(static_cast<BYTE>(s[0])) && n >= 2 ? 2 : 1;
    WCHAR wide[2];
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, s, length, wide, 2) != 1) return 0;
    // Below U+00A0 lie ASCII and the control characters, which are left to the caller's escape. In
    // code page 1252 the byte 0xE9 is U+00E9, passes, and is written as C3 A9.
    if (wide[0] < 0xA0) return 0;
    char back[2];
    BOOL usedDefault = FALSE;
    // Two byte forms can stand for one character, and only one of them comes back from it.
    // Comparing the way back with the input sends the other form to the escapes, which keep its
    // exact bytes.
    if (WideCharToMultiByte(CP_ACP, 0, wide, 1, back, 2, nullptr, &usedDefault) != length ||
        usedDefault || std::memcmp(back, s, length) != 0) {
        return 0;
    }
    char utf8[4];
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, 1, utf8, 4, nullptr, nullptr);
    if (bytes <= 0) return 0;
    out->append(utf8, bytes);
    return length;
}

// Appends the ANSI form of the UTF-8 character at s (n > 0 bytes left), or
// its UTF-8 bytes when the code page has no form of it; answers its length,
// 0 for invalid UTF-8.
size_t utf8CharToAnsi(const char* s, size_t n, std::string* out) {
    const auto lead = static_cast<uint8_t>(s[0]);
    // The lead byte alone gives the length. 0x80 to 0xBF only continue a character and so give 0,
    // as does ASCII, which readPlain handles before it calls here.
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || length > n) return 0;
    WCHAR wide[2];
    int chars =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s, static_cast<int>(length), wide, 2);
    if (chars <= 0) return 0;
    // A character that takes two WCHARs (a surrogate pair) skips the conversion and keeps its
    // UTF-8 bytes.
    if (chars == 1) {
        char ansi[2];
        BOOL usedDefault = FALSE;
        int bytes = WideCharToMultiByte(CP_ACP, 0, wide, 1, ansi, 2, nullptr, &usedDefault);
        if (bytes > 0 && !usedDefault) {
            out->append(ansi, bytes);
            return length;
        }
    }
    out->append(s, length);
    return length;
}

// The short escapes of quoted text: the byte, and the letter after "\\".
constexpr char kShortEscapes[][2] = {{'"', '"'},  {'\\', '\\'}, {'\0', '0'},
                                     {'\n', 'n'}, {'\r', 'r'},  {'\t', 't'}};

// Appends bytes as text: printable ASCII (but "\\" and the special
// character) as it is, characters of the code page as UTF-8, and every other
// byte through escape(byte, out).
template <class Escape>
void appendText(std::string_view bytes, char special, std::string* out, Escape escape) {
    for (size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        if (b >= 0x20 && b < 0x7F && b != special && b != '\\') {
            out->push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        if (b >= 0x80) {
            // A double-byte character is taken whole. In code page 932 the pair 83 5C is one
            // character; taken byte by byte, its second half would be escaped as a backslash.
            size_t used = ansiCharToUtf8(bytes.data() + i, bytes.size() - i, out);
            if (used != 0) {
                i += used;
                continue;
            }
        }
        // Only this byte is escaped and the next one is looked at afresh, so a lead byte without a
        // valid partner does not take its neighbour along.
        escape(b, out);
        ++i;
    }
}

void appendQuoted(std::string_view bytes, std::string* out) {
    out->push_back('"');
    appendText(bytes, '"', out, [](uint8_t b, std::string* text) {
        text->push_back('\\');
        // Bytes without a letter of their own fall through to the two-digit form: 7 becomes \x07.
        // A digit after "\0" is no part of the escape, since the reader takes exactly one letter
        // there.
        for (const auto& e : kShortEscapes) {
            if (static_cast<uint8_t>(e[0]) == b) {
                text->push_back(e[1]);
                return;
            }
        }
        text->push_back('x');
        appendHexByte(b, text);
    });
    out->push_back('"');
}

void appendKeyName(std::string_view name, std::string* out) {
    appendText(name, '%', out, [](uint8_t b, std::string* text) {
        text->push_back('%');
        appendHexByte(b, text);
    });
}

void appendHex(std::string_view bytes, std::string* out) {
    for (char c : bytes) appendHexByte(static_cast<uint8_t>(c), out);
}

void appendValue(const RegValue& v, std::string* out) {
    appendQuoted(v.name, out);
    out->push_back('=');
    switch (v.type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
        case REG_MULTI_SZ:
            *out += v.type == REG_SZ ? "sz:" : v.type == REG_EXPAND_SZ ? "expand_sz:" : "multi_sz:";
            appendQuoted(v.data, out);
            break;
        case REG_BINARY:
            *out += "binary:";
            appendHex(v.data, out);
            break;
        default:
            // The dword form has room for exactly four bytes. A REG_DWORD of three bytes goes out
            // as "hex(4):" with six digits instead, so its odd size survives.
            if (v.type == REG_DWORD && v.data.size() == 4) {
                *out += "dword:";
                // From the last byte to the first, so that the number reads naturally: 01 00 00 00
                // becomes 00000001.
                for (int i = 3; i >= 0; --i) appendHexByte(static_cast<uint8_t>(v.data[i]), out);
            } else {
                *out += "hex(" + std::to_string(v.type) + "):";
                appendHex(v.data, out);
            }
    }
    out->push_back('\n');
}

// path holds the escaped path of key on entry and is the same again on return; the recursion
// extends and shortens this one string instead of copying it for each key.
void appendKey(const RegKey& key, std::string* path, bool isRoot, std::string* out) {
    // A key with subkeys but no values needs no line, as the lines below it imply it. An empty key
    // would be lost without one; an empty root is not, since the reader is handed a root to start
    // with.
    if (!key.values.empty() || (key.subkeys.empty() && !isRoot)) {
        *out += '[';
        *out += *path;
        *out += "]\n";
        for (const RegValue& v : key.values) appendValue(v, out);
    }
    const size_t length = path->size();
    for (const auto& sub : key.subkeys) {
        // Directly under the root there is nothing to separate; a leading backslash would read
        // back as an empty key name and be refused.
        if (length != 0 || !isRoot) path->push_back('\\');
        appendKeyName(sub->name, path);
        appendKey(*sub, path, false, out);
        // Cuts off the subkey's name before its next sibling is added.
        path->resize(length);
    }
}

// Reading, line by line.
class Reader {
  public:
    Reader(RegKey* root, StoreFileError* error) : root_(root), error_(error) {}

    bool read(std::string_view text) {
        if (text.size() > kMaxStoreFileSize) return fail(0, "the file is larger than 64 MiB");
        size_t pos = 0;
        bool ended = false;
        // line_ is a member so that fail can name the current line from any depth. After the loop
        // it is one past the last line read.
        for (line_ = 1; pos < text.size(); ++line_) {
            size_t end = text.find('\n', pos);
            // The last line needs its line feed too, so a file cut off even within its final bytes
            // is refused.
            if (end == std::string_view::npos) return fail(line_, "the file ends inside a line");
            std::string_view line = text.substr(pos, end - pos);
            pos = end + 1;
            // Nothing may follow the trailer, not even an empty line or a comment.
            if (ended) return fail(line_, "a line after the end");
            if (line_ == 1) {
                if (line != kStoreHeader) return fail(line_, "not a store file of this version");
            } else if (line == kStoreTrailer) {
                ended = true;
            } else if (!readLine(line)) {
                return false;
            }
        }
        if (line_ == 1) return fail(0, "the file is empty");
        if (!ended) return fail(line_, "the end line is missing");
        // Keys are appended in file order while reading and sorted once here, which spares a
        // sorted insert for each key. A failed read returns before this.
        sortSubkeys(*root_);
        return true;
    }

  private:
    // Always answers false, so that a caller can record the fault and leave in one statement.
    bool fail(size_t line, std::string reason) {
        error_->line = line;
        error_->reason = std::move(reason);
        return false;
    }
    bool fail(std::string reason) { return fail(line_, std::move(reason)); }

    bool readLine(std::string_view line) {
        if (line.empty() || line[0] == ';') return true;
        if (line[0] == '[') return readKeyLine(line);
        if (line[0] == '"') return readValueLine(line);
        return fail("a line that is neither a key nor a value");
    }

    bool readKeyLine(std::string_view line) {
        if (line.size() < 2 || line.back() != ']') return fail("a key line without its \"]\"");
        std::string_view path = line.substr(1, line.size() - 2);
        RegKey* key = root_;
        size_t depth = 0;
        // "pos <= size" gives a trailing backslash one more round with an empty name, which
        // readKeyName refuses; with "<", "[a\]" would pass as "[a]". The path of "[]" is empty,
        // skips the loop and leaves the root.
        for (size_t pos = 0; !path.empty() && pos <= path.size();) {
            size_t end = std::min(path.find('\\', pos), path.size());
            std::string name;
            if (!readKeyName(path.substr(pos, end - pos), &name)) return false;
            // Also bounds the recursion of sortSubkeys, which goes one call deeper for each level.
            if (++depth > kMaxKeyDepth) return fail("a key path deeper than 512 keys");
            // Creates the keys on the way as well, so a parent needs no line of its own and may
            // also get one later.
            key = subkey(key, std::move(name));
            pos = end + 1;
        }
        current_ = key;
        return true;
    }

    // Reads the character at text[*i] that is no escape: printable ASCII or
    // a UTF-8 character.
    bool readPlain(std::string_view text, size_t* i, std::string* out, const char* where) {
        // Control characters must come as escapes; a raw tab in a name, for one, is refused.
        const auto c = static_cast<uint8_t>(text[*i]);
        if (c < 0x20 || c == 0x7F) return fail(std::string("a control character in ") + where);
        if (c < 0x80) {
            out->push_back(static_cast<char>(c));
            ++*i;
            return true;
        }
        size_t used = utf8CharToAnsi(text.data() + *i, text.size() - *i, out);
        if (used == 0) return fail(std::string("invalid UTF-8 in ") + where);
        *i += used;
        return true;
    }

    // The byte of two hex digits at text[i], or -1.
    static int hexByte(std::string_view text, size_t i) {
        // The second digit is looked at only when the first is good. "2f" gives 2 and 15, so 2 <<
        // 4 | 15 = 47.
        int hi = i + 1 < text.size() ? hexDigit(text[i]) : -1;
        int lo = hi >= 0 ? hexDigit(text[i + 1]) : -1;
        return lo >= 0 ? hi << 4 | lo : -1;
    }

    bool readKeyName(std::string_view text, std::string* name) {
        for (size_t i = 0; i < text.size();) {
            if (text[i] == '%') {
                int b = hexByte(text, i + 1);
                if (b < 0) return fail("a bad escape in a key name");
                name->push_back(static_cast<char>(b));
                i += 3;
            } else if (!readPlain(text, &i, name, "a key name")) {
                return false;
            }
            // Counts the bytes in memory, not those in the file, where a character may take more.
            // Checking in the loop stops an overlong name early.
            if (name->size() > kMaxKeyNameLength) return fail("a key name longer than 255");
        }
        // Tests the decoded name, so an escape cannot bring in a name that isKeyName refuses.
        if (!isKeyName(*name)) return fail("an empty or invalid key name");
        return true;
    }

    // Finds or makes the child through keys_ alone and does not look at parent->subkeys, which is
    // why the root must be empty at the start. Names that fold alike share one key, which keeps
    // the spelling met first.
    RegKey* subkey(RegKey* parent, std::string name) {
        std::string folded = foldName(name);
        // The address has a fixed size, so address and name cannot run into each other. It stays
        // valid while reading because the subkey vectors hold shared_ptrs: when they grow, the
        // pointers move and the keys do not.
        std::string index(reinterpret_cast<const char*>(&parent), sizeof parent);
        index += folded;
        auto [it, added] = keys_.try_emplace(std::move(index), nullptr);
        if (added) {
            auto key = std::make_shared<RegKey>();
            key->name = std::move(name);
            key->folded = std::move(folded);
            it->second = key.get();
            parent->subkeys.push_back(std::move(key));
        }
        return it->second;
    }

    // Quoted text at line[*pos], of at most limit bytes.
    bool readQuoted(std::string_view line, size_t* pos, size_t limit, std::string* out) {
        // On success *pos ends up just past the closing quote, where the caller goes on to check
        // what follows.
        size_t i = *pos + 1;  // past the opening quote
        for (;;) {
            if (i >= line.size()) return fail("unbalanced quotes");
            if (line[i] == '"') break;
            if (line[i] != '\\') {
                if (!readPlain(line, &i, out, "quoted text")) return false;
            } else if (i + 1 < line.size() && line[i + 1] == 'x') {
                int b = hexByte(line, i + 2);
                if (b < 0) return fail("a bad escape in quoted text");
                out->push_back(static_cast<char>(b));
                i += 4;
            } else {
                // A backslash as the last character of the line has nothing to escape.
                if (i + 1 >= line.size()) return fail("unbalanced quotes");
                const auto* e = std::find_if(std::begin(kShortEscapes), std::end(kShortEscapes),
                                             [&](const char* x) { return x[1] == line[i + 1]; });
                if (e == std::end(kShortEscapes)) return fail("a bad escape in quoted text");
                out->push_back((*e)[0]);
                i += 2;
            }
            // Tested after each character, so out never outgrows the limit by more than one
            // character.
            if (out->size() > limit) return fail("a name or data over the limit");
        }
        *pos = i + 1;
        return true;
    }

    bool readHex(std::string_view digits, std::string* out) {
        if (digits.size() % 2 != 0) return fail("an odd number of hex digits");
        // Checked before the resize, so an oversized line does not cost the allocation. No digits
        // at all is valid and gives empty data.
        if (digits.size() / 2 > kMaxValueSize) return fail("data larger than 1 MiB");
        out->resize(digits.size() / 2);
        for (size_t i = 0; i < out->size(); ++i) {
            int b = hexByte(digits, 2 * i);
            if (b < 0) return fail("a bad hex digit");
            (*out)[i] = static_cast<char>(b);
        }
        return true;
    }

    bool readValueLine(std::string_view line) {
        if (current_ == nullptr) return fail("a value before any key");
        size_t pos = 0;
        std::string name;
        if (!readQuoted(line, &pos, kMaxValueNameLength, &name)) return false;
        // The escapes can spell a NUL, which data may hold but a name may not.
        if (name.find('\0') != std::string::npos) return fail("a value name with a NUL");
        if (pos >= line.size() || line[pos] != '=') return fail("a value line without \"=\"");
        // The first colon after "=" ends the type; later ones, as in "sz:" followed by a quoted
        // "C:", belong to the data.
        size_t colon = line.find(':', pos + 1);
        if (colon == std::string_view::npos) return fail("a value line without its type");
        std::string_view type = line.substr(pos + 1, colon - pos - 1);
        std::string_view rest = line.substr(colon + 1);
        DWORD number = 0;
        std::string data;
        if (type == "sz" || type == "expand_sz" || type == "multi_sz") {
            number = type == "sz" ? REG_SZ : type == "expand_sz" ? REG_EXPAND_SZ : REG_MULTI_SZ;
            size_t at = 0;
            if (rest.empty() || rest[0] != '"') return fail("text data without quotes");
            if (!readQuoted(rest, &at, kMaxValueSize, &data)) return false;
            if (at != rest.size()) return fail("something after the quoted text");
        } else if (type == "binary") {
            number = REG_BINARY;
            if (!readHex(rest, &data)) return false;
        } else if (type == "dword") {
            number = REG_DWORD;
            std::string bytes;
            if (rest.size() != 8 || !readHex(rest, &bytes))
                return fail("a dword of other than 8 digits");
            // Undoes the order appendValue wrote: 000000ff is read as 00 00 00 ff and stored as ff
            // 00 00 00.
            data.assign(bytes.rbegin(), bytes.rend());
        } else if (type.size() > 5 && type.substr(0, 4) == "hex(" && type.back() == ')') {
            std::string_view digits = type.substr(4, type.size() - 5);
            uint64_t n = 0;
            for (char c : digits) {
                // Ten digits are enough for 4294967295 and cannot overflow the 64-bit n; the range
                // check after the loop refuses the rest.
                if (c < '0' || c > '9' || digits.size() > 10) return fail("a bad type number");
                n = n * 10 + static_cast<unsigned>(c - '0');
            }
            if (n > 0xFFFFFFFFu) return fail("a bad type number");
            number = static_cast<DWORD>(n);
            if (!readHex(rest, &data)) return false;
        } else {
            return fail("a value of a type this store does not know");
        }
        std::string index(reinterpret_cast<const char*>(&current_), sizeof current_);
        index += foldName(name);
        // The size before the append is the position the new value will get.
        auto [it, added] = values_.try_emplace(std::move(index), current_->values.size());
        if (added) {
            RegValue& v = current_->values.emplace_back();
            v.folded = foldName(name);
            v.name = std::move(name);
        }
        // A name that comes twice under a key keeps its first place and spelling but takes the
        // type and data of the later line.
        RegValue& v = current_->values[it->second];
        v.type = number;
        v.data = std::move(data);
        return true;
    }

    static void sortSubkeys(RegKey& key) {
        // No two siblings compare equal, because subkey makes one key for each folded name.
        std::sort(key.subkeys.begin(), key.subkeys.end(),
                  [](const auto& a, const auto& b) { return a->folded < b->folded; });
        for (auto& sub : key.subkeys) sortSubkeys(*sub);
    }

    RegKey* root_;
    StoreFileError* error_;
    // Null until the first key line, so that a value line before it is refused instead of landing
    // in the root.
    RegKey* current_ = nullptr;
    size_t line_ = 0;
    std::unordered_map<std::string, RegKey*> keys_;   // parent address + folded name
    // Holds positions and not pointers, since a growing values vector moves its elements.
    std::unordered_map<std::string, size_t> values_;  // key address + folded name
};

}  // namespace

bool readStoreText(std::string_view text, RegKey* root, StoreFileError* error) {
    return Reader(root, error).read(text);
}

// Keys above the prefix lend only their names to the path; their own values are not written. The
// text therefore reads back with the subtree at its full path.
std::string writeStoreText(const RegKey& root, const KeyPath& prefix) {
    std::string out(kStoreHeader);
    out += '\n';
    const RegKey* key = &root;
    std::string path;
    for (const std::string& part : prefix) {
        const std::shared_ptr<RegKey>* next = key->findSubkey(foldName(part));
        if (next == nullptr) break;
        key = next->get();
        if (!path.empty()) path += '\\';
        // Takes the spelling stored in the tree, which may differ in case from the caller's
        // prefix.
        appendKeyName(key->name, &path);
    }
    appendKey(*key, &path, prefix.empty(), &out);
    out += kStoreTrailer;
    out += '\n';
    return out;
}

}  // namespace win::detail
