// qvres: writes the string table and resource table of a module into a
// resource container file, which LoadLibraryExA opens as a data file.
//
//   qvres MODULE OUTPUT
//
// The module is loaded (its tables register as it loads); its strings become
// RT_STRING entries (the first of a repeated id wins, as LoadStringA finds
// it), then its resources follow. The output is replaced only by a complete
// new file.
#include <win/module.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "rescontainer.h"
#include "resources_internal.h"

namespace {

using namespace win;

detail::ResourceKey keyOf(const ResourceId& id) {
    return id.name() != nullptr ? detail::keyOf(id.name()) : detail::ResourceKey{id.number(), {}};
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::string temporary = path + ".tmp";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temporary.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MODULE OUTPUT\n", argv[0]);
        return 2;
    }
    std::string module = argv[1];
    if (module.find('/') == std::string::npos) module = "./" + module;
    HMODULE h = LoadLibraryA(module.c_str());
    if (!h) {
        std::fprintf(stderr, "qvres: cannot load %s\n", argv[1]);
        return 1;
    }

    std::vector<detail::ContainerItem> items;
    std::set<UINT> ids;
    for (const detail::ModuleString& s : detail::moduleStrings(h)) {
        if (s.text == nullptr || !ids.insert(s.id).second) continue;
        if (s.id > 0xFFFF) {
            std::fprintf(stderr, "qvres: string id %u does not fit a container\n", s.id);
            return 1;
        }
        items.push_back({{RT_STRING.value, {}}, {static_cast<WORD>(s.id), {}}, s.text});
    }
    for (const ResourceEntry& r : detail::moduleResources(h)) {
        if (r.bytes == nullptr && r.size != 0) {
            std::fprintf(stderr, "qvres: a resource without bytes\n");
            return 1;
        }
        std::string_view bytes(static_cast<const char*>(r.bytes), r.bytes ? r.size : 0);
        items.push_back({keyOf(r.type), keyOf(r.id), bytes});
    }

    std::string container = detail::writeContainer(items);
    if (container.empty()) {
        std::fprintf(stderr, "qvres: %s repeats a type and id or has a bad name\n", argv[1]);
        return 1;
    }
    if (!writeFile(argv[2], container)) {
        std::fprintf(stderr, "qvres: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
