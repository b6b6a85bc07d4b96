// Escapes: what printers answer beyond the GDI calls, the old road of print
// jobs, and escapes of printers' own.
#include <win/error.h>
#include <win/escape.h>
#include <win/print.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "printer.h"

namespace win {

using namespace gdi;

namespace {

// The escapes the library answers itself. simpleEscape() passes those it has no case for on to
// jobEscape(), whose default branch is NEXTBAND, so a number added here needs its own case in one
// of the two.
bool builtIn(int escape) {
    switch (escape) {
        case NEWFRAME:
        case NEXTBAND:
        case QUERYESCSUPPORT:
        case STARTDOC:
        case ENDDOC:
        case GETPHYSPAGESIZE:
        case GETPRINTINGOFFSET:
        case GETTECHNOLOGY:
        case SETLINECAP:
        case SETLINEJOIN:
        case SETMITERLIMIT:
        case GETSETPAPERORIENT:
            return true;
        default:
            return false;
    }
}

// The context pointer is handed back to the handler as it was registered; nothing here frees it.
struct Handler {
    PrinterEscapeHandler handler;
    void* context;
};

std::string lowerCase(const std::string& s) {
    std::string out = s;
    // The cast matters: tolower is undefined for negative char values other than EOF, which bytes
    // above 0x7F may be.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Printers' own escapes by printer name (lower case) and number, under the
// GDI lock.
std::map<std::pair<std::string, int>, Handler>& handlers() {
    static auto* m = new std::map<std::pair<std::string, int>, Handler>;
    return *m;
}

// The pointer leads into the map and holds only while the lock is held; escapeCall() copies the
// entry before letting go.
const Handler* handlerOf(const Dc& dc, int escape) {
    if (!dc.printer) return nullptr;
    auto it = handlers().find({lowerCase(dc.printer->queue.name), escape});
    return it != handlers().end() ? &it->second : nullptr;
}

// The buffers of an escape; outSize -1: as large as the escape writes.
struct Buffers {
    int inSize;
    const char* in;
    int outSize;
    char* out;

    // Two or three bytes are read as a signed 16-bit number and widened, so FF FF gives -1; from
    // four bytes on, the first four count. On failure *v is left unset. Copying avoids any demand
    // on the buffer's alignment.
    bool readInt(int32_t* v) const {
        if (in == nullptr || inSize < 2) return false;
        if (inSize >= 4) {
            std::memcpy(v, in, 4);
        } else {
            int16_t w;
            std::memcpy(&w, in, 2);
            *v = w;
        }
        return true;
    }
    // A null buffer fits nothing. The sign is tested before the cast, which would turn -1 into a
    // huge size.
    bool fits(size_t n) const { return out != nullptr && (outSize < 0 || size_t(outSize) >= n); }
    template <class T>
    bool write(const T& value) const {
        if (!fits(sizeof value)) return false;
        std::memcpy(out, &value, sizeof value);
        return true;
    }
};

int queryEscape(const Dc& dc, const Buffers& b) {
    int32_t asked;
    if (!b.readInt(&asked)) return SP_ERROR;
    // Answered before looking for a printer, so the query reports itself as supported on any DC
    // that gets here.
    if (asked == QUERYESCSUPPORT) return 1;
    if (!dc.printer) {
        if (!dc.recordingEscapes) return 0;
        const RecordingEscapes& r = *dc.recordingEscapes;
        if (asked == GETTECHNOLOGY) return r.hasTechnology ? 1 : 0;
        return r.lineEscapes &&
                       (asked == SETLINECAP || asked == SETLINEJOIN || asked == SETMITERLIMIT)
                   ? 1
                   : 0;
    }
    return builtIn(asked) || handlerOf(dc, asked) != nullptr ? 1 : 0;
}

// SETLINECAP, SETLINEJOIN and SETMITERLIMIT.
int lineEscape(Dc& dc, int escape, const Buffers& b) {
    int32_t v;
    if (!b.readInt(&v)) return SP_ERROR;
    // Whatever is not a cap or join escape lands on the miter limit, so callers must let through
    // only these three numbers.
    int& field = escape == SETLINECAP    ? dc.lineStyle.cap
                 : escape == SETLINEJOIN ? dc.lineStyle.join
                                         : dc.lineStyle.miter;
    const bool valid = escape == SETMITERLIMIT ? v >= 1 : v >= 0 && v <= 2;
    if (!valid) return 0;
    // The old value is written before it is replaced. A buffer too small for it is left alone and
    // the new value is still set.
    if (b.out != nullptr) b.write(int32_t(field));
    field = v;
    return 1;
}

// What a recording DC answers: the technology and the line escapes a test
// gave it, each line escape recorded.
int recordingEscape(Dc& dc, int escape, const Buffers& b) {
    // simpleEscape() has already made sure that recordingEscapes is set.
    RecordingEscapes& r = *dc.recordingEscapes;
    if (escape == GETTECHNOLOGY) {
        if (!r.hasTechnology) return 0;
        // The terminator is counted too, so a technology of three letters needs four bytes.
        if (!b.fits(r.technology.size() + 1)) return SP_ERROR;
        std::memcpy(b.out, r.technology.c_str(), r.technology.size() + 1);
        return 1;
    }
    if (!r.lineEscapes ||
        (escape != SETLINECAP && escape != SETLINEJOIN && escape != SETMITERLIMIT))
        return 0;
    int32_t v;
    if (!b.readInt(&v)) return SP_ERROR;
    // Recorded before lineEscape() checks the range, so values it turns down appear in the list as
    // well.
    r.sent.push_back({escape, v});
    return lineEscape(dc, escape, b);
}

// The escapes answered under the lock; `notHere` when the escape is one of
// the others.
constexpr int kNotHere = INT32_MIN;

int simpleEscape(Dc& dc, int escape, const Buffers& b) {
    // The query comes ahead of the printer test because DCs without a printer must answer it too.
    if (escape == QUERYESCSUPPORT) return queryEscape(dc, b);
    if (!dc.printer) return dc.recordingEscapes ? recordingEscape(dc, escape, b) : 0;
    switch (escape) {
        case GETTECHNOLOGY:
            if (!b.fits(4)) return SP_ERROR;
            std::memcpy(b.out, "PDF", 4);
            return 1;
        case SETLINECAP:
        case SETLINEJOIN:
        case SETMITERLIMIT:
            return lineEscape(dc, escape, b);
        case GETPHYSPAGESIZE:
            return b.write(POINT{dc.device.width, dc.device.height}) ? 1 : SP_ERROR;
        case GETPRINTINGOFFSET:
            return b.write(POINT{0, 0}) ? 1 : SP_ERROR;
        case GETSETPAPERORIENT: {
            PrinterState& p = *dc.printer;
            // Taken before any change, since the answer is the orientation in force until now.
            const int old = p.settings.landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
            // Zero means a mere query; it also stands when the input is missing or shorter than
            // four bytes.
            int32_t asked = 0;
            if (b.in != nullptr && b.inSize >= 4) std::memcpy(&asked, b.in, 4);
            if (asked != 0 && asked != DMORIENT_PORTRAIT && asked != DMORIENT_LANDSCAPE)
                return SP_ERROR;
            // An open page keeps its orientation, and the request waits in nextOrientation. With
            // no page open it takes effect at once.
            if (asked != 0 && p.pageOpen) {
                p.nextOrientation = asked;
            } else if (asked != 0) {
                setOrientation(dc, asked == DMORIENT_LANDSCAPE);
            }
            return old;
        }
        default:
            return builtIn(escape) ? kNotHere : 0;
    }
}

// The document name of STARTDOC: its bytes up to a terminator.
std::string nameOf(const Buffers& b) {
    // The input need not be terminated, so the search stops at inSize. Nine bytes holding
    // "Report", a zero and two more give "Report".
    if (b.in == nullptr || b.inSize <= 0) return {};
    const char* end = static_cast<const char*>(std::memchr(b.in, 0, size_t(b.inSize)));
    return std::string(b.in, end != nullptr ? end : b.in + b.inSize);
}

// What the open page's state is for NEXTBAND and ENDDOC.
enum class Page { NoJob, None, Open, Banded };

Page pageOf(HDC hdc) {
    return locked(Page::NoJob, [&] {
        Dc* dc = findDc(hdc);
        // The kind is tested first because the printer is then dereferenced without a check of its
        // own.
        if (dc == nullptr || dc->kind != DcKind::Printer || !dc->printer->job) return Page::NoJob;
        const PrinterState& p = *dc->printer;
        return !p.pageOpen ? Page::None : p.banded ? Page::Banded : Page::Open;
    });
}

// Marks the open page as the band NEXTBAND gave, and writes it.
int giveBand(HDC hdc, const Buffers& b) {
    return locked(SP_ERROR, [&]() -> int {
        Dc* dc = findDc(hdc);
        // Checked again because the lock was released after pageOf() or StartPage(), and the page
        // may have been closed in between.
        if (dc == nullptr || !dc->printer || !dc->printer->pageOpen) return SP_ERROR;
        // The one band covers the whole page; this flag makes the next NEXTBAND end the page
        // instead of giving the band again.
        dc->printer->banded = true;
        b.write(RECT{0, 0, dc->device.width, dc->device.height});
        return 1;
    });
}

// The escapes of the job calls, made without the lock (the abort procedure
// may be called).
int jobEscape(HDC hdc, int escape, const Buffers& b) {
    switch (escape) {
        case STARTDOC: {
            // info points into this string, so it must live until StartDocA returns.
            const std::string name = nameOf(b);
            DOCINFOA info{DOCINFOA_SHORT_SIZE, name.c_str(), nullptr, nullptr, 0};
            const int job = StartDocA(hdc, &info);
            if (job <= 0) return job;
            const int page = StartPage(hdc);
            return page <= 0 ? page : job;
        }
        case NEWFRAME: {
            const int end = EndPage(hdc);
            // The next page is opened at once, because callers of these escapes make no StartPage
            // call themselves. After the last NEWFRAME an empty page therefore stays open until
            // ENDDOC.
            return end <= 0 ? end : StartPage(hdc);
        }
        case ENDDOC:
            // The page NEWFRAME opened last is dropped when nothing drew on it.
            locked(0, [&] {
                Dc* dc = findDc(hdc);
                if (dc != nullptr && dc->printer && dc->printer->pageOpen &&
                    !dc->printer->pageDrawn) {
                    // Surface and flag are cleared together so that EndDoc finds no page open and
                    // no blank sheet is added.
                    dc->surface = nullptr;
                    dc->printer->pageOpen = false;
                }
                return 0;
            });
            return EndDoc(hdc);
        default: {  // NEXTBAND
            // Tested before the page state is touched, so a missing or short buffer opens or ends
            // no page.
            if (!b.fits(sizeof(RECT))) return SP_ERROR;
            // Successive calls go in a cycle: the first opens a page if needed and gives the full
            // rectangle, the second gives an empty rectangle and ends the page, the third starts
            // the next page.
            switch (pageOf(hdc)) {
                case Page::NoJob:
                    return SP_ERROR;
                case Page::None: {
                    const int page = StartPage(hdc);
                    return page <= 0 ? page : giveBand(hdc, b);
                }
                case Page::Open:
                    return giveBand(hdc, b);
                case Page::Banded:
                    b.write(RECT{0, 0, 0, 0});
                    return EndPage(hdc);
            }
            return SP_ERROR;
        }
    }
}

int escapeCall(HDC hdc, int escape, const Buffers& b) noexcept {
    if (b.inSize < 0 || (b.inSize > 0 && b.in == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    // A copy, because the map entry may be erased or replaced as soon as the lock is released.
    Handler own{};
    const Call call(GdiCall::Escape, {escape, b.inSize, b.outSize},
                    bytesOf(b.in, size_t(b.inSize)));
    const int answer = locked(SP_ERROR, [&]() -> int {
        Dc* dc = findDc(hdc);
        if (dc == nullptr) return SP_ERROR;
        // A recording DC stores the escape instead of carrying it out. The support query is
        // excepted since its caller needs the answer now.
        if (dc->recorder && escape != QUERYESCSUPPORT)
            return dc->recorder->record(*dc, call) ? 1 : SP_ERROR;
        // Looking here first cannot hide a built-in escape, because SetPrinterEscapeHandler
        // refuses those numbers.
        if (const Handler* h = handlerOf(*dc, escape)) {
            own = *h;
            return kNotHere;
        }
        return simpleEscape(*dc, escape, b);
    });
    // kNotHere leaves two cases, told apart by own: a registered handler or a job escape. Both run
    // without the lock.
    if (answer != kNotHere) return answer;
    if (own.handler != nullptr)
        return own.handler(own.context, hdc, escape, b.inSize, b.in, b.outSize, b.out);
    return jobEscape(hdc, escape, b);
}

}  // namespace

int Escape(HDC hdc, int escape, int inSize, LPCSTR in, LPVOID out) noexcept {
    // This call carries no output size, so -1 turns the size test off and the caller's buffer must
    // be large enough for the answer.
    return escapeCall(hdc, escape, {inSize, in, -1, static_cast<char*>(out)});
}

int ExtEscape(HDC hdc, int escape, int inSize, LPCSTR in, int outSize, LPSTR out) noexcept {
    // A negative size must stop here, as Buffers would take it to mean an unlimited buffer.
    if (outSize < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    return escapeCall(hdc, escape, {inSize, in, outSize, out});
}

BOOL SetPrinterEscapeHandler(LPCSTR printer, int escape, PrinterEscapeHandler handler,
                             void* context) noexcept {
    // EPSPRINTING is not built in but is refused as well, so QUERYESCSUPPORT answers 0 for it.
    if (printer == nullptr || builtIn(escape) || escape == EPSPRINTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return locked(FALSE, [&] {
        // The name is lowered as in handlerOf(), so the two match whatever their case. It is not
        // checked against existing printers. A null handler removes the entry, and a second
        // registration replaces the first.
        const std::pair<std::string, int> key{lowerCase(printer), escape};
        if (handler == nullptr) {
            handlers().erase(key);
        } else {
            handlers()[key] = {handler, context};
        }
        return TRUE;
    });
}

}  // namespace win
