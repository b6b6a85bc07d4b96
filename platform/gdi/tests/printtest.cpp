/*
 * Gives the printing tests a private scratch environment and turns the output of command-line PDF
 * tools into pixels and page sizes. A global gtest environment creates the folder that scratch()
 * and freshFolder() build on, so their paths hold only between its SetUp and TearDown. Rendering
 * passes through render, which has run start pdftoppm and then samples the image bytes it returns;
 * pdfPageSizes parses pdfinfo's text in the same way. Tool failures are recorded as gtest
 * expectations and do not stop the caller.
 */
#include "printtest.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

// Handed to each spawned program, so the variables set in SetUp reach it too.
extern char** environ;

namespace printtest {

using namespace win;

const PrinterQueue kQueues[2] = {
    {kMono, "Test Mono Laser", "lsb/usr/test/mono-test.ppd", nullptr, FALSE, 50, 50, 2159, 2794,
     TRUE},
    {kColour, "Test Colour Inkjet", "drv:///test.drv/colour-test.ppd", nullptr, TRUE, 40, 40, 2159,
     2794, FALSE},
};

void useFakeQueues() {
    ASSERT_TRUE(SetPrinterQueues(kQueues, 2));
}

namespace {

// Empty until SetUp has made the folder; TearDown relies on that to know whether there is anything
// to remove.
std::string& folder() {
    static std::string f;
    return f;
}

class PrintEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        std::string base = std::filesystem::temp_directory_path() / "qvprint-XXXXXX";
        // mkdtemp replaces the six X's in place, so base holds the real name afterwards. On
        // failure the assertion leaves SetUp with folder() still empty.
        ASSERT_NE(mkdtemp(base.data()), nullptr);
        folder() = base;
        for (const char* sub : {"home", "config", "windows"})
            std::filesystem::create_directories(base + "/" + sub);
        setenv("HOME", (base + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
        setenv("QV_WINDOWS_DIR", (base + "/windows").c_str(), 1);
        setenv("CUPS_SERVER", (base + "/no-server.sock").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // PRINTER and LPDEST can name a default queue for CUPS, so values from the caller's shell
        // must not reach the tests.
        unsetenv("PRINTER");
        unsetenv("LPDEST");
        useFakeQueues();
    }
    void TearDown() override {
        std::error_code ec;
        if (!folder().empty()) std::filesystem::remove_all(folder(), ec);
    }
};

// Registered during static initialisation, before the tests run; gtest owns and deletes the
// object.
const auto* environment = ::testing::AddGlobalTestEnvironment(new PrintEnvironment);

// The value after a PNM header's fields (magic, width, height, maximum).
size_t pnmHeader(const std::string& bytes, int* width, int* height) {
    std::istringstream in(bytes);
    std::string magic;
    int maxval = 0;
    in >> magic >> *width >> *height >> maxval;
    EXPECT_EQ(maxval, 255);
    // The stream stops just after the maximum, and one whitespace byte separates it from the
    // pixels. For "P6\n4 2\n255\n" it stands at 10 and the pixels start at 11.
    return size_t(in.tellg()) + 1;
}

}  // namespace

gditest::DibSpec dibSpec(int width, int height, int bitCount, std::vector<COLORREF> colours) {
    gditest::DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bitCount = bitCount;
    spec.colours = std::move(colours);
    return spec;
}

const std::string& scratch() {
    return folder();
}

std::string freshFolder(const std::string& name) {
    std::string path = folder() + "/" + name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

std::vector<std::string> folderEntries(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path))
        names.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so tests could not compare the list without this.
    std::sort(names.begin(), names.end());
    return names;
}

bool exists(const std::string& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::string run(const std::vector<std::string>& argv, int* status) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed, or read would never see the end of the output.
    close(fds[1]);
    std::string out;
    char chunk[65536];
    // Drains the pipe before waiting: a child with more output than the pipe holds would block and
    // never exit.
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) out.append(chunk, size_t(n));
    close(fds[0]);
    *status = -1;
    // pid is set only when the spawn succeeded; otherwise *status stays -1. The value is waitpid's
    // encoded one, 0 for a normal exit with code 0.
    if (spawned == 0) waitpid(pid, status, 0);
    return out;
}

namespace {

Raster render(const std::string& pdf, int page, int dpi, const Area* area, bool colour, int scale) {
    std::vector<std::string> argv = {"pdftoppm",           "-f", std::to_string(page),       "-l",
                                     std::to_string(page), "-r", std::to_string(dpi * scale)};
    if (area) {
        for (const auto& [flag, value] :
             {std::pair{"-x", area->x}, std::pair{"-y", area->y}, std::pair{"-W", area->width},
              std::pair{"-H", area->height}}) {
            argv.push_back(flag);
            // The area is in raster pixels but pdftoppm crops in rendered ones: at scale 4, x = 10
            // becomes 40.
            argv.push_back(std::to_string(value * scale));
        }
    }
    if (!colour) argv.push_back("-gray");
    argv.push_back(pdf);
    int status;
    const std::string bytes = run(argv, &status);
    EXPECT_EQ(status, 0) << "pdftoppm failed";
    Raster r;
    int w = 0, h = 0;
    if (bytes.size() < 2) return r;
    const size_t start = pnmHeader(bytes, &w, &h);
    const size_t channels = colour ? 3 : 1;
    if (bytes.size() < start + size_t(w) * h * channels) {
        ADD_FAILURE() << "short pdftoppm output";
        return r;
    }
    r.width = w / scale;
    r.height = h / scale;
    for (int y = 0; y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x) {
            // At scale 4, raster column 3 covers rendered columns 12 to 15 and is read at 3 * 4 +
            // 2 = 14.
            const size_t at =
                start +
                (size_t(y * scale + scale / 2) * w + size_t(x * scale + scale / 2)) * channels;
            const auto v = [&](size_t i) { return BYTE(bytes[at + i]); };
            r.pixels.push_back(colour ? RGB(v(0), v(1), v(2)) : RGB(v(0), v(0), v(0)));
        }
    }
    return r;
}

}  // namespace

Raster renderPage(const std::string& pdf, int page, int dpi, bool colour, int scale) {
    return render(pdf, page, dpi, nullptr, colour, scale);
}

Raster renderArea(const std::string& pdf, int page, int dpi, const Area& area, bool colour,
                  int scale) {
    return render(pdf, page, dpi, &area, colour, scale);
}

std::vector<std::pair<double, double>> pdfPageSizes(const std::string& pdf) {
    int status;
    const std::string out = run({"pdfinfo", "-f", "1", "-l", "9999", pdf}, &status);
    EXPECT_EQ(status, 0) << "pdfinfo failed";
    std::vector<std::pair<double, double>> sizes;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        int page;
        double w, h;
        // Only the per-page size lines yield all three values; others, such as "Pages:", stop
        // matching earlier.
        if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf pts", &page, &w, &h) == 3)
            sizes.emplace_back(w, h);
    }
    return sizes;
}

}  // namespace printtest
