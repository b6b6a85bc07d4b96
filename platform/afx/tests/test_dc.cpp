// The framework's device-context classes and GDI-object wrappers: the
// output and attribute DCs, the window DCs, the metafile DC's display
// attribute DC, wrappers that delete their handles, and a font installed
// while windows hear of it.
#include <afx/dc.h>
#include <gtest/gtest.h>
#include <qvtest/private_font_config.h>
#include <win/user.h>
#include <win/winstate.h>

#include <QApplication>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

using namespace win;

// Drives the framework's DC and GDI-object wrappers and checks them with raw calls on the handles
// they hold. Reading `m_hDC` and `m_hAttribDC` separately shows which of the two a wrapper call
// reached. The tests share one font configuration, kept by the fixture, and the global `seen`,
// which the window procedure fills and each window test resets before it sends messages. `main`
// creates the `QApplication` before any test runs.
LOGFONTA logFont(const char* face, LONG height) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    // The structure starts zeroed and the last byte is never written, so a name that is too long
    // is cut but still terminated.
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

// Answers the face the font mapper chose, which can differ from the one asked for: Arial comes
// back as Liberation Sans.
std::string face(const afx::Dc& dc) {
    char name[64] = {};
    dc.GetTextFace(sizeof name, name);
    return name;
}

// Whether a DC's first 200 x 50 pixels have anything but white.
bool inked(HDC d) {
    constexpr int w = 200, h = 50;
    // The pixels are copied into a bitmap of our own, so the DC under test keeps whatever bitmap
    // it has selected.
    HDC screen = CreateScreenDC(1, 1, 24, 1);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bm = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bm);
    BitBlt(mem, 0, 0, w, h, d, 0, 0, SRCCOPY);
    // `GetDIBits` needs a bitmap that is not selected into a DC, so the old one goes back first.
    SelectObject(mem, old);
    BITMAPINFO info{};
    // A negative height asks for the rows from the top down.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<uint8_t> px(size_t(w) * 3 * h);  // rows of 600 bytes: no padding
    EXPECT_EQ(GetDIBits(mem, bm, 0, h, px.data(), &info, DIB_RGB_COLORS), h);
    DeleteDC(mem);
    DeleteObject(bm);
    DeleteDC(screen);
    for (uint8_t p : px)
        if (p != 0xFF) return true;
    return false;
}

class Framework : public ::testing::Test {
  protected:
    // Built once for the whole suite; the tests expect particular faces, so they must not depend
    // on the fonts of the machine.
    static void SetUpTestSuite() {
        fonts_ = new qvtest::PrivateFontConfig(qvtest::PrivateFontConfig::Liberation |
                                               qvtest::PrivateFontConfig::DejaVu);
    }
    static void TearDownTestSuite() { delete fonts_; }
    static qvtest::PrivateFontConfig* fonts_;
};
qvtest::PrivateFontConfig* Framework::fonts_ = nullptr;

TEST_F(Framework, DrawingGoesToTheOutputDcMeasuringToTheAttributeDc) {
    afx::Dc screen;
    // The output side is 64 pixels wide and the attribute DC below 200, so a width query tells
    // which DC answered.
    ASSERT_TRUE(screen.Attach(CreateScreenDC(64, 64, 24, 1)));
    afx::Dc dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(&screen));
    afx::Bitmap page;
    ASSERT_TRUE(page.CreateCompatibleBitmap(&screen, 200, 50));
    dc.SelectObject(&page);
    // A new bitmap has no dependable contents; starting from white makes every other colour count
    // as ink.
    dc.PatBlt(0, 0, 200, 50, WHITENESS);
    afx::Dc attribute;
    ASSERT_TRUE(attribute.Attach(CreateScreenDC(200, 50, 24, 1)));
    // From here the wrapper has two DCs. The page bitmap was selected before, so it belongs to the
    // output DC alone.
    dc.SetAttribDC(attribute.m_hAttribDC);

    afx::Font big, small;
    LOGFONTA lf = logFont("DejaVu Sans", -30);
    ASSERT_TRUE(big.CreateFontIndirect(&lf));
    lf.lfHeight = -10;
    ASSERT_TRUE(small.CreateFontIndirect(&lf));
    const HGDIOBJ first = dc.SelectObject(&big);
    EXPECT_EQ(first, GetStockObject(SYSTEM_FONT));
    // The old font comes from the attribute DC.
    SelectObject(dc.m_hDC, small.GetSafeHandle());
    // The raw call changed the output DC only. Had the wrapper passed on the output DC's old font,
    // `small` would come back here instead of `big`.
    EXPECT_EQ(dc.SelectObject(&big), big.GetSafeHandle());
    SelectObject(dc.m_hDC, small.GetSafeHandle());
    TEXTMETRICA tm{};
    ASSERT_TRUE(dc.GetTextMetrics(&tm));
    // A height of -30 asks for a character height, which is the cell height less internal leading.
    // The output DC's font would give 10.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 30);  // the attribute DC's font
    // Puts both DCs back on the same font before text is drawn and measured.
    dc.SelectObject(&big);

    dc.SetBkMode(TRANSPARENT);
    // A setting has to reach both DCs, or text would be measured in one state and drawn in
    // another.
    EXPECT_EQ(GetBkMode(dc.m_hDC), TRANSPARENT);
    EXPECT_EQ(GetBkMode(attribute.m_hDC), TRANSPARENT);
    EXPECT_EQ(dc.GetBkMode(), TRANSPARENT);
    ASSERT_TRUE(dc.TextOut(5, 5, "Ink", 3));
    // The output DC's bitmap has the ink; the attribute DC's surface not.
    EXPECT_TRUE(inked(dc.m_hDC));
    EXPECT_FALSE(inked(attribute.m_hDC));
    const SIZE s = dc.GetTextExtent("Ink", 3);
    SIZE direct{};
    GetTextExtentPointA(attribute.m_hDC, "Ink", 3, &direct);
    EXPECT_EQ(s.cx, direct.cx);
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 200);

    // Saved states of both.
    const int level = dc.SaveDC();
    EXPECT_GT(level, 0);
    dc.SetTextAlign(TA_BASELINE);
    // -1 undoes the latest save. The alignment was changed on both DCs, so both must be back at
    // `TA_TOP`.
    EXPECT_TRUE(dc.RestoreDC(-1));
    EXPECT_EQ(GetTextAlign(dc.m_hDC), TA_TOP);
    EXPECT_EQ(GetTextAlign(attribute.m_hDC), TA_TOP);

    // Takes the fonts out of both DCs while both are still attached; a font in use by a DC cannot
    // be deleted properly when its wrapper goes.
    dc.SelectStockObject(SYSTEM_FONT);
    dc.ReleaseAttribDC();
    // Without an attribute DC the width is that of the output side again, no longer 200.
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), GetDeviceCaps(screen.m_hDC, HORZRES));
}

