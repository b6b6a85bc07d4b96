// The pattern every export follows: trace, look up the first handle, clear
// the owner's kept result, check, announce the operation, run the worker,
// tidy up, answer the kept result. ZiCall is the frame of one export;
// ZiRunOperation runs a whole image-operation export from its row.
#pragma once

#include <cstdint>

#include "ziimage.h"
#include "ziinstance.h"
#include "ziprogress.h"
#include "zitrace.h"

class ZiCall {
  public:
    // Writes the export's trace line.
    explicit ZiCall(const char* exportName) { ZiTraceCall(exportName); }
    ~ZiCall() {
        if (!instance_) return;
        // A call made from the progress function of a call of the same
        // instance hands that call back its kept result and operation.
        if (nested_) {
            if (ZiInstance* outer = ZiFind<ZiInstance>(previous_)) {
                outer->ClearResult();
                outer->RecordResult(keptResult_);
                outer->progress.operation = keptOperation_;
            }
        }
        ZiLeaveRunning(previous_);
    }
    ZiCall(const ZiCall&) = delete;
    ZiCall& operator=(const ZiCall&) = delete;

    // Instance-first exports: false when the handle names no instance (the
    // export then answers -998 at once). Otherwise the instance runs the
    // call and its kept result is cleared.
    bool Enter(ZI_Handle instance) { return Begin(ZiFind<ZiInstance>(instance)); }
    // Stream-first exports: the object of kind T, or null (the export then
    // answers -995); its owner runs the call as above.
    template <typename T>
    T* EnterObject(ZI_Handle handle) {
        T* object = ZiFind<T>(handle);
        return object && Begin(object->Owner()) ? object : nullptr;
    }

    ZiInstance& Instance() const { return *instance_; }
    ZI_Result Result() const { return instance_->Result(); }
    ZI_Result Keep(ZI_Result result) const { return instance_->RecordResult(result); }

    // A check: false, with code kept, when ok is false.
    bool Check(bool ok, ZI_Result code) const {
        if (!ok) Keep(code);
        return ok;
    }
    // The image of this instance the handle names (with pixels when
    // needPixels), else null with -997 kept.
    enum Pixels { kAnyImage, kWithPixels };
    ZiImage* Image(ZI_Handle handle, Pixels need = kWithPixels) const {
        ZiImage* image = ZiImage::FindOwned(instance_, handle);
        if (image && (need == kAnyImage || image->Library())) return image;
        Keep(ZI_ERR_BAD_IMAGE);
        return nullptr;
    }

    // Announces the operation; false when the callback answered stop to
    // the announcement (then -991 is kept and the work is not started).
    bool Announce(ZI_Operation code) const { return instance_->SetOperation(code) == 0; }
    // Announces the end of the operation; a stop answered here keeps
    // nothing, since the work is done.
    void Conclude() const { instance_->SetOperation(ZI_OP_IDLE); }

  private:
    bool Begin(ZiInstance* instance) {
        if (!instance) return false;
        instance_ = instance;
        previous_ = ZiEnterRunning(instance->Handle());
        nested_ = previous_ == instance->Handle();
        if (nested_) {
            keptResult_ = instance->Result();
            keptOperation_ = instance->progress.operation;
        }
        instance->ClearResult();
        return true;
    }

    ZiInstance* instance_ = nullptr;
    ZI_Handle previous_ = 0;
    bool nested_ = false;
    ZI_Result keptResult_ = ZI_OK;
    ZI_Operation keptOperation_ = ZI_OP_IDLE;
};

// Whether the rectangle lies inside a width x height image; an empty one
// may touch the right or bottom edge. Sums are not formed, so that no
// rectangle wraps around 32 bits.
constexpr bool ZiRectInside(const ZI_Rect& rect, uint32_t width, uint32_t height) {
    return rect.x <= width && rect.width <= width - rect.x && rect.y <= height &&
           rect.height <= height - rect.y;
}

// Bit of an image type in ZiOperationRow::types.
constexpr uint32_t ZiTypeBit(ZI_ImageType type) {
    return 1u << type;
}
constexpr uint32_t kZiAllTypes = 0x3F;
constexpr uint32_t kZiGreyAndColour =
    ZiTypeBit(ZI_TYPE_GREY4) | ZiTypeBit(ZI_TYPE_GREY8) | ZiTypeBit(ZI_TYPE_RGB24);
constexpr uint32_t kZiNoPalette = kZiAllTypes & ~ZiTypeBit(ZI_TYPE_PALETTE4) &
                                  ~ZiTypeBit(ZI_TYPE_PALETTE8);

// The worker of an export that is not offered yet.
inline ZI_Result ZiNotOffered(const ZiImage& image) {
    return image.Keep(ZI_ERR_NOT_SUPPORTED);
}

// What an image-operation export states besides its argument checks and
// its worker.
struct ZiOperationRow {
    const char* name;   // export name (trace line)
    ZI_Operation code;  // announced while the worker runs
    uint32_t types;     // accepted image types (ZiTypeBit), else -996
    bool releaseCopy;   // release the image's analysis copy afterwards
};

// Runs an image-operation export. checks(call, image) makes the export's
// own argument checks in order and answers false at the first failure
// (after call.Check kept its code). worker(image, made) does the work:
// made is null for an operation in place, else the place for the new
// image it makes; it answers its result. The new image's handle is written
// to *outNew when the worker answered exactly 0 and nothing failed; else
// the new image is destroyed.
template <typename Checks, typename Worker>
ZI_Result ZiRunOperation(const ZiOperationRow& row, ZI_Handle instance, ZI_Handle image,
                         ZI_Handle* outNew, Checks&& checks, Worker&& worker) {
    ZiCall call(row.name);
    if (!call.Enter(instance)) return ZI_ERR_BAD_INSTANCE;
    ZiImage* target = call.Image(image);
    if (!target) return call.Result();
    if (!call.Check((row.types & ZiTypeBit(target->Type())) != 0, ZI_ERR_TYPE_NOT_SUPPORTED))
        return call.Result();
    if (!checks(call, *target)) return call.Result();
    ZI_Result workerResult = ZI_ERR_CANCELLED;
    ZiImage* made = nullptr;
    if (call.Announce(row.code)) workerResult = worker(*target, outNew ? &made : nullptr);
    if (made) {
        if (workerResult == ZI_OK && !ZiFailed(call.Result()))
            *outNew = made->Handle();
        else
            ZiOwnedObject::Destroy(made);
    }
    if (row.releaseCopy) target->Analysis().ReleaseCopy();
    call.Conclude();
    call.Keep(workerResult);
    return call.Result();
}
