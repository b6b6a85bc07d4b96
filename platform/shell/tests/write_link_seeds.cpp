// Writes the seed corpus of fuzz_shell_link: Windows shortcut files of each
// form the reader takes, one cut short, and desktop link entries.
#include <cstdio>
#include <string>
#include <vector>

#include "shortcut_writer.h"

// Exits with 2 unless given just the output folder, and with 1 at the first file it cannot open,
// leaving the earlier ones in place. The folder must exist, as fopen creates none.
int main(int argc, char** argv) {
    using shelltest::shortcutBytes;
    if (argc != 2) return 2;
    const auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    std::vector<uint8_t> cut = shortcutBytes({.localBasePath = "C:\\scans\\p.tif"});
    // The whole file has 76 + 61 + 4 = 141 bytes; half of that is 70, so the cut falls inside the
    // 76-byte header.
    cut.resize(cut.size() / 2);
    // Refused forms are seeds too: the name-only shortcut gives no path and app.desktop is not a
    // link. localhost.desktop joins mixed line ends, an escaped space, ".." and a second group in
    // one file.
    const std::pair<const char*, std::vector<uint8_t>> seeds[] = {
        {"relative.lnk", shortcutBytes({.relativePath = "..\\b.tif"})},
        {"relative-ansi.lnk", shortcutBytes({.relativePath = ".\\a b.tif", .unicode = false})},
        {"base.lnk", shortcutBytes({.localBasePath = "C:\\scans\\p.tif", .idListBytes = 20})},
        {"base-unicode.lnk", shortcutBytes({.localBasePath = "D:\\x\\y.tif",
                                            .unicodeBasePath = true,
                                            .name = "scan",
                                            .relativePath = "y.tif"})},
        {"name-only.lnk", shortcutBytes({.name = "nothing"})},
        {"cut.lnk", cut},
        {"link.desktop",
         text("[Desktop Entry]\nVersion=1.0\nType=Link\nName=a\nURL=file:///tmp/a%20b.tif\n")},
        {"localhost.desktop",
         text("# x\n[Desktop Entry]\r\nURL = file://localhost/a\\sb/../c.tif\r\nType=Link\r\n"
              "[Other]\nURL=file:///z\n")},
        {"app.desktop", text("[Desktop Entry]\nType=Application\nExec=true\n")},
    };
    for (const auto& [name, bytes] : seeds) {
        const std::string path = std::string(argv[1]) + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 1;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return 0;
}
