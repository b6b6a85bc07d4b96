// Autoscan sessions and their exports: the start, the strips of each pass
// into the analysis, and the pass ends.
#include "ziautoscan.h"

#include <pixmill/props.h>
#include <pixmill/rect.h>

#include "zicall.h"

namespace {

constexpr uint32_t kFixedOne = 65536;  // 16.16 dots per inch

uint32_t fixed(uint32_t dpi) {
    // 300 dpi becomes 19660800. The product fits 32 bits up to 65535 dpi.
    return dpi * kFixedOne;
}

// The analysis flags of the option bits; a 4-bit scan is not enhanced.
uint32_t analysisFlags(uint32_t options, ZI_ImageType type) {
    static constexpr struct {
        uint32_t option, flag;
    } kMap[] = {
        {ZI_AUTOSCAN_ORIENT, PXM_AUTOSCAN_ORIENT},
        {ZI_AUTOSCAN_DESKEW, PXM_AUTOSCAN_DESKEW},
        {ZI_AUTOSCAN_CROP, PXM_AUTOSCAN_CROP},
        {ZI_AUTOSCAN_ENHANCE, PXM_AUTOSCAN_ENHANCE},
        {ZI_AUTOSCAN_MOIRE, PXM_AUTOSCAN_MOIRE},
        {ZI_AUTOSCAN_REMOVE_SHADING, PXM_AUTOSCAN_REMOVE_SHADING},
        {ZI_AUTOSCAN_REMOVE_LINES, PXM_AUTOSCAN_REMOVE_LINES},
        {ZI_AUTOSCAN_DESPECKLE, PXM_AUTOSCAN_DESPECKLE},
        {ZI_AUTOSCAN_ADAPTIVE, PXM_AUTOSCAN_ADAPTIVE},
    };
    // Option bits that are not in the table are ignored.
    uint32_t flags = 0;
    for (const auto& m : kMap)
        if (options & m.option) flags |= m.flag;
    if (type == ZI_TYPE_GREY4) flags &= ~static_cast<uint32_t>(PXM_AUTOSCAN_ENHANCE);
    return flags;
}

// A library image of the type (a 24-bit one in three planes).
PxmError makeLibraryImage(PxmContext* ctx, ZI_ImageType type, uint32_t width, uint32_t height,
                          uint32_t xDpi, uint32_t yDpi, pixr** out) {
    const uint32_t bits = ZiTypeBits(type);
    // The size is checked before the casts to the library's signed dimensions.
    if (bits == 0 || width > INT32_MAX || height > INT32_MAX) return PXM_ERR_BAD_ARG;
    const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    // Colour is 8 bits deep in each of three planes, so the 24 bits of the type are not passed on
    // as a depth.
    return type == ZI_TYPE_RGB24
               ? pxmCreateImageEx(ctx, w, h, 8, fixed(xDpi), fixed(yDpi), 32, 3, PXM_MODEL_RGB,
                                  0, out)
               : pxmCreateImage(ctx, w, h, static_cast<int32_t>(bits), fixed(xDpi), fixed(yDpi),
                                32, out);
}

// The session the export's handle names (-995 for anything else).
ZiAutoscan* findSession(ZiCall& call, ZI_Handle session) {
    // The kind is checked before the call enters the object, since the static_cast below is valid
    // only for an autoscan session.
    ZiStream* found = ZiFind<ZiStream>(session);
    if (!found || !found->IsAutoscanSession()) return nullptr;
    return static_cast<ZiAutoscan*>(call.EnterObject<ZiStream>(session));
}

}  // namespace

ZiAutoscan::~ZiAutoscan() {
    ReleaseStrip();
    if (state_) pxmAutoscanDestroy(Context(), &state_);
    // Another session may have registered since; its entry must stay.
    if (Owner()->progress.stage == this) Owner()->progress.stage = nullptr;
}

int32_t ZiAutoscan::CurrentStage() const {
    return state_ ? state_->stage : PXM_STAGE_SETUP;
}

