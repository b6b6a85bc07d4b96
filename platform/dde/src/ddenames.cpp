// Socket and lock names: upper-cased, checked, in the private folder.
#include "ddenames.h"

#include <sys/socket.h>
#include <win/error.h>
#include <win/files.h>

#include <cstring>

namespace win::dde {
namespace {

// Turns an application and topic into a file path and that path into a socket address. Both names
// pass through appendName and meet at a '|', so "App" with "cmd" ends as APP|CMD behind the folder
// GetTempPathA gives.
bool appendName(std::string& out, const char* name) {
    if (!name || !*name) return false;
    const size_t start = out.size();
    for (const char* p = name; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F || c == '/') return false;
        out += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : char(c);
    }
    // Only the part added by this call is compared, so a topic of ".." is refused even when the
    // application already stands before it.
    const std::string part = out.substr(start);
    return part != "." && part != "..";
}

}  // namespace

std::string entryPath(const char* application, const char* topic) {
    std::string name;
    if (!appendName(name, application) || (topic && !(name += '|', appendName(name, topic)))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    char folder[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n >= sizeof folder) return {};
    return std::string(folder, n) + name;
}

bool socketAddress(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, since the memset's last zero must stay as the
    // terminator.
    if (path.empty() || path.size() >= sizeof address->sun_path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::memcpy(address->sun_path, path.data(), path.size());
    return true;
}

}  // namespace win::dde
