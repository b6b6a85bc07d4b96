// Hosting: the site creates the control, parents and sizes its window,
// gives it ambient properties, calls it by DISPID and takes its events;
// the standard font and picture objects.
#include <afx/controlbase.h>
#include <afx/controlsite.h>
#include <afx/stdole.h>
#include <win/dc.h>
#include <win/gdiobj.h>
#include <win/user.h>

#include <cstring>
#include <vector>

#include "afxtest.h"

namespace {

using namespace win;
using namespace afxtest;
using namespace qvtestctrl;

// A memory DC over a 32-bit bitmap, and its pixels as COLORREFs.
struct Canvas {
    // The bitmap is created without initial pixels, so its content is undefined until something is
    // drawn.
    Canvas(int w, int h) : width(w), height(h) {
        dc = CreateCompatibleDC(HDC());
        bitmap = CreateBitmap(w, h, 1, 32, nullptr);
        old = SelectObject(dc, bitmap);
    }
    // The order matters: a bitmap cannot be deleted while it is selected into a DC, so the former
    // object goes back in first.
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // Copies the whole bitmap on every call, which is fine for a few probes. The point must lie
    // inside the canvas, as it is not checked.
    COLORREF at(int x, int y) {
        std::vector<DWORD> bits(static_cast<size_t>(width * height));
        GetBitmapBits(bitmap, static_cast<LONG>(bits.size() * 4), bits.data());
        // Rows follow each other without gaps: in a canvas 60 wide, (2, 1) is entry 1 * 60 + 2 =
        // 62.
        const DWORD p = bits[static_cast<size_t>(y * width + x)];  // blue, green, red, 0
        // Swaps red and blue, since a COLORREF has red in its lowest byte. A blue pixel 0x0000FF
        // becomes 0xFF0000.
        return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
    }
    int width, height;
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

LRESULT plainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

// Gives each test a visible top-level form and an empty site. The tests call Create themselves, so
// that they can set events or ambient properties beforehand.
class Site : public ControlTest {
  protected:
    void SetUp() override {
        ControlTest::SetUp();
        // A window class name can be registered once per process, while SetUp runs for each test.
        // The static keeps the first result for the later ones.
        static const bool registered = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = &plainProc;
            wc.lpszClassName = "AfxTestForm";
            return RegisterClassA(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        form_ = CreateWindowExA(0, "AfxTestForm", "form", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400,
                                300, HWND(), HMENU(), HINSTANCE(), nullptr);
        ASSERT_TRUE(form_);
    }
    void TearDown() override {
        // The control's window is a child of the form, so the site lets go of it before the form
        // is destroyed. A test may already have called Destroy itself.
        site_.Destroy();
        DestroyWindow(form_);
        ControlTest::TearDown();
    }
    // The caller must release the returned interface.
    afx::IHostedControl* hosted() {
        afx::IHostedControl* h = nullptr;
        site_.dispatch()->QueryInterface(afx::IID_IHostedControl, reinterpret_cast<void**>(&h));
        return h;
    }
    HWND form_;
    afx::ControlSite site_;
};

TEST_F(Site, CreatesTheControlByProgIdAsAChildWindowAtTheSitesSize) {
    // The rectangle gives edges, not a size: 110 - 10 = 100 wide and 70 - 20 = 50 high.
    ASSERT_EQ(site_.Create(kProgId, form_, RECT{10, 20, 110, 70}), S_OK);
    const HWND w = site_.window();
    ASSERT_TRUE(IsWindow(w));
    EXPECT_EQ(GetParent(w), form_);
    EXPECT_NE(GetWindowLongA(w, GWL_STYLE) & WS_CHILD, 0);
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 100);
    EXPECT_EQ(client.bottom, 50);
    RECT placed;
    GetWindowRect(w, &placed);
    RECT formRect;
    GetWindowRect(form_, &formRect);
    // A child is placed relative to its parent's client area. Measuring from the form's outer
    // corner gives the same 10 and 20 because this form has no border or caption taking up room.
    EXPECT_EQ(placed.left - formRect.left, 10);
    EXPECT_EQ(placed.top - formRect.top, 20);
    EXPECT_EQ(site_.extent().cx, afx::pixelsToHimetric(100));
    // The control's stock hWnd is that window.
    VARIANT v;
    ASSERT_EQ(site_.GetProperty(DISPID_HWND, &v), S_OK);
    EXPECT_EQ(static_cast<UINT>(v.lVal), w.value);
    // User mode: reading an action is the write-only error.
    EXPECT_EQ(site_.GetProperty(kCut, &v), DISP_E_EXCEPTION);
    site_.Destroy();
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(Site, CreatesByTheTypeLibraryAndClassName) {
    ASSERT_EQ(site_.Create(kLibraryClassName, form_, RECT{0, 0, 50, 50}), S_OK);
    EXPECT_TRUE(IsWindow(site_.window()));
    // A second site for the failures. An unknown library and an unknown class in a known library
    // give the same error.
    afx::ControlSite none;
    EXPECT_EQ(none.Create("NoSuchLibCtl.Thing", form_, RECT{0, 0, 5, 5}), CO_E_CLASSSTRING);
    EXPECT_EQ(none.Create("QVTestLibCtl.NoClass", form_, RECT{0, 0, 5, 5}), CO_E_CLASSSTRING);
}

TEST_F(Site, SizesFromPixelsIntoHimetricAndBack) {
    // An inch has 2540 HIMETRIC units: 28 * 2540 / 96 = 740.8, rounded to 741. Back again, 741 *
    // 96 / 2540 = 28.006 gives 28, so rounding loses no pixel here.
    EXPECT_EQ(afx::pixelsToHimetric(28, 96), 741);
    EXPECT_EQ(afx::himetricToPixels(741, 96), 28);
    ASSERT_EQ(site_.Create(kProgId, form_, RECT{0, 0, 28, 28}), S_OK);
    EXPECT_EQ(site_.extent().cx, 741);
    EXPECT_EQ(site_.extent().cy, 741);
    ASSERT_EQ(site_.Move(RECT{5, 5, 205, 105}), S_OK);
    RECT client;
    GetClientRect(site_.window(), &client);
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 100);
    // 200 * 2540 / 96 = 5291.7, rounded to 5292; Move must bring the extent up to date along with
    // the window.
    EXPECT_EQ(site_.extent().cx, 5292);
}

TEST_F(Site, AtDesignTimeTheControlDrawsItsDesignPicture) {
    ASSERT_EQ(site_.Create(kProgId, form_, RECT{0, 0, 60, 60}), S_OK);
    afx::IHostedControl* h = hosted();
    ASSERT_NE(h, nullptr);
    Canvas canvas(60, 60);
    const RECT all{0, 0, 60, 60};
    // Draws straight into the canvas, so the pixels do not depend on the window being painted.
    ASSERT_EQ(h->Draw(canvas.dc, all), S_OK);
    EXPECT_EQ(canvas.at(30, 30), 0xFFFFFFu);  // run mode: plain white
    site_.SetUserMode(FALSE);
    ASSERT_EQ(h->Draw(canvas.dc, all), S_OK);
    EXPECT_EQ(canvas.at(2, 2), 0xC0C0C0u);    // light grey around
    EXPECT_EQ(canvas.at(18, 18), 0xFF0000u);  // the picture's blue quarter at (16, 16)
    EXPECT_EQ(canvas.at(40, 40), 0x0000FFu);  // its red rest
    // The picture is 28 pixels wide and centred in 60, (60 - 28) / 2 = 16, so it covers 16 to 43
    // and 44 is the first pixel beyond it.
    EXPECT_EQ(canvas.at(44, 44), 0xC0C0C0u);
    // Design time: an action reads FALSE, a result takes no write.
    VARIANT v;
    ASSERT_EQ(site_.GetProperty(kCut, &v), S_OK);
    EXPECT_EQ(v.boolVal, VARIANT_FALSE);
    EXPECT_EQ(site_.PutProperty(kErrCode, i4(3)), S_OK);
    h->Release();
}

TEST_F(Site, CallsByDispidAndHandsEventsToItsCallback) {
    // Holds each event's id with its arguments in order of arrival, for comparison at the end.
    std::vector<std::pair<DISPID, std::vector<LONG>>> seen;
    site_.SetEventHandler([&](DISPID id, afx::EventArgs args) {
        std::vector<LONG> values;
        for (UINT i = 0; i < args.size(); ++i) {
            VARIANT v;
            VariantInit(&v);
            // Converting to a long lets short and by-reference arguments be compared as plain
            // numbers.
            VariantChangeType(&v, &args[i], 0, VT_I4);
            values.push_back(v.lVal);
        }
        seen.emplace_back(id, values);
        // The last argument points at the control's own flag. It is cleared after being recorded,
        // so the list shows the incoming 1 while the control gets 0 back.
        if (id == kEventInquireModify) *args[3].piVal = 0;
    });
    ASSERT_EQ(site_.Create(kProgId, form_, RECT{0, 0, 40, 40}), S_OK);
    ASSERT_EQ(site_.PutProperty(kCount, i4(9)), S_OK);
    VARIANT v;
    ASSERT_EQ(site_.GetProperty(kCount, &v), S_OK);
    EXPECT_EQ(v.lVal, 9);
    // Selected takes an index, passed as an extra argument both for writing and for reading.
    const VARIANT index[] = {i2(2)};
    ASSERT_EQ(site_.PutProperty(kSelected, boolean(true), index), S_OK);
    ASSERT_EQ(site_.GetProperty(kSelected, &v, index), S_OK);
    EXPECT_EQ(v.boolVal, VARIANT_TRUE);
    const VARIANT args[] = {i4(20), i2(2)};
    ASSERT_EQ(site_.Call(kAdd, args, &v), S_OK);
    EXPECT_EQ(v.lVal, 22);
    ASSERT_EQ(site_.Call(kNotify, {}, nullptr), S_OK);
    VARIANT caption = text("no");
    ASSERT_EQ(site_.PutProperty(kCaption, caption), S_OK);
    VariantClear(&caption);
    // Two events in the whole run: setting the count and the selection or calling Add must raise
    // none.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, kEventCreate);
    EXPECT_EQ(seen[0].second, (std::vector<LONG>{3, 77}));
    EXPECT_EQ(seen[1].first, kEventInquireModify);
    EXPECT_EQ(seen[1].second, (std::vector<LONG>{2, 7, 5, 1}));
    ASSERT_EQ(site_.GetProperty(kCaption, &v), S_OK);
    EXPECT_EQ(textOf(v), "");  // the callback refused it
    VariantClear(&v);
}

TEST_F(Site, TheControlsStockFontStartsFromTheAmbientFont) {
    static OLECHAR face[] = u"Courier New";
    FONTDESC desc{sizeof(FONTDESC), face, {}, 700, 0, FALSE, FALSE, FALSE};
    // 100000 ten-thousandths are 10 points.
    desc.cySize.int64 = 100000;
    IDispatch* ambient = nullptr;
    ASSERT_EQ(OleCreateFontIndirect(&desc, IID_IFontDisp, reinterpret_cast<void**>(&ambient)),
              S_OK);
    // The font has to be set before Create, as the new control takes its stock font from it.
    site_.SetAmbientFont(ambient);
    // The test gives up its reference, and afterwards compares ambient only as an address.
    ambient->Release();
    ASSERT_EQ(site_.Create(kProgId, form_, RECT{0, 0, 40, 40}), S_OK);
    VARIANT v;
    ASSERT_EQ(site_.GetProperty(DISPID_FONT, &v), S_OK);
    ASSERT_EQ(v.vt, VT_DISPATCH);
    EXPECT_NE(v.pdispVal, ambient);  // a copy of its own
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT name;
    ASSERT_EQ(v.pdispVal->Invoke(DISPID_FONT_NAME, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &name,
                                 nullptr, nullptr),
              S_OK);
    EXPECT_EQ(textOf(name), "Courier New");
    VariantClear(&name);
    VariantClear(&v);
}

TEST(StdOle, AFontOfTwelvePointsIsSixteenPixelsHigh) {
    static OLECHAR face[] = u"Arial";
    FONTDESC desc{sizeof(FONTDESC), face, {}, 400, 0, FALSE, TRUE, FALSE};
    desc.cySize.int64 = 120000;
    IFont* font = nullptr;
    ASSERT_EQ(OleCreateFontIndirect(&desc, IID_IFont, reinterpret_cast<void**>(&font)), S_OK);
    HFONT handle;
    ASSERT_EQ(font->get_hFont(&handle), S_OK);
    LOGFONTA lf;
    ASSERT_EQ(GetObject(handle, sizeof lf, &lf), int(sizeof lf));
    // 12 points at 96 pixels per inch are 12 * 96 / 72 = 16 pixels. The minus sign marks a
    // character height, without the internal leading.
    EXPECT_EQ(lf.lfHeight, -16);
    EXPECT_EQ(lf.lfWeight, 400);
    EXPECT_EQ(lf.lfUnderline, 1);
    EXPECT_STREQ(lf.lfFaceName, "Arial");
    // A change makes a new handle.
    font->put_Bold(TRUE);
    // The handle is asked for again, since the one from before the change no longer describes the
    // font.
    ASSERT_EQ(font->get_hFont(&handle), S_OK);
    ASSERT_EQ(GetObject(handle, sizeof lf, &lf), int(sizeof lf));
    EXPECT_EQ(lf.lfWeight, 700);
    IFont* copy = nullptr;
    ASSERT_EQ(font->Clone(&copy), S_OK);
    // IsEqual answers no with S_FALSE, which is a success code too, so the exact value has to be
    // compared. The italic change then shows that the clone is independent.
    EXPECT_EQ(copy->IsEqual(font), S_OK);
    copy->put_Italic(TRUE);
    EXPECT_EQ(copy->IsEqual(font), S_FALSE);
    copy->Release();
    font->Release();
}

TEST(StdOle, APictureOverABitmapAnswersItsHandleTypeAndSize) {
    HBITMAP bitmap = CreateBitmap(56, 28, 1, 32, nullptr);
    PICTDESC desc{};
    desc.cbSizeofstruct = sizeof desc;
    desc.picType = static_cast<UINT>(PICTYPE_BITMAP);
    desc.bmp.hbitmap = bitmap;
    IPicture* picture = nullptr;
    ASSERT_EQ(
        OleCreatePictureIndirect(&desc, IID_IPicture, TRUE, reinterpret_cast<void**>(&picture)),
        S_OK);
    OLE_HANDLE handle = 0;
    SHORT type = 0;
    LONG w = 0, h = 0;
    picture->get_Handle(&handle);
    picture->get_Type(&type);
    picture->get_Width(&w);
    picture->get_Height(&h);
    EXPECT_EQ(handle, bitmap.value);
    EXPECT_EQ(type, PICTYPE_BITMAP);
    // 56 * 2540 / 96 = 1481.7, rounded to 1482: the picture reports its size in HIMETRIC, not in
    // pixels.
    EXPECT_EQ(w, 1482);
    EXPECT_EQ(h, 741);
    picture->Release();  // owned: the bitmap goes with it
    BITMAP info;
    // GetObject returns 0 for a handle that no longer exists, which proves the deletion.
    EXPECT_EQ(GetObject(bitmap, sizeof info, &info), 0);
    // A handle that belongs to no bitmap must be refused at creation, not later when the picture
    // is used.
    desc.bmp.hbitmap = HBITMAP(12345);
    EXPECT_EQ(
        OleCreatePictureIndirect(&desc, IID_IPicture, FALSE, reinterpret_cast<void**>(&picture)),
        E_INVALIDARG);
}

}  // namespace
