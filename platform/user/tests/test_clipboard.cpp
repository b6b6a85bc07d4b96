// The clipboard over QClipboard: our DIBs, texts and private blocks as other
// programs read them, theirs as we read them (through the DIB checks), who
// may open it, and the blocks it holds.
#include <win/clipboard.h>
#include <win/clipconvert.h>
#include <win/dib.h>
#include <win/memory.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <cstring>
#include <string>

#include "clipboard_internal.h"
#include "user_test.h"

using namespace win;

namespace {

QClipboard* qt() {
    return QGuiApplication::clipboard();
}

// A block of exactly the string's bytes, with no terminator added. The caller owns it until
// SetClipboardData accepts it.
HGLOBAL blockOf(const std::string& bytes) {
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes.size());
    std::memcpy(GlobalLock(mem), bytes.data(), bytes.size());
    GlobalUnlock(mem);
    return mem;
}

std::string bytesOf(HANDLE h) {
    HGLOBAL mem(h.value);
    const char* p = static_cast<const char*>(GlobalLock(mem));
    // A freed or invalid handle gives this text instead of a crash, so a comparison fails with a
    // readable message.
    if (p == nullptr) return "<no block>";
    // Takes the whole block by its size, zero bytes included.
    std::string out(p, GlobalSize(mem));
    GlobalUnlock(mem);
    return out;
}

// A 24-bit bottom-up DIB whose pixel (x, y) is (x, y, x ^ y) as RGB.
HGLOBAL patternDib(int width, int height) {
    PackedDibFormat f;
    f.width = width;
    f.height = height;
    f.bitCount = 24;
    HGLOBAL mem = CreatePackedDib(f);
    PackedDib dib;
    EXPECT_TRUE(LockPackedDib(mem, DIB_RGB_COLORS, &dib));
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up: with a height of 4, y = 0 is stored row 3. rowBytes includes
        // the padding to a multiple of four bytes.
        auto* row = static_cast<uint8_t*>(dib.bits) + size_t(height - 1 - y) * dib.layout.rowBytes;
        for (int x = 0; x < width; ++x) {
            // Stored as blue, green, red. Values wrap at 256, so y = 300 gives 44, which
            // patternPixel matches with its masks.
            row[3 * x + 0] = uint8_t(x ^ y);
            row[3 * x + 1] = uint8_t(y);
            row[3 * x + 2] = uint8_t(x);
        }
    }
    GlobalUnlock(mem);
    return mem;
}

QRgb patternPixel(int x, int y) {
    return qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF);
}

// Sets one format as the only data, from a window.
void put(HWND owner, UINT format, HANDLE data) {
    ASSERT_TRUE(OpenClipboard(owner));
    ASSERT_TRUE(EmptyClipboard());
    // Success returns the handle passed in, and from then on the clipboard owns the block.
    EXPECT_EQ(SetClipboardData(format, data), data);
    ASSERT_TRUE(CloseClipboard());
}

HANDLE take(UINT format) {
    // Leaves the clipboard open on return, so the handle stays valid for the caller to look at.
    // The caller closes it, or TearDown does; a second take() needs a close in between only if a
    // window holds it.
    EXPECT_TRUE(OpenClipboard(HWND()));
    HANDLE h = GetClipboardData(format);
    return h;
}

class Clipboard : public usertest::UserTest {
  protected:
    void SetUp() override {
        UserTest::SetUp();
        // Two windows, so that one can hold the clipboard while the other tries. Clearing Qt's
        // clipboard removes what an earlier test left.
        owner = keep(usertest::messageWindow());
        other = keep(usertest::messageWindow());
        qt()->clear();
    }
    void TearDown() override {
        // Some tests end with the clipboard open after take(). The result is ignored, because it
        // fails when the test has closed it already.
        CloseClipboard();
        UserTest::TearDown();
    }
    HWND owner, other;
};

