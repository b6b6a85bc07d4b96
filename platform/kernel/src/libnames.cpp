// Platform module names mapped to our shared libraries.
#include "libnames.h"

#include <dlfcn.h>

#include <cstdlib>

#include "paths.h"

namespace win::detail {

namespace {

// Translates platform module names into the file names of the shared libraries that stand in for
// them, and finds those files on disk. One constant table drives everything: a lookup by platform
// name or by file name returns a pointer to a row, which also carries the module's ordinal names.
// locateMappedLibrary chains the steps, going from name to row, then trying the row's file in each
// library folder in turn. Nothing here changes after start-up, so the lookups need no lock and the
// returned rows stay valid for the life of the program.
const char* const kTwainOrdinals[] = {"DSM_Entry"};

// A row without ordinals must have a count of 0, since GetProcAddress indexes the array for any
// ordinal from 1 to the count. The count of kTwainOrdinals is written by hand and has to grow with
// the array; ordinal 1 there gives "DSM_Entry".
const LibraryName kLibraries[] = {
    {"TWAIN_32.DLL", "libplatform_twain.so", kTwainOrdinals, 1},
    {"pixdfltn.dll", "libplatform_pixtran.so", nullptr, 0},
    {"LHColSyn.dll", "libplatform_icm.so", nullptr, 0},
    {"MKP32.DLL", "libMKP32.so", kMkpOrdinals, kMkpOrdinalCount},
};

}  // namespace

// The whole name has to match, extension included: "twain_32.dll" finds the first row, "TWAIN_32"
// finds none. resolveModule therefore adds a missing ".DLL" before it asks. Null means the name is
// not mapped.
const LibraryName* libraryByWindowsName(std::string_view name) {
    for (const LibraryName& l : kLibraries) {
        if (equalsIgnoringCase(l.windowsName, name)) return &l;
    }
    return nullptr;
}

// Unlike the lookup by platform name, this one respects letter case and expects a bare file name
// without folders. entryFor uses it to give a module its ordinals when the module was not asked
// for by a mapped name.
const LibraryName* libraryByFileName(std::string_view fileName) {
    for (const LibraryName& l : kLibraries) {
        if (fileName == l.fileName) return &l;
    }
    return nullptr;
}

std::vector<std::string> libraryFolders() {
    std::vector<std::string> folders;
    Dl_info info{};
    // The address of this very function leads the loader to the library that contains it, so the
    // folder is right wherever the library is installed. dladdr returns 0 on failure, and the
    // folder is then left out.
    if (dladdr(reinterpret_cast<void*>(&libraryFolders), &info) != 0 && info.dli_fname != nullptr) {
        // realpath resolves symbolic links, so the folder is that of the real file, and it
        // allocates the result, which has to be freed here.
        if (char* real = realpath(info.dli_fname, nullptr)) {
            folders.push_back(folderOf(real));
            std::free(real);
        }
    }
#ifdef QV_LIBRARY_DIR
    // The empty test must come first, because front() on an empty vector is undefined. The folders
    // are compared as text, so another spelling of the same folder is added as well and merely
    // searched twice.
    if (folders.empty() || folders.front() != QV_LIBRARY_DIR) folders.push_back(QV_LIBRARY_DIR);
#endif
    return folders;
}

std::string locateMappedLibrary(std::string_view windowsName) {
    const LibraryName* l = libraryByWindowsName(windowsName);
    if (l == nullptr) return {};
    // Folder order decides: a copy beside the kernel library wins over one in the build's library
    // folder.
    for (const std::string& folder : libraryFolders()) {
        std::string path = findIgnoringCase(folder, l->fileName, true);
        if (!path.empty()) return path;
    }
    return {};
}

}  // namespace win::detail
