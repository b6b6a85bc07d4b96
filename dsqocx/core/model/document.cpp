// Opening a document, its names and page extents.
#include "core/model/document.h"

#include <algorithm>
#include <atomic>
#include <cctype>

#include "core/chunkcontainer.h"
#include "core/exceptions.h"
#include "core/files.h"

namespace dsq {

namespace {

// Opens a document file, hands its container to the page list to read, and keeps both open until
// closeFile. Inserting, removing and deleting pages pass through to the page list and mark the
// cached extents stale, so that GetPageExtents recomputes them on the next call. Two process-wide
// atomic counters supply the serial numbers and the untitled names.
std::atomic<uint32_t> g_serials{0};
std::atomic<uint32_t> g_untitled{0};
constexpr uint32_t kSignatures[] = {kDocumentSignature, kDocumentSignature2};

}  // namespace

DocumentC::DocumentC() : serialNumber(g_serials++) {}

DocumentC::~DocumentC() {
    Release(0);
    closeFile();
}

// The container goes before the file it was opened on. The pointers are nulled, so a second call
// does nothing and Open can call it on a document that holds no file.
void DocumentC::closeFile() {
    if (containerOwned != nullptr) {
        containerOwned->Detach();
        delete containerOwned;
        containerOwned = nullptr;
    }
    container = nullptr;
    if (file != nullptr) {
        file->Close();
        delete file;
        file = nullptr;
    }
}

void DocumentC::MakeUntitledName(std::string& out) {
    out = "Untitled " + std::to_string(++g_untitled);
}

std::string DocumentC::NameFromPath(const std::string& text) {
    std::string name = FileNameC(text).GetFileName();
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 127 have where char is signed.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

bool DocumentC::Open(const std::string& filePath, const char* requested, bool readOnlyFlag,
                     bool newDocumentFlag) {
    modified = newDocumentFlag;
    readOnly = readOnlyFlag;
    newDocument = newDocumentFlag;
    path = filePath;
    name = requested != nullptr ? requested : "";
    if (name.empty()) {
        if (newDocument)
            MakeUntitledName(name);
        else
            name = NameFromPath(path);
    }
    closeFile();
    file = new InputFileC;
    if (!file->Open(FileNameC(path), 0, nullptr)) return false;
    containerOwned = new ChunkContainerC(0);
    try {
        containerOwned->Open(file, kSignatures, 2);
        ReadFromContainer(*containerOwned);
    } catch (const CFileException&) {
        // The tables are released while their container still exists, the same order as in the
        // destructor.
        Release(0);
        closeFile();
        return false;
    } catch (const CNotSupportedException&) {
        Release(0);
        closeFile();
        return false;
    } catch (const CMemoryException&) {
        Release(0);
        closeFile();
        return false;
    }
    extentsValid_ = false;
    return true;
}

void DocumentC::InsertPage(DocPageC* page, int32_t index) {
    DocPageListC::InsertPage(page, index);
    extentsValid_ = false;
}

DocPageC* DocumentC::RemovePage(int32_t index) {
    extentsValid_ = false;
    return DocPageListC::RemovePage(index);
}

void DocumentC::DeletePage(int32_t index) {
    extentsValid_ = false;
    DocPageListC::DeletePage(index);
}

// Width and height are tracked separately, so a result may combine two pages: 100 x 300 and 200 x
// 50 give smallest (100, 50) and largest (200, 300). Code that changes a page's size directly must
// call InvalidateExtents, or the cached values stay.
void DocumentC::GetPageExtents(int32_t smallest[2], int32_t largest[2]) {
    if (!extentsValid_) {
        smallest_[0] = smallest_[1] = 0x7FFFFFFF;
        largest_[0] = largest_[1] = 0;
        for (const DocPageC* page : pages) {
            smallest_[0] = std::min(smallest_[0], page->width);
            smallest_[1] = std::min(smallest_[1], page->height);
            largest_[0] = std::max(largest_[0], page->width);
            largest_[1] = std::max(largest_[1], page->height);
        }
        extentsValid_ = true;
    }
    smallest[0] = smallest_[0];
    smallest[1] = smallest_[1];
    largest[0] = largest_[0];
    largest[1] = largest_[1];
}

}  // namespace dsq
