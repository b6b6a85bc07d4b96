// Jobs and pages of printer DCs.
#include "printjob.h"

#include <win/error.h>
#include <win/print.h>

#include <cstring>

#include "printer.h"

namespace win::gdi {

namespace {

// The largest page raster, in pixels (1 GiB of 32-bit pixels).
constexpr int64_t kMaxPagePixels = int64_t(1) << 28;

// Numbers of jobs that become files (the print server numbers its own).
int fileJobs = 0;

// A printer DC; null (ERROR_INVALID_PARAMETER) for any other DC, an
// information context included.
Dc* printerDc(HDC hdc) {
    Dc* dc = findDc(hdc);
    if (dc != nullptr && dc->kind != DcKind::Printer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return dc;
}

// Which printer DCs a job call takes.
enum class Wants { NoJob, Job, JobWithoutPage, JobWithPage };

// What f(dc, printer) answers, run under the lock for a printer DC in the
// state wanted; SP_ERROR (ERROR_INVALID_PARAMETER for a DC in another state)
// otherwise.
template <class F>
int onPrinter(HDC hdc, Wants wants, F&& f) {
    return locked(SP_ERROR, [&]() -> int {
        Dc* dc = printerDc(hdc);
        if (dc == nullptr) return SP_ERROR;
        PrinterState& p = *dc->printer;
        const bool job = p.job != nullptr;
        const bool ok = wants == Wants::NoJob ? !job
                        : wants == Wants::Job ? job
                                              : job && p.pageOpen == (wants == Wants::JobWithPage);
        if (!ok) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return SP_ERROR;
        }
        return f(*dc, p);
    });
}

// A text of the caller's for a title: control characters dropped, at most
// 255 bytes.
std::string titleOf(LPCSTR text) {
    std::string t;
    for (const char* c = text; c != nullptr && *c != '\0' && t.size() < 255; ++c) {
        if (static_cast<unsigned char>(*c) >= 0x20 && *c != 0x7F) t += *c;
    }
    return t;
}

// Ends the open page: the raster goes to the job; an orientation asked for
// during the page turns the device now.
bool endPage(Dc& dc, PrinterState& p) {
    dc.surface = nullptr;
    p.pageOpen = false;
    p.banded = false;
    const bool ok = p.job->addPage(p.page.image(), dc.device.dpiX, dc.device.dpiY);
    if (p.nextOrientation != 0) setOrientation(dc, p.nextOrientation == DMORIENT_LANDSCAPE);
    p.nextOrientation = 0;
    return ok;
}

void endJob(Dc& dc, PrinterState& p) {
    dc.surface = nullptr;
    p.pageOpen = false;
    p.job.reset();
    p.page.clear();
}

int spResult(bool ok) {
    return ok ? 1 : SP_ERROR;
}

// Asks the abort procedure of a DC with a job whether the job goes on
// (without the lock: the procedure may call GDI); FALSE drops the job.
bool goOn(HDC hdc) {
    const ABORTPROC proc = locked(ABORTPROC(), [&]() -> ABORTPROC {
        Dc* dc = findDc(hdc);
        return dc != nullptr && dc->kind == DcKind::Printer && dc->printer->job
                   ? dc->printer->abortProc
                   : nullptr;
    });
    if (proc == nullptr || proc(hdc, 0)) return true;
    locked(0, [&] {
        Dc* dc = findDc(hdc);
        if (dc != nullptr && dc->kind == DcKind::Printer && dc->printer->job) {
            dc->printer->job->abort();
            endJob(*dc, *dc->printer);
        }
        return 0;
    });
    return false;
}

}  // namespace
}  // namespace win::gdi

namespace win {

using namespace gdi;

int StartDocA(HDC hdc, const DOCINFOA* info) noexcept {
    if (info == nullptr || info->cbSize < DOCINFOA_SHORT_SIZE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    return onPrinter(hdc, Wants::NoJob, [&](Dc&, PrinterState& p) -> int {
        const std::string title = titleOf(info->lpszDocName);
        std::unique_ptr<JobSink> sink;
        if (info->lpszOutput != nullptr && info->lpszOutput[0] != '\0') {
            sink = openFileSink(info->lpszOutput);
        } else if (p.queue.server) {
            sink = openServerSink(p.queue, title, p.settings.copies);
        } else {
            sink = openFolderSink(title);
        }
        if (sink == nullptr) return SP_ERROR;
        int id = sink->jobId();
        if (id <= 0) id = fileJobs = fileJobs % 0x7FFFFFFF + 1;
        p.job = std::make_unique<PrintJob>(std::move(sink), title);
        return id;
    });
}

int StartPage(HDC hdc) noexcept {
    if (!goOn(hdc)) return SP_APPABORT;
    return onPrinter(hdc, Wants::JobWithoutPage, [](Dc& dc, PrinterState& p) -> int {
        if (!p.job->ready()) return SP_ERROR;
        const Device& d = dc.device;
        p.page.clear();
        p.page.monochrome = !p.queue.colour;
        if (int64_t(d.width) * d.height > kMaxPagePixels ||
            !p.page.allocate(d.width, d.height, kWhite)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return SP_ERROR;
        }
        dc.surface = &p.page;
        p.pageOpen = true;
        p.pageDrawn = false;
        return 1;
    });
}

int EndPage(HDC hdc) noexcept {
    if (!goOn(hdc)) return SP_APPABORT;
    const int result = onPrinter(hdc, Wants::JobWithPage,
                                 [](Dc& dc, PrinterState& p) { return spResult(endPage(dc, p)); });
    if (result > 0 && !goOn(hdc)) return SP_APPABORT;
    return result;
}

int SetAbortProc(HDC hdc, ABORTPROC proc) noexcept {
    return locked(SP_ERROR, [&]() -> int {
        Dc* dc = printerDc(hdc);
        if (dc == nullptr) return SP_ERROR;
        dc->printer->abortProc = proc;
        return 1;
    });
}

int EndDoc(HDC hdc) noexcept {
    return onPrinter(hdc, Wants::Job, [](Dc& dc, PrinterState& p) {
        bool ok = !p.pageOpen || endPage(dc, p);
        ok = ok && p.job->finish();
        const DWORD error = GetLastError();
        endJob(dc, p);
        SetLastError(error);
        return spResult(ok);
    });
}

int AbortDoc(HDC hdc) noexcept {
    return onPrinter(hdc, Wants::Job, [](Dc& dc, PrinterState& p) {
        p.job->abort();
        endJob(dc, p);
        return 1;
    });
}

}  // namespace win
