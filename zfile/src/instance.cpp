// Instances, handles and the exported calls. Each call resolves its handles
// under one process-wide lock and lets no exception out. A call reports
// progress through the instance's callback: from there, the documents it
// works on cannot be used or closed, nor the instance ended (ZF_E_STATE).
#include <zfile/zfile.h>
#include <zfile/zflimits.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

#include "document.h"

namespace zf {

namespace {

// State behind one instance handle. Open calls pass on the address of progress, so an Instance
// must not move in memory, and the registry therefore holds it through a unique_ptr.
struct Instance {
    ZF_PROGRESSFUNC progress = nullptr;
    Limits limits;
    std::map<int32_t, std::unique_ptr<Document>> documents;
    int32_t running = 0;        // calls in progress
    std::vector<int32_t> busy;  // documents those calls work on
};

// A call in progress on the instance and the documents it works on.
class Running {
  public:
    Running(Instance& instance, std::initializer_list<int32_t> documents) : instance_(instance) {
        ++instance_.running;
        instance_.busy.insert(instance_.busy.end(), documents);
        count_ = documents.size();
    }
    // Removes the last count_ entries, which are this call's own because calls nest: one made from
    // a progress callback ends before the call that reported. If a copy between documents 3 and 5
    // is running and the callback works on 7, busy grows from 3, 5 to 3, 5, 7 and shrinks back.
    ~Running() {
        --instance_.running;
        instance_.busy.resize(instance_.busy.size() - count_);
    }
    // A copy would lower the counter and shorten the list twice.
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    static bool isBusy(const Instance& instance, int32_t document) {
        return std::find(instance.busy.begin(), instance.busy.end(), document) !=
               instance.busy.end();
    }

  private:
    // The destructor writes to the instance, so it must not be erased while a Running exists. The
    // check of running in ZF_EndInstance ensures that.
    Instance& instance_;
    size_t count_ = 0;
};

struct Registry {
    // Recursive because a progress callback may call the library again on the thread that already
    // holds the lock. A plain mutex would deadlock there.
    std::recursive_mutex lock;
    std::map<int32_t, std::unique_ptr<Instance>> instances;
    // Handles start at 1, so 0, which the creating calls store first, never names an instance or a
    // document.
    int32_t nextInstance = 1;
    int32_t nextDocument = 1;
};

Registry& registry() {
    // Built on the first call, and the language makes that initialisation thread-safe.
    static Registry r;
    return r;
}

// Runs a body under the lock and turns exceptions into codes, since none may cross the C
// interface. The lock is held for the whole body, so a long transfer delays other threads in all
// instances. It is taken inside the try, so a failure to lock also ends as a code.
template <typename Body>
int32_t guarded(Body body) {
    try {
        std::lock_guard<std::recursive_mutex> hold(registry().lock);
        return body();
    } catch (const std::bad_alloc&) {
        // An oversized container request throws length_error instead of bad_alloc, and both are
        // reported as out of memory.
        return ZF_E_NOMEM;
    } catch (const std::length_error&) {
        return ZF_E_NOMEM;
    } catch (...) {
        return ZF_E_CODEC;
    }
}

// Call it with the lock held. The pointer is good until ZF_EndInstance erases the entry.
Instance* findInstance(int32_t handle) {
    auto& all = registry().instances;
    auto it = all.find(handle);
    return it == all.end() ? nullptr : it->second.get();
}

// Resolves instance and document; ZF_E_INSTANCE / ZF_E_DOCUMENT, and
// ZF_E_STATE for a document a call in progress works on.
int32_t find(int32_t instance, int32_t document, Instance** owner, Document** out) {
    // The outputs are set only on success, so callers must look at the result before using them.
    Instance* inst = findInstance(instance);
    if (!inst) return ZF_E_INSTANCE;
    auto it = inst->documents.find(document);
    if (it == inst->documents.end()) return ZF_E_DOCUMENT;
    if (Running::isBusy(*inst, document)) return ZF_E_STATE;
    *owner = inst;
    *out = it->second.get();
    return ZF_OK;
}

// The common path of the calls on one document: lock, resolve, mark busy, run. The mark lasts
// until the body returns, so a callback reached from the body gets ZF_E_STATE for the same
// document, while other documents of the instance stay usable.
template <typename Body>
int32_t withDocument(int32_t instance, int32_t document, Body body) {
    return guarded([&]() -> int32_t {
        Instance* inst = nullptr;
        Document* doc = nullptr;
        if (int32_t r = find(instance, document, &inst, &doc)) return r;
        Running running(*inst, {document});
        return body(*doc);
    });
}

// Shared by the create and open calls. The caller's handle is cleared before anything else can
// fail, and the real one is stored only after the document has been registered.
int32_t open(OpenMode mode, int32_t instance, int32_t* document, const ZF_TOKEN_S* token,
             int32_t format, int32_t* formatOut, CreateFn make) {
    return guarded([&]() -> int32_t {
        Instance* inst = findInstance(instance);
        if (!inst) return ZF_E_INSTANCE;
        if (!document) return ZF_E_ARG;
        *document = 0;
        Registry& reg = registry();
        // Refuses before the counter could overflow. Numbers are not given out again after a
        // document closes.
        if (reg.nextDocument == INT32_MAX) return ZF_E_LIMIT;
        const int32_t handle = reg.nextDocument;
        std::unique_ptr<Document> doc;
        {
            // The list is empty because the new document has no handle yet. The running count
            // alone keeps a callback from ending the instance or changing the limits that
            // openDocument is using.
            Running running(*inst, {});
            if (int32_t r = openDocument(mode, handle, token, format, inst->limits, &inst->progress,
                                         doc, make)) {
                return r;
            }
        }
        ++reg.nextDocument;
        // For a document that was sniffed, this is how the caller learns the format. It stays
        // unset when opening fails.
        if (formatOut) *formatOut = doc->format();
        inst->documents.emplace(handle, std::move(doc));
        *document = handle;
        return ZF_OK;
    });
}

}  // namespace

int32_t openTestDocument(int32_t instance, int32_t* document, const ZF_TOKEN_S* token,
                         int32_t format, CreateFn make) {
    // Takes the same path as the public calls, in Create mode and with the given back end in place
    // of the format's own.
    return open(OpenMode::Create, instance, document, token, format, nullptr, make);
}

}  // namespace zf

