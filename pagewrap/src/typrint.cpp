// Printing exports: a whole job through the print dialog, and a kept printer
// context on which the main program prints sheet by sheet.
#include <win/commdlg.h>
#include <win/dc.h>
#include <win/memory.h>
#include <win/print.h>

#include <algorithm>

#include "tyconv.h"

using namespace korvanta;

namespace {

// Device names fill at most this many characters of a name buffer.
constexpr size_t kDeviceChars = sizeof(LibraryState::printerDevice) - 1;

// What the spooler is told of a job.
win::DOCINFOA documentInfo(const char* documentName) {
    win::DOCINFOA info{};
    info.cbSize = int(sizeof info);
    info.lpszDocName = documentName && documentName[0] ? documentName : "Untitled";
    info.lpszOutput = nullptr;
    info.lpszDatatype = "Image";
    info.fwType = 0;
    return info;
}

// Copies a device name that fits the name buffer (terminator included);
// false, and the buffer empty, for a longer or missing one.
bool keepDeviceName(const char* name, size_t length, char (&buffer)[kDeviceChars + 1]) {
    buffer[0] = '\0';
    if (!name || length > kDeviceChars) return false;
    std::memcpy(buffer, name, length);
    buffer[length] = '\0';
    return true;
}

// The device name of a device-names block; false when the block does not
// hold a terminated one within its bytes, or the name does not fit.
bool deviceOfNames(win::HGLOBAL names, char (&buffer)[kDeviceChars + 1]) {
    buffer[0] = '\0';
    const size_t size = win::GlobalSize(names);
    const auto* block = static_cast<const char*>(win::GlobalLock(names));
    if (!block) return false;
    bool ok = false;
    if (size >= sizeof(win::DEVNAMES)) {
        win::DEVNAMES header;
        std::memcpy(&header, block, sizeof header);
        const size_t at = header.wDeviceOffset;
        if (at < size) {
            const char* end = static_cast<const char*>(std::memchr(block + at, '\0', size - at));
            if (end) ok = keepDeviceName(block + at, size_t(end - (block + at)), buffer);
        }
    }
    win::GlobalUnlock(names);
    return ok;
}

void freeBlock(win::HGLOBAL block) {
    if (block) win::GlobalFree(block);
}

// Starts a page and, when it started, prints the whole page on it, fitted
// on one sheet; the normalised print result goes to last.
void startAndPrint(win::HDC dc, int32_t page, const char* device, int32_t& last) {
    if (win::StartPage(dc) <= 0) return;
    const win::RECT whole{0, 0, 0, 0};
    last = normalise(ZP_PrintPage(dc, dc, page, device, 0, &whole, 1, 1, nullptr, nullptr));
}

// One sheet on the kept context, the page ended in either case; -999
// without a context or when the page does not start (no page-API call then).
template <class Print>
int32_t printSheet(Print print) {
    LibraryState& s = state();
    if (!s.printer) return kRefused;
    enterPageApi();
    const int32_t result =
        win::StartPage(s.printer) > 0 ? normalise(print(s.printer, s.printerDevice)) : kRefused;
    win::EndPage(s.printer);
    return result;
}

}  // namespace

/* Shows the print dialog (pages 1 to the file's page count, or 1 for a
   page handle) and prints on the printer chosen: the page when page is not
   0, else the file's pages of the range chosen, each read, printed fitted on
   one sheet and deleted; pages that cannot be read are passed over. While a
   file page prints, the relay's page box shows its number. -1 when the
   dialog was cancelled (or the printer's name is longer than 255
   characters); the spooler's answer when the job could not start (0 or
   less); else the normalised result of the last page printed, -999 when
   none was. */
