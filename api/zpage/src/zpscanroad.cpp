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
#include "zppage.h"
#include "zpsegment.h"

namespace {

void checkScan(int r) {
    if (r != 0) ZpRaiseModule(r, kZpModuleZscan);
}

// Put-stream format of what the scanner delivers: planes one at a time
// unless chunky, complemented when the source gives 0 as white.
int32_t scanFormatFlags(const ZS_SCANINFO_S& info) {
    int32_t flags = info.planarConfig == 1 ? 0 : ZI_STREAM_PLANAR;
    if (info.scanFlags & 1) flags |= ZI_STREAM_INVERT;
    return flags;
}

// What the road holds while a scan runs; each piece is undone on failure.
struct ScanRun {
    CPageManager& m;
    bool begun = false;
    ZS_SCANINFO_S info{};
    CPageImage* putImage = nullptr;
    ~ScanRun() {
        m.ClearPreview();
        if (putImage) {
            try {
                putImage->PutFinish();
            } catch (...) {
            }
        }
        if (begun) ZS_EndScan(m.ScanInstance(), &info);
    }
};

}  // namespace

int32_t ZpScanRowsPerStrip(const ZS_SCANINFO_S& info) {
    int64_t bytes = info.maxStripBytes;
    const int64_t rowBytes = info.minStripBytes;
    if (rowBytes >= bytes) {
        bytes = rowBytes;
    } else if (bytes > 65535 && rowBytes > 0) {
        bytes = 65536 / rowBytes * rowBytes;
    }
    const int64_t source = info.sourceBytesPerRow;
    if (source <= 0) ZpRaiseModule(ZS_BADPARAMETER, kZpModuleZscan);
    return int32_t(std::clamp<int64_t>(bytes / source, 1, INT32_MAX / source));
}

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
    const int32_t enabled = progress.IsEnabled();
    progress.SetEnabled(0);
    try {
        CSegment& scanned = preview.scanPage->Segment(0);
        auto drawn = std::make_unique<CSegment>(m, scanned, kZpCopyEmptyImage);
        scanned.Image().ScaleAndConvert(preview.width, preview.height, preview.imageType, 8,
                                        &drawn->Image());
        drawn->SetOffset(0, 0);
        CSegmentArray& segments = preview.previewPage->Segments();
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
    if (setup.colortype != 0) {
        setup.brightnessSetting = 3;
        setup.contrastSetting = 3;
    }
    CProgressTracker& progress = m.Progress();
    progress.PushTask(ZP_TASK_SCAN, -1);
    auto page = std::make_unique<CPage>(m, 0, 0, 300, 300);

    ScanRun run{m};
    run.info.dwSize = sizeof(ZS_SCANINFO_S);
    checkScan(ZS_BeginScan(scan, &setup, &run.info));
    run.begun = true;

    const int32_t width = RectWidth(setup.scanArea);
    const int32_t height = RectHeight(setup.scanArea);
    const ZP_SEGINFO_S segInfo{int32_t(sizeof(ZP_SEGINFO_S)), 0, 0, setup.resolution,
                               setup.resolution, width, height,
                               MapColorTypeToZiType(setup.colortype)};
    {
        auto segment = std::make_unique<CSegment>(m, segInfo);
        page->AddSegment(segment.get());
        segment.release();
    }
    CPageImage& image = page->Segment(0).Image();

    if (previewPage != 0) {
        CPage& preview = m.PageFromHandle(previewPage);
        if (preview.SegmentCount() == 0) ZpRaise(kZpBadValue);
        CSegment& shown = preview.Segment(0);
        CPageManager::ScanPreview& state = m.Preview();
        state.previewHandle = previewPage;
        state.scanPage = page.get();
        state.previewPage = &preview;
        state.imageType = shown.Type();
        ZpPreviewSize(width, height, shown.Width(), shown.Height(), &state.width, &state.height);
    }

    const int32_t rows = ZpScanRowsPerStrip(run.info);
    const uint32_t sourceBytes = run.info.sourceBytesPerRow;
    // The scanning module writes rows at the info's stride.
    run.info.bytesPerRow = sourceBytes;
    const size_t rowStride = (size_t(sourceBytes) + 3) & ~size_t(3);
    std::vector<uint8_t> buffer(rowStride * size_t(rows));
    const uint32_t request = uint32_t(rows) * sourceBytes;

    image.PutStart(kZpPlaneImage, int32_t(sourceBytes), rows, scanFormatFlags(run.info), nullptr);
    run.putImage = &image;

    progress.PopTask();
    progress.PushTask(ZP_TASK_SCAN, int32_t(std::max<uint32_t>(run.info.planeCount, 1)));
    for (uint32_t plane = 0; plane < run.info.planeCount; ++plane) {
        run.info.rowsScanned = 0;
        run.info.currentPlane = plane;
        const uint32_t total = run.info.totalRows;
        while (run.info.rowsScanned < total) {
            progress.Step(int32_t(uint64_t(run.info.rowsScanned) * 100 / total));
            const uint32_t before = run.info.rowsScanned;
            const int r = ZS_ScanOneStrip(scan, &run.info, buffer.data(), request);
            if (r != 0 && r != ZS_ENDOFDATA) ZpRaiseModule(r, kZpModuleZscan);
            // The rows this read delivered, however many the strip asked for.
            const uint32_t delivered = run.info.rowsScanned - before;
            if (delivered > uint32_t(rows)) ZpRaiseModule(ZS_ERR_TRANSFER, kZpModuleZscan);
            if (delivered > 0) image.Put(buffer.data(), int32_t(delivered), int32_t(plane));
            if (r == ZS_ENDOFDATA) break;
        }
        progress.Step();
    }

    buffer = {};
    run.putImage = nullptr;
    image.PutFinish();
    run.begun = false;
    checkScan(ZS_EndScan(scan, &run.info));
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
        if (bestDistance >= 0 && distance > bestDistance) break;
        if (bestDistance < 0 || distance < bestDistance) {
            best = value;
            bestDistance = distance;
        }
    }
    return best;
}
