// The sidecar annotation file's name.
#include "workspace/sidecar.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "workspace/opendialog.h"

namespace qvimage {

namespace {

bool wrapperPageType(const std::string& type) {
    for (const char* t : {"BMP", "JPG", "GIF", "PCX", "DCX", "ZWF"})
        if (type == t) return true;
    return false;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Another file of a wrapper-page type in the folder gives the same plain name.
bool shared(const std::string& path, const std::string& fileType) {
    const std::string plain = SidecarName(path, fileType);
    std::string directory, name;
    SplitPath(path, directory, name);
    std::error_code ec;
    // An empty directory stands for the root, which matches otherPath below, built as "/" plus the
    // name. Errors go to ec instead of being thrown, so a folder that can't be listed counts as
    // having no clash.
    std::filesystem::directory_iterator it(directory.empty() ? "/" : directory, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string other = it->path().filename().string();
        // The document itself would always match its own plain name.
        if (other == name) continue;
        const std::string otherPath = directory + "/" + other;
        const std::string otherType = GetFileType(otherPath);
        if (wrapperPageType(otherType) && SidecarName(otherPath, otherType) == plain) return true;
    }
    return false;
}

}  // namespace

std::string SidecarName(const std::string& path, const std::string& fileType) {
    // The dot stays, because only as many characters as the type has are cut. A path no longer
    // than the type gives just "mkp".
    const size_t n = fileType.size() < path.size() ? path.size() - fileType.size() : 0;
    return path.substr(0, n) + "mkp";
}

std::string SidecarToRead(const std::string& path, const std::string& fileType) {
    // The folder is looked at again on each call, so the answer can change when a file of the same
    // plain name is added or removed.
    if (!shared(path, fileType)) return SidecarName(path, fileType);
    const std::string own = path + ".mkp";
    return exists(own) ? own : SidecarName(path, fileType);
}

std::string SidecarToWrite(const std::string& path, const std::string& fileType) {
    // Unlike reading, this does not ask whether the own file exists: with a clash, the first save
    // creates it and later reads find it.
    return shared(path, fileType) ? path + ".mkp" : SidecarName(path, fileType);
}

}  // namespace qvimage
