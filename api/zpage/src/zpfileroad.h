// The file road's opening and closing of files and the reservation of
// temporary file names.
#ifndef ZPAGE_ZPFILEROAD_H
#define ZPAGE_ZPFILEROAD_H

#include <cstdint>

class CPageManager;

// Open modes.
enum : int32_t { kZpOpenCreate = 0, kZpOpenRead = 1 };

// Opens a document on the path and answers its new file handle. Create (0):
// a file type outside 0-9 raises 4; the manager's write compression becomes
// the file type's and its quality the option; the file is created or
// emptied. Read (1): the file type is the one of the format found. A file
// that cannot be opened raises 11, a file-module failure (result, 1); any
// other mode raises 5. Nothing stays open after a failure.
int32_t ZpOpenFile(CPageManager& manager, const char* path, int32_t mode, int32_t fileType,
                   int32_t option);
// Closes the document and its stream; when the file module refuses, its
// result is raised and the file stays open.
void ZpCloseFile(CPageManager& manager, int32_t file);

// Reserves a new temporary name ("~z" in the private temporary folder) in
// a buffer of kZpTempNameChars characters: the empty file made for it is
// deleted again. False when no name could be made.
bool ZpReserveTempName(char* name);

#endif
