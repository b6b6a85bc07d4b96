// The controls' shared print choice: the printer, page range and copies the
// administration control's print dialog chose last, for the image-edit
// control's print.
#ifndef IMGCTL_COMMON_PRINTCHOICE_H
#define IMGCTL_COMMON_PRINTCHOICE_H

#include <cstdint>
#include <string>
#include <vector>

namespace imgctl {

struct PrintChoice {
    bool chosen = false;  // a print dialog was accepted
    std::string driver, device, port;
    std::vector<uint8_t> devMode;  // the printer's settings (DEVMODEA bytes)
    int32_t range = 0;             // 0 all pages, 1 selection, 2 a page range
    int32_t firstPage = 1, lastPage = 1;
    int32_t copies = 1;
};

// The one choice of the process.
PrintChoice& sharedPrintChoice();

}  // namespace imgctl

#endif
