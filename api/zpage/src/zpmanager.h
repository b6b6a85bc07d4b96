// CPageManager: the one object behind every export, alive between the
// first ZP_InitInstance and the last ZP_EndInstance. It keeps the last
// error, the progress tracker, the default profile, the tables of pages and
// open files, the instances of the image, file-format and scanning modules
// (each opened on first need and kept until teardown), the state of a scan
// with preview and the compression and quality of later writes.
#ifndef ZPAGE_ZPMANAGER_H
#define ZPAGE_ZPMANAGER_H

#include <win/memory.h>
#include <win/types.h>
#include <zfile/zfrecords.h>
#include <zpage/zprecords.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "zppage.h"
#include "zpprofile.h"
#include "zpprogress.h"

// One open file: the file module's document, the token over the file's
// buffered stream, the file type (0 to 9) and the file handle. Neither the
// document nor the stream is closed with the record. A file the road opened
// for itself (a swap file, the copies of a ZWF edit) is internal: no export
// reaches it. An existing file opened to be written anew is written to a
// file beside it (replacing), which takes its place when it is closed,
// unless a change of it failed.
struct CFileDoc {
    CFileDoc() = default;
    CFileDoc(const CFileDoc&) = delete;
    CFileDoc& operator=(const CFileDoc&) = delete;
    // An unfinished replacement is deleted; the file it was to replace stays.
    ~CFileDoc();

    int32_t document = 0;
    ZF_TOKEN_S token{};
    int32_t fileType = 0;
    int32_t handle = 0;
    bool internal = false;
    bool writable = false;
    std::string replacing;  // the path the file beside it replaces; empty when written in place
    std::string beside;     // that file's path
    bool failed = false;    // a change failed: the replacement is dropped at close
};

// The pages, owned, in order, and the next page handle (from 1; a handle is
// never issued twice).
class CPageList {
public:
    std::vector<std::unique_ptr<CPage>> pages;
    int32_t nextHandle = 1;
};

// The open-file records, owned, and the next file handle (from 1).
class CFileList {
public:
    std::vector<std::unique_ptr<CFileDoc>> files;
    int32_t nextHandle = 1;
};

// A token whose callbacks read, write, position and measure the buffered
// stream.
ZF_TOKEN_S MakeFileToken(FILE* stream);

// A change of a file open for writing, undone as a whole when the file
// cannot take one of its writes (a full disk): the bytes the change
// overwrites are kept as the token writes them, and a failed write puts
// them back and cuts the file to its length before the change. A change
// that fails marks the file failed. Changes do not nest.
class CFileChange {
  public:
    explicit CFileChange(CFileDoc& record);
    // Without Commit the file is marked failed.
    ~CFileChange();
    CFileChange(const CFileChange&) = delete;
    CFileChange& operator=(const CFileChange&) = delete;
    // The change is kept; it raises (ZF_E_IO, 1) when the file cannot take it.
    void Commit();

  private:
    CFileDoc& m_record;
    bool m_done = false;
};

// Called by the stream write callback before each write; a test sets it to
// make writes fail. It answers how many of the bytes may be written.
extern int32_t (*g_zpBeforeWrite)(void* stream, int32_t count);

// The module's out-of-memory handler: raises 2.
int OnOutOfMemory(size_t size);

class CPageManager {
public:
    // Installs the module's out-of-memory handler; a failure restores the
    // handler installed before and leaves no manager.
    CPageManager();
    // Deletes every page, ends the sub-module instances (the scan source
    // first), restores the out-of-memory handler. Open documents and their
    // streams are left to the callers.
    ~CPageManager();
    CPageManager(const CPageManager&) = delete;
    CPageManager& operator=(const CPageManager&) = delete;

    // Last error (code, module).
    void ClearLastError() { SetLastError(0, 0); }
    void SetLastError(int32_t code, int32_t module) {
        m_code = code;
        m_module = module;
    }
    // Writes the module when given; answers the code.
    int32_t ReadLastError(int32_t* module) const;

    CProgressTracker& Progress() { return m_progress; }

    // Exports running, outermost first. What an export looks up (pages and
    // files by handle) is in use until it returns: an export entered from
    // the callbacks of another may read it, but cannot delete, close or
    // change what an export outside it holds (12).
    void EnterExport();
    void LeaveExport();
    int32_t ExportDepth() const { return int32_t(m_frames.size()); }
    // Counts every export entered.
    uint32_t ExportSerial() const { return m_exportSerial; }
    // The page or file is held for the running export.
    void UsePage(int32_t handle);
    void UseFile(int32_t handle);
    // Raises 12 when an export outside the innermost one holds it.
    void RequirePageFree(int32_t handle) const;
    void RequireFileFree(int32_t handle) const;
    // A user's file handle: 9 for 0, an unknown or an internal file; held
    // for the running export; exclusive: 12 when an outer export holds it.
    void CheckUserFile(int32_t handle, bool exclusive = true);