TEST_F(Clipboard, ADibReadsBackAsTheSameImageAndBlock) {
    HGLOBAL dib = patternDib(200, 400);
    const std::string bytes = bytesOf(dib);
    put(owner, CF_DIB, dib);

    const QImage image = qt()->image();
    ASSERT_EQ(image.size(), QSize(200, 400));
    // Mismatches are counted, so a broken conversion gives one failure and not up to 80,000.
    int wrong = 0;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 200; ++x) wrong += image.pixel(x, y) != patternPixel(x, y);
    }
    EXPECT_EQ(wrong, 0);
    const QMimeData* data = qt()->mimeData();
    ASSERT_TRUE(data->hasFormat("image/png") && data->hasFormat("image/bmp"));
    QImage png;
    EXPECT_TRUE(png.loadFromData(data->data("image/png"), "PNG"));
    EXPECT_EQ(png.convertToFormat(QImage::Format_RGB32),
              image.convertToFormat(QImage::Format_RGB32));
    // The BMP holds the block as it is.
    HGLOBAL fromBmp = user::intakeClipboardData(*data, CF_DIB, "");
    // The block made from the BMP is the test's own and is freed here, unlike one from
    // GetClipboardData.
    EXPECT_EQ(bytesOf(fromBmp), bytes);
    GlobalFree(fromBmp);

    // Our own data comes back as the very handle that was set, not as a copy. The clipboard is
    // still open for the next line.
    EXPECT_EQ(take(CF_DIB), HANDLE(dib));
    EXPECT_EQ(bytesOf(GetClipboardData(CF_DIB)), bytes);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
}

TEST_F(Clipboard, ItsBlocksAreFreedByTheClipboardOnly) {
    HGLOBAL first = blockOf("first");
    put(owner, CF_TEXT, first);
    // GlobalFree returns the handle when it fails and null when it succeeds, so this checks a
    // refusal. The size of 5 afterwards shows the block is still there.
    EXPECT_EQ(GlobalFree(first), first);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(GlobalSize(first), 5u);

    // Replacing the format frees the block before; emptying frees the rest.
    HGLOBAL second = blockOf("second");
    // Opened without emptying, so that setting CF_TEXT again has to replace the first block.
    // GlobalLock failing on a handle is the sign that its block was freed.
    ASSERT_TRUE(OpenClipboard(owner));
    EXPECT_EQ(SetClipboardData(CF_TEXT, second), HANDLE(second));
    EXPECT_FALSE(GlobalLock(first));
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_FALSE(GlobalLock(second));
    EXPECT_FALSE(GetClipboardData(CF_TEXT));
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
}

TEST_F(Clipboard, AnotherProgramsImageReadsAsADib) {
    HGLOBAL ours = blockOf("ours");
    put(owner, CF_TEXT, ours);
    QImage image(30, 20, QImage::Format_RGB32);
    for (int y = 0; y < 20; ++y) {
        // The factors keep the colours within a byte: the largest are 29 * 7 = 203 and 19 * 11 =
        // 209.
        for (int x = 0; x < 30; ++x) image.setPixel(x, y, patternPixel(x * 7, y * 11));
    }
    qt()->setImage(image);  // another program's data replaces ours
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    HANDLE h = take(CF_DIB);
    EXPECT_FALSE(GlobalLock(ours));  // let go of
    PackedDib dib;
    ASSERT_TRUE(LockPackedDib(HGLOBAL(h.value), DIB_RGB_COLORS, &dib));
    EXPECT_EQ(dib.layout.width, 30);
    EXPECT_EQ(dib.layout.height, 20);
    EXPECT_EQ(dib.layout.bitCount, 24);
    int wrong = 0;
    for (int y = 0; y < 20; ++y) {
        const auto* row =
            static_cast<const uint8_t*>(dib.bits) + size_t(19 - y) * dib.layout.rowBytes;
        for (int x = 0; x < 30; ++x) {
            // The DIB's blue, green, red bytes are put back in order; qRgb is opaque, as is a
            // pixel of an RGB32 image.
            wrong += qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]) != image.pixel(x, y);
        }
    }
    EXPECT_EQ(wrong, 0);
    GlobalUnlock(HGLOBAL(h.value));
    EXPECT_EQ(GetClipboardData(CF_DIB), h);  // the same block while open
    // Refused, as for a block of our own: the clipboard owns what it made from foreign data too.
    EXPECT_EQ(GlobalFree(HGLOBAL(h.value)), HGLOBAL(h.value));
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(GlobalLock(HGLOBAL(h.value)));  // freed with the close

    // PNG bytes alone read the same way.
    auto* png = new QMimeData;
    // Offers only image/png, so the DIB can't come from another image type. setMimeData takes
    // ownership of the QMimeData.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    png->setData("image/png", bytes);
    qt()->setMimeData(png);
    h = take(CF_DIB);
    ASSERT_TRUE(LockPackedDib(HGLOBAL(h.value), DIB_RGB_COLORS, &dib));
    EXPECT_EQ(dib.layout.width, 30);
    GlobalUnlock(HGLOBAL(h.value));
}