int32_t ShowPrintDlg(int32_t file, int32_t page, const char* documentName) {
    enterPageApi();
    int32_t count = 1;
    if (page == 0) {
        ZP_FILEINFO_S info{};
        info.size = int32_t(sizeof info);
        if (ZP_GetFileInfo(file, &info) == 0)
            count = std::clamp<int32_t>(info.pageCount, 0, 0xFFFF);
    }

    win::PRINTDLGA dialog{};
    dialog.lStructSize = win::DWORD(sizeof dialog);
    dialog.Flags = win::PD_RETURNDC | win::PD_NOSELECTION | win::PD_HIDEPRINTTOFILE;
    dialog.nFromPage = 1;
    dialog.nToPage = win::WORD(count);
    dialog.nMinPage = 1;
    dialog.nMaxPage = win::WORD(count);
    dialog.nCopies = 1;
    const bool chosen = win::PrintDlgA(&dialog) != 0;
    char device[kDeviceChars + 1];
    const bool named = chosen && dialog.hDevNames && deviceOfNames(dialog.hDevNames, device);
    freeBlock(dialog.hDevNames);
    freeBlock(dialog.hDevMode);
    const win::HDC dc = dialog.hDC;
    if (!chosen || !dc || !named) {
        if (dc) win::DeleteDC(dc);
        return -1;
    }

    const win::DOCINFOA info = documentInfo(documentName);
    const int started = win::StartDocA(dc, &info);
    if (started <= 0) {
        win::DeleteDC(dc);
        return started;
    }
    int32_t last = kRefused;
    if (page != 0) {
        startAndPrint(dc, page, device, last);
        win::EndPage(dc);
    } else {
        for (int32_t number = dialog.nFromPage; number <= int32_t(dialog.nToPage); ++number) {
            state().pageNumber = number;
            int32_t read = 0;
            if (ZP_FileReadPage(file, number, &read) != 0 || read == 0) continue;
            startAndPrint(dc, read, device, last);
            ZP_DeletePage(read);
            win::EndPage(dc);
        }
    }
    win::EndDoc(dc);
    win::DeleteDC(dc);
    state().pageNumber = 0;
    return last;
}

/* Opens the printer (driver and port are not used) and starts a job named
   documentName ("Untitled" when empty) on it; the context is kept for the
   print exports below and written to *dc. 0; the spooler's answer (0 or
   less) when the job does not start (the context stays kept); -1, with
   nothing kept and *dc untouched, when no context could be made or the
   device name is longer than 255 characters. */
int32_t OpenZPrinter(const char* driver, const char* device, const char* port,
                     const char* documentName, win::HDC* dc) {
    LibraryState& s = state();
    const size_t length = device ? strnlen(device, kDeviceChars + 1) : 0;
    s.printer = {};
    if (!keepDeviceName(device, length, s.printerDevice)) return -1;
    s.printer = win::CreateDCA(driver, device, port, nullptr);
    if (!s.printer) {
        s.printerDevice[0] = '\0';
        return -1;
    }
    if (dc) *dc = s.printer;
    const win::DOCINFOA info = documentInfo(documentName);
    const int started = win::StartDocA(s.printer, &info);
    return started > 0 ? 0 : started;
}

/* Ends the kept job (delivering it) and deletes the kept context. 0, or -1
   when none is kept. */
int32_t CloseZPrinter(void) {
    LibraryState& s = state();
    if (!s.printer) return -1;
    win::EndDoc(s.printer);
    win::DeleteDC(s.printer);
    s.printer = {};
    s.printerDevice[0] = '\0';
    return 0;
}

/* One sheet (row and column from 1) of the page on the kept context. */
int32_t PrintPage(int32_t page, int32_t scale, const win::RECT* region, int32_t sheetRow,
                  int32_t sheetColumn, int32_t, int32_t) {
    return printSheet([&](win::HDC dc, const char* device) {
        return ZP_PrintPage(dc, dc, page, device, scale, region, sheetRow, sheetColumn, nullptr,
                            nullptr);
    });
}

/* One sheet of a segment (from 1) on the kept context. */
int32_t PrintSegment(int32_t page, int32_t scale, int32_t segment, int32_t sheetRow,
                     int32_t sheetColumn, int32_t) {
    return printSheet([&](win::HDC dc, const char* device) {
        return ZP_PrintSegment(dc, dc, page, device, scale, segment, sheetRow, sheetColumn,
                               nullptr);
    });
}

/* The sheets the page (or segment, 0 meaning 1) takes at the scale on the
   kept printer; info comes back whole. -999 without a kept context. */
int32_t PrintInfo(int32_t page, int32_t segment, int32_t scale, const win::RECT* region,
                  TyPrintInfo* info) {
    const win::HDC dc = state().printer;
    if (!dc) return kRefused;
    return throughRecord<ZP_PRINTINFO_S>(info, [&](ZP_PRINTINFO_S* own) {
        return ZP_PrintInfo(dc, page, segment, scale, region, own);
    });
}