// On failure the session is left without a usable analysis, and ZI_AutoscanStart destroys it.
void ZiAutoscan::Start(const ZI_AutoscanParams& params, ZiImage* preview) {
    params_ = params;
    if (preview) {
        // Both the handle and the library image are remembered, because SyncPreview needs the pair
        // to notice a preview that was destroyed or got new pixels.
        preview_ = preview->Handle();
        previewLibrary_ = preview->Library();
    }
    if (params.mode < 1 || params.mode > 3) {
        Keep(ZI_ERR_BAD_ARGUMENT);
        return;
    }
    // depth counts the bits of one plane, so RGB24 is 8 with three planes.
    int32_t depth = 0, planes = 1;
    switch (params.type) {
        case ZI_TYPE_BILEVEL:
            depth = 1;
            break;
        case ZI_TYPE_GREY4:
            depth = 4;
            break;
        case ZI_TYPE_GREY8:
            depth = 8;
            break;
        case ZI_TYPE_RGB24:
            depth = 8;
            planes = 3;
            break;
        default:
            Keep(ZI_ERR_BAD_ARGUMENT);
            return;
    }
    const uint32_t flags = analysisFlags(params.options, params.type);
    // Chosen by the numeric value of the type, so it depends on the order of the ZI_ImageType
    // values.
    const uint32_t model = params.type < 3 ? PXM_MODEL_PLAIN : PXM_MODEL_RGB;
    const auto width = static_cast<int32_t>(params.width);
    const auto height = static_cast<int32_t>(params.height);
    const auto mode = static_cast<int32_t>(params.mode);
    // Both resolutions of the second pass must be set; if either is 0 the session has a single
    // pass.
    twoPass_ = params.secondXDpi != 0 && params.secondYDpi != 0;
    PxmError err;
    if (twoPass_)
        err = pxmAutoscanStartTwoPass(
            Context(), width, height, fixed(params.xDpi), fixed(params.yDpi), depth, mode,
            fixed(params.textXDpi), fixed(params.textYDpi), fixed(params.pictureXDpi),
            fixed(params.pictureYDpi), planes, model, 0, flags, previewLibrary_, &state_,
            &stripRows_);
    else
        err = pxmAutoscanStart(Context(), width, height, fixed(params.xDpi), fixed(params.yDpi),
                               depth, mode, fixed(params.textXDpi), fixed(params.textYDpi),
                               fixed(params.pictureXDpi), fixed(params.pictureYDpi), planes, model,
                               0, 0, 0, 0, 0, flags, previewLibrary_, &state_, &stripRows_);
    if (ZiFailed(KeepLibrary(err))) return;
    // Registered only once the analysis has started, so that CurrentStage has a state to report
    // from.
    Owner()->progress.stage = this;
}

void ZiAutoscan::SyncPreview() {
    if (!state_ || !state_->preview) return;
    ZiImage* preview = ZiImage::FindOwned(Owner(), preview_);
    // The analysis holds a bare pointer to the preview's pixels. It is cleared as soon as the
    // handle no longer leads to the same library image, and it is not set again afterwards.
    if (!preview || preview->Library() != previewLibrary_) state_->preview = nullptr;
}

// Picks the library call by pass: a single pass, the preview pass of two, or the area pass that
// follows it. SyncPreview has to run first, as the library may read the preview while it takes the
// strip.
bool ZiAutoscan::Analyse(pixr* strip) {
    SyncPreview();
    PxmError err;
    if (!twoPass_)
        err = pxmAutoscanPutStrip(Context(), state_, strip);
    else if (secondPass_)
        err = pxmAutoscanPutAreaStrip(Context(), state_, strip);
    else
        err = pxmAutoscanPutPreviewStrip(Context(), state_, strip);
    return !ZiFailed(KeepLibrary(err));
}

void ZiAutoscan::ReleaseStrip() {
    // The stream lets go of the strip before the image is destroyed.
    Release();
    if (strip_) pxmDestroyImage(Context(), &strip_);
}

// Makes a fresh strip image for the coming pass and points the put stream at it. The last two
// words are not used by this kind of session.
void ZiAutoscan::TaskPutStart(ZI_StreamFlags flags, uint32_t bytesPerLine, uint32_t, uint32_t) {
    if (handedOut_) {
        Keep(ZI_ERR_NOT_SUPPORTED);
        return;
    }
    // The flag is noted in linesBottomUp_ and taken off before Init, so the strip is filled in the
    // order in which the lines arrive.
    if (flags & ZI_STREAM_BOTTOM_UP) {
        linesBottomUp_ = true;
        flags &= ~static_cast<ZI_StreamFlags>(ZI_STREAM_BOTTOM_UP);
    }
    ZI_ImageType type = params_.type;
    uint32_t width = params_.width, xDpi = params_.xDpi, yDpi = params_.yDpi;
    if (twoPass_ && secondPass_) {
        // An empty area means that the preview pass found nothing to scan again, so a second pass
        // has no place to go.
        if (area_.x == 0 && area_.y == 0 && area_.width == 0 && area_.height == 0) {
            Keep(ZI_ERR_NO_AREA);
            return;
        }
        type = params_.secondType;
        // The second pass delivers only the area found, at its own type and resolution, so the
        // strip takes the area's width.
        width = area_.width;
        xDpi = params_.secondXDpi;
        yDpi = params_.secondYDpi;
    }
    ReleaseStrip();
    stripType_ = type;
    // stripRows_ comes from the library, at the start and again at the end of the preview pass,
    // and TaskPutFinish sets it to 0. A start without a new value is refused here.
    if (stripRows_ < 1 ||
        makeLibraryImage(Context(), type, width, static_cast<uint32_t>(stripRows_), xDpi, yDpi,
                         &strip_) != PXM_OK) {
        Keep(ZI_ERR_NO_MEMORY);
        return;
    }
    // Without a strip, Put refuses lines, so a failed Init cannot leave a half-prepared stream in
    // use.
    if (!Init(strip_, flags, bytesPerLine)) ReleaseStrip();
}

