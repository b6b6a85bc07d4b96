// Autoscan sessions: a put stream whose target is a strip image of its
// own; every full strip goes to the library's analysis, each pass is ended
// there, and the analysed page is handed out as a list of placed images.
#pragma once

#include <pixmill/autoscan.h>
#include <zimage/ziautoscan.h>

#include "ziimage.h"
#include "ziinstance.h"
#include "zistream.h"

class ZiAutoscan final : public ZiPutStream, public ZiStageSource {
  public:
    explicit ZiAutoscan(ZiInstance* owner) : ZiPutStream(owner) {}
    // Releases the strip and the analysis (and with it every layer and
    // region not handed out) and leaves the progress reports.
    ~ZiAutoscan() override;

    // Starts the analysis; failures are kept (the caller then ends the
    // session). preview: an image with pixels of the instance, or null.
    void Start(const ZI_AutoscanParams& params, ZiImage* preview);

    void Put(const void* buffer, uint32_t planeSelector, uint32_t lineCount) override;
    void TaskPutStart(ZI_StreamFlags flags, uint32_t bytesPerLine, uint32_t word1,
                      uint32_t word2) override;
    void TaskPutFinish() override;
    bool IsAutoscanSession() const override { return true; }
    void PassComplete(ZI_Rect* area);

    // The result list (ziresultlist.cpp). The size may be asked any number
    // of times once the last pass is analysed; the list is handed out once,
    // into a buffer of at most the size last reported.
    void GetResultSize(uint32_t* size);
    void GetResult(void* buffer);

    int32_t CurrentStage() const override;

  private:
    // The analysis's preview: the caller's image while it lives unchanged.
    void SyncPreview();
    // Hands one strip (the library image) to the analysis of this pass.
    bool Analyse(pixr* strip);
    void ReleaseStrip();
    // The page description's regions that the list reports, in order.
    bool Reported(const PxmPageNode* region, int32_t index) const;
    uint32_t CountReported(const PxmPageNode* page) const;

    ZI_AutoscanParams params_{};
    PxmAutoscan* state_ = nullptr;
    int32_t stripRows_ = 0;
    ZI_Rect area_{};
    bool twoPass_ = false;
    bool secondPass_ = false;
    pixr* strip_ = nullptr;  // the strip image, owned
    ZI_ImageType stripType_ = ZI_TYPE_BILEVEL;
    ZI_Handle preview_ = 0;  // the caller's
    pixr* previewLibrary_ = nullptr;
    bool linesBottomUp_ = false;
    bool analysed_ = false;      // the last pass has ended
    bool sizeAsked_ = false;     // a size was reported
    uint32_t reportedSize_ = 0;  // the last one
    bool handedOut_ = false;     // a list was handed out (or its making failed)
};
