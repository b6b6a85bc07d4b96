// Names of the layer's sockets and lock files in the private folder.
#ifndef DDE_DDENAMES_H
#define DDE_DDENAMES_H

#include <sys/un.h>

#include <string>

namespace win::dde {

// The upper-cased "APPLICATION|TOPIC" (topic null for a lock name) as a path
// in the private folder. Empty with the last error set: a name that is empty,
// holds '/' or a control character, or "." / ".." (ERROR_INVALID_PARAMETER),
// no private folder (its error).
std::string entryPath(const char* application, const char* topic);
// Fills a socket address for path; false when the path does not fit
// (ERROR_INVALID_PARAMETER).
bool socketAddress(const std::string& path, sockaddr_un* address);

}  // namespace win::dde

#endif
