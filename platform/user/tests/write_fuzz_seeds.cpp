// Writes the seed corpora of the window layer's fuzz targets into the two
// folders given: clipboard data of other programs (a form byte, then the
// bytes), menu templates and dialog templates.
#include <win/controls.h>
#include <win/dib.h>
#include <win/memory.h>
#include <win/module.h>

#include <QBuffer>
#include <QImage>
#include <cstdio>
#include <string>

#include "clipboard_internal.h"
#include "dialog_templates.h"
#include "menu_template_writer.h"

namespace {

bool writeFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// A BMP file of a small packed DIB whose bytes count up.
std::string bmp(win::LONG width, win::LONG height, win::WORD bits, win::DWORD header) {
    win::PackedDibFormat f;
    f.width = width;
    f.height = height;
    f.bitCount = bits;
    f.headerSize = header;
    win::HGLOBAL mem = win::CreatePackedDib(f);
    auto* p = static_cast<char*>(win::GlobalLock(mem));
    const size_t size = win::GlobalSize(mem);
    win::DibLayout layout;
    win::GetDibLayout(p, size, win::DIB_RGB_COLORS, &layout);
    for (size_t i = layout.headerSize; i < size; ++i) p[i] = char(i * 29);
    const QByteArray file = win::user::bmpFile(p, size);
    win::GlobalUnlock(mem);
    win::GlobalFree(mem);
    return file.toStdString();
}

std::string png() {
    QImage image(6, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) image.setPixel(x, y, qRgb(x * 40, y * 50, 128));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s clipboard-folder menu-folder dialog-folder\n", argv[0]);
        return 2;
    }
    const std::string clip = argv[1], menus = argv[2], dialogs = argv[3];
    const std::pair<const char*, std::string> clipSeeds[] = {
        {"bmp24", std::string(1, '\0') + bmp(5, 3, 24, 40)},
        {"bmp24-topdown", std::string(1, '\0') + bmp(4, -2, 24, 40)},
        {"bmp8", std::string(1, '\0') + bmp(7, 2, 8, 40)},
        {"bmp4", std::string(1, '\0') + bmp(9, 3, 4, 40)},
        {"bmp1", std::string(1, '\0') + bmp(17, 2, 1, 40)},
        {"core8", std::string(1, '\0') + bmp(3, 3, 8, 12)},
        {"png", std::string(1, '\1') + png()},
        {"both", std::string(1, '\2') + bmp(2, 2, 24, 40)},
        {"private", std::string(1, '\3') + std::string("\x00\x01\x00\x00\x9c\x5f\xa4\xd2", 8) +
                        std::string(40, '\0')},
        {"text", std::string(1, '\4') + "Caf\xc3\xa9 au lait"},
    };
    bool ok = true;
    for (const auto& [name, bytes] : clipSeeds) ok &= writeFile(clip + "/" + name, bytes);
    usertest::Template small;
    small.popup(win::MF_END, "&File").item(win::MF_CHECKED, 1, "&Open").item(win::MF_END, 0, "");
    ok &= writeFile(menus + "/viewer", usertest::viewerMenu());
    ok &= writeFile(menus + "/small", small.bytes());
    const auto bytesOf = [](const win::DialogTemplate& t) {
        return std::string(static_cast<const char*>(t.data()), t.size());
    };
    // A dialog of its own class with a caption and no font, controls named
    // by class and carrying creation data and an icon ordinal.
    static const unsigned char kCreationData[] = {6, 0, 1, 2, 3, 4};
    const win::DialogTemplate named(
        {win::WS_POPUP | win::WS_CAPTION, 10, 10, 120, 60, "Tools", nullptr, 8, 0, "ToolsDialog"},
        {{"msctls_progress32", 7, "", usertest::kChild, 4, 4, 100, 8},
         {"Static", 8, win::MAKEINTRESOURCEA(300), usertest::kChild | win::SS_ICON, 4, 20, 16, 16},
         {"ComboBox", 9, "", usertest::kChild | win::CBS_DROPDOWNLIST, 30, 20, 60, 50}});
    std::string withData = bytesOf(named);
    ok &= writeFile(dialogs + "/printing", bytesOf(usertest::printingTemplate()));
    ok &= writeFile(dialogs + "/find", bytesOf(usertest::findTemplate()));
    ok &= writeFile(dialogs + "/named", withData);
    // The last item's creation data in place of its empty count.
    withData.resize(withData.size() - 2);
    withData.append(reinterpret_cast<const char*>(kCreationData), sizeof kCreationData);
    ok &= writeFile(dialogs + "/creation-data", withData);
    return ok ? 0 : 1;
}
