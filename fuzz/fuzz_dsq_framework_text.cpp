// Texts from outside (document titles and paths, search texts) through the
// control framework's text handling: shortening with "..." at spaces or
// backslashes ends, keeps the part before the first separator and, once
// the text holds "...", shortens at every step; a formatted message is cut
// at its bound and otherwise holds the whole text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "control/framework/appservices.h"
#include "control/framework/dialogcontrol.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096) return 0;
    static dsq::ViewerAppI app("Dossane OCX");
    const char separator = (data[0] & 1) ? '\\' : ' ';
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    const dsq::EllipsisShortenerC shortener;
    const size_t head = text.find(separator), length = text.size();
    size_t steps = 0;
    for (std::string before = text; shortener.ShortenOnce(text, separator); before = text) {
        check(++steps <= length + 2);
        check(text.find(separator) == head);
        check(text.compare(0, head, before, 0, head) == 0);
        if (before.find("...") != std::string::npos) check(text.size() < before.size());
    }

    const std::string shown = text.substr(0, text.find('\0'));
    std::string out;
    app.FormatString(out, 2023, shown.c_str());
    const std::string whole = "Cannot find '" + shown + "'.";
    check(whole.size() <= 1023 ? out == whole : out == whole.substr(0, 1023));
    return 0;
}
