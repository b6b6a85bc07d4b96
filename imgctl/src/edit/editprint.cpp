// ImgEdit: pages printed on the printer of the shared print choice, the
// default printer, or the one named.
#include <win/dc.h>
#include <win/gdiobj.h>
#include <win/print.h>
#include <win/profile.h>
#include <zpage/zpage.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/printchoice.h"
#include "edit/imgedit.h"

namespace imgctl {

using namespace win;

namespace {

// Prints a run of pages as one GDI job. Print checks the page range, settles on a printer (a
// device argument that is a string first, then the shared choice, then the profile's default),
// opens a printer DC with an information context beside it, and sends the pages one by one between
// StartPage and EndPage. The Status kept by the loop decides whether the job ends in EndDoc or in
// AbortDoc. status_ starts as a failure code and becomes 0 on the last line, so an early exit
// leaves a failure behind.
std::string textOf(const VARIANT& v) {
    return v.vt == VT_BSTR && v.bstrVal != nullptr ? ansiFromBstr(v.bstrVal) : std::string();
}

// The default printer: "NAME,DRIVER,PORT" of the profile's device line.
void defaultPrinter(std::string* device, std::string* driver, std::string* port) {
    char line[1024];
    const DWORD n = GetProfileStringA("windows", "device", "", line, sizeof line);
    const std::string text(line, n);
    // "Office,winspool,LPT1:" gives a = 6 and b = 15, so the driver is the 8 characters from 7 and
    // the port starts at 16. A missing comma leaves the later outputs as the caller set them.
    const size_t a = text.find(','), b = a == std::string::npos ? a : text.find(',', a + 1);
    *device = text.substr(0, a);
    if (a != std::string::npos)
        *driver = text.substr(a + 1, b == std::string::npos ? b : b - a - 1);
    if (b != std::string::npos) *port = text.substr(b + 1);
}

// A printer DC and its information context, deleted with the object.
struct PrinterDcs {
    HDC dc, ic;
    ~PrinterDcs() {
        if (dc) DeleteDC(dc);
        if (ic) DeleteDC(ic);
    }
};

}  // namespace

void ImgEdit::Print(LONG first, LONG last, LONG format, BOOL, const VARIANT& device,
                    const VARIANT& driver, const VARIANT& port) {
    status_ = ZP_ERR_BAD_ARGUMENT;
    needPage("Cannot print");
    // With no file open the page in memory counts as page 1 of 1.
    const int32_t count = file_.isOpen() ? file_.pageCount() : 1;
    if (first < 1 || last < first || last > count) {
        raise(failure(ZP_ERR_BAD_ARGUMENT, "Cannot print pages " + std::to_string(first) + " to " +
                                               std::to_string(last) + " of " +
                                               std::to_string(count)));
    }
    std::string name, driverName, portName;
    const DEVMODEA* devMode = nullptr;
    // Declared outside the branches because devMode points into it and must stay valid until both
    // contexts are created.
    std::vector<uint8_t> settings;
    const PrintChoice& choice = sharedPrintChoice();
    if (device.vt == VT_BSTR) {
        name = textOf(device);
        driverName = textOf(driver);
        portName = textOf(port);
    } else if (choice.chosen) {
        name = choice.device;
        driverName = choice.driver;
        portName = choice.port;
        if (choice.devMode.size() >= kDevModeMinSize) {
            // The copies chosen, whether the dialog kept them in the settings or not.
            settings = choice.devMode;
            DEVMODEA dm{};
            // The block may be shorter or longer than the structure, so the smaller size is
            // copied; what lies past the structure stays untouched in settings.
            std::memcpy(&dm, settings.data(), std::min(settings.size(), sizeof dm));
            // Copies are only raised: 3 chosen with dmCopies 1, or with DM_COPIES unset, gives 3,
            // while a dmCopies of 5 stays. The cap at 0x7FFF fits the signed 16-bit field.
            if (choice.copies > 1 && (!(dm.dmFields & DM_COPIES) || dm.dmCopies < choice.copies)) {
                dm.dmFields |= DM_COPIES;
                dm.dmCopies = static_cast<SHORT>(std::min<int32_t>(choice.copies, 0x7FFF));
                std::memcpy(settings.data(), &dm, std::min(settings.size(), sizeof dm));
            }
            devMode = reinterpret_cast<const DEVMODEA*>(settings.data());
        }
    } else {
        defaultPrinter(&name, &driverName, &portName);
    }
    PrinterDcs dcs{CreateDCA(driverName.c_str(), name.c_str(), portName.c_str(), devMode),
                   CreateICA(driverName.c_str(), name.c_str(), portName.c_str(), devMode)};
    if (!dcs.dc || !dcs.ic) {
        status_ = ZP_ERR_CANNOT_OPEN;
        raise(failure(ZP_ERR_CANNOT_OPEN, "Cannot open the printer \"" + name + "\""));
    }
    const std::string title = file_.isOpen() ? file_.path() : std::string("Image");
    DOCINFOA doc{DOCINFOA_SHORT_SIZE, title.c_str(), nullptr, nullptr, 0};
    if (StartDocA(dcs.dc, &doc) <= 0) {
        status_ = ZP_ERR_CANNOT_OPEN;
        raise(failure(ZP_ERR_CANNOT_OPEN, "Cannot print on \"" + name + "\""));
    }
    Status s;
    for (LONG n = first; n <= last && s.ok(); ++n) {
        PageHandle read;
        int32_t page = page_.get();
        // The page in memory is used for pageNumber_, so its unsaved changes are printed; other
        // numbers are read from the file, and read keeps such a page until the pass ends.
        if (n != pageNumber_ && file_.isOpen()) {
            s = file_.readPage(n, &read);
            if (!s.ok()) break;
            page = read.get();
        }
        // Format 2: the page's own size, unless it is larger than a sheet.
        int32_t scale = 0;
        if (format == 2) {
            ZP_PRINTINFO_S info{};
            info.size = sizeof info;
            // A failed query, or a page that needs a second sheet in either direction, keeps scale
            // at 0.
            if (ZP_PrintInfo(dcs.ic, page, 1, 100, nullptr, &info) == 0 && info.sheetRows <= 1 &&
                info.sheetColumns <= 1) {
                scale = 100;
            }
        }
        if (StartPage(dcs.dc) <= 0) {
            s = failure(ZP_ERR_CANNOT_OPEN, "Cannot print on \"" + name + "\"");
            break;
        }
        const int32_t r = ZP_PrintPage(dcs.dc, dcs.ic, page, name.c_str(), scale, nullptr, 0, 0,
                                       nullptr, nullptr);
        // ZP_PRINTED_OVERLAYS counts as success too.
        if (r != 0 && r != ZP_PRINTED_OVERLAYS) {
            s = pageFailure(r, "Cannot print page " + std::to_string(n));
            break;
        }
        if (EndPage(dcs.dc) <= 0)
            s = failure(ZP_ERR_CANNOT_OPEN, "Cannot print on \"" + name + "\"");
    }
    if (!s.ok()) {
        AbortDoc(dcs.dc);
        // A failure whose code is 0 would read as success in status_, hence the substitute.
        status_ = s.code != 0 ? s.code : ZP_ERR_UNEXPECTED;
        raise(s);
    }
    if (EndDoc(dcs.dc) <= 0) {
        status_ = ZP_ERR_CANNOT_OPEN;
        raise(failure(ZP_ERR_CANNOT_OPEN, "Cannot deliver the print on \"" + name + "\""));
    }
    status_ = 0;
}

}  // namespace imgctl
