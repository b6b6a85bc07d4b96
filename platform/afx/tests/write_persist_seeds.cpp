// Writes the seed corpus of the property-stream fuzz target: streams of
// every kind, refused ones among them.
#include <afx/propexchange.h>
#include <win/gdiobj.h>

#include <cstdio>
#include <fstream>
#include <string>

using namespace afx;

namespace {

// Builds one property set in memory, serializes it with writePropStream, and saves that stream and
// several variants as separate files in the folder named on the command line. The variants come
// either from changing the contents before serializing or from damaging a copy of the finished
// bytes.
StoredProp plain(PropKind kind) {
    StoredProp p;
    p.kind = kind;
    return p;
}

// Binary mode keeps newline bytes from being translated; the temporary stream closes the file when
// the statement ends. The folder must already exist, as ofstream creates none.
void write(const std::string& folder, const char* name, const std::string& bytes) {
    std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    PropStreamContents all;
    all.version = 0x00010000;
    StoredProp b = plain(PropKind::Bool);
    b.b = true;
    StoredProp s = plain(PropKind::Short);
    s.i = -2;
    StoredProp l = plain(PropKind::Long);
    l.i = 123456;
    StoredProp f = plain(PropKind::Float);
    f.f = 0.75f;
    StoredProp c = plain(PropKind::Color);
    c.i = 0x80000005;
    StoredProp t = plain(PropKind::String);
    t.text = "Caption \xE9";
    StoredProp pic = plain(PropKind::Picture);
    pic.pictureType = 1;
    pic.width = 3;
    pic.height = 2;
    pic.bitsPixel = 32;
    // 3 pixels * 4 bytes * 2 rows = 24 bytes.
    pic.bits.assign(24, 0x7F);
    StoredProp mono = plain(PropKind::Picture);
    mono.pictureType = 1;
    mono.width = 9;
    mono.height = 2;
    mono.bitsPixel = 1;
    // 9 one-bit pixels need 2 bytes, padded here to 4 per row; 2 rows make 8.
    mono.bits.assign(8, 0xA5);
    StoredProp font = plain(PropKind::Font);
    font.text = "Arial";
    font.fontSize = 120000;
    font.weight = 700;
    font.fontFlags = 3;
    all.props = {{"Flag", b},    {"Level", s},   {"Count", l},   {"Ratio", f},  {"Tint", c},
                 {"Caption", t}, {"Stamp", pic}, {"Font", font}, {"Mono", mono}};
    const std::string whole = writePropStream(all);
    write(folder, "every-kind", whole);
    PropStreamContents empty;
    empty.version = 0x00010000;
    write(folder, "empty", writePropStream(empty));
    PropStreamContents newer = all;
    newer.version = 0x00020000;
    write(folder, "newer-version", writePropStream(newer));
    write(folder, "cut", whole.substr(0, whole.size() / 2));
    std::string beyond = whole;
    // Patches a fixed offset in the serialized bytes, so it depends on the layout writePropStream
    // emits.
    beyond[8] = static_cast<char>(beyond[8] + 4);
    write(folder, "length-beyond", beyond);
    std::string kind = whole;
    kind[16] = 9;
    write(folder, "unknown-kind", kind);
    return 0;
}