// BMP data from another program, each with one fault in its header.
TEST_F(Clipboard, BadBmpDataReadsAsNothing) {
    HGLOBAL good = patternDib(8, 4);
    const QByteArray goodFile = [&] {
        std::string b = bytesOf(good);
        return user::bmpFile(b.data(), b.size());
    }();
    GlobalFree(good);
    // Copies the good file and overwrites one field, low byte first: 7 in two bytes becomes 07 00.
    // The file header takes 14 bytes, so 14 + n is offset n of the BITMAPINFOHEADER, while offset
    // 10 is the file header's own offset to the pixels.
    auto patched = [&](size_t offset, uint32_t value, int bytes) {
        QByteArray f = goodFile;
        for (int i = 0; i < bytes; ++i) f[qsizetype(offset + i)] = char(value >> (8 * i));
        return f;
    };
    // The good picture is 8 x 4 at 24 bits: rows of 24 bytes, 96 bytes of pixels. One byte less
    // leaves 95, and a height of 0x4000 would need 393,216.
    const QByteArray cases[] = {
        patched(14 + 32, 0x80000000u, 4),    // 2^31 colours
        patched(14 + 4, uint32_t(-8), 4),    // negative width
        patched(14 + 14, 7, 2),              // 7 bits per pixel
        goodFile.left(goodFile.size() - 1),  // more pixels than bytes
        patched(14 + 8, 0x4000, 4),          // a height past the bytes
        patched(10, 0xFFFFFFF0u, 4),         // pixels past the end
        goodFile.left(20),
    };
    for (const QByteArray& file : cases) {
        auto* data = new QMimeData;
        data->setData("image/bmp", file);
        qt()->setMimeData(data);
        // The format counts as available because the type is offered; the bytes are judged only
        // when they are read, which then gives null.
        EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
        EXPECT_FALSE(take(CF_DIB));
        CloseClipboard();
    }
    // The unpatched file does read, so the failures above come from the patches and not from the
    // way the data is offered.
    auto* data = new QMimeData;
    data->setData("image/bmp", goodFile);
    qt()->setMimeData(data);
    EXPECT_TRUE(take(CF_DIB));
}

TEST_F(Clipboard, APrivateFormatRoundTripsByteForByte) {
    const UINT format = RegisterClipboardFormatA("Calvisto Markpen Toolkit");
    // Registered formats have numbers from 0xC000 up. Names that differ only in letter case share
    // one number, and an empty name gives 0.
    EXPECT_GE(format, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormatA("CALVISTO MARKPEN TOOLKIT"), format);
    EXPECT_EQ(RegisterClipboardFormatA("calvisto markpen toolkit"), format);
    EXPECT_NE(RegisterClipboardFormatA("Another Format"), format);
    EXPECT_EQ(RegisterClipboardFormatA(""), 0u);

    std::string block(300, '\0');
    // 37 is odd, so 300 steps go through all 256 byte values. Zero bytes are among them, starting
    // with the first, so a copy that stopped at a zero would show.
    for (size_t i = 0; i < block.size(); ++i) block[i] = char(i * 37);
    HGLOBAL mem = blockOf(block);
    put(owner, format, mem);
    EXPECT_TRUE(IsClipboardFormatAvailable(format));
    // The MIME type carries the name as it was first registered, not in the later spellings.
    const QByteArray offered =
        qt()->mimeData()->data("application/x-quorvane-Calvisto Markpen Toolkit");
    EXPECT_EQ(offered.toStdString(), block);

    // Another program's block, its type spelt in another letter case.
    auto* data = new QMimeData;
    data->setData("application/x-quorvane-CALVISTO markpen TOOLKIT",
                  QByteArray::fromStdString(block + "!"));
    qt()->setMimeData(data);
    HANDLE h = take(format);
    EXPECT_EQ(GlobalSize(HGLOBAL(h.value)), block.size() + 1);
    EXPECT_EQ(bytesOf(h), block + "!");
    // A registered format with no data on the clipboard reads as null.
    EXPECT_FALSE(GetClipboardData(RegisterClipboardFormatA("Another Format")));
}

TEST_F(Clipboard, TextGoesThroughTheCodePage) {
    // Ten bytes with a zero after the fifth: the text ends there and "tail" is not offered. The
    // literal is split because the 'e' would otherwise be read as part of the hex escape before
    // it.
    put(owner, CF_TEXT,
        blockOf(std::string("Gr\xFC\xDF"
                            "e\0tail",
                            10)));
    EXPECT_EQ(qt()->text(), QString::fromUtf8("Grüße"));
    qt()->setText(QString::fromUtf8("Caf\u00e9 \u20ac"));
    // In Windows-1252 the e with acute is E9 and the euro sign 80. The seven bytes are six
    // characters and the terminating zero, which counts in the block's size.
    EXPECT_EQ(bytesOf(take(CF_TEXT)), std::string("Caf\xE9 \x80", 7));
}

