// The page manager: construction and teardown, sub-module instances, the
// page and file tables, the default profile and palette, and the stream
// callbacks of file tokens.
#include "zpmanager.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <win/palette.h>
#include <zfile/zfile.h>
#include <zfile/zfrecords.h>
#include <zimage/zimage.h>
#include <zpage/zpage.h>
#include <zscan/zscan.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "zpexcept.h"
#include "zpscanroad.h"

void (*g_zpBeforeLists)() = nullptr;
int32_t (*g_zpBeforeWrite)(void*, int32_t) = nullptr;

namespace {

// The refresh callback takes no argument, so it reaches the manager through this pointer, which is
// set at the end of construction and cleared in the destructor.
CPageManager* g_live = nullptr;

// The preview of a running scan is refreshed by the scan road, which sets
// both pages; without them there is nothing to refresh.
void refreshScanPreview() {
    if (g_live) ZpRefreshScanPreview(*g_live);
}

// The change being made to a file open for writing: its stream, the length
// before it and what its writes overwrote, in order.
struct Journal {
    FILE* stream = nullptr;
    int64_t length = 0;
    struct Kept {
        int64_t offset;
        std::vector<uint8_t> bytes;
    };
    std::vector<Kept> kept;
    bool undone = false;  // a write failed: the file is back as it was
};

// There is one journal for the whole module, which is why changes cannot nest: a second one would
// replace the first one's records.
Journal g_journal;

int32_t streamRead(void* stream, void* buffer, int32_t count) {
    if (count <= 0) return 0;
    return int32_t(fread(buffer, 1, size_t(count), static_cast<FILE*>(stream)));
}

// Keeps the bytes a write at the stream's position would overwrite.
bool keepOverwritten(FILE* file, int32_t count) {
    const off_t at = ftello(file);
    if (at < 0) return false;
    // At or past the old end nothing is overwritten; cutting the file back to its old length is
    // enough to undo such a write.
    if (at >= g_journal.length) return true;
    // Only the part before the old end needs keeping: with length 1000, a write of 50 bytes at 990
    // keeps 10.
    const int64_t n = std::min<int64_t>(count, g_journal.length - at);
    Journal::Kept kept{at, std::vector<uint8_t>(size_t(n))};
    // pread leaves the stream's position alone and sees the file without bytes still in the
    // stream's buffer. The first copy of a place therefore holds its content from before the
    // change, and undoChange writes that copy last.
    if (::pread(fileno(file), kept.bytes.data(), size_t(n), at) != ssize_t(n)) return false;
    g_journal.kept.push_back(std::move(kept));
    return true;
}

void undoChange(FILE* file);

// Within a change, the first write the file cannot take puts the file back
// as it was at once, so that the file module, which asks for the length
// after a failed write, finds it so; later writes of the change are refused.
int32_t streamWrite(void* stream, const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    FILE* file = static_cast<FILE*>(stream);
    // Writes to another stream, or outside a change, go through without being recorded.
    const bool journaled = g_journal.stream == file;
    // The old bytes must be kept before fwrite, because afterwards they may be gone. If they
    // cannot be kept, nothing is written and 0 is answered.
    if (journaled && (g_journal.undone || !keepOverwritten(file, count))) return 0;
    const int32_t allowed = g_zpBeforeWrite ? g_zpBeforeWrite(stream, count) : count;
    const int32_t written =
        allowed > 0 ? int32_t(fwrite(buffer, 1, size_t(std::min(allowed, count)), file)) : 0;
    if (written < count && journaled) {
        undoChange(file);
        g_journal.undone = true;
    }
    return written;
}

int64_t streamSeek(void* stream, int64_t offset) {
    if (offset < 0 || fseeko(static_cast<FILE*>(stream), off_t(offset), SEEK_SET) != 0) return -1;
    return offset;
}

int64_t streamLength(void* stream) {
    FILE* file = static_cast<FILE*>(stream);
    const off_t position = ftello(file);
    // Measured by going to the end and back, so the caller's position survives. A failure answers
    // -1.
    if (position < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
    const off_t length = ftello(file);
    fseeko(file, position, SEEK_SET);
    return length;
}

// Puts back what the change overwrote, latest first (so that the oldest
// bytes of a place written twice win), and cuts what it added.
void undoChange(FILE* file) {
    // Flushed first, so that bytes still in the stream's buffer do not land on top of the restored
    // ones later.
    fflush(file);
    const int fd = fileno(file);
    for (auto it = g_journal.kept.rbegin(); it != g_journal.kept.rend(); ++it) {
        const ssize_t n = ::pwrite(fd, it->bytes.data(), it->bytes.size(), it->offset);
        (void)n;
    }
    if (::ftruncate(fd, off_t(g_journal.length)) != 0) {
        // The file stays longer; what lies past its old end is not referred to.
    }
    // The old position may lie past the end just cut, so the stream is set back to the start.
    fseeko(file, 0, SEEK_SET);
}

}  // namespace

ZF_TOKEN_S MakeFileToken(FILE* stream) {
    ZF_TOKEN_S token{};
    token.size = int32_t(sizeof(ZF_TOKEN_S));
    token.stream = stream;
    token.read = streamRead;
    token.write = streamWrite;
    token.seek = streamSeek;
    token.length = streamLength;
    return token;
}

CFileDoc::~CFileDoc() {
    // Whoever puts the finished file in place must empty beside before the record is freed, or the
    // file at that path is deleted.
    if (!beside.empty()) ::unlink(beside.c_str());
}

CFileChange::CFileChange(CFileDoc& record) : m_record(record) {
    // A file that is not writable gets no journal, and Commit and the destructor do nothing for it
    // either.
    if (!record.writable) return;
    FILE* file = static_cast<FILE*>(record.token.stream);
    struct stat st {};
    // The flush must come before fstat and before any pread: both see only what has left the
    // stream's buffer, and the length taken here is what an undo cuts back to.
    if (fflush(file) != 0 || ::fstat(fileno(file), &st) != 0)
        ZpRaiseModule(ZF_E_IO, kZpModuleZfile);
    g_journal = Journal{};
    g_journal.stream = file;
    g_journal.length = st.st_size;
}

CFileChange::~CFileChange() {
    if (!m_record.writable) return;
    // A change that stopped for another reason (a cancel, a refusal) leaves
    // what it added past the old end, which nothing refers to.
    if (!m_done) m_record.failed = true;
    // Emptied so that later writes to the stream are no longer recorded.
    g_journal = Journal{};
}

void CFileChange::Commit() {
    if (!m_record.writable) return;
    // A full disk may show only when buffered bytes are written out, so the change counts as done
    // only after the flush. When this raises, m_done stays false and the destructor marks the file
    // failed.
    if (g_journal.undone || fflush(g_journal.stream) != 0) ZpRaiseModule(ZF_E_IO, kZpModuleZfile);
    m_done = true;
}

int OnOutOfMemory(size_t) {
    // Throwing instead of returning leaves the failed allocation at once, and the exports can
    // report it like other errors.
    throw CZPageException(kZpNoMemory, kZpModulePage);
}

CPageManager::CPageManager() {
    // Installed before the lists are made, so that running out of memory there raises kZpNoMemory
    // too.
    m_previousHandler = win::_set_new_handler(OnOutOfMemory);
    try {
        if (g_zpBeforeLists) g_zpBeforeLists();
        m_pages = std::make_unique<CPageList>();
        m_files = std::make_unique<CFileList>();
    } catch (...) {
        // The handler must not outlive a manager that was never made.
        win::_set_new_handler(m_previousHandler);
        throw;
    }
    g_live = this;
    BindProgressCallbacks(&m_progress, refreshScanPreview);
}

CPageManager::~CPageManager() {
    // Pages and file records go first, while the modules they were made with are still open.
    m_pages.reset();
    m_files.reset();
    if (m_scanOpen) {
        ZP_DeInitializeScanSource();
        ZS_EndInstance(m_scanInstance);
        m_scanOpen = 0;
    }
    if (m_imageOpen) {
        ZI_EndInstance(m_imageInstance);
        m_imageOpen = 0;
    }
    if (m_fileOpen) {
        ZF_EndInstance(m_fileInstance);
        m_fileOpen = 0;
    }
    win::_set_new_handler(m_previousHandler);
    // Unbound here because the callbacks hold the address of m_progress, which is destroyed after
    // this body.
    BindProgressCallbacks(nullptr, nullptr);
    g_live = nullptr;
}

int32_t CPageManager::ReadLastError(int32_t* module) const {
    if (module) *module = m_module;
    return m_code;
}

uint32_t CPageManager::EnsureScanInstance() {
    // The open flag is set only after the check passes, so a failed start leaves the module closed
    // and the next call tries again.
    if (!m_scanOpen) {
        uint32_t id = 0;
        ZpCheck(ZS_InitInstance(0, &id), kZpModuleZscan);
        m_scanInstance = id;
        m_scanOpen = 1;
    }
    return m_scanInstance;
}

uint32_t CPageManager::EnsureImageInstance() {
    if (!m_imageOpen) {
        ZI_Handle handle = 0;
        ZpCheck(ZI_InitInstance(0, nullptr, &handle), kZpModuleZimage);
        m_imageInstance = handle;
        m_imageOpen = 1;
        // Registered once, together with opening the instance; later calls return the stored
        // handle without coming here.
        ZI_SetProgressFunc(handle, OnImageProgress);
    }
    return m_imageInstance;
}

int32_t CPageManager::EnsureFileInstance() {
    if (!m_fileOpen) {
        int32_t handle = 0;
        ZpCheck(ZF_InitInstance(1, &handle), kZpModuleZfile);
        m_fileInstance = handle;
        m_fileOpen = 1;
        ZF_SetProgressFunc(handle, OnFileProgress);
    }
    return m_fileInstance;
}

void CPageManager::EnterExport() {
    // A frame stores only where its entries begin. If the outer export holds two pages, the nested
    // frame starts at 2, and LeaveExport cuts the list back to 2.
    m_frames.push_back(Frame{m_pagesHeld.size(), m_filesHeld.size()});
    ++m_exportSerial;
}

void CPageManager::LeaveExport() {
    if (m_frames.empty()) return;
    m_pagesHeld.resize(m_frames.back().pages);
    m_filesHeld.resize(m_frames.back().files);
    m_frames.pop_back();
}

namespace {

// Adds the handle to the innermost frame's part of the list.
void hold(std::vector<int32_t>& held, size_t frameStart, int32_t handle) {
    // Duplicates are looked for in the innermost frame only. A handle that an outer export holds
    // is added again, so each frame has its own entry.
    for (size_t i = frameStart; i < held.size(); ++i)
        if (held[i] == handle) return;
    held.push_back(handle);
}

}  // namespace

bool CPageManager::heldOutside(const std::vector<int32_t>& held, size_t innermost, int32_t handle) {
    // Entries from innermost on belong to the running export itself and do not make a handle busy.
    // With 3 and 5 held and the innermost frame starting at 1, 3 is busy and 5 is not.
    for (size_t i = 0; i < innermost; ++i)
        if (held[i] == handle) return true;
    return false;
}

void CPageManager::UsePage(int32_t handle) {
    // With no export running there is no frame to release the handle later, so nothing is held.
    if (!m_frames.empty()) hold(m_pagesHeld, m_frames.back().pages, handle);
}

void CPageManager::UseFile(int32_t handle) {
    if (!m_frames.empty()) hold(m_filesHeld, m_frames.back().files, handle);
}

void CPageManager::RequirePageFree(int32_t handle) const {
    if (!m_frames.empty() && heldOutside(m_pagesHeld, m_frames.back().pages, handle))
        ZpRaise(kZpBusy);
}

void CPageManager::RequireFileFree(int32_t handle) const {
    if (!m_frames.empty() && heldOutside(m_filesHeld, m_frames.back().files, handle))
        ZpRaise(kZpBusy);
}

void CPageManager::CheckUserFile(int32_t handle, bool exclusive) {
    // An internal file raises the same code as an unknown handle. The lookup also holds the file
    // for the running export.
    if (fileRecord(handle)->internal) ZpRaise(kZpBadFile);
    if (exclusive) RequireFileFree(handle);
}

int32_t CPageManager::AddPage(std::unique_ptr<CPage> page) {
    const int32_t handle = m_pages->nextHandle;
    page->SetHandle(handle);
    m_pages->pages.push_back(std::move(page));
    // Advanced only after the page is in the list, so a push_back that throws uses up no handle.
    ++m_pages->nextHandle;
    return handle;
}

int32_t CPageManager::IndexOfPage(int32_t handle) const {
    const auto& pages = m_pages->pages;
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i] && pages[i]->Handle() == handle) return int32_t(i);
    ZpRaise(kZpBadValue);
}

