// The scan road: ZP_ScanToPage's strips into a new page image, the preview
// page it redraws while the scan runs, the thumbnail page and the nearest
// resolution.
#include "zpscanroad.h"

#include <zimage/zimage.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "zpexcept.h"
#include "zpmanager.h"
#include "zpmaps.h"
#include "zpoperations.h"
#include "zppage.h"
#include "zpsegment.h"

namespace {

// Moves what the scanner delivers, strip by strip, into page images or into an automatic scan
// session of the image module. Both roads begin a scan, size the strips with ZpScanRowsPerStrip,
// read them through readPlanes and end the scan, while a guard object on the stack undoes whatever
// is still open when something raises. ZpScanToPage fills the one segment of a new page;
// ZpAutoScanToPage either does that and enhances the page, or builds the segments from the
// session's result list. The preview state in the manager links a running ZpScanToPage with
// ZpRefreshScanPreview, which redraws the preview page from the rows so far.
void checkScan(int r) {
    if (r != 0) ZpRaiseModule(r, kZpModuleZscan);
}

// Put-stream format of what the scanner delivers: planes one at a time
// unless chunky, complemented when the source gives 0 as white.
int32_t scanFormatFlags(const ZS_SCANINFO_S& info) {
    // A planarConfig of 1 is the chunky case; any other value sets the planar flag.
    int32_t flags = info.planarConfig == 1 ? 0 : ZI_STREAM_PLANAR;
    if (info.scanFlags & 1) flags |= ZI_STREAM_INVERT;
    return flags;
}

// What the road holds while a scan runs; each piece is undone on failure.
struct ScanRun {
    CPageManager& m;
    // Set once ZS_BeginScan has succeeded and cleared just before the regular ZS_EndScan, so a
    // failure of that call does not make the destructor end the scan a second time.
    bool begun = false;
    ZS_SCANINFO_S info{};
    // Non-null only while a put is open. It is cleared before the regular PutFinish for the same
    // reason as begun.
    CPageImage* putImage = nullptr;
    ~ScanRun() {
        m.ClearPreview();
        if (putImage) {
            // An exception leaving a destructor would terminate the program, and this one may
            // already be running because of another exception.
            try {
                putImage->PutFinish();
            } catch (...) {
            }
        }
        if (begun) ZS_EndScan(m.ScanInstance(), &info);
    }
};

// Reads every plane of a begun scan strip by strip into put(buffer, rows,
// plane): the rows each read delivered. Progress is reported before each
// strip, or after each put; one step per plane.
template <class Put>
void readPlanes(CPageManager& m, ZS_SCANINFO_S& info, int32_t rows, bool reportAfterPut,
                Put&& put) {
    const uint32_t scan = m.ScanInstance();
    const uint32_t sourceBytes = info.sourceBytesPerRow;
    // The scanning module writes rows at the info's stride.
    info.bytesPerRow = sourceBytes;
    // Each row is given room rounded up to a multiple of 4, while the request below counts the
    // plain bytes. With 2551 source bytes and 25 rows the buffer has 2552 * 25 bytes and the
    // request is for 2551 * 25.
    std::vector<uint8_t> buffer(((size_t(sourceBytes) + 3) & ~size_t(3)) * size_t(rows));
    const uint32_t request = uint32_t(rows) * sourceBytes;
    CProgressTracker& progress = m.Progress();
    for (uint32_t plane = 0; plane < info.planeCount; ++plane) {
        // The loop below relies on the module advancing rowsScanned, so the count starts again at
        // 0 for each plane.
        info.rowsScanned = 0;
        info.currentPlane = plane;
        const uint32_t total = info.totalRows;
        // A total of 0 never enters the loop, which also keeps the percentages from dividing by
        // zero.
        while (info.rowsScanned < total) {
            // Widened to 64 bits before the multiplication, which could overflow 32 bits for large
            // row counts. For example, 825 of 3300 rows gives 25.
            if (!reportAfterPut) progress.Step(int32_t(uint64_t(info.rowsScanned) * 100 / total));
            const uint32_t before = info.rowsScanned;
            const int r = ZS_ScanOneStrip(scan, &info, buffer.data(), request);
            // The end of data is not an error here: rows that came with it are still put below
            // before the loop is left.
            if (r != 0 && r != ZS_ENDOFDATA) ZpRaiseModule(r, kZpModuleZscan);
            // The rows this read delivered, however many the strip asked for.
            const uint32_t delivered = info.rowsScanned - before;
            // More rows than the buffer was sized for must not reach put, which would read past
            // its end. A rowsScanned that went backwards is caught too, as the unsigned difference
            // wraps to a huge number.
            if (delivered > uint32_t(rows)) ZpRaiseModule(ZS_ERR_TRANSFER, kZpModuleZscan);
            if (delivered > 0) put(buffer.data(), int32_t(delivered), int32_t(plane));
            // The last strip may carry rowsScanned beyond the total; the minimum holds the report
            // at 100.
            if (reportAfterPut)
                progress.Step(int32_t(uint64_t(std::min(info.rowsScanned, total)) * 100 / total));
            // This ends the current plane only; the outer loop still goes on to the next one.
            if (r == ZS_ENDOFDATA) break;
        }
        progress.Step();
    }
}

void checkImageModule(ZI_Result r) {
    if (r != 0) ZpRaiseModule(r, kZpModuleZimage);
}

// The colour type of the best grey the scanner takes: 1, else 2, else 0.
int32_t bestGreyColorType(uint32_t scan) {
    if (ZS_IsValidColorType(scan, 1)) return 1;
    if (ZS_IsValidColorType(scan, 2)) return 2;
    return 0;
}

// Converts a rectangle in place from one resolution to another, with a 64-bit product and the
// fraction cut off. From 300 to 200 dpi, a right edge of 2551 becomes 2551 * 200 / 300 = 1700. The
// denominator must not be zero.
void scaleArea(win::RECT& area, int32_t numerator, int32_t denominator) {
    auto scale = [&](int32_t& v) { v = int32_t(int64_t(v) * numerator / denominator); };
    scale(area.left);
    scale(area.top);
    scale(area.right);
    scale(area.bottom);
}

// Option bits of the session from the enhance flags.
uint32_t autoscanOptions(int32_t flags) {
    // Flags of 10, that is 2 and 8, give crop and deskew. Bits 16 and 256 are not translated,
    // because ZpAutoScanToPage tests them itself to choose the mode and the colour types.
    uint32_t bits = 0;
    if (flags & 2) bits |= ZI_AUTOSCAN_CROP;
    if (flags & 4) bits |= ZI_AUTOSCAN_ORIENT;
    if (flags & 8) bits |= ZI_AUTOSCAN_DESKEW;
    if (flags & 32) bits |= ZI_AUTOSCAN_ENHANCE;
    if (flags & 64) bits |= ZI_AUTOSCAN_MOIRE;
    if (flags & 128) bits |= ZI_AUTOSCAN_REMOVE_LINES;
    if (flags & 512) bits |= ZI_AUTOSCAN_DESPECKLE;
    return bits;
}

// What the automatic scan holds; each piece is undone on failure.
struct AutoscanRun {
    explicit AutoscanRun(CPageManager& manager) : m(manager) {}
    // A copy would end the same scan and finish the same session twice.
    AutoscanRun(const AutoscanRun&) = delete;
    AutoscanRun& operator=(const AutoscanRun&) = delete;
    CPageManager& m;
    // True between a successful ZS_BeginScan and the regular ZS_EndScan, and cleared before the
    // latter is called.
    bool scanning = false;
    ZS_SCANINFO_S info{};
    ZI_Handle session = 0;
    // Raw bytes of the session's result list. The images named in it belong to this object until a
    // segment takes them over.
    std::vector<uint8_t> result;
    uint32_t taken = 0;  // entries of the result list a segment holds
    ~AutoscanRun() {
        // Runs on success as well, and undoes the SetNestedReport(1) made before the session
        // starts.
        m.Progress().SetNestedReport(0);
        if (scanning) ZS_EndScan(m.ScanInstance(), &info);
        if (session != 0) ZI_AutoscanFinish(session);
        // The entries start after 8 bytes, so a shorter or still empty result holds no list to
        // walk.
        if (result.size() >= 8) {
            auto* list = reinterpret_cast<ZI_PlacedImageList*>(result.data());
            for (uint32_t i = taken; i < list->count; ++i)
                if (list->entries[i].image != 0)
                    ZI_DestroyImage(m.ImageInstance(), list->entries[i].image);
        }
    }
};

// One pass: the scan begun with the set-up, its planes into the session,
// the scan ended, the pass completed into area.
void autoscanPass(AutoscanRun& run, ZS_SETUP_S& setup, ZI_Rect& area, bool begun) {
    CPageManager& m = run.m;
    CProgressTracker& progress = m.Progress();
    const uint32_t scan = m.ScanInstance();
    // The caller has already begun the first pass's scan, before starting the session. A second
    // pass begins here, with the row counts of the first cleared away.
    if (!begun) {
        run.info = ZS_SCANINFO_S{};
        run.info.dwSize = sizeof(ZS_SCANINFO_S);
        checkScan(ZS_BeginScan(scan, &setup, &run.info));
        run.scanning = true;
    }
    const int32_t rows = ZpScanRowsPerStrip(run.info);
    // Replaces the task on top, pushed with -1, by one with a step per plane now that the plane
    // count is known. The pass leaves its own autoscan task on top in turn, so the caller finds
    // exactly one task to pop.
    progress.PopTask();
    progress.PushTask(ZP_TASK_SCAN, int32_t(std::max<uint32_t>(run.info.planeCount, 1)));
    checkImageModule(ZI_TaskPutStart(run.session, ZI_StreamFlags(scanFormatFlags(run.info)),
                                     run.info.sourceBytesPerRow, uint32_t(rows), 0));
    readPlanes(m, run.info, rows, true, [&](const uint8_t* buffer, int32_t n, int32_t plane) {
        // The session counts planes from 1, readPlanes from 0.
        checkImageModule(ZI_Put(run.session, buffer, uint32_t(plane + 1), uint32_t(n)));
    });
    checkImageModule(ZI_TaskPutFinish(run.session));
    // Cleared first, so that the destructor does not end the scan again if ZS_EndScan reports a
    // failure.
    run.scanning = false;
    checkScan(ZS_EndScan(scan, &run.info));
    progress.PopTask();
    progress.PushTask(ZP_TASK_AUTOSCAN, -1);
    // Starts out empty, and an area without width or height makes the caller skip the second pass.
    area = ZI_Rect{};
    checkImageModule(ZI_AutoscanPassComplete(run.session, &area));
}

}  // namespace

