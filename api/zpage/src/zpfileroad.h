// The file road: opening, closing, reading and writing files, editing ZWF
// files page by page, and the reservation of temporary files.
#ifndef ZPAGE_ZPFILEROAD_H
#define ZPAGE_ZPFILEROAD_H

#include <zpage/zprecords.h>

#include <cstdint>

class CPageManager;

// Open modes.
enum : int32_t { kZpOpenCreate = 0, kZpOpenRead = 1, kZpOpenWrite = 2, kZpOpenModify = 3 };

// Who opens a file: the road for itself (no export reaches it) or a user.
enum ZpFileUse { kZpInternalFile, kZpUserFile };

// Opens a document on the path and answers its new file handle. Create (0):
// a file type outside 0-9 raises 4; the file is created or emptied. Read
// (1): the file type is the one of the format found. Write (2): the file is
// emptied and opened for writing in the file type's format. Modify (3): an
// existing file is opened for writing without truncation, a missing one is
// created as in mode 0. A user's existing file is not emptied by modes 0
// and 2: the new one is written beside it and takes its place when it is
// closed; a file the user may not write raises 11. A file that cannot be
// opened raises 11, a file-module failure (result, 1); any other mode
// raises 5. Nothing stays open after a failure. The manager's write
// settings are left alone: only the export changes them.
int32_t ZpOpenFile(CPageManager& manager, const char* path, int32_t mode, int32_t fileType,
                   int32_t option, ZpFileUse use = kZpInternalFile);
// Closes the document and its stream; when the file module refuses, its
// result is raised and the file stays open. A file written beside the one
// it replaces then takes that one's place (11 when it cannot), unless a
// change of it failed: then it is dropped and the old file stays. A stream
// that cannot be written out raises (ZF_E_IO, 1); the file is closed.
void ZpCloseFile(CPageManager& manager, int32_t file);
// Closes a file of the road after a failure, raising nothing: a document the
// file module will not close is left to it, its stream and record go.
void ZpDropFile(CPageManager& manager, int32_t file) noexcept;

// Reserves a new temporary file ("~z" in the private temporary folder) in
// a buffer of kZpTempNameChars characters: the file is created exclusively
// and stays, empty, as the caller's to fill or delete. False when none
// could be made.
bool ZpReserveTempName(char* name);

// File information and page information (nothing is read into memory).
void ZpGetFileInfo(CPageManager& manager, int32_t file, ZP_FILEINFO_S& info);
void ZpFileGetPageInfo(CPageManager& manager, int32_t file, int32_t page, ZP_PAGEINFO_S& info);
// Reads a file page into a new page; answers its handle.
int32_t ZpFileReadPage(CPageManager& manager, int32_t file, int32_t page);
// Reads every page into the list (count set to 0 first, one more per page).
void ZpFileReadAllPages(CPageManager& manager, int32_t file, ZP_HANDLELIST_S& pages);
// Appends the page with the manager's write compression and quality.
void ZpFileAppendPage(CPageManager& manager, int32_t file, int32_t page);
void ZpFileSaveAllPages(CPageManager& manager, int32_t file, const ZP_HANDLELIST_S* pages);
// ZWF edits of the file at the path: insert the page at a position (0 or
// count + 1 append), delete the page at a position (1 to count).
void ZpFileZwfInsertPage(CPageManager& manager, const char* path, int32_t page, int32_t position);
void ZpFileZwfDeletePage(CPageManager& manager, const char* path, int32_t position);

#endif
