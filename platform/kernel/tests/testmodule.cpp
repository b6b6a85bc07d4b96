// A module for the loading tests: a few exports and a string table.
#include <win/module.h>
#include <win/strings.h>

#include <cstdint>

namespace {
const win::StringResource kStrings[] = {{5, "text of the loaded module"}};
const win::StringTable kStringTable(kStrings);
}  // namespace

extern "C" int qvTestAnswer() {
    return 42;
}

// The module's own handle, as its code sees it.
extern "C" uint32_t qvTestOwnModule() {
    return win::ThisModule().value;
}

// Reached by ordinal 1 when the module is loaded as the TWAIN source manager.
extern "C" uint16_t DSM_Entry() {
    return 7;
}
