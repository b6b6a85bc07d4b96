// The path and type helpers and the sidecar's name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "workspace/opendialog.h"
#include "workspace/sidecar.h"

namespace {

using namespace qvimage;

// Checks the text work behind opening an image: a path gives a type, the type shapes the name of
// its sidecar, and the files in the folder decide which sidecar is read or written. The path tests
// and the plain sidecar name use paths that need not exist. SidecarFolder makes real files,
// because the answers of SidecarToRead and SidecarToWrite depend on what lies beside the image.
TEST(PathHelpers, GetFileType) {
    const std::pair<const char*, const char*> rows[] = {
        {"a.JPEG", "JPG"},
        {"a.jpe", "JPG"},
        {"a.tiff", "TIF"},
        {"a.html", ""},
        {"a.xyz", "XYZ"},
        {"abc", "ABC"},
        {"/data/scan.zwf", "ZWF"},
        {"x.Tif", "TIF"},
        {"a.jpeg2", ""},
        {"a.b", ""},
        {"", ""},
    };
    for (const auto& [path, type] : rows) EXPECT_EQ(GetFileType(path), type) << path;
}

TEST(PathHelpers, FindLastSeparator) {
    struct Row {
        const char* text;
        int16_t start, pathMode, found, startAfter;
    };
    // Positions count from 1 and 0 means not found. Mode -1 looks for either slash, mode 0 for a
    // dot. A start of 0 means the end of the text and is replaced by its length: in the first row
    // 0 becomes 8 and the backslash is found at 7.
    const Row rows[] = {
        {"C:\\a.b\\c", 0, -1, 7, 8},
        {"C:\\a.b\\c", 0, 0, 5, 8},
        {"C:/a.b/c", 0, -1, 7, 8},
        {"C:\\a.b\\c", 6, -1, 3, 6},
        {"C:\\a.b\\c", 4, 0, 0, 4},
        {"abc", 0, -1, 0, 3},
        {"", 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        int16_t start = r.start;
        EXPECT_EQ(FindLastSeparator(r.text, start, r.pathMode), r.found) << r.text << r.start;
        EXPECT_EQ(start, r.startAfter) << r.text;
    }
}

TEST(PathHelpers, SplitPathKeepsTheName) {
    const std::tuple<const char*, const char*, const char*> rows[] = {
        {"/data/MY SCAN.TIF", "/data", "MY SCAN.TIF"},
        {"C:\\SCANS\\REPORT.TIF", "C:\\SCANS", "REPORT.TIF"},
        {"/a\\b/c.tif", "/a\\b", "c.tif"},
        {"/Pic.bmp", "", "Pic.bmp"},
        {"name.tif", "", "name.tif"},
        {"", "", ""},
    };
    for (const auto& [path, dir, name] : rows) {
        // Filled beforehand, so an empty part passes only if SplitPath clears its output.
        std::string d = "x", n = "y";
        SplitPath(path, d, n);
        EXPECT_EQ(d, dir) << path;
        EXPECT_EQ(n, name) << path;
    }
}

TEST(Sidecar, PlainNamesByTheTypesLength) {
    // The type's length is cut from the end, not the extension's: "JPG" takes "peg" off
    // "Pic.jpeg", and "mkp" after the remaining "Pic.j" gives "Pic.jmkp".
    EXPECT_EQ(SidecarName("/d/Pic.jpeg", "JPG"), "/d/Pic.jmkp");
    EXPECT_EQ(SidecarName("/d/scan.zwf", "ZWF"), "/d/scan.mkp");
    EXPECT_EQ(SidecarName("/d/a.b.gif", "GIF"), "/d/a.b.mkp");
}

class SidecarFolder : public ::testing::Test {
  protected:
    SidecarFolder() {
        char pattern[] = "/tmp/qvsc-XXXXXX";
        // mkdtemp writes the folder's final name over the X characters, so the pattern has to be a
        // writable array.
        dir_ = mkdtemp(pattern);
    }
    ~SidecarFolder() override { std::filesystem::remove_all(dir_); }
    std::string touch(const std::string& name) {
        std::ofstream(dir_ + "/" + name) << "x";
        return dir_ + "/" + name;
    }
    std::string dir_;
};

TEST_F(SidecarFolder, AloneTheFileUsesThePlainName) {
    const std::string jpeg = touch("Pic.jpeg");
    touch("Pic.tif");  // not drawn by the program: no layer of its own
    touch("Other.bmp");
    EXPECT_EQ(SidecarToRead(jpeg, "JPG"), dir_ + "/Pic.jmkp");
    EXPECT_EQ(SidecarToWrite(jpeg, "JPG"), dir_ + "/Pic.jmkp");
    const std::string zwf = touch("scan.zwf");
    EXPECT_EQ(SidecarToWrite(zwf, "ZWF"), dir_ + "/scan.mkp");
}

TEST_F(SidecarFolder, SiblingsSharingTheNameKeepTheirOwn) {
    const std::string bmp = touch("Pic.bmp");
    const std::string jpg = touch("Pic.jpg");
    touch("Pic.mkp");
    // The shared file is read while the own one does not exist, never written.
    EXPECT_EQ(SidecarToRead(bmp, "BMP"), dir_ + "/Pic.mkp");
    // Both images would share "Pic.mkp", so the whole file name is kept before ".mkp".
    EXPECT_EQ(SidecarToWrite(bmp, "BMP"), dir_ + "/Pic.bmp.mkp");
    EXPECT_EQ(SidecarToWrite(jpg, "JPG"), dir_ + "/Pic.jpg.mkp");
    touch("Pic.bmp.mkp");
    EXPECT_EQ(SidecarToRead(bmp, "BMP"), dir_ + "/Pic.bmp.mkp");
    EXPECT_EQ(SidecarToRead(jpg, "JPG"), dir_ + "/Pic.mkp");
}

}  // namespace
