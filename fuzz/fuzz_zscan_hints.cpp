// The scanner hints file from outside: the section of a source is found and
// read whatever the bytes, every line kept is a hint line of at most 79
// characters, and every value looked up is the end of a line kept.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zshints.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

const char* const kSections[] = {"test:0 Rev 1.0", "Alpha 2 Rev 1.3", "A", "]"};
const char* const kKeys[] = {"ADF",    "XFERMECH", "XFERCOUNT", "TWAINUI",   "INVERTB",
                             "REGADF", "GAMMA",    "PAGESIZE",  "SCANNERID", ""};

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const char* section : kSections) {
        CScanHints hints;
        CMemoryHintsReader reader(data, size);
        hints.Parse(section, reader);
        check(hints.Present() || hints.Lines().empty());
        for (const std::string& line : hints.Lines()) {
            check(!line.empty() && line.size() <= CScanHints::kMaxLine);
            check(line.find('=') != std::string::npos && line != "<END>");
            check(line[0] != ';' && line[0] != '[' && !isBlank(line[0]));
            check(line.find_first_of("\r\n") == std::string::npos);
        }
        for (const char* key : kKeys) {
            const std::string value = hints.Lookup(key);
            if (value.empty()) continue;
            check(!isBlank(value[0]));
            bool found = false;
            for (const std::string& line : hints.Lines()) {
                found =
                    found || (line.size() >= value.size() &&
                              line.compare(line.size() - value.size(), value.size(), value) == 0);
            }
            check(found);
        }
    }
    return 0;
}
