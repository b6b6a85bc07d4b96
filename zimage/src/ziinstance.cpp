// Instances and their exports ZI_InitInstance, ZI_EndInstance, ZI_MemFree.
#include "ziinstance.h"

#include <pixmill/morph.h>
#include <pixmill/pixr.h>
#include <pixmill/strel.h>
#include <win/system.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "zicall.h"
#include "zicolor.h"
#include "zitrace.h"

namespace {

// The callbacks take 32-bit sizes. Without this limit a request of 4294967296 bytes would be cast
// to 0 and seem to succeed with far too small a block.
constexpr uint64_t kCallbackLimit = UINT32_MAX;

// The library context allocates through the instance (its user value).
ZiInstance* instanceOf(uintptr_t user) {
    // MakeContext passes the instance's address as the user value, so the instance must stay at
    // that address for as long as the context lives.
    return reinterpret_cast<ZiInstance*>(user);
}
void* contextAlloc(size_t size, uintptr_t, uintptr_t user) {
    return instanceOf(user)->Alloc(size);
}
void* contextCalloc(size_t count, size_t size, uintptr_t, uintptr_t user) {
    return instanceOf(user)->Calloc(count, size);
}
void* contextRealloc(void* block, size_t size, uintptr_t, uintptr_t user) {
    return instanceOf(user)->Realloc(block, size);
}
void contextFree(void* block, uintptr_t, uintptr_t user) {
    instanceOf(user)->Free(block);
}
// The library's error reports are dropped; only its numbers count.
void dropReport(uintptr_t, const char*) {}

}  // namespace

ZiInstance::ZiInstance(uint32_t userData, const ZI_InstanceSettings* settings)
    : ZiObject(kKind), userData_(userData) {
    // Each callback that is null falls back to the C runtime on its own. Settings should therefore
    // give all four or none, or a block from one allocator would be released by another.
    if (settings) {
        alloc_ = settings->alloc;
        calloc_ = settings->calloc;
        realloc_ = settings->realloc;
        free_ = settings->free;
    }
}

ZiInstance* ZiInstance::Start(const ZI_InstanceSettings* settings, ZI_Result* result) {
    // There is no instance yet to keep a failure in, so a lack of memory is reported through
    // result directly.
    auto* instance = new (std::nothrow) ZiInstance(settings ? settings->userData : 0, settings);
    if (!instance) {
        *result = ZI_ERR_NO_MEMORY;
        return nullptr;
    }
    if (instance->MakeContext()) instance->PrepareStructuringElements();
    // The functions above keep their failures in the instance, so its result must be copied out
    // before the delete. The destructor copes with a context that was never made.
    if (ZiFailed(instance->Result())) {
        *result = instance->Result();
        delete instance;
        return nullptr;
    }
    // Load runs only past the failure exit, and its answer decides whether the destructor calls
    // Unload.
    instance->usesColorLibrary_ = ZiColorLibrary::Load();
    win::_timeb now{};
    win::_ftime(&now);
    instance->progress.lastSeconds = now.time;
    instance->progress.lastMillis = now.millitm;
    *result = ZI_OK;
    return instance;
}

bool ZiInstance::MakeContext() {
    const auto user = reinterpret_cast<uintptr_t>(this);
    // Both sets of allocation callbacks are the same, so all of the context's requests end up in
    // this instance's Alloc, Calloc, Realloc and Free.
    PxmError err = pxmCreateContext(contextAlloc, contextCalloc, contextRealloc, contextFree, user,
                                    contextAlloc, contextCalloc, contextRealloc, contextFree, user,
                                    dropReport, 0, &context_);
    RecordLibrary(err);
    return err == PXM_OK && context_;
}

// Builds the standard elements and runs one opening with each, so that
// every element is usable before the first operation needs it.
void ZiInstance::PrepareStructuringElements() {
    RecordLibrary(pxmLoadBaseStrels(context_));
    RecordLibrary(pxmLoadExtraStrels(context_));
    pixr* probe = nullptr;
    PxmError err = pxmCreateImage(context_, 32, 32, 1, 100, 100, 32, &probe);
    RecordLibrary(err);
    if (err != PXM_OK) return;
    // probe is captured by reference because each opening reads it and gets its address for the
    // output; the next opening and the final destroy must use the pointer left there. A failing
    // element is recorded but does not stop the others.
    auto open = [&](int32_t id) {
        PxmStrel* element = nullptr;
        PxmError e = pxmGetStdStrel(context_, id, &element);
        if (e == PXM_OK) e = pxmOpen(context_, probe, element, &probe);
        RecordLibrary(e);
    };
    // The three loops cover ids 1 to 56 once each: the odd ones to 15, the even ones to 16, then
    // the rest in order.
    for (int32_t id = 1; id <= 15; id += 2) open(id);
    for (int32_t id = 2; id <= 16; id += 2) open(id);
    for (int32_t id = 17; id <= 56; ++id) open(id);
    RecordLibrary(pxmDestroyImage(context_, &probe));
}