int32_t ZpScanRowsPerStrip(const ZS_SCANINFO_S& info) {
    int64_t bytes = info.maxStripBytes;
    const int64_t rowBytes = info.minStripBytes;
    if (rowBytes >= bytes) {
        bytes = rowBytes;
    } else if (bytes > 65535 && rowBytes > 0) {
        // With a largest strip of 200000 bytes and a smallest of 2550, 65536 / 2550 = 25 gives
        // 63750 bytes, or 25 rows of 2550 source bytes. If the smallest strip itself exceeds
        // 65536, the quotient is 0 and the clamp below still yields one row.
        bytes = 65536 / rowBytes * rowBytes;
    }
    const int64_t source = info.sourceBytesPerRow;
    // The source row size is the divisor below, so zero is turned away first.
    if (source <= 0) ZpRaiseModule(ZS_BADPARAMETER, kZpModuleZscan);
    // The upper bound is what lets readPlanes multiply rows by source bytes in 32 bits.
    return int32_t(std::clamp<int64_t>(bytes / source, 1, INT32_MAX / source));
}

// The longer side of the area takes the full side of the box and the other follows in proportion,
// cut off at the box. An area of 2550 x 3300 in 200 x 200 gives 2550 * 200 / 3300 = 154 by 200. An
// empty area takes the whole box, and neither side drops below 1, however thin the area is.
void ZpPreviewSize(int32_t aw, int32_t ah, int32_t pw, int32_t ph, int32_t* width,
                   int32_t* height) {
    if (aw <= 0 || ah <= 0) {
        *width = pw;
        *height = ph;
    } else if (aw > ah) {
        *width = pw;
        *height = int32_t(std::min<int64_t>(int64_t(pw) * ah / aw, ph));
    } else {
        *height = ph;
        *width = int32_t(std::min<int64_t>(int64_t(aw) * ph / ah, pw));
    }
    *width = std::max(*width, 1);
    *height = std::max(*height, 1);
}