CPage& CPageManager::PageFromHandle(int32_t handle) {
    CPage& page = *m_pages->pages[size_t(IndexOfPage(handle))];
    UsePage(handle);
    return page;
}

CPage& CPageManager::PageAt(int32_t index) {
    if (index < 0 || index >= PageCount() || !m_pages->pages[size_t(index)]) ZpRaise(kZpBadValue);
    CPage& page = *m_pages->pages[size_t(index)];
    UsePage(page.Handle());
    return page;
}

void CPageManager::ReplacePage(int32_t index, std::unique_ptr<CPage> page) {
    CPage& old = PageAt(index);
    // The handle must be copied before the assignment below, which deletes the old page and leaves
    // old dangling.
    page->SetHandle(old.Handle());
    m_pages->pages[size_t(index)] = std::move(page);
}

void CPageManager::RemovePage(int32_t handle) {
    // Looked up by index rather than through PageFromHandle, so the page is not marked as held. An
    // unknown handle raises kZpBadValue before the busy test. After the erase the indexes of later
    // pages drop by one, but their handles stay.
    const int32_t index = IndexOfPage(handle);
    RequirePageFree(handle);
    m_pages->pages.erase(m_pages->pages.begin() + index);
}

void CPageManager::RemovePageObject(const CPage* page) {
    auto& pages = m_pages->pages;
    auto it = std::find_if(pages.begin(), pages.end(),
                           [page](const std::unique_ptr<CPage>& p) { return p.get() == page; });
    // A null page is refused even if the search stopped at an empty slot.
    if (!page || it == pages.end()) ZpRaise(kZpBadValue);
    pages.erase(it);
}