    // Sub-module instances, opened on first need; a failure to open raises
    // the module's result with its number and leaves it closed.
    uint32_t EnsureScanInstance();
    uint32_t EnsureImageInstance();
    int32_t EnsureFileInstance();
    bool ScanInstanceOpen() const { return m_scanOpen != 0; }
    bool ImageInstanceOpen() const { return m_imageOpen != 0; }
    bool FileInstanceOpen() const { return m_fileOpen != 0; }
    uint32_t ScanInstance() const { return m_scanInstance; }
    uint32_t ImageInstance() const { return m_imageInstance; }
    int32_t FileInstance() const { return m_fileInstance; }

    // Pages. Unknown handles and indexes raise 5.
    int32_t AddPage(std::unique_ptr<CPage> page);
    CPage& PageFromHandle(int32_t handle);
    // The new page takes over the handle of the page at index, which is
    // deleted.
    void ReplacePage(int32_t index, std::unique_ptr<CPage> page);
    void RemovePage(int32_t handle);
    void RemovePageObject(const CPage* page);
    CPage& PageAt(int32_t index);
    int32_t PageCount() const { return int32_t(m_pages->pages.size()); }
    // The list index of the page with that handle; raises 5.
    int32_t IndexOfPage(int32_t handle) const;

    // Files. Handle 0 or one of no open record raises 9.
    int32_t AddFile(std::unique_ptr<CFileDoc> record);
    void CheckFileHandle(int32_t handle) const;
    int32_t DocumentOf(int32_t handle) const;
    int32_t FileTypeOf(int32_t handle) const;
    const ZF_TOKEN_S& TokenOf(int32_t handle) const;
    int32_t FileTypeOfDocument(int32_t document) const;
    CFileDoc& FileRecord(int32_t handle) const { return *fileRecord(handle); }
    // Removes and frees the record (the document and stream stay as they are).
    void RemoveFile(int32_t handle);
    int32_t FileCount() const { return int32_t(m_files->files.size()); }

    // Null releases the default profile, else it becomes a copy.
    void SetDefaultProfile(const ZP_PROFILE_S* profile);
    const CProfile& DefaultProfile() const { return m_defaultProfile; }
    // The image module's default palette of 4 or 8 bits as a GDI palette,
    // stored through out (null when it cannot be created).
    void GetDefaultPalette(win::HPALETTE* out, int32_t bits);

    // Compression code and quality of every later write.
    int32_t WriteCompression() const { return m_writeCompression; }
    int32_t WriteQuality() const { return m_writeQuality; }
    void SetWriteOptions(int32_t compression, int32_t quality) {
        m_writeCompression = compression;
        m_writeQuality = quality;
    }

    // State of a scan with preview; null and 0 when none runs.
    struct ScanPreview {
        CPage* scanPage = nullptr;
        int32_t imageType = 0;
        int32_t width = 0;
        int32_t height = 0;
        int32_t previewHandle = 0;
        CPage* previewPage = nullptr;
    };
    ScanPreview& Preview() { return m_preview; }
    void ClearPreview() { m_preview = ScanPreview{}; }

private:
    std::unique_ptr<CFileDoc>& fileRecord(int32_t handle) const;
    // Whether a frame below the innermost holds the handle.
    static bool heldOutside(const std::vector<int32_t>& held, size_t innermost, int32_t handle);

    struct Frame {
        size_t pages;  // where the frame's entries of the held lists begin
        size_t files;
    };
    std::vector<Frame> m_frames;
    mutable std::vector<int32_t> m_pagesHeld;
    mutable std::vector<int32_t> m_filesHeld;
    uint32_t m_exportSerial = 0;

    int32_t m_code = 0;
    int32_t m_module = 0;
    CProgressTracker m_progress;
    ScanPreview m_preview;
    CProfile m_defaultProfile;
    std::unique_ptr<CPageList> m_pages;
    std::unique_ptr<CFileList> m_files;
    win::_PNH m_previousHandler = nullptr;
    int32_t m_scanOpen = 0;
    int32_t m_imageOpen = 0;
    int32_t m_fileOpen = 0;
    uint32_t m_scanInstance = 0;
    uint32_t m_imageInstance = 0;
    int32_t m_fileInstance = 0;
    int32_t m_writeCompression = 0;
    int32_t m_writeQuality = 100;
};

// Called by the constructor just before the page and file lists are made;
// a test sets it to make that step fail.
extern void (*g_zpBeforeLists)();

#endif