void ZpRefreshScanPreview(CPageManager& m) {
    const CPageManager::ScanPreview preview = m.Preview();
    if (!preview.scanPage || !preview.previewPage || preview.scanPage->SegmentCount() == 0) return;
    CProgressTracker& progress = m.Progress();
    // Progress is switched off while the preview is drawn, and the earlier setting is put back on
    // both ways out, so the running scan's reporting goes on as before.
    const int32_t enabled = progress.IsEnabled();
    progress.SetEnabled(0);
    try {
        CSegment& scanned = preview.scanPage->Segment(0);
        auto drawn = std::make_unique<CSegment>(m, scanned, kZpCopyEmptyImage);
        scanned.Image().ScaleAndConvert(preview.width, preview.height, preview.imageType, 8,
                                        &drawn->Image());
        drawn->SetOffset(0, 0);
        CSegmentArray& segments = preview.previewPage->Segments();
        // The old contents go only after the new segment has been scaled, so a failure in
        // ScaleAndConvert leaves the preview page as it was.
        segments.RemoveAll();
        segments.Append(drawn.release());
    } catch (...) {
        progress.SetEnabled(enabled);
        throw;
    }
    progress.SetEnabled(enabled);
}

void ZpScanToPage(CPageManager& m, const ZP_SCANSETTINGS_S& settings, int32_t previewPage,
                  int32_t* outPage) {
    const uint32_t scan = m.EnsureScanInstance();
    m.EnsureImageInstance();
    ZS_SETUP_S setup{};
    ScanSettingsToSetup(settings, setup);
    setup.progressFunc = OnScanProgress;
    // Colour type 0 keeps the brightness and contrast settings the caller asked for; every other
    // type has them replaced.
    if (setup.colortype != 0) {
        setup.brightnessSetting = 3;
        setup.contrastSetting = 3;
    }
    CProgressTracker& progress = m.Progress();
    // The plane count is not known before the scan has begun, so this task stands in until it is
    // replaced by one with a step per plane.
    progress.PushTask(ZP_TASK_SCAN, -1);
    auto page = std::make_unique<CPage>(m, 0, 0, 300, 300);

    // Declared after page and therefore destroyed before it: the destructor clears the preview's
    // pointer to the page and finishes the put on its image, and both need the page alive.
    ScanRun run{m};
    run.info.dwSize = sizeof(ZS_SCANINFO_S);
    checkScan(ZS_BeginScan(scan, &setup, &run.info));
    run.begun = true;

    // The scan area is measured in pixels at setup.resolution, so its extent serves directly as
    // the size of the segment.
    const int32_t width = RectWidth(setup.scanArea);
    const int32_t height = RectHeight(setup.scanArea);
    const ZP_SEGINFO_S segInfo{int32_t(sizeof(ZP_SEGINFO_S)), 0, 0, setup.resolution,
                               setup.resolution, width, height,
                               MapColorTypeToZiType(setup.colortype)};
    {
        auto segment = std::make_unique<CSegment>(m, segInfo);
        // The unique_ptr gives up the segment only after AddSegment has returned; if that raises,
        // the segment is still deleted here.
        page->AddSegment(segment.get());
        segment.release();
    }
    CPageImage& image = page->Segment(0).Image();

    if (previewPage != 0) {
        CPage& preview = m.PageFromHandle(previewPage);
        // The first segment supplies the size and type of the preview, so an empty preview page is
        // refused. The scan has already begun and is ended by run.
        if (preview.SegmentCount() == 0) ZpRaise(kZpBadValue);
        CSegment& shown = preview.Segment(0);
        CPageManager::ScanPreview& state = m.Preview();
        state.previewHandle = previewPage;
        state.scanPage = page.get();
        state.previewPage = &preview;
        state.imageType = shown.Type();
        // Worked out once, before any refresh, because a refresh replaces the shown segment with
        // the scaled one.
        ZpPreviewSize(width, height, shown.Width(), shown.Height(), &state.width, &state.height);
    }

    const int32_t rows = ZpScanRowsPerStrip(run.info);
    // The row count given here is the same that readPlanes uses, so no put brings more rows than
    // the image was told to expect.
    image.PutStart(kZpPlaneImage, int32_t(run.info.sourceBytesPerRow), rows,
                   scanFormatFlags(run.info), nullptr);
    run.putImage = &image;

    progress.PopTask();
    progress.PushTask(ZP_TASK_SCAN, int32_t(std::max<uint32_t>(run.info.planeCount, 1)));
    readPlanes(m, run.info, rows, false, [&](const uint8_t* buffer, int32_t n, int32_t plane) {
        image.Put(buffer, n, plane);
    });

    // The order matters: the put is finished and the scan ended before the page is handed over,
    // and each guard field is cleared before its call.
    run.putImage = nullptr;
    image.PutFinish();
    run.begun = false;
    checkScan(ZS_EndScan(scan, &run.info));
    // The preview points at the page through a raw pointer, so it is dropped before the page
    // passes to the manager.
    m.ClearPreview();
    *outPage = m.AddPage(std::move(page));
    progress.PopTask();
}

