// The registry of a first run.
#ifndef APP_REGSEED_H
#define APP_REGSEED_H

#include <string>

namespace qvimage {

// Imports the seed file into the current user's root when that root has
// never been written (no keys, no values). True when it imported.
bool SeedRegistry(const std::string& seedFile);

// The seed beside the program.
std::string SeedFilePath();

}  // namespace qvimage

#endif
