// Where the printers come from: the print server's queues, or a list set in
// their place (tests, which must not need a running print server).
#ifndef WIN_PRINTQUEUE_H
#define WIN_PRINTQUEUE_H

#include <win/types.h>

#include <cstddef>

namespace win {

// A queue as the print server describes it.
struct PrinterQueue {
    LPCSTR name;          // the printer's name
    LPCSTR makeAndModel;  // the driver's name
    LPCSTR ppdName;       // the PPD: a path or name whose base name is the data file
    LPCSTR deviceUri;     // null or "": a queue whose jobs become PDF files
    BOOL colour;          // else black and white (1 bit per pixel)
    int dpiX;             // resolution, 10 to 600
    int dpiY;
    int paperWidth;  // the sheet in tenths of a millimetre, portrait
    int paperLength;
    BOOL isDefault;
};

// Replaces the print server's queues by copies of `count` records (the "PDF"
// queue is added to them as to the server's unless one is named so); with a
// null list the server's queues are used again. FALSE, and nothing changed,
// for a record without a name (1 to 127 bytes, no control characters) or
// with values outside the ranges above (ERROR_INVALID_PARAMETER). Printers opened and DCs made
// before keep what they had.
BOOL SetPrinterQueues(const PrinterQueue* queues, size_t count) noexcept;

}  // namespace win

#endif
