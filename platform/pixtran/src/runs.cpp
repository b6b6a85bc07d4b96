// Scan runs: sane_start, then rows read with sane_read and packed at the
// row size the driver reports, then sane_cancel.
#include <algorithm>
#include <cstring>

#include "pixtran_internal.h"

namespace pixtran::detail {

namespace {

// Meant for statuses other than SANE_STATUS_GOOD, which would fall to the default like jams, open
// covers and input errors, and come out as PIX_ERR_DEVICE.
PIXSTATUS statusOfSane(SANE_Status st) {
    switch (st) {
        case SANE_STATUS_EOF:
            return PixStatusOf(PIX_ERR_ENDOFZONE);
        case SANE_STATUS_CANCELLED:
            return PixStatusOf(PIX_ERR_CANCELLED);
        case SANE_STATUS_NO_DOCS:
            return PixStatusOf(PIX_ERR_NOPAPER);
        case SANE_STATUS_NO_MEM:
            return PixStatusOf(PIX_ERR_NOMEMORY);
        default:
            return PixStatusOf(PIX_ERR_DEVICE);
    }
}

// Reads one whole line of SANE's; false at the end or on a failure (*st).
bool readLine(SANE_Handle handle, Run& run, SANE_Status* st) {
    size_t have = 0;
    // sane_read may return fewer bytes than asked for, so reading goes on until the line is full.
    // If the data ends inside a line, the part already read isn't delivered.
    while (have < run.lineBytes) {
        SANE_Int got = 0;
        // The cap keeps the request within SANE_Int, which is signed and 32 bits wide.
        const size_t want = std::min<size_t>(run.lineBytes - have, 1 << 30);
        *st = sane_read(handle, run.line.data() + have, static_cast<SANE_Int>(want), &got);
        if (*st != SANE_STATUS_GOOD) return false;
        // The count comes from the backend; one beyond the request would push have past the end of
        // the line buffer.
        if (got < 0 || static_cast<size_t>(got) > want) {
            *st = SANE_STATUS_IO_ERROR;
            return false;
        }
        have += static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

// Undoes makeHandle: 0x00020003 is the third slot at generation 2. Slot number 0 isn't given out,
// so handle 0 finds nothing. The generation check turns away handles of a run that has ended, even
// when its slot is in use again.
Run* findRun(State& s, uint32_t handle) {
    const size_t index = handle & 0xFFFFu;
    if (index == 0 || index > s.runs.size()) return nullptr;
    Run& r = s.runs[index - 1];
    if (!r.used || r.generation != (handle >> 16)) return nullptr;
    return &r;
}

// Also serves endAll. The scan is cancelled while the driver's handle is still open, and clearing
// d->run lets the driver start another run. Raising the generation makes the old handle stale; an
// unknown handle is ignored.
void endRun(State& s, uint32_t handle) {
    Run* r = findRun(s, handle);
    if (r == nullptr) return;
    Driver* d = findDriver(s, r->driver);
    if (d != nullptr) {
        if (d->handle != nullptr) sane_cancel(d->handle);
        d->run = 0;
    }
    r->used = false;
    r->line.clear();
    r->line.shrink_to_fit();
    ++r->generation;
}

}  // namespace pixtran::detail

using namespace pixtran::detail;

extern "C" PIXSTATUS PixDrvRunStart(PIXDRIVER* driver, PIXRUN* run) {
    if (driver == nullptr || run == nullptr) return PixStatusOf(PIX_ERR_BADVALUE);
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Driver* d = findDriver(s, driver->handle);
    if (d == nullptr) return PixStatusOf(PIX_ERR_BADHANDLE);
    // The driver must have been opened, and it can have one run at a time.
    if (d->handle == nullptr || d->run != 0) return PixStatusOf(PIX_ERR_SEQUENCE);
    try {
        // Rows go out at the size the driver reported before the start.
        SANE_Parameters before{};
        if (sane_get_parameters(d->handle, &before) != SANE_STATUS_GOOD)
            return PixStatusOf(PIX_ERR_DEVICE);
        const SANE_Status st = sane_start(d->handle);
        if (st != SANE_STATUS_GOOD) return statusOfSane(st);
        SANE_Parameters p{};
        // Before sane_start the parameters are an estimate; these are the ones the data will
        // follow. Formats that send each colour as a separate frame are refused. The scan has
        // already begun, so leaving from here on must cancel it.
        if (sane_get_parameters(d->handle, &p) != SANE_STATUS_GOOD ||
            (p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB) || p.bytes_per_line <= 0 ||
            before.pixels_per_line <= 0 || before.depth <= 0) {
            sane_cancel(d->handle);
            return PixStatusOf(PIX_ERR_NOTSUPPORTED);
        }
        const uint64_t samples = before.format == SANE_FRAME_GRAY ? 1 : 3;
        size_t index = 0;
        while (index < s.runs.size() && s.runs[index].used) ++index;
        if (index == s.runs.size()) {
            // The slot index plus 1 has to fit the handle's low 16 bits, so 65535 slots is the
            // limit.
            if (index >= 0xFFFF) {
                sane_cancel(d->handle);
                return PixStatusOf(PIX_ERR_NOMEMORY);
            }
            s.runs.emplace_back();
        }
        // A reused slot keeps the generation that endRun raised, which is what sets the new handle
        // apart from the old ones.
        Run& r = s.runs[index];
        r.driver = driver->handle;
        // Bits are rounded up to whole bytes: 2550 grey pixels of depth 1 give (2550 + 7) / 8 =
        // 319. The product is taken in 64 bits because it can exceed 32. lineBytes, from the
        // parameters after the start, may differ.
        r.rowBytes = static_cast<size_t>(
            (static_cast<uint64_t>(before.pixels_per_line) * before.depth * samples + 7) / 8);
        r.lineBytes = static_cast<size_t>(p.bytes_per_line);
        r.line.assign(r.lineBytes, 0);
        r.ended = false;
        r.pending = 0;
        // Set after the line buffer is allocated, so that if the allocation throws, the slot still
        // counts as free.
        r.used = true;
        d->run = makeHandle(index, r.generation);
        run->handle = d->run;
        run->reserved = 0;
        return 0;
    } catch (...) {
        sane_cancel(d->handle);
        return PixStatusOf(PIX_ERR_NOMEMORY);
    }
}

extern "C" PIXSTATUS PixDrvRunStep(uint32_t handle, uint8_t* buffer, uint32_t bytes, uint32_t) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Run* r = findRun(s, handle);
    if (r == nullptr) return PixStatusOf(PIX_ERR_BADHANDLE);
    if (buffer == nullptr || bytes < r->rowBytes) return PixStatusOf(PIX_ERR_BADVALUE);
    // Reports the failure that cut the previous step short, once, before any new read.
    if (r->pending < 0) {
        const PIXSTATUS st = r->pending;
        r->pending = 0;
        return st;
    }
    if (r->ended) return PixStatusOf(PIX_ERR_ENDOFZONE);
    Driver* d = findDriver(s, r->driver);
    if (d == nullptr || d->handle == nullptr) return PixStatusOf(PIX_ERR_BADHANDLE);
    // PixDrvRunStart refuses widths and depths of 0, so rowBytes isn't 0 here. With rows of 319
    // bytes a buffer of 1000 takes 3, and the last 43 bytes stay untouched.
    const size_t rows = bytes / r->rowBytes;
    // A SANE line longer than the row is cut on the right; a shorter one is filled up with zeros
    // below.
    const size_t keep = std::min(r->rowBytes, r->lineBytes);
    size_t done = 0;
    // The row count is returned as a positive PIXSTATUS, where failures are negative, so it must
    // stay within 31 bits.
    while (done < rows && done < 0x7FFFFFFF) {
        SANE_Status st = SANE_STATUS_GOOD;
        if (!readLine(d->handle, *r, &st)) {
            if (st == SANE_STATUS_EOF) {
                r->ended = true;
            } else {
                // Rows already copied are returned first and the failure waits for the next step;
                // otherwise the caller wouldn't learn how many rows are good.
                r->pending = statusOfSane(st);
            }
            break;
        }
        uint8_t* row = buffer + done * r->rowBytes;
        std::memcpy(row, r->line.data(), keep);
        if (keep < r->rowBytes) std::memset(row + keep, 0, r->rowBytes - keep);
        ++done;
    }
    // With no rows to report, the end or the failure is returned at once, and pending is cleared
    // so that the next step doesn't repeat it.
    if (done == 0) {
        if (r->ended) return PixStatusOf(PIX_ERR_ENDOFZONE);
        const PIXSTATUS st = r->pending;
        r->pending = 0;
        return st;
    }
    return static_cast<PIXSTATUS>(done);
}

// A run may be ended before its last row, and one that reached the end of the zone still needs
// this call to free its slot and its driver. A second call with the same handle gets
// PIX_ERR_BADHANDLE.
extern "C" PIXSTATUS PixDrvRunDone(uint32_t handle) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (findRun(s, handle) == nullptr) return PixStatusOf(PIX_ERR_BADHANDLE);
    endRun(s, handle);
    return 0;
}
