// File searches: the files of a folder that match a pattern, then the SANE
// devices as driver files.
#include <dirent.h>
#include <sys/stat.h>
#include <win/folders.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "pixtran_internal.h"

namespace pixtran::detail {

namespace {

// Searches that are never finished are dropped, the oldest first.
constexpr size_t kMaxSearches = 16;

// The casts to unsigned char matter because std::tolower is undefined for negative values other
// than EOF, and bytes of non-ASCII names can be negative in a plain char. An empty tail fits any
// name.
bool endsWithIgnoringCase(const std::string& name, const std::string& tail) {
    if (name.size() < tail.size()) return false;
    return std::equal(tail.begin(), tail.end(), name.end() - static_cast<long>(tail.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

// Whether a file name matches a pattern of a fixed text, or "*" and a tail.
bool matches(const std::string& name, const std::string& pattern) {
    // A lone "*" leaves an empty tail and so takes any name; "*.ds" takes "A.DS". A second "*" is
    // compared as a plain character.
    if (!pattern.empty() && pattern[0] == '*') return endsWithIgnoringCase(name, pattern.substr(1));
    // With the sizes equal, the tail comparison covers the whole name, so this is equality without
    // regard to case.
    return name.size() == pattern.size() && endsWithIgnoringCase(name, pattern);
}

// A folder that can't be opened gives an empty list rather than an error, so the caller can still
// go on to the devices.
std::vector<std::string> filesOf(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return names;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || !matches(name, pattern)) continue;
        struct stat st {};
        // stat follows symbolic links, so a link to a regular file counts as one, while folders
        // and dangling links are passed over.
        if (stat((folder + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        names.push_back(name);
    }
    closedir(dir);
    // readdir promises no order; sorting gives callers a repeatable one.
    std::sort(names.begin(), names.end());
    return names;
}

// Hands out the next name of the record's search; both entry points end here with the lock held.
// When the names run out the search is erased and the record's id set to 0, so one more call with
// that record gets PIX_ERR_BADHANDLE instead of PIX_ERR_NOMOREFILES. A search without names ends
// this way on its first delivery.
PIXSTATUS deliver(State& s, PIXFIND* record) {
    auto it = std::find_if(s.searches.begin(), s.searches.end(),
                           [&](const Search& x) { return x.id == record->search; });
    if (record->search == 0 || it == s.searches.end()) return PixStatusOf(PIX_ERR_BADHANDLE);
    if (it->next >= it->names.size()) {
        s.searches.erase(it);
        record->search = 0;
        return PixStatusOf(PIX_ERR_NOMOREFILES);
    }
    copyText(it->names[it->next++], record->fileName, sizeof record->fileName);
    return 0;
}

}  // namespace

}  // namespace pixtran::detail

using namespace pixtran::detail;

extern "C" PIXSTATUS PixFileFindFirst(const char* pattern, uint32_t, PIXFIND* record) {
    if (pattern == nullptr || record == nullptr) return PixStatusOf(PIX_ERR_BADVALUE);
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.inits == 0) return PixStatusOf(PIX_ERR_SEQUENCE);
    try {
        std::memset(record, 0, sizeof *record);
        const std::string path = win::ToNativePath(pattern);
        const size_t slash = path.rfind('/');
        const std::string folder =
            slash == std::string::npos ? std::string() : path.substr(0, slash);
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        const size_t dot = name.rfind('.');
        const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);

        Search search;
        for (std::string& file : filesOf(folder, name)) {
            if (file.size() < PIX_NAME_SIZE) search.names.push_back(std::move(file));
        }
        // Devices follow the files and aren't matched against the pattern; they only borrow its
        // extension. With ".ds" a device "x:1" is listed as "x:1.ds".
        for (const Device& d : listDevices(s)) {
            const std::string file = d.name + extension;
            if (file.size() < PIX_NAME_SIZE) search.names.push_back(file);
        }
        // New searches go to the back, so the front one is the oldest. Whoever still holds its id
        // gets PIX_ERR_BADHANDLE on the next call.
        if (s.searches.size() >= kMaxSearches) s.searches.erase(s.searches.begin());
        // Id 0 marks a record without a search, so it is skipped when the counter wraps.
        if (++s.lastSearch == 0) ++s.lastSearch;
        search.id = s.lastSearch;
        s.searches.push_back(std::move(search));
        record->search = s.lastSearch;
        return deliver(s, record);
    } catch (...) {
        return PixStatusOf(PIX_ERR_NOMEMORY);
    }
}

extern "C" PIXSTATUS PixFileFindNext(PIXFIND* record) {
    if (record == nullptr) return PixStatusOf(PIX_ERR_BADVALUE);
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return deliver(s, record);
}
