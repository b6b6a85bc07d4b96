// Writes the seed corpus of the store-file fuzz target: store files made by
// the store's own writer, one file each, into the folder named on the
// command line.
#include <win/codepage.h>
#include <win/registry.h>

#include <cstdio>
#include <string>
#include <vector>

#include "keytree.h"
#include "seed_files.h"
#include "storefile.h"

using namespace win;
using namespace win::detail;

namespace {

// Creates the key before the value, so a caller may name a path the tree does not hold yet. data
// goes in as raw bytes with its own length, which lets the seeds carry embedded zeros and sizes
// that do not fit the type.
void set(RegKey& root, const KeyPath& path, const std::string& name, DWORD type,
         const std::string& data) {
    applyChange(root, RegChange{RegChange::Kind::CreateKey, path, {}, 0, {}});
    applyChange(root, RegChange{RegChange::Kind::SetValue, path, name, type, data});
}

std::string settings() {
    RegKey root;
    const KeyPath key = {"Software", "Pellworth", "Quorvane Imaging", "Settings"};
    set(root, key, "WindowPosition", REG_SZ, "0,120,90,9600,7200");
    set(root, key, "OpenFileDirectory", REG_SZ, "C:\\SCANS");
    set(root, key, "FaxPrinter", REG_SZ, "(None)");
    std::string toolbar;
    // Builds 34 entries of 4 bytes, 136 bytes in all: -1 at five places, else 100 + k, so entry 4
    // holds 104.
    for (int k = 0; k < 34; ++k) {
        int32_t entry = k == 3 || k == 7 || k == 15 || k == 19 || k == 25 ? -1 : 100 + k;
        toolbar.append(reinterpret_cast<const char*>(&entry), 4);
    }
    set(root, key, "Toolbar", REG_BINARY, toolbar);
    set(root, {"Software", "Pellworth", "Quorvane Imaging", "Gamma Curves"}, "Soft", REG_SZ,
        "64,80,128,168,192,208");
    // A key without values, so the seed also has a key that only its CreateKey change brings in.
    applyChange(root,
                RegChange{RegChange::Kind::CreateKey,
                          {"Software", "Pellworth", "Quorvane Imaging", "Scanning", "Text Only"},
                          {},
                          0,
                          {}});
    return writeStoreText(root);
}

// Covers the unnamed value, empty data and a string with a stored terminator: the explicit length
// 14 keeps the zero after the 13 characters of the first value.
std::string classes() {
    RegKey root;
    set(root, {".GIF"}, "", REG_SZ, std::string("QV5.GIF.Image\0", 14));
    set(root, {".zwf", "ShellNew"}, "NullFile", REG_SZ, "");
    set(root, {"WangImage.EditCtrl.1", "ANNOTATION_TOOL_PALETTE", "TEXT_TOOL", "FONT_NAME"},
        "FONT_NAME", REG_SZ, "Arial");
    set(root, {"DSQOCX.DsqocxCtrl.1", "CLSID"}, "", REG_SZ,
        "{00000000-0000-0000-0000-000000000000}");
    return writeStoreText(root);
}

std::string oddBytes() {
    RegKey root;
    std::string every;
    // One string with each byte value from 0 to 255 once, so the writer meets zeros, control bytes
    // and bytes above ASCII in the data.
    for (int b = 0; b < 256; ++b) every.push_back(static_cast<char>(b));
    set(root, {"caf\xe9 100%", "O/i"}, "q\"uote\\back\t", REG_SZ, every);
    set(root, {}, "At root", REG_DWORD, std::string("\x2a\0\0\0", 4));
    set(root, {"types"}, "multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5));
    set(root, {"types"}, "expand", REG_EXPAND_SZ, "%HOME%\\x");
    set(root, {"types"}, "short dword", REG_DWORD, "\x01");
    set(root, {"types"}, "qword", 11, std::string("\x01\0\0\0\0\0\0\x80", 8));
    return writeStoreText(root);
}

// Builds and writes its tree while code page 932 is in force. The key's first name has a two-byte
// character ending in 0x5c, the backslash, and the data ends in 0x81, a lead byte with nothing
// after it.
std::string codePage932() {
    UINT old = SetACP(932);
    // When the code page cannot be set, the seed's content is empty.
    if (old == 0) return {};
    RegKey root;
    set(root, {"\x95\x5c", "\x8a\xbf"}, "\x8a\xbf", REG_SZ, std::string("\x82\x5c\xfd\x81", 4));
    std::string text = writeStoreText(root);
    // The code page belongs to the whole process, so the old one comes back as soon as the text is
    // written.
    SetACP(old);
    // The fuzz target reads inputs of odd length under code page 932.
    if (text.size() % 2 == 0) text.insert(kStoreHeader.size() + 1, "\n");
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::vector<kerneltest::SeedFile> seeds = {
        {"empty.reg", writeStoreText(RegKey{})},
        {"settings.reg", settings()},
        {"classes.reg", classes()},
        {"odd-bytes.reg", oddBytes()},
        {"cp932.reg", codePage932()},
    };
    return kerneltest::writeSeedFiles(argv[1], seeds) ? 0 : 1;
}