ZiInstance::~ZiInstance() {
    // Images must go while the context still exists, because destroying their library images needs
    // it.
    EndOwnedObjects();
    if (usesColorLibrary_) ZiColorLibrary::Unload();
    if (context_) {
        // The elements are freed through the context, so it goes last. Its own blocks come back
        // through contextFree, which works because the instance's members outlive this body.
        pxmFreeBaseStrels(context_);
        pxmFreeExtraStrels(context_);
        pxmDestroyContext(&context_);
    }
}

// Streams first (they read images), then the images that no other image
// holds as a mask; each image ends its own masks and parts.
void ZiInstance::EndOwnedObjects() {
    for (ZiKind kind : {ZiKind::Stream, ZiKind::Image}) {
        for (ZiObject* o = ZiObject::Newest(); o;) {
            // The list spans the process and also holds instances, so the kind is tested before
            // the cast and the owner before anything is destroyed.
            auto* owned = o->Kind() == kind ? static_cast<ZiOwnedObject*>(o) : nullptr;
            if (owned && owned->Owner() == this && !owned->IsHeld()) {
                ZiOwnedObject::Destroy(owned);
                // Destroying an image also destroys its mask, which may be the very object Older
                // would have led to, so the walk starts again from the newest.
                o = ZiObject::Newest();  // the list changed
            } else {
                o = o->Older();
            }
        }
    }
}

void* ZiInstance::Alloc(size_t size) {
    if (!alloc_) return std::malloc(size);
    // An oversized request answers null, just as exhausted memory does.
    if (size > kCallbackLimit) return nullptr;
    return alloc_(userData_, static_cast<uint32_t>(size));
}

void* ZiInstance::Calloc(size_t count, size_t size) {
    if (!calloc_) return std::calloc(count, size);
    // Both factors are tested first so that their 64-bit product cannot overflow. 65536 x 65536
    // passes those tests but makes 4294967296, one over the limit, and is refused.
    if (count > kCallbackLimit || size > kCallbackLimit ||
        static_cast<uint64_t>(count) * size > kCallbackLimit)
        return nullptr;
    return calloc_(userData_, static_cast<uint32_t>(count), static_cast<uint32_t>(size));
}

void* ZiInstance::Realloc(void* block, size_t size) {
    if (!realloc_) return std::realloc(block, size);
    // On this refusal the old block is untouched and still the caller's to free.
    if (size > kCallbackLimit) return nullptr;
    return realloc_(userData_, block, static_cast<uint32_t>(size));
}

void ZiInstance::Free(void* block) {
    if (free_)
        free_(userData_, block);
    else
        std::free(block);
}

extern "C" {

ZI_Result ZI_InitInstance(uint32_t, const ZI_InstanceSettings* settings, ZI_Handle* instance) {
    ZiTraceStart("ZIMAGE", "start ZIMAGE session\r\n");
    // Settings are optional, but when given, their size field must match exactly before any other
    // field is read.
    if (settings && settings->size != sizeof(ZI_InstanceSettings)) return ZI_ERR_BAD_ARGUMENT;
    if (!instance) return ZI_ERR_BAD_ARGUMENT;
    ZI_Result result = ZI_OK;
    ZiInstance* made = ZiInstance::Start(settings, &result);
    if (made) *instance = made->Handle();
    return result;
}

ZI_Result ZI_EndInstance(ZI_Handle instance) {
    ZiTraceCall("ZI_EndInstance");
    ZiInstance* found = ZiFind<ZiInstance>(instance);
    if (!found) return ZI_ERR_BAD_INSTANCE;
    // The destructor also ends the instance's streams and images, so their handles are dead after
    // this call.
    delete found;
    return ZI_OK;
}

ZI_Result ZI_MemFree(ZI_Handle instance, void* block) {
    ZiCall call("ZI_MemFree");
    if (!call.Enter(instance)) return ZI_ERR_BAD_INSTANCE;
    // The block must come from this same instance, such as a segment list, since another instance
    // may use a different allocator.
    call.Instance().Free(block);
    return call.Result();
}

}  // extern "C"