TEST_F(Framework, WrappersDeleteTheirHandles) {
    // These raw handles outlive the wrappers in the block below, so their state can be tested
    // after the destructors have run.
    HGDIOBJ pen, font, kept;
    {
        afx::Pen p;
        ASSERT_TRUE(p.CreatePen(PS_DASH, 1, RGB(1, 2, 3)));
        EXPECT_FALSE(p.CreatePen(PS_SOLID, 1, 0));  // holds one already
        pen = p.GetSafeHandle();
        afx::Font f;
        const LOGFONTA lf = logFont("Arial", -12);
        ASSERT_TRUE(f.CreateFontIndirect(&lf));
        font = f.GetSafeHandle();
        LOGFONTA back{};
        EXPECT_EQ(f.GetObject(sizeof back, &back), int(sizeof back));
        afx::Brush b;
        ASSERT_TRUE(b.CreateHatchBrush(HS_CROSS, 0));
        // `Detach` takes the brush away from its wrapper, whose destructor then leaves it alone;
        // the test has to delete it itself.
        kept = b.Detach();
        afx::Rgn r, s, both;
        ASSERT_TRUE(r.CreateRectRgn(0, 0, 10, 10));
        ASSERT_TRUE(s.CreateRectRgn(5, 5, 20, 20));
        // `CombineRgn` writes into a region that exists already, so the target is created empty.
        ASSERT_TRUE(both.CreateRectRgn(0, 0, 0, 0));
        // The squares 0 to 10 and 5 to 20 overlap at a corner, so their union is no rectangle; its
        // bounding box reaches to 20.
        EXPECT_EQ(both.CombineRgn(&r, &s, RGN_OR), COMPLEXREGION);
        RECT box{};
        both.GetRgnBox(&box);
        EXPECT_EQ(box.right, 20);
    }
    LOGPEN lp;
    // `GetObject` answers 0 for a handle that no longer exists, which proves that the wrapper
    // deleted it.
    EXPECT_EQ(GetObject(pen, sizeof lp, &lp), 0);
    LOGFONTA lf;
    EXPECT_EQ(GetObject(font, sizeof lf, &lf), 0);
    LOGBRUSH lb;
    EXPECT_GT(GetObject(kept, sizeof lb, &lb), 0);
    EXPECT_TRUE(DeleteObject(kept));
}

TEST_F(Framework, TheMetafileDcMeasuresOnADisplayDc) {
    afx::MetaFileDc dc;
    // Queries must work before any output DC is attached, so the display DC has to be there from
    // the start.
    ASSERT_TRUE(dc.m_hAttribDC);
    EXPECT_EQ(dc.GetDeviceCaps(TECHNOLOGY), DT_RASDISPLAY);
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 96);
    HDC output = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(dc.Attach(output));
    EXPECT_EQ(dc.m_hDC, output);
    // Attaching an output must not replace the measuring DC, as it would in a DC whose two handles
    // are the same.
    EXPECT_NE(dc.m_hAttribDC, output);
    afx::Font f;
    const LOGFONTA lf = logFont("Arial", -20);
    f.CreateFontIndirect(&lf);
    dc.SelectObject(&f);
    EXPECT_EQ(face(dc), "Liberation Sans");
    dc.SelectStockObject(SYSTEM_FONT);
    const HDC display = dc.m_hAttribDC;
    dc.SetAttribDC(output);
    EXPECT_EQ(dc.m_hAttribDC, output);
    // A null handle does not leave the wrapper without a measuring DC: it returns to the display
    // DC it had at first.
    dc.SetAttribDC(HDC());
    EXPECT_EQ(dc.m_hAttribDC, display);
    // After `Detach` the output DC is the test's again, so the test deletes it.
    EXPECT_EQ(dc.Detach(), output);
    DeleteDC(output);
}