void ZiAutoscan::Put(const void* buffer, uint32_t planeSelector, uint32_t lineCount) {
    if (!strip_ || handedOut_) {
        Keep(ZI_ERR_NOT_SUPPORTED);
        return;
    }
    const auto* line = static_cast<const uint8_t*>(buffer);
    // Lines go in one at a time so that a full strip is noticed at once. With strips of 64 rows,
    // 100 lines that carry all their planes fill one strip, which is analysed, and leave 36 rows
    // in the next.
    for (uint32_t i = 0; i < lineCount; ++i, line += bytesPerLine_) {
        ZiPutStream::Put(line, planeSelector, 1);
        // A line that failed ends the call; the lines after it are not read.
        if (ZiFailed(Owner()->Result())) return;
        if (!IsComplete()) continue;
        TidyBorder();
        const bool taken = Analyse(strip_);
        ResetLines();  // a strip the analysis refused is not offered again
        if (!taken) return;
    }
}

void ZiAutoscan::TaskPutFinish() {
    // line_[0] counts the rows written since the last full strip, so a page that ended exactly on
    // a strip boundary has nothing left to hand over.
    if (strip_ && line_[0] > 0 && !handedOut_) {
        // The last, shorter strip: exactly the rows written.
        TidyBorder();
        PxmRect rows{};
        rows.width = width_;
        rows.height = static_cast<int32_t>(line_[0]);
        pixr* part = nullptr;
        if (pxmCropImage(Context(), strip_, &rows, &part) != PXM_OK)
            Keep(ZI_ERR_NO_MEMORY);
        else
            Analyse(part);
        // The cropped part belongs to this method and is destroyed whether or not the analysis
        // took it.
        pxmDestroyImage(Context(), &part);
    }
    // Has to happen before PassComplete, which stores the row count of the second pass; finishing
    // after it would wipe that value.
    stripRows_ = 0;
    ReleaseStrip();
}

// Ends the current pass. After the preview pass it reports the area to scan again and switches the
// session to the second pass; in the other cases the area stays empty.
void ZiAutoscan::PassComplete(ZI_Rect* area) {
    *area = ZI_Rect{};
    if (handedOut_) {
        Keep(ZI_ERR_NOT_SUPPORTED);
        return;
    }
    SyncPreview();
    PxmError err;
    if (!twoPass_) {
        err = pxmAutoscanEndPass(Context(), state_);
        // Set only when the library accepted the end of the pass.
        analysed_ = err == PXM_OK;
    } else if (secondPass_) {
        err = pxmAutoscanEndAreaPass(Context(), state_);
        analysed_ = err == PXM_OK;
    } else {
        uint32_t bits = ZiTypeBits(params_.secondType);
        // The library is given bits per plane, so RGB24 counts as 8.
        if (bits == 24) bits = 8;
        PxmRect* found = nullptr;
        err = pxmAutoscanEndPreviewPass(Context(), state_, fixed(params_.secondXDpi),
                                        fixed(params_.secondYDpi), static_cast<int32_t>(bits),
                                        &found, &stripRows_);
        // From here on Analyse sends strips to the area pass, and TaskPutStart uses the second
        // type and the width in area_.
        secondPass_ = true;
        if (found) {
            *area = ZI_Rect{static_cast<uint32_t>(found->x), static_cast<uint32_t>(found->y),
                            static_cast<uint32_t>(found->width),
                            static_cast<uint32_t>(found->height)};
            // The rectangle was allocated by the library; its values are copied out before it is
            // freed.
            pxmDestroyRect(Context(), &found);
        }
        // A page without text is analysed at once.
        analysed_ = err == PXM_OK && area->width == 0;
    }
    // Kept for TaskPutStart, which takes the strip width of the second pass from it.
    area_ = *area;
    KeepLibrary(err);
}

