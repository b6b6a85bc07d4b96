// The face-name parser: family key, weight, width class and slant bits of a
// face name, with the style-word table and a one-entry cache of the last
// parse.
#include <win/codepage.h>

#include <cstring>
#include <optional>
#include <string_view>

#include "fonts/fontdescriptor.h"

namespace dsq {

namespace {

// Turns a face name into a family key plus weight, width class and slant bits. ParseFaceName
// strips a short prefix, has Tokenize split the rest by letter case, digits and separators, drops
// leading initials, and looks each token up in the style-word table. Style words set attributes;
// the other tokens build the key until a style word has followed key text. Double-byte names are
// not split. The last parse is kept in a file-wide cache, so asking for the same name again costs
// only a comparison.
enum Intensifier : uint8_t { kNone = 0, kExtra = 1, kUltra = 2 };

// A -1 means the word says nothing about that attribute. A row with no attribute and no
// intensifier, such as "Roman" or "MT", only keeps the word out of the family key.
struct StyleWord {
    const char* word;
    int16_t weight;  // -1: none
    int8_t width;    // -1: none
    // Style bits rather than a rank, joined with OR: "Italic" gives 1 and "SC" 64, so a name with
    // both gives 65.
    int8_t slant;    // -1: none
    Intensifier intensifier;
};

// Tokens are matched whole and with case, which matters here: "Lt" is weight 300 while "LT" is
// merely dropped, and "Ex" is a width while "Ext" is an intensifier.
constexpr StyleWord kStyleWords[] = {
    {"Thin", 100, -1, -1, kNone},     {"Th", 100, -1, -1, kNone},
    {"Light", 300, -1, -1, kNone},    {"Lig", 300, -1, -1, kNone},
    {"Lt", 300, -1, -1, kNone},       {"Regular", 400, -1, -1, kNone},
    {"Reg", 400, -1, -1, kNone},      {"Rg", 400, -1, -1, kNone},
    {"Book", 400, -1, -1, kNone},     {"Bk", 400, -1, -1, kNone},
    {"Medium", 500, -1, -1, kNone},   {"Med", 500, -1, -1, kNone},
    {"Medi", 500, -1, -1, kNone},     {"Md", 500, -1, -1, kNone},
    {"SemiBold", 600, -1, -1, kNone}, {"Semibold", 600, -1, -1, kNone},
    {"Semibd", 600, -1, -1, kNone},   {"SemiBd", 600, -1, -1, kNone},
    {"Semi", 600, -1, -1, kNone},     {"SeBd", 600, -1, -1, kNone},
    {"Se", 600, -1, -1, kNone},       {"DemiBold", 600, -1, -1, kNone},
    {"Demibold", 600, -1, -1, kNone}, {"DemiBd", 600, -1, -1, kNone},
    {"Demibd", 600, -1, -1, kNone},   {"Demi", 600, -1, -1, kNone},
    {"DmBd", 600, -1, -1, kNone},     {"Dm", 600, -1, -1, kNone},
    {"Bold", 700, -1, -1, kNone},     {"Bd", 700, -1, -1, kNone},
    {"Black", 700, -1, -1, kNone},    {"Blk", 700, -1, -1, kNone},
    {"Heavy", 900, -1, -1, kNone},    {"Hv", 900, -1, -1, kNone},
    {"Narrow", -1, 3, -1, kNone},     {"Nr", -1, 3, -1, kNone},
    {"Compressed", -1, 3, -1, kNone}, {"Comp", -1, 3, -1, kNone},
    {"Pressed", -1, 3, -1, kNone},    {"Condensed", -1, 3, -1, kNone},
    {"Condendsed", -1, 3, -1, kNone}, {"Cond", -1, 3, -1, kNone},
    {"Cd", -1, 3, -1, kNone},         {"Cn", -1, 3, -1, kNone},
    {"Extended", -1, 5, -1, kNone},   {"Ex", -1, 5, -1, kNone},
    {"Expanded", -1, 5, -1, kNone},   {"Exp", -1, 5, -1, kNone},
    {"Italic", -1, -1, 1, kNone},     {"Ital", -1, -1, 1, kNone},
    {"Ita", -1, -1, 1, kNone},        {"It", -1, -1, 1, kNone},
    {"Oblique", -1, -1, 1, kNone},    {"Obl", -1, -1, 1, kNone},
    {"Ob", -1, -1, 1, kNone},         {"Slanted", -1, -1, 1, kNone},
    {"Sl", -1, -1, 1, kNone},         {"SC", -1, -1, 64, kNone},
    {"Triple", -1, -1, -1, kExtra},   {"Double", -1, -1, -1, kExtra},
    {"Extra", -1, -1, -1, kExtra},    {"Ext", -1, -1, -1, kExtra},
    {"X", -1, -1, -1, kExtra},        {"Ultra", -1, -1, -1, kUltra},
    {"Ult", -1, -1, -1, kUltra},      {"U", -1, -1, -1, kUltra},
    {"Roman", -1, -1, -1, kNone},     {"Rm", -1, -1, -1, kNone},
    {"Rom", -1, -1, -1, kNone},       {"Display", -1, -1, -1, kNone},
    {"Oul", -1, -1, -1, kNone},       {"Alt", -1, -1, -1, kNone},
    {"Titling", -1, -1, -1, kNone},   {"OsF", -1, -1, -1, kNone},
    {"MT", -1, -1, -1, kNone},        {"MS", -1, -1, -1, kNone},
    {"BT", -1, -1, -1, kNone},        {"CG", -1, -1, -1, kNone},
    {"ITC", -1, -1, -1, kNone},       {"Itc", -1, -1, -1, kNone},
    {"(WN)", -1, -1, -1, kNone},      {"BE", -1, -1, -1, kNone},
    {"AG", -1, -1, -1, kNone},        {"OL", -1, -1, -1, kNone},
    {"FC", -1, -1, -1, kNone},        {"URW", -1, -1, -1, kNone},
    {"PS", -1, -1, -1, kNone},        {"LT", -1, -1, -1, kNone},
    {"EF", -1, -1, -1, kNone},
};

const StyleWord* findStyleWord(const std::string& token) {
    for (const StyleWord& w : kStyleWords)
        if (token == w.word) return &w;
    return nullptr;
}

bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isSeparator(char c) {
    // strchr also finds the terminating zero of its list, so a zero character has to be excluded
    // apart.
    return std::strchr(" -./%&#", c) != nullptr && c != 0;
}

// The last parse.
struct ParseCache {
    bool valid = false;
    std::string faceName;
    std::string familyKey;
    // Optional, so that a cache hit sets just the attributes the name itself stated and leaves the
    // description's other values alone, as a full parse does.
    std::optional<int16_t> weight;
    std::optional<uint32_t> width;
    std::optional<uint16_t> slant;
};
ParseCache cache;
// Counts parses the cache did not answer, including those of names that yield no tokens.
int32_t fullParses = 0;

// The first token stands for the initials of the later ones.
bool isInitials(const std::vector<std::string>& tokens) {
    if (tokens.size() < 3) return false;
    const std::string& t = tokens[0];
    if (t.empty() || t.size() > 4) return false;
    if (t.size() > 1 && !isUpper(t[1])) return false;
    for (char c : t) {
        if (!isUpper(c)) return false;
        bool found = false;
        // Starts at token 2, because token 1 is taken as the family word and does not count as a
        // match.
        for (size_t i = 2; i < tokens.size() && !found; ++i) {
            const std::string& u = tokens[i];
            found = (!u.empty() && u[0] == c) || (c == 'I' && u.compare(0, 2, "Ob") == 0);
        }
        if (!found) return false;
    }
    return true;
}

}  // namespace

void Tokenize(const std::string& name, std::vector<std::string>& tokens) {
    tokens.clear();
    const size_t n = name.size();
    size_t i = 0;
    // Reading past the end gives a zero, which is neither upper nor lower case, so the look-ahead
    // needs no bounds check of its own.
    auto at = [&](size_t k) { return k < n ? name[k] : '\0'; };
    while (i < n) {
        const char c = name[i];
        if (isSeparator(c)) {
            ++i;
        } else if (isDigit(c)) {
            const size_t start = i;
            while (i < n && isDigit(name[i])) ++i;
            tokens.emplace_back(name, start, i - start);
        } else if (isLower(c)) {
            const size_t start = i;
            while (i < n && isLower(name[i])) ++i;
            tokens.emplace_back(name, start, i - start);
        } else if (isUpper(c) && isLower(at(i + 1))) {
            // One capital with the small letters after it: "AbcBold" becomes "Abc" and "Bold".
            const size_t start = i++;
            while (i < n && isLower(name[i])) ++i;
            tokens.emplace_back(name, start, i - start);
        } else if (isUpper(c) && isUpper(at(i + 1))) {
            // A run of capitals stops before one that begins a capitalised word, so "MTBold"
            // becomes "MT" and "Bold".
            const size_t start = i++;
            while (i < n && isUpper(name[i]) && !isLower(at(i + 1))) ++i;
            tokens.emplace_back(name, start, i - start);
        } else if (isUpper(c)) {
            tokens.emplace_back(1, c);
            ++i;
        } else {
            // A lead byte takes its trail byte with it.
            i += (win::IsDBCSLeadByte(static_cast<uint8_t>(c)) && i + 1 < n) ? 2 : 1;
        }
    }
}

int32_t FaceNameParseCount() {
    return fullParses;
}

// Fills in familyKey and only those attributes the name states; weight and width class are
// replaced, slant bits are added to the flags already there.
void ParseFaceName(FontDescriptorC& d) {
    const std::string& face = d.faceName;
    // The whole name serves as the key. A leading '@' marks the vertical variant of a Windows font
    // and is taken off.
    if (IsDoubleByteCharSet(d.charSetCode)) {
        if (!face.empty() && face[0] == '@') {
            d.familyKey = face.substr(1);
            d.styleFlags |= kStyleVertical;
        } else {
            d.familyKey = face;
        }
        return;
    }
    // The name alone is enough as a key, since double-byte descriptions have returned before this
    // point.
    if (cache.valid && cache.faceName == face) {
        d.familyKey = cache.familyKey;
        if (cache.weight) d.nominalWeight = *cache.weight;
        if (cache.width) d.widthClass = *cache.width;
        if (cache.slant) d.styleFlags |= *cache.slant;
        return;
    }

    ++fullParses;
    std::optional<int16_t> weight;
    std::optional<uint32_t> width;
    std::optional<uint16_t> slant;
    std::string_view rest(face);
    // Removes a prefix of a capital, a small letter and a space or hyphen, so "Ab Name" is parsed
    // as "Name".
    if (face.size() >= 3 && (face[2] == ' ' || face[2] == '-') && isUpper(face[0]) &&
        isLower(face[1]))
        rest.remove_prefix(3);
    std::vector<std::string> tokens;
    Tokenize(std::string(rest), tokens);
    // Nothing usable, as when only separators are left: the full name becomes the key. The result
    // is not cached, so the name is parsed again next time.
    if (tokens.empty()) {
        d.familyKey = face;
        return;
    }
    size_t first = isInitials(tokens) ? 1 : 0;

    std::string key, digits;
    // An intensifier waits here for the next style word. Ordinary tokens do not clear it: "Extra
    // Abc Bold" still gives weight 800.
    Intensifier pending = kNone;
    bool styleSeen = false;
    for (size_t i = first; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        if (const StyleWord* w = findStyleWord(token)) {
            if (w->weight >= 0) {
                int16_t v = w->weight;
                // Extra turns 300 into 200 and 700 into 800; Ultra gives 150 and 900. Other
                // weights stay as they are.
                if (pending == kExtra) v = v == 300 ? 200 : v == 700 ? 800 : v;
                if (pending == kUltra) v = v == 300 ? 150 : v == 700 ? 900 : v;
                pending = kNone;
                weight = v;
                // Style words before any key text do not close the key, so "Bold Abc" still gets
                // the key "Abc".
                if (!key.empty()) styleSeen = true;
            }
            if (w->width >= 0) {
                uint32_t v = static_cast<uint32_t>(w->width);
                // Extra turns width 3 into 2 and 5 into 6; Ultra gives 1 and 7.
                if (pending == kExtra) v = v == 3 ? 2 : v == 5 ? 6 : v;
                if (pending == kUltra) v = v == 3 ? 1 : v == 5 ? 7 : v;
                if (pending == kExtra) pending = kNone;
                width = v;
                if (!key.empty()) styleSeen = true;
            }
            if (w->slant >= 0) {
                slant = static_cast<uint16_t>(slant.value_or(0) | w->slant);
                // Before a slant word Extra is read as a width: "Abc Ext Italic" gets width class
                // 5.
                if (pending == kExtra) {
                    width = 5;
                    pending = kNone;
                }
                if (!key.empty()) styleSeen = true;
            }
            // Extra was not used up by this word, so it counts as width 5 unless the name has
            // already given a width.
            if (pending == kExtra && !width) width = 5;
            // Replaces whatever was waiting, so only the nearest style word before counts: "Ultra
            // Extra Bold" gives 800, not 900.
            pending = w->intensifier;
            continue;
        }
        // After a style word that followed key text, remaining words and numbers are dropped: "Abc
        // Bold 55" has the key "Abc".
        if (styleSeen) continue;
        // Numbers of up to four digits are collected apart; a longer run stays in the key as text.
        if (token.size() <= 4 && isDigit(token[0]) &&
            token.find_first_not_of("0123456789") == std::string::npos) {
            digits += token;
            continue;
        }
        key += token;
    }
    // The same rule for a name that ends in the intensifier, such as "Abc Ext".
    if (pending == kExtra && !width) width = 5;
    // "Abc 55 Roman" gives "Abc.55"; face matching can cut the key at the dot to look for the
    // family without its number.
    if (!digits.empty()) key += "." + digits;

    d.familyKey = key;
    if (weight) d.nominalWeight = *weight;
    if (width) d.widthClass = *width;
    if (slant) d.styleFlags |= *slant;
    cache.valid = true;
    cache.faceName = face;
    cache.familyKey = key;
    // The optionals are stored, not the description's fields, which may hold values that did not
    // come from this name.
    cache.weight = weight;
    cache.width = width;
    cache.slant = slant;
}

}  // namespace dsq