int32_t CPageManager::AddFile(std::unique_ptr<CFileDoc> record) {
    const int32_t handle = m_files->nextHandle;
    record->handle = handle;
    m_files->files.push_back(std::move(record));
    ++m_files->nextHandle;
    return handle;
}

// Answers a reference to the list's own slot, which RemoveFile turns into an index; adding or
// removing files makes it invalid. Although const, it records the file as held, which is why the
// held lists are mutable.
std::unique_ptr<CFileDoc>& CPageManager::fileRecord(int32_t handle) const {
    if (handle != 0) {
        for (auto& record : m_files->files) {
            if (record && record->handle == handle) {
                if (!m_frames.empty()) hold(m_filesHeld, m_frames.back().files, handle);
                return record;
            }
        }
    }
    ZpRaise(kZpBadFile);
}

void CPageManager::CheckFileHandle(int32_t handle) const {
    fileRecord(handle);
}

int32_t CPageManager::DocumentOf(int32_t handle) const {
    return fileRecord(handle)->document;
}

int32_t CPageManager::FileTypeOf(int32_t handle) const {
    return fileRecord(handle)->fileType;
}

const ZF_TOKEN_S& CPageManager::TokenOf(int32_t handle) const {
    return fileRecord(handle)->token;
}

int32_t CPageManager::FileTypeOfDocument(int32_t document) const {
    for (const auto& record : m_files->files)
        if (record && record->document == document) return record->fileType;
    ZpRaise(kZpBadFile);
}