extern "C" {

ZI_Result ZI_AutoscanStart(ZI_Handle instance, const ZI_AutoscanParams* params, ZI_Handle preview,
                           ZI_Handle* session) {
    ZiCall call("ZI_AutoscanStart");
    if (!call.Enter(instance)) return ZI_ERR_BAD_INSTANCE;
    ZiImage* previewImage = nullptr;
    // A preview handle of 0 means no preview; any other value must name an image.
    if ((preview != 0 && !(previewImage = call.Image(preview))) ||
        !call.Check(params != nullptr, ZI_ERR_BAD_ARGUMENT) ||
        !call.Check(session != nullptr, ZI_ERR_BAD_ARGUMENT))
        return call.Result();
    if (call.Announce(ZI_OP_AUTOSCAN)) {
        if (auto* made = ZiMake<ZiAutoscan>(&call.Instance())) {
            made->Start(*params, previewImage);
            // The handle is written only after a successful start, so the caller never receives
            // that of a destroyed session.
            if (ZiFailed(call.Result()))
                ZiOwnedObject::Destroy(made);
            else
                *session = made->Handle();
        }
    }
    // Concluded here only on failure. After a good start this is left to later calls such as
    // ZI_TaskPutFinish and ZI_AutoscanFinish.
    if (ZiFailed(call.Result())) call.Conclude();
    return call.Result();
}

ZI_Result ZI_TaskPutStart(ZI_Handle session, ZI_StreamFlags flags, uint32_t bytesPerLine,
                          uint32_t word1, uint32_t word2) {
    ZiCall call("ZI_TaskPutStart");
    // Any stream is accepted, not only autoscan sessions; the virtual TaskPutStart picks the
    // behaviour.
    ZiStream* found = call.EnterObject<ZiStream>(session);
    if (!found) return ZI_ERR_BAD_HANDLE;
    if (call.Announce(ZI_OP_PUT)) found->TaskPutStart(flags, bytesPerLine, word1, word2);
    if (ZiFailed(call.Result())) call.Conclude();
    return call.Result();
}

ZI_Result ZI_TaskPutFinish(ZI_Handle session) {
    ZiCall call("ZI_TaskPutFinish");
    ZiStream* found = call.EnterObject<ZiStream>(session);
    if (!found) return ZI_ERR_BAD_HANDLE;
    found->TaskPutFinish();
    // Unlike the start, the finish concludes whether or not it succeeded.
    call.Conclude();
    return call.Result();
}

ZI_Result ZI_AutoscanPassComplete(ZI_Handle session, ZI_Rect* area) {
    ZiCall call("ZI_AutoscanPassComplete");
    ZiAutoscan* found = findSession(call, session);
    if (!found) return ZI_ERR_BAD_HANDLE;
    if (!call.Check(area != nullptr, ZI_ERR_BAD_ARGUMENT)) return call.Result();
    // area is written only when Announce lets the operation go ahead.
    if (call.Announce(ZI_OP_AUTOSCAN)) found->PassComplete(area);
    if (ZiFailed(call.Result())) call.Conclude();
    return call.Result();
}

ZI_Result ZI_GetResultBufSize(ZI_Handle session, uint32_t* size) {
    ZiCall call("ZI_GetResultBufSize");
    ZiAutoscan* found = findSession(call, session);
    if (!found) return ZI_ERR_BAD_HANDLE;
    // A plain query: nothing is announced or concluded, so asking for the size does not end the
    // operation.
    if (call.Check(size != nullptr, ZI_ERR_BAD_ARGUMENT)) found->GetResultSize(size);
    return call.Result();
}

ZI_Result ZI_GetResultBuf(ZI_Handle session, void* buffer) {
    ZiCall call("ZI_GetResultBuf");
    ZiAutoscan* found = findSession(call, session);
    if (!found) return ZI_ERR_BAD_HANDLE;
    if (call.Check(buffer != nullptr, ZI_ERR_BAD_ARGUMENT)) found->GetResult(buffer);
    return call.Result();
}

ZI_Result ZI_AutoscanFinish(ZI_Handle session) {
    ZiCall call("ZI_AutoscanFinish");
    ZiStream* found = call.EnterObject<ZiStream>(session);
    if (!found) return ZI_ERR_BAD_HANDLE;
    // Concluded while the session still exists; its destructor then frees the strip and the
    // analysis and withdraws it as progress source.
    call.Conclude();
    ZiOwnedObject::Destroy(found);
    return ZI_OK;
}

}  // extern "C"