// A window class that counts WM_FONTCHANGE and paints through PaintDc.
struct Seen {
    int fontChanges = 0;
    // Read inside the message handler, so it shows which font a window gets at the very moment it
    // hears of the change.
    std::string faceAtChange;
    int paints = 0;
    RECT painted{};
} seen;

LRESULT windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_FONTCHANGE: {
            ++seen.fontChanges;
            afx::ClientDc dc(hwnd);
            afx::Font f;
            const LOGFONTA lf = logFont("DejaVu Sans Mono", -12);
            f.CreateFontIndirect(&lf);
            dc.SelectObject(&f);
            seen.faceAtChange = face(dc);
            // `f` is declared after `dc` and so destroyed before it; the font has to be out of the
            // DC by then.
            dc.SelectStockObject(SYSTEM_FONT);
            return 0;
        }
        case WM_PAINT: {
            // Constructing the `PaintDc` validates the window. Without it the update region would
            // remain and the next `UpdateWindow` would paint again.
            afx::PaintDc dc(hwnd);
            ++seen.paints;
            seen.painted = dc.m_ps.rcPaint;
            EXPECT_TRUE(dc.m_hDC);
            dc.TextOut(2, 2, "painted", 7);
            return 0;
        }
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

HWND window() {
    // The class is registered on the first call only, because registering the same name a second
    // time fails.
    static const char* cls = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = windowProc;
        wc.lpszClassName = "AfxDcTest";
        EXPECT_TRUE(RegisterClassA(&wc));
        return "AfxDcTest";
    }();
    return CreateWindowExA(0, cls, "Dc", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 160, 100, HWND(),
                           HMENU(), HINSTANCE(), nullptr);
}

TEST_F(Framework, WindowDcsAreGivenBackAndPaintDcsValidate) {
    HWND hwnd = window();
    ASSERT_TRUE(hwnd);
    // Reset after the window exists, so messages sent during its creation are not counted.
    seen = Seen();
    // `UpdateWindow` sends `WM_PAINT` directly, so the counters can be read as soon as it returns.
    UpdateWindow(hwnd);
    EXPECT_EQ(seen.paints, 1);
    EXPECT_GT(seen.painted.right, 0);
    UpdateWindow(hwnd);
    EXPECT_EQ(seen.paints, 1);  // nothing left to paint
    HDC held;
    {
        afx::ClientDc dc(hwnd);
        held = dc.m_hDC;
        ASSERT_TRUE(held);
        RECT box{};
        EXPECT_NE(dc.GetClipBox(&box), RGN_ERROR);
        afx::WindowDc desktop(GetDesktopWindow());
        EXPECT_EQ(desktop.GetDeviceCaps(LOGPIXELSY), 96);
    }
    // The raw handle was kept past the `ClientDc`; a release that finds nothing to do shows that
    // the destructor has done it.
    EXPECT_EQ(ReleaseDC(hwnd, held), 0);  // already given back
    DestroyWindow(hwnd);
}

TEST_F(Framework, WindowsHearOfAnInstalledFontOnceAndSeeIt) {
    HWND hwnd = window();
    ASSERT_TRUE(hwnd);
    seen = Seen();
    namespace fs = std::filesystem;
    // A copy under a path of its own can be added and removed without touching the installed font.
    const std::string file = fs::temp_directory_path() / "afx-dejavu-mono.ttf";
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", file,
                  fs::copy_options::overwrite_existing);
    // DejaVu Sans Mono is installed already; take Liberation's config alone.
    qvtest::PrivateFontConfig liberation(qvtest::PrivateFontConfig::Liberation);
    ASSERT_EQ(AddFontResourceA(file.c_str()), 1);
    // The broadcast returns after the window has handled it, so `seen` is up to date on the next
    // line.
    SendMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
    EXPECT_EQ(seen.fontChanges, 1);
    EXPECT_EQ(seen.faceAtChange, "DejaVu Sans Mono");
    EXPECT_TRUE(RemoveFontResourceA(file.c_str()));
    SendMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
    EXPECT_EQ(seen.fontChanges, 2);
    // With the file removed the same request falls back to Liberation Mono, so the earlier match
    // did come from the added font.
    EXPECT_EQ(seen.faceAtChange, "Liberation Mono");
    DestroyWindow(hwnd);
    fs::remove(file);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The last argument 0 keeps a platform already chosen in the environment; otherwise the tests
    // run without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
