// The table of clipboard converters, one per format.
#include <win/clipconvert.h>

#include <mutex>
#include <unordered_map>

namespace win {
namespace {

// Maps a clipboard format to its converter in one table for the whole process, with each lookup
// and change made under the table's mutex.
struct Converters {
    std::mutex mutex;
    std::unordered_map<UINT, const ClipboardConverter*> byFormat;
};

Converters& converters() {
    static auto* c = new Converters;  // lives as long as the process
    return *c;
}

}  // namespace

BOOL SetClipboardConverter(UINT format, const ClipboardConverter* converter) noexcept {
    if (format == 0) return FALSE;
    Converters& c = converters();
    std::lock_guard<std::mutex> lock(c.mutex);
    try {
        if (converter != nullptr) {
            // Only the pointer is kept, so the converter must outlive its entry. Setting a format
            // again replaces the earlier converter.
            c.byFormat[format] = converter;
        } else {
            c.byFormat.erase(format);
        }
    } catch (...) {
        return FALSE;
    }
    return TRUE;
}

const ClipboardConverter* GetClipboardConverter(UINT format) noexcept {
    Converters& c = converters();
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.byFormat.find(format);
    return it != c.byFormat.end() ? it->second : nullptr;
}

}  // namespace win
