// Printers inside the GDI layer: the state of a printer or information DC
// and its device properties.
#pragma once

#include <win/print.h>

#include <memory>

#include "gdi_internal.h"
#include "queues.h"

namespace win::gdi {

// What a printer DC prints with, from the queue and the DEVMODEA in force.
struct PrinterSettings {
    bool landscape = false;
    int copies = 1;
};

// Applies a DEVMODEA's fields to settings; false (settings unchanged, last
// error set) when ResetDCA's rules refuse it.
bool applyDevMode(const DEVMODEA& devMode, PrinterSettings* settings);
// A DEVMODEA of at least its smallest size, read whole into a record; false
// (ERROR_INVALID_PARAMETER) when too short.
bool readDevMode(const DEVMODEA* devMode, DEVMODEA* out);

class PrintJob;

// The printer part of a printer DC or an information context.
struct PrinterState {
    PrinterState();
    ~PrinterState();
    Queue queue;
    PrinterSettings settings;
    std::unique_ptr<PrintJob> job;  // between StartDocA and EndDoc / AbortDoc
    Surface page;                   // the page raster (allocated by StartPage)
    bool pageOpen = false;
    bool pageDrawn = false;   // something drew on the open page
    bool banded = false;      // NEXTBAND gave the open page as its band
    int nextOrientation = 0;  // GETSETPAPERORIENT during a page: for the next one
    ABORTPROC abortProc = nullptr;
};

// The device a printer reports in its settings.
Device printerDevice(const Queue& queue, const PrinterSettings& settings);

// Notes that a drawing call used the DC's page.
void markPageDrawn(Dc& dc);
// Sets the orientation (DMORIENT_PORTRAIT or DMORIENT_LANDSCAPE) outside a
// page: the settings and the device turn.
void setOrientation(Dc& dc, bool landscape);

}  // namespace win::gdi
