// Helpers of the printing tests. Before any test runs, HOME, XDG_CONFIG_HOME
// and QV_WINDOWS_DIR point into a scratch folder (so the documents folder is
// scratch()/home/Documents and WIN.INI lies in scratch()/windows), the print
// server is a socket that does not exist, and the queues are the fake list
// below; the folder is removed at the end.
#pragma once

#include <win/gdi.h>
#include <win/print.h>
#include <win/printqueue.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gditest.h"

namespace printtest {

// The fake queues: a black-and-white one at 50 dpi and a colour one at 40
// dpi, both US letter and both making PDF files; the mono one is the default.
inline constexpr char kMono[] = "Mono Test";
inline constexpr char kColour[] = "Colour Test";
extern const win::PrinterQueue kQueues[2];
// Sets them (again).
void useFakeQueues();

// A DIB format without a colour table, or with one.
gditest::DibSpec dibSpec(int width, int height, int bitCount,
                         std::vector<win::COLORREF> colours = {});

const std::string& scratch();
// A new empty folder in the scratch folder.
std::string freshFolder(const std::string& name);
// The names in a folder, sorted.
std::vector<std::string> folderEntries(const std::string& folder);
bool exists(const std::string& path);

// Runs a program (no shell) and answers its standard output; exit status in
// *status.
std::string run(const std::vector<std::string>& argv, int* status);

// A page of a PDF file rendered by pdftoppm in grey or colour at `scale`
// times the raster's dpi: each raster pixel is read at the centre of its
// block. pdftoppm smooths images it enlarges less than four times, so
// scale 4 reads the raster back exactly.
struct Raster {
    int width = 0, height = 0;
    std::vector<win::COLORREF> pixels;
};
Raster renderPage(const std::string& pdf, int page, int dpi, bool colour, int scale = 4);
// Only the raster pixels [x, x + width) x [y, y + height) of the page.
struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};
Raster renderArea(const std::string& pdf, int page, int dpi, const Area& area, bool colour = true,
                  int scale = 4);

// Page sizes in points as pdfinfo reports them.
std::vector<std::pair<double, double>> pdfPageSizes(const std::string& pdf);

}  // namespace printtest
