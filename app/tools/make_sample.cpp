// Writes the sample document that ./run.sh opens when it is given no file:
// a TIFF of three pages, two pages of text and a colour page, through the
// project's own file-format module.
//
//   qvimage_make_sample FILE
#include <zfile/zfile.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kWidth = 850, kHeight = 1100, kDpi = 100;  // US Letter

int32_t readFile(void* f, void* buffer, int32_t count) {
    return int32_t(std::fread(buffer, 1, size_t(count), static_cast<FILE*>(f)));
}
int32_t writeFile(void* f, const void* buffer, int32_t count) {
    return int32_t(std::fwrite(buffer, 1, size_t(count), static_cast<FILE*>(f)));
}
int64_t seekFile(void* f, int64_t offset) {
    return std::fseek(static_cast<FILE*>(f), long(offset), SEEK_SET) == 0 ? offset : -1;
}
int64_t lengthOf(void* f) {
    FILE* file = static_cast<FILE*>(f);
    const long at = std::ftell(file);
    std::fseek(file, 0, SEEK_END);
    const long end = std::ftell(file);
    std::fseek(file, at, SEEK_SET);
    return end;
}

QImage textPage(int number) {
    QImage page(kWidth, kHeight, QImage::Format_Grayscale8);
    page.fill(255);
    QPainter p(&page);
    QFont title = p.font();
    title.setPixelSize(28);
    title.setBold(true);
    p.setFont(title);
    p.drawText(80, 110, QString("Quorvane Imaging - sample page %1").arg(number));
    QFont body = p.font();
    body.setPixelSize(15);
    body.setBold(false);
    p.setFont(body);
    const char* words[] = {"scanned", "pages",     "are", "kept",     "as",     "images,",
                           "viewed,", "annotated", "and", "printed;", "this",   "text",
                           "is",      "drawn",     "by",  "the",      "sample", "tool."};
    int y = 170;
    for (int line = 0; y < kHeight - 90; ++line, y += 24) {
        QString text;
        for (int w = 0; w < 11; ++w) text += QString(words[(line * 7 + w * 3 + number) % 18]) + " ";
        p.drawText(80, y, text);
    }
    return page;
}

QImage colourPage() {
    QImage page(kWidth, kHeight, QImage::Format_RGB888);
    page.fill(Qt::white);
    QPainter p(&page);
    const QColor colours[] = {QColor(200, 30, 30),  QColor(30, 150, 60),  QColor(30, 60, 190),
                              QColor(230, 190, 20), QColor(140, 40, 160), QColor(20, 160, 170)};
    for (int i = 0; i < 6; ++i) p.fillRect(80 + i * 115, 160, 100, 700, colours[i]);
    p.setPen(Qt::black);
    QFont f = p.font();
    f.setPixelSize(28);
    p.setFont(f);
    p.drawText(80, 110, "Quorvane Imaging - colour page");
    return page;
}

bool writePage(int32_t inst, int32_t doc, const QImage& image, int32_t type) {
    ZF_IMAGEINFO_S info{};
    info.size = sizeof info;
    info.xDpi = info.yDpi = kDpi;
    info.width = image.width();
    info.height = image.height();
    info.type = type;
    const int32_t rowBytes = type == ZF_TYPE_RGB ? image.width() * 3 : image.width();
    int32_t img = 0, compression = ZF_OPTION_DEFAULT, quality = 0;
    if (ZF_AddPageStart(inst, doc, 0) != ZF_OK || ZF_AddImage(inst, doc, &info, &img) != ZF_OK ||
        ZF_ImageWriteStart(inst, doc, img, 0, rowBytes, &compression, &quality) != ZF_OK)
        return false;
    std::string row(size_t(rowBytes), '\0');
    bool ok = true;
    for (int y = 0; y < image.height() && ok; ++y) {
        std::memcpy(row.data(), image.constScanLine(y), size_t(rowBytes));
        ok = ZF_ImageWriteStrip(inst, doc, 1, row.data()) == ZF_OK;
    }
    ok = ZF_ImageWriteFinish(inst, doc) == ZF_OK && ok;
    return ZF_AddPageFinish(inst, doc) == ZF_OK && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qvimage_make_sample FILE\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::string target = argv[1], partial = target + ".part";
    FILE* file = std::fopen(partial.c_str(), "w+b");
    if (!file) return 1;
    ZF_TOKEN_S token{};
    token.size = sizeof token;
    token.stream = file;
    token.read = readFile;
    token.write = writeFile;
    token.seek = seekFile;
    token.length = lengthOf;
    int32_t inst = 0, doc = 0;
    bool ok = ZF_InitInstance(1, &inst) == ZF_OK &&
              ZF_CreateDocument(inst, &doc, ZF_FORMAT_TIFF, &token) == ZF_OK;
    ok = ok && writePage(inst, doc, textPage(1), ZF_TYPE_GREY8) &&
         writePage(inst, doc, textPage(2), ZF_TYPE_GREY8) &&
         writePage(inst, doc, colourPage(), ZF_TYPE_RGB);
    ok = ZF_CloseDocument(inst, doc) == ZF_OK && ok;
    ZF_EndInstance(inst);
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(partial.c_str(), target.c_str()) != 0) {
        std::remove(partial.c_str());
        std::fprintf(stderr, "qvimage_make_sample: could not write %s\n", target.c_str());
        return 1;
    }
    return 0;
}
