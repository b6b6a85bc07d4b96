// Printers inside the GDI layer: the queues, the state of a printer or
// information DC, and its job.
#pragma once

#include <win/print.h>

#include <memory>
#include <string>
#include <vector>

#include "gdi_internal.h"

struct _ipp_s;

namespace win::gdi {

// A print queue, as the spooler calls describe it (<win/winspool.h>).
struct Queue {
    std::string name;
    std::string driver;    // make and model
    std::string dataFile;  // the PPD's base name, "NAME.ppd"
    bool server = false;   // jobs go to the print server, else to PDF files
    bool colour = false;
    int dpiX = 300;
    int dpiY = 300;
    int paperWidth = 2159;  // tenths of a millimetre, portrait
    int paperLength = 2794;
    bool isDefault = false;

    // The data file's base name without its extension: the driver field of
    // the profile's printer lists.
    std::string profileDriver() const;
    std::string port() const { return server ? "CUPS:" : "PDF:"; }
};

// The queues now (the set list or the print server's, with the "PDF" queue);
// the one named so (letter case ignored), false when there is none.
std::vector<Queue> printerQueues();
bool findQueue(const char* name, Queue* queue);

// The print server's queues from its answer to a CUPS-Get-Printers request,
// checked as a peer's data: names that are missing, too long or hold control
// characters drop the queue, other texts are cut, numbers out of range take
// the defaults above. The default queue's name marks it.
std::vector<Queue> queuesFromIpp(_ipp_s* response, const char* defaultName);
// Asks the print server; empty when none answers.
std::vector<Queue> serverQueues();
// The data file of a queue from its PPD's name: the base name, with only
// letters, digits and "._+-" (others become "_"), ".ppd" added when it has
// no extension, the queue's name standing in for a name without a base.
std::string dataFileOf(const std::string& ppdName, const std::string& queueName);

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
};

// The device a printer reports in its settings.
Device printerDevice(const Queue& queue, const PrinterSettings& settings);

}  // namespace win::gdi