using zf::Document;
using zf::guarded;
using zf::withDocument;

extern "C" {

int32_t ZF_InitInstance(int32_t version, int32_t* instance) {
    return guarded([&]() -> int32_t {
        if (!instance) return ZF_E_ARG;
        *instance = 0;
        // Version 1 is the only one accepted. The output has already been set to 0 by then.
        if (version != 1) return ZF_E_ARG;
        zf::Registry& reg = zf::registry();
        // The counter only grows, so an ended instance's handle is not reused, and a stale one
        // yields ZF_E_INSTANCE.
        if (reg.nextInstance == INT32_MAX) return ZF_E_LIMIT;
        const int32_t handle = reg.nextInstance++;
        reg.instances.emplace(handle, std::make_unique<zf::Instance>());
        *instance = handle;
        return ZF_OK;
    });
}

// Has no check for a running call, unlike ZF_SetLimits, so a callback may replace the function
// during a call.
int32_t ZF_SetProgressFunc(int32_t instance, ZF_PROGRESSFUNC progress) {
    return guarded([&]() -> int32_t {
        zf::Instance* inst = zf::findInstance(instance);
        if (!inst) return ZF_E_INSTANCE;
        inst->progress = progress;
        return ZF_OK;
    });
}

int32_t ZF_SetLimits(int32_t instance, const ZF_LIMITS_S* limits) {
    return guarded([&]() -> int32_t {
        zf::Instance* inst = zf::findInstance(instance);
        if (!inst) return ZF_E_INSTANCE;
        if (!limits) return ZF_E_ARG;
        // A call in progress reads them.
        if (inst->running > 0) return ZF_E_STATE;
        // The result of applyLimits is passed straight to the caller.
        return zf::applyLimits(*limits, inst->limits);
    });
}

int32_t ZF_EndInstance(int32_t instance) {
    return guarded([&]() -> int32_t {
        // Documents go without touching their tokens.
        zf::Instance* inst = zf::findInstance(instance);
        if (!inst) return ZF_E_INSTANCE;
        // Another thread would still be waiting for the lock, so a count above 0 means this call
        // came from a progress callback. Erasing now would destroy the instance beneath the outer
        // call.
        if (inst->running > 0) return ZF_E_STATE;
        zf::registry().instances.erase(instance);
        return ZF_OK;
    });
}

int32_t ZF_CreateDocument(int32_t instance, int32_t* document, int32_t format,
                          const ZF_TOKEN_S* token) {
    return zf::open(zf::OpenMode::Create, instance, document, token, format, nullptr, nullptr);
}

int32_t ZF_OpenDocumentRead(int32_t instance, int32_t* document, const ZF_TOKEN_S* token,
                            int32_t* format) {
    // Needs no lock, as only the caller's own argument is examined.
    if (!format) return ZF_E_ARG;
    // The format argument is 0 because Read determines it from the stream and returns it through
    // the pointer.
    return zf::open(zf::OpenMode::Read, instance, document, token, 0, format, nullptr);
}

// The format works in both directions: on entry it is the one to create if the stream is empty,
// and on success it holds the format of the opened document. A failed call leaves the entry value
// in place.
int32_t ZF_OpenDocumentWrite(int32_t instance, int32_t* document, const ZF_TOKEN_S* token,
                             int32_t* format) {
    if (!format) return ZF_E_ARG;
    return zf::open(zf::OpenMode::Write, instance, document, token, *format, format, nullptr);
}

// Resolves the handles itself instead of using withDocument, because it needs the map entry to
// erase. The order matters: the entry goes only after close succeeds, so after a failure the
// handle still works.
int32_t ZF_CloseDocument(int32_t instance, int32_t document) {
    return guarded([&]() -> int32_t {
        zf::Instance* inst = zf::findInstance(instance);
        if (!inst) return ZF_E_INSTANCE;
        auto it = inst->documents.find(document);
        if (it == inst->documents.end()) return ZF_E_DOCUMENT;
        if (zf::Running::isBusy(*inst, document)) return ZF_E_STATE;
        if (int32_t r = it->second->close()) return r;  // stays open
        inst->documents.erase(it);
        return ZF_OK;
    });
}

int32_t ZF_GetDocInfo(int32_t instance, int32_t document, ZF_DOCINFO_S* info) {
    return withDocument(instance, document,
                        [&](Document& d) -> int32_t { return d.docInfo(info); });
}

// Needs no instance, since the formats are the same for all of them.
int32_t ZF_GetSupportInfo(int32_t format, ZF_SUPPORTINFO_S* info) {
    return guarded([&]() -> int32_t {
        // The caller must fill in size beforehand, and it has to match the structure exactly.
        if (!info || info->size != static_cast<int32_t>(sizeof(ZF_SUPPORTINFO_S))) return ZF_E_ARG;
        // Tested ahead of the table so that this number gives ZF_E_UNSUPPORTED, while an unknown
        // one gives ZF_E_ARG.
        if (format == ZF_FORMAT_RESERVED) return ZF_E_UNSUPPORTED;
        const zf::FormatInfo* f = zf::findFormat(format);
        if (!f) return ZF_E_ARG;
        info->options = f->options;
        info->nativeTypes = f->nativeTypes;
        info->flags = f->flags;
        return ZF_OK;
    });
}

int32_t ZF_SetPage(int32_t instance, int32_t document, int32_t page) {
    return withDocument(instance, document,
                        [&](Document& d) -> int32_t { return d.setPage(page); });
}

int32_t ZF_GetPageInfo(int32_t instance, int32_t document, ZF_PAGEINFO_S* info) {
    return withDocument(instance, document,
                        [&](Document& d) -> int32_t { return d.pageInfo(info); });
}

int32_t ZF_GetImageInfo(int32_t instance, int32_t document, int32_t image, ZF_IMAGEINFO_S* info) {
    return withDocument(instance, document,
                        [&](Document& d) -> int32_t { return d.imageInfo(image, info); });
}

// Page writing is spread over several exported calls, and the lock is released between them. What
// carries over, such as the state and the open stream, lives in Document, so nothing about the
// call order is checked here.
int32_t ZF_AddPageStart(int32_t instance, int32_t document, int32_t flags) {
    return withDocument(instance, document,
                        [&](Document& d) -> int32_t { return d.addPageStart(flags); });
}

int32_t ZF_AddImage(int32_t instance, int32_t document, const ZF_IMAGEINFO_S* info,
                    int32_t* image) {
    return withDocument(instance, document,
                        [&](Document& d) -> int32_t { return d.addImage(info, image); });
}

int32_t ZF_AddMaskImage(int32_t instance, int32_t document, int32_t base,
                        const ZF_IMAGEINFO_S* info, int32_t* image) {
    return withDocument(instance, document,
                        [&](Document& d) -> int32_t { return d.addMaskImage(base, info, image); });
}

int32_t ZF_ImageWriteStart(int32_t instance, int32_t document, int32_t image, int32_t flags,
                           int32_t rowBytes, int32_t* compression, int32_t* quality) {
    return withDocument(instance, document, [&](Document& d) -> int32_t {
        // The compression pointer is the parameter that Document calls option. The back end can
        // write to it, as GIF does when it replaces the value with the default.
        return d.writeStart(image, flags, rowBytes, compression, quality);
    });
}

int32_t ZF_ImageWriteStrip(int32_t instance, int32_t document, int32_t rows, const void* buffer) {
    return withDocument(instance, document,
                        [&](Document& d) -> int32_t { return d.writeStrip(rows, buffer); });
}

int32_t ZF_ImageWriteFinish(int32_t instance, int32_t document) {
    return withDocument(instance, document,
                        [&](Document& d) -> int32_t { return d.writeFinish(); });
}

int32_t ZF_AddPageFinish(int32_t instance, int32_t document) {
    return withDocument(instance, document,
                        [&](Document& d) -> int32_t { return d.addPageFinish(); });
}

int32_t ZF_ImageReadStart(int32_t instance, int32_t document, int32_t image, int32_t flags,
                          int32_t rowBytes) {
    return withDocument(instance, document, [&](Document& d) -> int32_t {
        return d.readStart(image, flags, rowBytes);
    });
}

int32_t ZF_ImageReadStrip(int32_t instance, int32_t document, int32_t rows, void* buffer) {
    return withDocument(instance, document,
                        [&](Document& d) -> int32_t { return d.readStrip(rows, buffer); });
}

int32_t ZF_ImageReadFinish(int32_t instance, int32_t document) {
    return withDocument(instance, document, [&](Document& d) -> int32_t { return d.readFinish(); });
}

// Both documents must belong to the same instance, as there is one instance handle for the two.
int32_t ZF_CopyPage(int32_t instance, int32_t source, int32_t target, int32_t sourcePage,
                    int32_t targetPage) {
    return guarded([&]() -> int32_t {
        zf::Instance* inst = nullptr;
        Document* src = nullptr;
        Document* dst = nullptr;
        if (int32_t r = zf::find(instance, source, &inst, &src)) return r;
        // Both handles are resolved before either is marked busy. With the same document as source
        // and target, marking first would make this lookup fail with ZF_E_STATE.
        if (int32_t r = zf::find(instance, target, &inst, &dst)) return r;
        // Both are blocked for callbacks during the copy. Equal handles are simply listed twice
        // and removed twice.
        zf::Running running(*inst, {source, target});
        return src->copyPageTo(*dst, sourcePage, targetPage);
    });
}

int32_t ZF_GetAnnotInfo(int32_t instance, int32_t document, int32_t annotation,
                        ZF_ANNOTINFO_S* info) {
    return withDocument(instance, document,
                        [&](Document& d) -> int32_t { return d.annotInfo(annotation, info); });
}

int32_t ZF_GetAnnotData(int32_t instance, int32_t document, int32_t annotation, void* buffer) {
    return withDocument(instance, document,
                        [&](Document& d) -> int32_t { return d.annotData(annotation, buffer); });
}

int32_t ZF_AddAnnotation(int32_t instance, int32_t document, const ZF_ANNOTINFO_S* info,
                         const void* data, int32_t value) {
    // The last argument arrives in Document as the number of bytes in data.
    return withDocument(instance, document,
                        [&](Document& d) -> int32_t { return d.addAnnotation(info, data, value); });
}

int32_t ZF_DeleteAnnotation(int32_t instance, int32_t document, int32_t annotation) {
    return withDocument(instance, document,
                        [&](Document& d) -> int32_t { return d.deleteAnnotation(annotation); });
}

int32_t ZF_SetReferencePage(int32_t instance, int32_t document, int32_t page) {
    return withDocument(instance, document,
                        [&](Document& d) -> int32_t { return d.setReferencePage(page); });
}

int32_t ZF_SetAuthor(int32_t instance, int32_t document, const char* author) {
    return withDocument(instance, document,
                        [&](Document& d) -> int32_t { return d.setAuthor(author); });
}

}  // extern "C"