int32_t ZpCreateThumbnailPage(CPageManager& m, int32_t colorType, int32_t width, int32_t height) {
    m.EnsureImageInstance();
    auto page = std::make_unique<CPage>(m, 0, 0, 100, 100);
    const ZP_SEGINFO_S info{int32_t(sizeof(ZP_SEGINFO_S)), 0, 0, 100, 100, width, height,
                            colorType == 3 ? ZP_TYPE_RGB : ZP_TYPE_GREY8};
    auto segment = std::make_unique<CSegment>(m, info);
    page->AddSegment(segment.get());
    segment.release();
    return m.AddPage(std::move(page));
}

int32_t ZpNearestResolution(CPageManager& m, int32_t colorType, int32_t dpi) {
    const uint32_t scan = m.EnsureScanInstance();
    // The resolutions offered are asked for under this colour type, so it is set first; a negative
    // type leaves the scanner's current setting.
    if (colorType >= 0) checkScan(ZS_SetScanRefresh(scan, 2, colorType));
    if (ZS_IsValidResolution(scan, dpi)) return dpi;
    int32_t count = 0;
    checkScan(ZS_GetChoiceCount(scan, 0, &count));
    int32_t best = 0;
    int64_t bestDistance = -1;
    for (int32_t i = 0; i < count; ++i) {
        char text[ZS_TEXT_MAX] = {};
        uint16_t value = 0;
        checkScan(ZS_GetChoiceString(scan, 0, i, text, &value));
        const int64_t distance = std::llabs(int64_t(value) - dpi);
        // For 240 dpi and choices of 100, 200, 300 and 600 the distances are 140, 40 and 60: the
        // walk stops at 300 and answers 200. For 250 dpi, 200 and 300 are equally far and the
        // earlier one stays. This relies on the choices being in order.
        if (bestDistance >= 0 && distance > bestDistance) break;
        if (bestDistance < 0 || distance < bestDistance) {
            best = value;
            bestDistance = distance;
        }
    }
    return best;
}

