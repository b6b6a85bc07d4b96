// The user's language from the locale environment.
#include <win/language.h>

#include <cstdlib>
#include <string_view>

namespace win {

namespace {

// Turns the locale environment into a Windows language identifier. The first locale variable that
// has a value is cut down to its language code and looked up in a fixed table; what is not found
// there becomes English.
struct Language {
    const char* code;  // ISO 639
    WORD primary;
};

constexpr Language kLanguages[] = {
    {"bg", 2},  {"zh", 4},  {"cs", 5},  {"da", 6},  {"de", 7},  {"el", 8},  {"en", 9},
    {"es", 10}, {"fi", 11}, {"fr", 12}, {"hu", 14}, {"is", 15}, {"it", 16}, {"ja", 17},
    {"ko", 18}, {"nl", 19}, {"nb", 20}, {"nn", 20}, {"no", 20}, {"pl", 21}, {"pt", 22},
    {"ro", 24}, {"ru", 25}, {"hr", 26}, {"sk", 27}, {"sv", 29}, {"tr", 31}, {"sl", 36},
};

// The locale name in force for messages.
std::string_view localeName() {
    // LC_ALL overrides the others and LANG is the fallback, as in POSIX; an empty variable is
    // passed over.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return {};
}

}  // namespace

LANGID GetUserDefaultLangID() noexcept {
    // "de_AT.UTF-8" is cut to "de", which gives primary language 7; the territory is dropped. "C"
    // is not two letters long and ends as English.
    std::string_view locale = localeName();
    // language[_territory][.codeset][@modifier]
    std::string_view code = locale.substr(0, locale.find_first_of("_.@"));
    char lower[2];
    if (code.size() == 2) {
        for (size_t i = 0; i < 2; ++i) {
            char c = code[i];
            lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c;
        }
        for (const Language& l : kLanguages) {
            if (l.code[0] == lower[0] && l.code[1] == lower[1]) {
                return MAKELANGID(l.primary, SUBLANG_DEFAULT);
            }
        }
    }
    return MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT);
}

}  // namespace win
