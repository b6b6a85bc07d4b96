// The print queues inside the GDI layer: what the spooler calls describe,
// from the print server's answer or the list set in its place.
#pragma once

#include <string>
#include <vector>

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
// A name of at most 127 bytes without control characters.
bool validQueueName(const char* name);
// The data file of a queue from its PPD's name: the base name without
// leading dots, with only letters, digits and "._+-" (others become "_"),
// ".ppd" added when it has no extension; the queue's name stands in for a
// PPD name without a base, "printer" for a queue name without one either.
std::string dataFileOf(const std::string& ppdName, const std::string& queueName);

}  // namespace win::gdi