TEST_F(Clipboard, OneWindowAtATimeHasItOpen) {
    EXPECT_TRUE(OpenClipboard(owner));
    // The window that holds it may open it again, and openings aren't counted: the single close
    // below ends both, so the second close fails.
    EXPECT_TRUE(OpenClipboard(owner));
    EXPECT_FALSE(OpenClipboard(other));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Opening without a window is refused as well while a window holds it. An invalid window
    // handle gives an error of its own.
    EXPECT_FALSE(OpenClipboard(HWND()));
    EXPECT_FALSE(OpenClipboard(HWND(4321u)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    EXPECT_TRUE(OpenClipboard(other));
    EXPECT_TRUE(CloseClipboard());

    // A window that goes away no longer holds it.
    HWND gone = usertest::messageWindow();
    EXPECT_TRUE(OpenClipboard(gone));
    DestroyWindow(gone);
    EXPECT_TRUE(OpenClipboard(other));
    EXPECT_TRUE(CloseClipboard());

    // The plus turns each lambda into a plain function pointer, giving the list one element type.
    // The last error is reset before each call, so an earlier one can't pass for the expected one.
    for (auto call : {+[] { return EmptyClipboard(); },
                      +[] { return BOOL(SetClipboardData(CF_TEXT, HANDLE()).value); },
                      +[] { return BOOL(GetClipboardData(CF_TEXT).value); }}) {
        SetLastError(0);
        EXPECT_FALSE(call());
        EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    }
}

// Converters of GDI formats, as the metafile layer registers them.
struct FakeMetafiles {
    // Records each handle given to release, in order, so the test can tell when the clipboard lets
    // go of one.
    static inline std::vector<uint32_t> released;
    static BOOL accept(UINT, HANDLE h) noexcept { return h.value == 0x5000 || h.value == 0x5001; }
    static void render(UINT, HANDLE, ClipboardEmit out, void* context) noexcept {
        out(context, "image/svg+xml", "<svg/>", 6);
    }
    static void release(UINT, HANDLE h) noexcept { released.push_back(h.value); }
};
const ClipboardConverter kFakeConverter{FakeMetafiles::accept, FakeMetafiles::render,
                                        FakeMetafiles::release};

TEST_F(Clipboard, MetafileFormatsTakeTheirConverters) {
    ASSERT_TRUE(OpenClipboard(owner));
    EXPECT_TRUE(EmptyClipboard());
    // Without a converter the handle is refused, even one that the fake converter accepts further
    // down.
    EXPECT_FALSE(SetClipboardData(CF_ENHMETAFILE, HANDLE(0x5000u)));
    EXPECT_FALSE(SetClipboardData(CF_BITMAP, HANDLE(0x5000u)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(SetClipboardData(CF_DIB, HANDLE(0x5000u)));  // not a block

    ASSERT_TRUE(SetClipboardConverter(CF_ENHMETAFILE, &kFakeConverter));
    // With the converter set, its accept function decides: 0x6000 is refused, 0x5000 and 0x5001
    // are taken.
    EXPECT_FALSE(SetClipboardData(CF_ENHMETAFILE, HANDLE(0x6000u)));
    EXPECT_EQ(SetClipboardData(CF_ENHMETAFILE, HANDLE(0x5000u)), HANDLE(0x5000u));
    EXPECT_EQ(SetClipboardData(CF_ENHMETAFILE, HANDLE(0x5001u)), HANDLE(0x5001u));
    // Replacing the data releases the old handle at once; 0x5001 stays until the clipboard is
    // emptied below.
    EXPECT_EQ(FakeMetafiles::released, (std::vector<uint32_t>{0x5000}));
    EXPECT_TRUE(CloseClipboard());
    // The bytes that render emitted are offered under the type it named.
    EXPECT_EQ(qt()->mimeData()->data("image/svg+xml"), QByteArray("<svg/>"));
    EXPECT_TRUE(OpenClipboard(owner));
    EXPECT_EQ(GetClipboardData(CF_ENHMETAFILE), HANDLE(0x5001u));
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_EQ(FakeMetafiles::released, (std::vector<uint32_t>{0x5000, 0x5001}));
    EXPECT_TRUE(CloseClipboard());
    // The registration isn't tied to the fixture, so it is removed here to keep it from later
    // tests.
    SetClipboardConverter(CF_ENHMETAFILE, nullptr);
}

}  // namespace
