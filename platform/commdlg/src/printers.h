// The spooler's printers as the print dialogs list them.
#pragma once

#include <win/print.h>

#include <string>
#include <vector>

namespace win::cdlg {

struct Printer {
    std::string name, driver, port;
};

// The printers of the Windows profile's [devices] list and the default one's
// name from [windows] device ("" when none).
std::vector<Printer> listPrinters(std::string* defaultName);
// The index of the printer of that name (letter case ignored), or -1.
int findPrinter(const std::vector<Printer>& printers, const std::string& name);
// The printer's default device properties; false when it cannot be opened.
bool printerDefaults(const std::string& name, DEVMODEA* mode);

}  // namespace win::cdlg
