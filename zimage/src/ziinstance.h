// Instances: the caller's allocators, the library context, the kept result
// of the call in progress and the progress state.
#pragma once

#include <cstdint>

#include "ziobject.h"
#include "ziresult.h"

// What a running autoscan session tells the progress report: its stage.
class ZiStageSource {
  public:
    virtual int32_t CurrentStage() const = 0;

  protected:
    ~ZiStageSource() = default;
};

// Progress state of an instance (see ziprogress.h).
struct ZiProgressState {
    ZI_ProgressFn callback = nullptr;
    ZI_Operation operation = ZI_OP_IDLE;
    const ZiStageSource* stage = nullptr;  // set while an autoscan session runs
    int64_t lastSeconds = 0;               // time of the last report
    uint16_t lastMillis = 0;
};

class ZiInstance final : public ZiObject {
  public:
    static constexpr ZiKind kKind = ZiKind::Instance;

    // Makes an instance whose allocations all go through the settings'
    // callbacks (null settings or callbacks: the standard heap), with its
    // library context and the standard structuring elements. On failure
    // nothing is left and *result holds the reason (-1000, -992).
    static ZiInstance* Start(const ZI_InstanceSettings* settings, ZI_Result* result);
    // Ends every object the instance still owns, then the elements and the
    // context.
    ~ZiInstance() override;

    // The caller's callback when set, else the standard heap. Sizes that do
    // not fit the callbacks' 32-bit arguments fail.
    void* Alloc(size_t size);
    void* Calloc(size_t count, size_t size);
    void* Realloc(void* block, size_t size);
    void Free(void* block);

    PxmContext* Context() const { return context_; }

    // Keeps the first non-zero result of the call; answers the kept result.
    ZI_Result RecordResult(ZI_Result result) {
        if (result_ == ZI_OK) result_ = result;
        return result_;
    }
    ZI_Result RecordLibrary(PxmError number) { return RecordResult(ZiMapLibraryResult(number)); }
    void ClearResult() { result_ = ZI_OK; }
    ZI_Result Result() const { return result_; }
    // A stop answer replaces whatever the call kept.
    void Cancel() {
        result_ = ZI_OK;
        RecordResult(ZI_ERR_CANCELLED);
    }

    // Stores the code as the running operation and reports it (ziprogress);
    // answers the callback's answer. A stop answered to a report that opens
    // an operation is kept as -991; the report that closes one (code 0)
    // keeps nothing.
    int32_t SetOperation(ZI_Operation code);

    ZiProgressState progress;

  private:
    ZiInstance(uint32_t userData, const ZI_InstanceSettings* settings);
    bool MakeContext();
    void PrepareStructuringElements();
    void EndOwnedObjects();

    ZI_AllocFn alloc_ = nullptr;
    ZI_CallocFn calloc_ = nullptr;
    ZI_ReallocFn realloc_ = nullptr;
    ZI_FreeFn free_ = nullptr;
    uint32_t userData_ = 0;
    ZI_Result result_ = ZI_OK;
    PxmContext* context_ = nullptr;
    bool usesColorLibrary_ = false;  // counted as a user of the colour module
};
