// The print spooler: printers by name, their driver information and their
// device properties.
//
// The printers are the print server's queues (CUPS) and, always, a queue
// named "PDF" whose jobs become PDF files (a server queue of that name takes
// its place). Each queue has a driver: its name is the queue's make and
// model, its data file the base name of the queue's PPD (for the "PDF"
// queue "PDF.PPD"), given as a path with backslashes in the spooler's
// folder ("\etc\cups\ppd\NAME.PPD"); no driver or configuration module
// stands behind it, so those paths are empty.
//
// The printer lists of the Windows profile come from the same queues: each
// queue that a profile line can carry (no "=" or "," in its name) has an
// entry in [PrinterPorts] ("NAME=DRIVER,PORT,15,45") and in [devices]
// ("NAME=DRIVER,PORT"), and [windows] device names the default queue
// ("NAME,DRIVER,PORT"). DRIVER is the data file's base name without its
// extension, so that both ways of identifying a printer find the same print
// profile section; PORT is "CUPS:" for a server queue, "PDF:" for one that
// makes files. WIN.INI's own [PrinterPorts] and [devices] are not read; its
// [windows] keys other than device are.
#ifndef WIN_WINSPOOL_H
#define WIN_WINSPOOL_H

#include <win/print.h>
#include <win/types.h>

namespace win {

struct PRINTER_DEFAULTSA {
    LPSTR pDatatype;
    DEVMODEA* pDevMode;
    DWORD DesiredAccess;
};

// Opens the printer of that name (letter case ignored): the handle keeps
// what the queue was when opened. defaults is accepted and not used. FALSE
// for a null name or handle pointer (ERROR_INVALID_PARAMETER) and an unknown
// printer (ERROR_INVALID_PRINTER_NAME). Close with ClosePrinter.
BOOL OpenPrinterA(LPCSTR name, HANDLE* printer, const PRINTER_DEFAULTSA* defaults) noexcept;

// FALSE for a handle that names no open printer (ERROR_INVALID_HANDLE).
BOOL ClosePrinter(HANDLE printer) noexcept;

// Driver information, level 2. The strings lie in the caller's buffer after
// the record. Holds pointers, so it is 48 bytes on 64-bit platforms.
struct DRIVER_INFO_2A {
    DWORD cVersion;
    LPSTR pName;
    LPSTR pEnvironment;
    LPSTR pDriverPath;
    LPSTR pDataFile;
    LPSTR pConfigFile;
};

// The environment of this platform's drivers, the one GetPrinterDriverA
// answers for.
inline constexpr char kPrinterEnvironment[] = "Linux CUPS";

// Writes the printer's driver information at `level` (only 2) for an
// environment (null: this platform's; another name than
// kPrinterEnvironment: ERROR_INVALID_ENVIRONMENT) into buffer. *needed
// always receives the bytes the record with its strings takes; a buffer
// smaller than that (or null) gives FALSE with ERROR_INSUFFICIENT_BUFFER and
// is left alone. FALSE also for a bad handle (ERROR_INVALID_HANDLE), another
// level (ERROR_INVALID_LEVEL) and a null `needed` (ERROR_INVALID_PARAMETER).
BOOL GetPrinterDriverA(HANDLE printer, LPCSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                       LPDWORD needed) noexcept;

// Modes of DocumentPropertiesA.
inline constexpr DWORD DM_OUT_BUFFER = 2;
inline constexpr DWORD DM_IN_PROMPT = 4;
inline constexpr DWORD DM_IN_BUFFER = 8;

// With mode 0: the size of the printer's DEVMODEA (sizeof, no extra bytes).
// With DM_OUT_BUFFER: writes the printer's default device properties to out
// (its name cut to 31 characters, portrait, one copy), changed by in's
// fields when DM_IN_BUFFER is given too, and answers 1 (IDOK). -1 for a bad
// handle (ERROR_INVALID_HANDLE), a missing record or an `in` that ResetDCA
// would refuse (ERROR_INVALID_PARAMETER, ERROR_NOT_SUPPORTED), and for
// DM_IN_PROMPT (ERROR_NOT_SUPPORTED: there is no properties dialog). window
// and device are accepted and not used.
LONG DocumentPropertiesA(HWND window, HANDLE printer, LPCSTR device, DEVMODEA* out,
                         const DEVMODEA* in, DWORD mode) noexcept;

}  // namespace win

#endif
