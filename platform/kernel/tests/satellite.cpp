// A satellite language table as a module: strings and a resource table.
// qvres writes the same tables into the data file QV_GERM.DLL.
#include <win/resource.h>
#include <win/strings.h>

namespace {
const win::StringResource kStrings[] = {
    {0, "Deutsch"},
    {200, "Reserved"},
    {201, "&Abbrechen"},
    {3025, "Seite %d existiert nicht."},
};
const win::StringTable kStringTable(kStrings);

const unsigned char kTypeLibrary[] = {'M', 'S', 'F', 'T', 0, 1, 2};
const win::ResourceEntry kResources[] = {
    {win::RT_RCDATA, 2001,
     "Datei kann nicht ge\xF6"
     "ffnet werden"},
    {"TYPELIB", 1, kTypeLibrary, sizeof kTypeLibrary},
};
const win::ResourceTable kResourceTable(kResources);
}  // namespace
