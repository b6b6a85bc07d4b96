// The language library's state, the choice of the satellite and the text
// lookups.
#include <language/qvlang.h>
#include <win/files.h>
#include <win/language.h>
#include <win/module.h>
#include <win/profile.h>
#include <win/strings.h>

#include <cstring>

#include "lookup.h"

namespace {

using namespace win;

constexpr size_t kPathSize = 1024;  // the path buffer, terminator included
constexpr size_t kCallerPathSize = 256;

struct State {
    HMODULE own;             // this library: its own table
    char path[kPathSize];    // the prefix, then the prefix and the satellite's name
    HMODULE satellite;       // null until a satellite is open
    unsigned satelliteUses;  // LoadLanguageDLL calls not yet dropped by an unload
};
State state{};

// The satellite's file by the user's primary language.
struct AutoDetectRow {
    WORD primary;
    const char* file;
};
constexpr AutoDetectRow kAutoDetect[] = {
    {2, "BULG.DLL"},   {4, "CHIN.DLL"},  {5, "CZEC.DLL"},  {6, "DANI.DLL"},  {7, "GERM.DLL"},
    {8, "GREE.DLL"},   {10, "SPAN.DLL"}, {11, "FINN.DLL"}, {12, "FREN.DLL"}, {14, "HUNG.DLL"},
    {15, "ICEL.DLL"},  {16, "ITAL.DLL"}, {17, "JAPA.DLL"}, {18, "KORE.DLL"}, {19, "DUTC.DLL"},
    {20, "NORW.DLL"},  {21, "POLI.DLL"}, {22, "PORT.DLL"}, {24, "ROMA.DLL"}, {25, "RUSS.DLL"},
    {26, "WCROA.DLL"}, {27, "SLOV.DLL"}, {29, "SWED.DLL"}, {31, "TURK.DLL"}, {36, "SLOV.DLL"},
};

const char* autoDetectFile(WORD primary) {
    for (const AutoDetectRow& row : kAutoDetect) {
        if (row.primary == primary) return row.file;
    }
    return nullptr;
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (lowerAscii(*a) != lowerAscii(*b)) return false;
    }
    return *a == *b;
}

bool isReserved(const char* text) {
    return std::strcmp(text, "Reserved") == 0;
}

bool fileExists(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A table file opened as data, the system's box for a missing file held back
// meanwhile; null when it is missing or no table.
HMODULE openTable(const char* path) {
    UINT before = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    HMODULE table = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    SetErrorMode(before);
    return table;
}

// Text `number` of the table (when open), else of the own table: a
// "Reserved" of the table counts as missing, one of the own table as empty.
// The buffer always ends up terminated.
int32_t lookUp(HMODULE table, int32_t number, char* buffer, int32_t size) {
    if (buffer == nullptr || size < 1) return 0;
    const UINT id = static_cast<UINT>(number);
    buffer[0] = '\0';
    int found = 0;
    if (table) {
        found = LoadStringA(table, id, buffer, size);
        if (found > 0 && isReserved(buffer)) found = 0;
    }
    if (found == 0) found = LoadStringA(state.own, id, buffer, size);
    if (found == 0 || isReserved(buffer)) buffer[0] = '\0';
    return static_cast<int32_t>(std::strlen(buffer));
}

// The first use: the profile's language (or the user's, for AutoDetect) is
// appended to the prefix and that file, when there, becomes the satellite.
void chooseSatellite() {
    char value[kPathSize] = "";
    GetProfileStringA("Preferences", "Language", "AutoDetect", value, sizeof value);
    if (equalsIgnoringCase(value, "AutoDetect")) {
        if (const char* file = autoDetectFile(PRIMARYLANGID(GetUserDefaultLangID()))) {
            std::strcpy(value, file);
        }
    }
    const size_t added = std::strlen(value);
    if (added == 0) return;
    const size_t kept = std::strlen(state.path);
    if (kept + added >= kPathSize) return;  // the whole path would not fit
    std::memcpy(state.path + kept, value, added + 1);
    if (fileExists(state.path)) state.satellite = openTable(state.path);
}

// The unload drops one use; the last one closes the satellite.
void detach() {
    if (state.satelliteUses > 0) --state.satelliteUses;
    if (state.satelliteUses == 0 && state.satellite) {
        FreeLibrary(state.satellite);
        state.satellite = nullptr;
    }
}

// Load and unload of the library.
struct LibraryEntry {
    LibraryEntry() {
        if (!state.own) state.own = ThisModule();
    }
    ~LibraryEntry() { detach(); }
};
const LibraryEntry entry;

}  // namespace

int32_t qvlang::lookUpText(int32_t number, char* buffer, int32_t size) {
    return lookUp(state.satellite, number, buffer, size);
}

extern "C" {

int32_t SetLanguagePath(const char* prefix) {
    size_t n = prefix != nullptr ? strnlen(prefix, kPathSize - 1) : 0;
    if (n != 0) std::memcpy(state.path, prefix, n);
    state.path[n] = '\0';
    return 1;
}

int32_t LoadLanguageDLL(char* path) {
    char language[kPathSize] = "";
    LoadStringA(state.own, 0, language, sizeof language);
    if (equalsIgnoringCase(language, "English")) {
        if (state.satelliteUses == 0) chooseSatellite();
        ++state.satelliteUses;
    }
    if (path != nullptr) {
        size_t n = strnlen(state.path, kCallerPathSize - 1);
        std::memcpy(path, state.path, n);
        path[n] = '\0';
    }
    return 1;
}

int32_t GetLanguageString(int32_t number, char* buffer, int32_t size) {
    return qvlang::lookUpText(number, buffer, size);
}

int32_t GetDLLString(int32_t number, const char* library, char* buffer, int32_t size) {
    if (buffer == nullptr) return 0;
    HMODULE table = nullptr;
    if (library != nullptr && library[0] != '\0' && fileExists(library)) table = openTable(library);
    int32_t length = lookUp(table, number, buffer, size);
    if (table) FreeLibrary(table);
    return length;
}

}  // extern "C"
