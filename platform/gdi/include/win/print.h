// Printer device contexts and print jobs.
//
// A printer is a print queue (<win/winspool.h> names them). Its DC draws each
// page into a page raster of the printer's size and resolution (the whole
// sheet: HORZRES x VERTRES pixels at LOGPIXELSX x LOGPIXELSY, monochrome for
// a black-and-white queue) with the raster operations of every other DC;
// EndPage hands the raster on as one page of a PDF document, which EndDoc
// delivers: to the output file of the job when it names one, else to the
// queue (a print-server queue receives it as a job; the "PDF" queue and
// queues without a server keep it as a file in the user's documents folder,
// named after the document). Nothing is delivered before EndDoc: an aborted
// job, or a DC deleted during a job, leaves no file and no job behind.
//
// Drawing is accepted only between StartPage and EndPage; an information
// context (CreateICA) answers the device's capabilities and never draws.
// A job's output is written (and a print server reached) inside the job
// calls, under the one GDI lock: other threads' GDI calls wait meanwhile.
#ifndef WIN_PRINT_H
#define WIN_PRINT_H

#include <win/types.h>

#include <cstddef>

namespace win {

// Device properties: the record callers pass to CreateDCA and ResetDCA and
// that DocumentPropertiesA fills. Of the fields, the orientation and the
// copy count are what a printer here takes; dmScale may only say 100.
struct DEVMODEA {
    BYTE dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;         // bytes of the record before the driver's extra bytes
    WORD dmDriverExtra;  // bytes after it
    DWORD dmFields;      // DM_ bits: which fields below hold a value
    SHORT dmOrientation;
    SHORT dmPaperSize;
    SHORT dmPaperLength;  // tenths of a millimetre
    SHORT dmPaperWidth;
    SHORT dmScale;  // percent
    SHORT dmCopies;
    SHORT dmDefaultSource;
    SHORT dmPrintQuality;
    SHORT dmColor;
    SHORT dmDuplex;
    SHORT dmYResolution;
    SHORT dmTTOption;
    SHORT dmCollate;
    BYTE dmFormName[32];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
};
static_assert(sizeof(DEVMODEA) == 148);

inline constexpr DWORD DM_ORIENTATION = 0x0001;
inline constexpr DWORD DM_SCALE = 0x0010;
inline constexpr DWORD DM_COPIES = 0x0100;

inline constexpr SHORT DMORIENT_PORTRAIT = 1;
inline constexpr SHORT DMORIENT_LANDSCAPE = 2;

// The fewest bytes of a DEVMODEA that is accepted: up to dmCopies.
inline constexpr WORD kDevModeMinSize = offsetof(DEVMODEA, dmDefaultSource);

// A job: its name, and the file it goes to instead of the printer (null or
// "": the printer). The record holds pointers, so its sizes are those of this
// platform: cbSize is DOCINFOA_SHORT_SIZE for the first three fields alone,
// sizeof(DOCINFOA) with the rest.
struct DOCINFOA {
    int cbSize;
    LPCSTR lpszDocName;
    LPCSTR lpszOutput;
    LPCSTR lpszDatatype;  // ignored
    DWORD fwType;         // ignored
};
inline constexpr int DOCINFOA_SHORT_SIZE = int(offsetof(DOCINFOA, lpszDatatype));

// What the job calls answer on failure.
inline constexpr int SP_ERROR = -1;
inline constexpr int SP_APPABORT = -2;
inline constexpr int SP_USERABORT = -3;
inline constexpr int SP_OUTOFDISK = -4;
inline constexpr int SP_OUTOFMEMORY = -5;

// A DC for the printer named `device` (letter case ignored); `driver` and
// `output` are accepted and not used (the queue decides both). A driver or
// device named "DISPLAY" (letter case ignored) gives a DC of the screen
// instead: 1024 x 768 pixels of 24 bits at 96 dots per inch, drawing into a
// surface of its own (an information context of it draws nothing). With `init`,
// its orientation and copy count replace the printer's defaults. Null for an
// unknown printer (ERROR_INVALID_PRINTER_NAME) or a DEVMODEA refused by
// ResetDCA's rules (ERROR_INVALID_PARAMETER, ERROR_NOT_SUPPORTED). Delete
// with DeleteDC.
HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* init) noexcept;
// An information context: what CreateDCA's DC would report, without pages.
HDC CreateICA(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* init) noexcept;

// Applies a DEVMODEA's orientation (turning the page size and raster for
// the next page) and copy count to a printer DC outside a page, and answers
// the DC. The fields used are those dmFields names; dmSize must reach
// dmCopies, an orientation must be DMORIENT_PORTRAIT or DMORIENT_LANDSCAPE
// (else ERROR_INVALID_PARAMETER), a scale other than 100 is refused
// (ERROR_NOT_SUPPORTED); copies below 1 count as 1. Null on failure, with
// nothing changed; refused during a page and for other DCs.
HDC ResetDCA(HDC dc, const DEVMODEA* devMode) noexcept;

// Starts a job on a printer DC and answers its number (above 0), or SP_ERROR
// with the last error: a bad DC, an information context or a job already
// running (ERROR_INVALID_PARAMETER, ERROR_INVALID_HANDLE), a bad record, or
// an output that cannot be made (the file's error; a print server that
// cannot be reached or refuses the job: ERROR_WRITE_FAULT). The copy count in
// force goes to a print server with the job; files hold each page once.
int StartDocA(HDC dc, const DOCINFOA* info) noexcept;

// Starts a page: the page raster, white, takes the printer's size in force.
// Answers above 0, or SP_ERROR: no job, a page already open, no memory, or a
// job whose output has already failed.
int StartPage(HDC dc) noexcept;

// Ends the page and writes it to the job's output. Above 0, or SP_ERROR with
// the error of the output (ERROR_DISK_FULL, ERROR_WRITE_FAULT, ...); after a
// failure the job only takes AbortDoc (EndDoc answers SP_ERROR too and
// delivers nothing).
int EndPage(HDC dc) noexcept;

// Ends the job (a page still open is ended first) and delivers it: the file
// takes its name, the print server the job. Above 0, or SP_ERROR with the
// output's error, and then nothing is delivered. A job without pages delivers
// nothing and succeeds.
int EndDoc(HDC dc) noexcept;

// Drops the job: nothing of it is delivered, no file is left. Above 0, or
// SP_ERROR without a job.
int AbortDoc(HDC dc) noexcept;

// The procedure a job asks whether to go on: called with the DC and 0 (no
// spooler error) at every StartPage and at every EndPage, before the page
// is handed on and once it is written, without any GDI lock held. FALSE
// aborts the job (nothing delivered, no file left) and the job call answers
// SP_APPABORT.
using ABORTPROC = BOOL (*)(HDC dc, int error);

// Installs the procedure for the DC's jobs (null removes it). Above 0, or
// SP_ERROR for a bad DC or one that is no printer DC.
int SetAbortProc(HDC dc, ABORTPROC proc) noexcept;

}  // namespace win

#endif