void CPageManager::RemoveFile(int32_t handle) {
    auto& files = m_files->files;
    std::unique_ptr<CFileDoc>& record = fileRecord(handle);
    // The slot's address minus the start of the array is its index, which saves a second search.
    // The reference is not valid after the erase.
    files.erase(files.begin() + (&record - files.data()));
}

void CPageManager::SetDefaultProfile(const ZP_PROFILE_S* profile) {
    if (!profile) {
        m_defaultProfile.Release();
        return;
    }
    m_defaultProfile.CopyFrom(*profile);
}

void CPageManager::GetDefaultPalette(win::HPALETTE* out, int32_t bits) {
    const ZI_Handle instance = EnsureImageInstance();
    // Any value other than 4 counts as 8 bits, so the caller must check bits first.
    const uint32_t count = bits == 4 ? 16 : 256;
    uint8_t colors[256 * 3];
    ZpCheck(ZI_GetDefaultPalette(instance, uint32_t(bits), colors), kZpModuleZimage);
    // LOGPALETTE already contains one entry, so only count - 1 are added: 15 more for 4 bits, 255
    // for 8.
    std::vector<uint8_t> block(sizeof(win::LOGPALETTE) + (count - 1) * sizeof(win::PALETTEENTRY));
    auto* palette = reinterpret_cast<win::LOGPALETTE*>(block.data());
    palette->palVersion = 0x300;
    palette->palNumEntries = win::WORD(count);
    uint8_t* entries = block.data() + offsetof(win::LOGPALETTE, palPalEntry);
    for (uint32_t i = 0; i < count; ++i) {
        // colors holds three bytes per entry: entry 5 is read from bytes 15, 16 and 17.
        const win::PALETTEENTRY entry{colors[3 * i], colors[3 * i + 1], colors[3 * i + 2], 0};
        memcpy(entries + i * sizeof entry, &entry, sizeof entry);
    }
    *out = win::CreatePalette(palette);
}