void ZpAutoScanToPage(CPageManager& m, const ZP_SCANSETTINGS_S& settings,
                      const ZP_ENHANCE_S& enhance, int32_t twoPass, int32_t previewPage,
                      int32_t* outPage) {
    // With bit 16 clear, only colour type 0 goes on past this branch.
    if ((enhance.flags & 16) == 0 && settings.colortype != 0) {
        // A plain scan, then the page enhanced in place.
        m.Progress().PushTask(ZP_TASK_SCAN, -1);
        // A local handle, so that *outPage is written only after the enhancement has succeeded
        // too.
        int32_t handle = 0;
        ZpScanToPage(m, settings, previewPage, &handle);
        try {
            CPage* preview = previewPage != 0 ? &m.PageFromHandle(previewPage) : nullptr;
            ZpAutoEnhancePage(m, enhance, m.PageFromHandle(handle), preview, nullptr);
        } catch (...) {
            // The caller never hears of the page.
            m.RemovePage(handle);
            throw;
        }
        *outPage = handle;
        m.Progress().PopTask();
        return;
    }
    const uint32_t scan = m.EnsureScanInstance();
    const ZI_Handle instance = m.EnsureImageInstance();
    ZS_SETUP_S setup{};
    ScanSettingsToSetup(settings, setup);
    setup.progressFunc = OnScanProgress;
    // Kept aside because setup may have both overwritten below, while a second pass in colour type
    // 0 needs the caller's own values again.
    const int32_t callerBrightness = setup.brightnessSetting;
    const int32_t callerContrast = setup.contrastSetting;
    CProgressTracker& progress = m.Progress();
    progress.PushTask(ZP_TASK_SCAN, -1);

    ZI_AutoscanParams params{};
    params.size = sizeof(ZI_AutoscanParams);
    params.mode = 3;
    params.textXDpi = uint32_t(enhance.textXDpi);
    params.textYDpi = uint32_t(enhance.textYDpi);
    params.pictureXDpi = uint32_t(enhance.pictureXDpi);
    params.pictureYDpi = uint32_t(enhance.pictureYDpi);
    const int32_t textX = enhance.textXDpi;
    const int32_t pictureX = enhance.pictureXDpi;
    const bool shading = (enhance.flags & 256) != 0;
    // The resolution becomes a divisor when a custom area is rescaled below, so zero and negative
    // values are refused before the scan begins.
    if (setup.resolution <= 0) ZpRaise(kZpBadValue);

    // Two passes need a scanner able to do them, a colour type other than 0 and 1, and different
    // text and picture resolutions. A scan at exactly half the text resolution, such as 150 for
    // 300, stays at one pass.
    const bool twoPasses = twoPass != 0 && ZS_CanTwoPassScan(scan) != 0 && setup.colortype != 0 &&
                           setup.colortype != 1 && pictureX != textX &&
                           2 * setup.resolution != textX;
    if (twoPasses) {
        params.secondType =
            shading ? MapColorTypeToZiType(bestGreyColorType(scan)) : ZI_TYPE_BILEVEL;
        params.secondXDpi = uint32_t(textX);
        params.secondYDpi = uint32_t(enhance.textYDpi);
        // Must precede the change of setup.resolution, which is still the resolution the area was
        // given in.
        if (setup.scanAreaIndex == ZS_CUSTOM_AREA) scaleArea(setup.scanArea, pictureX, setup.resolution);
        // The first pass is the preview pass.
        setup.resolution = pictureX;
    } else {
        bool changed = false;
        if (setup.colortype == 0 && shading) {
            setup.colortype = bestGreyColorType(scan);
            changed = true;
        }
        const int32_t r = setup.resolution;
        int32_t resolution = r;
        // The asked-for resolution stays if it is the text resolution, half of it or two thirds of
        // it. For text at 300 dpi, 300, 150 and 200 are kept, while 240 is replaced by 300.
        if (r != textX && 2 * r != textX && 2 * textX != 3 * r && textX > 0) {
            resolution = textX;
            changed = true;
        }
        // A changed colour type alone is enough to ask again, since the resolution was chosen for
        // the former type.
        if (changed) {
            // A scanner offering no resolution keeps the one asked for.
            const int32_t nearest = ZpNearestResolution(m, setup.colortype, resolution);
            resolution = nearest > 0 ? nearest : r;
        }
        // A custom area follows to the resolution scanned at.
        if (resolution != r && setup.scanAreaIndex == ZS_CUSTOM_AREA)
            scaleArea(setup.scanArea, resolution, r);
        setup.resolution = resolution;
        // Reached with bit 16 clear only if the caller asked for colour type 0. Such a scan never
        // takes two passes, so the mode needs setting in this branch alone.
        if ((enhance.flags & 16) == 0) params.mode = ZI_AUTOSCAN_MODE_PAGE;
    }
    // Tested after the choice above, which may have raised colour type 0 to a grey one.
    if (setup.colortype != 0) {
        setup.brightnessSetting = 3;
        setup.contrastSetting = 3;
    }

    AutoscanRun run(m);
    run.info.dwSize = sizeof(ZS_SCANINFO_S);
    checkScan(ZS_BeginScan(scan, &setup, &run.info));
    run.scanning = true;
    params.width = uint32_t(RectWidth(setup.scanArea));
    params.height = uint32_t(RectHeight(setup.scanArea));
    params.xDpi = params.yDpi = uint32_t(setup.resolution);
    params.type = MapColorTypeToZiType(setup.colortype);
    params.options = autoscanOptions(enhance.flags);

    ZI_Handle previewImage = 0;
    if (previewPage != 0) {
        CPage& preview = m.PageFromHandle(previewPage);
        if (preview.SegmentCount() == 0) ZpRaise(kZpBadValue);
        CPageImage& shown = preview.Segment(0).Image();
        // The session receives the bare image handle, so the image has to be in memory before the
        // handle is read.
        shown.RequireInMemory();
        previewImage = shown.Handle();
    }
    progress.SetNestedReport(1);
    ZI_Handle session = 0;
    checkImageModule(ZI_AutoscanStart(instance, &params, previewImage, &session));
    // Recorded only after a successful start; until then the destructor finds 0 and finishes
    // nothing.
    run.session = session;

    ZI_Rect area{};
    autoscanPass(run, setup, area, true);
    // The second resolutions stay 0 for a single pass. Even with two planned, a first pass that
    // found no area ends the scanning here.
    if (params.secondXDpi != 0 && params.secondYDpi != 0 && area.width != 0 && area.height != 0) {
        // A copy, because the first pass's area and resolution in setup are still needed to place
        // the second area.
        ZS_SETUP_S second = setup;
        second.dwSize = sizeof(ZS_SETUP_S);
        second.resolution = int32_t(params.secondXDpi);
        second.colortype = MapZiTypeToColorType(params.secondType);
        second.scanAreaIndex = ZS_CUSTOM_AREA;
        // The area lies in the first pass's picture, on the second pass's
        // grid: moved by where the first pass's area began on the scanner.
        // Right and bottom exclusive, as every scan area.
        win::RECT origin{setup.scanArea.left, setup.scanArea.top, 0, 0};
        // If the first pass ran at 150 dpi from a left edge of 150 and the second runs at 300,
        // origin.left becomes 300, and an area.x of 40 gives a left edge of 340.
        scaleArea(origin, second.resolution, setup.resolution);
        second.scanArea = BoxToRect({origin.left + int32_t(area.x), origin.top + int32_t(area.y),
                                     int32_t(area.width), int32_t(area.height)});
        second.brightnessSetting = second.colortype != 0 ? 3 : callerBrightness;
        second.contrastSetting = second.colortype != 0 ? 3 : callerContrast;
        progress.PopTask();
        progress.PushTask(ZP_TASK_SCAN, -1);
        autoscanPass(run, second, area, false);
    }

    uint32_t size = 0;
    checkImageModule(ZI_GetResultBufSize(run.session, &size));
    // Fewer than 8 bytes cannot hold the part ahead of the entries, and size - 8 below would wrap
    // around.
    if (size < 8) ZpRaiseModule(ZI_ERR_BAD_ARGUMENT, kZpModuleZimage);
    // Zeroed, so that if the fetch fails without writing, the destructor reads a count of 0 and
    // destroys nothing.
    run.result.assign(size, 0);
    checkImageModule(ZI_GetResultBuf(run.session, run.result.data()));
    session = run.session;
    // Taken out of run before the finish, so a failure there does not lead the destructor to
    // finish the session again. The results have to be fetched before this point.
    run.session = 0;
    checkImageModule(ZI_AutoscanFinish(session));

    auto page = std::make_unique<CPage>(m, 0, 0, 300, 300);
    auto* list = reinterpret_cast<ZI_PlacedImageList*>(run.result.data());
    const uint64_t room = (size - 8) / sizeof(ZI_PlacedImage);
    if (list->count > room) ZpRaiseModule(ZI_ERR_BAD_ARGUMENT, kZpModuleZimage);
    for (uint32_t i = 0; i < list->count; ++i) {
        auto segment = std::make_unique<CSegment>(m, list->entries[i]);
        // From here the segment holds the image. Clearing the entry and advancing taken both keep
        // the destructor from destroying it as well.
        list->entries[i].image = 0;
        run.taken = i + 1;
        page->AddSegment(segment.get());
        segment.release();
    }
    *outPage = m.AddPage(std::move(page));
    progress.PopTask();
}
