// Test support of the imaging controls.
#include "imgctl_test.h"

#include <sys/stat.h>
#include <unistd.h>
#include <win/objidl.h>
#include <win/window.h>
#include <zimage/zimage.h>
#include <zpage/zpage.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace imgtest {

using namespace win;

// The string is passed as a C string, so it ends at its first NUL.
VARIANT text(const std::string& v) {
    return afxtest::text(v.c_str());
}

// The value is converted, so a short, a Boolean or numeric text answers too. A value that cannot
// be converted gives -123456, which no test expects, instead of a 0 that could pass for a real
// answer.
LONG Answer::asLong() const {
    VARIANT l;
    VariantInit(&l);
    if (FAILED(VariantChangeType(&l, &value, 0, VT_I4))) return -123456;
    return l.lVal;
}
// Text is not converted: a value that is no BSTR gives a marker, so a test that expects "" still
// fails on an empty variant.
std::string Answer::asText() const {
    return value.vt == VT_BSTR ? ansiFromBstr(value.bstrVal) : std::string("<not a string>");
}
// Only a VT_BOOL can be true. The empty value of a failed call reads as false, so check hr where
// the two must be told apart.
bool Answer::asBool() const {
    return value.vt == VT_BOOL && value.boolVal != 0;
}

namespace {

Answer invoke(IDispatch* d, DISPID id, WORD flags, std::vector<VARIANT> args,
              const VARIANT* putValue) {
    Answer a;
    EXCEPINFO excep{};
    // A property put has no result, so it passes null and the answer's value stays VT_EMPTY. The
    // arguments are moved on and are gone afterwards.
    a.hr = afxtest::invoke(d, id, flags, std::move(args), putValue != nullptr ? nullptr : &a.value,
                           &excep, nullptr, putValue);
    // EXCEPINFO is filled only for this code; other failures leave scode 0 and no text. Its three
    // strings belong to the caller, so they are freed once the description is copied.
    if (a.hr == DISP_E_EXCEPTION) {
        a.scode = excep.scode;
        a.description = ansiFromBstr(excep.bstrDescription);
        SysFreeString(excep.bstrDescription);
        SysFreeString(excep.bstrSource);
        SysFreeString(excep.bstrHelpFile);
    }
    return a;
}

}  // namespace

Answer call(IDispatch* d, DISPID id, std::vector<VARIANT> args) {
    return invoke(d, id, DISPATCH_METHOD, std::move(args), nullptr);
}
Answer get(IDispatch* d, DISPID id, std::vector<VARIANT> index) {
    return invoke(d, id, DISPATCH_PROPERTYGET, std::move(index), nullptr);
}
Answer put(IDispatch* d, DISPID id, VARIANT value, std::vector<VARIANT> index) {
    Answer a = invoke(d, id, DISPATCH_PROPERTYPUT, std::move(index), &value);
    // put takes over the value: a BSTR from text() is freed here, and the caller must not use its
    // copy again.
    VariantClear(&value);
    return a;
}

// ---- Fixture files --------------------------------------------------------------

int32_t makeTaggedPage(int width, int height, int dpi, int tag, int bars) {
    int32_t page = 0;
    if (ZP_CreateEmptyPage(&page, width, height, dpi, dpi) != 0) return 0;
    const ZI_Handle instance = ZP_GetZImageInstance();
    const ZI_Handle image = ZP_GetZImageImgHandle(page, 0);
    // Rows are padded to 32 bits: 160 pixels take 20 bytes, 1700 take 216.
    const uint32_t spacing = ((uint32_t(width) + 31) / 32) * 4;
    std::vector<uint8_t> lines(size_t(spacing) * uint32_t(height), 0);
    // Fills a rectangle whose right and bottom edges are excluded, clipped to the page. The
    // leftmost pixel is a byte's highest bit: x = 10 sets 0x20 in byte 1.
    auto black = [&](int x0, int y0, int x1, int y1) {
        for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, width); ++x)
                lines[size_t(y) * spacing + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
    };
    // At width 160 a square is 4 wide, and tag 101 (bits 0, 2, 5, 6) gives squares at x = 4, 20,
    // 44 and 52.
    const int square = std::max(2, width / 40);
    for (int bit = 0; bit < 16; ++bit) {
        if ((tag >> bit) & 1)
            black(square * (1 + 2 * bit), square, square * (2 + 2 * bit), square * 2);
    }
    // At 1700 x 2200 a bar is 55 rows high and bar k starts at row 168 + 165 k. The pixel checks
    // in test_edit.cpp depend on these figures.
    const int barHeight = std::max(1, height / 40);
    for (int k = 0; k < bars; ++k) {
        const int y = square * 4 + k * barHeight * 3;
        black(width / 10, y, width - width / 10, y + barHeight);
    }
    ZI_Handle stream = 0;
    // Stored bilevel lines: set bits are black.
    if (ZI_PutStart(instance, image, ZI_STREAM_INVERT, spacing, 0, 0, &stream) != 0) return page;
    ZI_Put(stream, lines.data(), 1, uint32_t(height));
    ZI_PutFinish(stream);
    return page;
}

int32_t writeTaggedFile(const std::string& path, int32_t fileType, int pages, int width, int height,
                        int dpi, int tagBase) {
    std::remove(path.c_str());
    int32_t file = 0;
    int32_t r = ZP_OpenFile(path.c_str(), &file, 0, fileType, 100);
    if (r != 0) return r;
    for (int k = 1; k <= pages && r == 0; ++k) {
        const int32_t page = makeTaggedPage(width, height, dpi, tagBase + k, k);
        r = ZP_FileAppendPage(file, page);
        // The page is released here whether or not it was appended.
        ZP_DeletePage(page);
    }
    // The file is closed after a failed append too; the first error is the one returned, and a
    // failed close also counts.
    const int32_t closed = ZP_CloseFile(file);
    return r != 0 ? r : closed;
}

std::vector<PagePixels> readAllPages(const std::string& path) {
    std::vector<PagePixels> out;
    int32_t file = 0;
    if (ZP_OpenFile(path.c_str(), &file, 1, 0, 0) != 0) return out;
    ZP_FILEINFO_S info{};
    info.size = sizeof info;
    ZP_GetFileInfo(file, &info);
    const ZI_Handle instance = ZP_GetZImageInstance();
    for (int32_t n = 1; n <= info.pageCount; ++n) {
        int32_t page = 0;
        // A page that cannot be read is still added, with zero sizes, so element n - 1 remains
        // page n.
        PagePixels p;
        if (ZP_FileReadPage(file, n, &page) == 0) {
            ZP_PAGEINFO_S pi{};
            pi.size = sizeof pi;
            ZP_GetPageInfo(page, &pi);
            p.segments = pi.segmentCount;
            p.width = pi.width;
            p.height = pi.height;
            p.xDpi = pi.xDpi;
            p.yDpi = pi.yDpi;
            const ZI_Handle image = ZP_GetZImageImgHandle(page, 0);
            const int32_t type = ZI_GetImageType(instance, image);
            const uint32_t bits = type == 0 ? 1 : type == 5 ? 24 : (type == 2 || type == 4) ? 8 : 4;
            const uint32_t spacing = ((uint32_t(p.width) * bits + 31) / 32) * 4;
            p.bits.resize(size_t(spacing) * uint32_t(p.height));
            ZI_Handle stream = 0;
            // Read without the ZI_STREAM_INVERT that makeTaggedPage writes with, so here a set bit
            // is white.
            if (ZI_GetStart(instance, image, 0, spacing, 0, nullptr, &stream) == 0) {
                ZI_Get(stream, p.bits.data(), 1, uint32_t(p.height));
                ZI_GetFinish(stream);
            }
            ZP_DeletePage(page);
        }
        out.push_back(std::move(p));
    }
    ZP_CloseFile(file);
    return out;
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    // A file that cannot be opened gives an empty vector, just as an empty file does.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// ---- Fixture ----------------------------------------------------------------------

void ControlTest::SetUp() {
    char pattern[] = "/tmp/imgctl_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    // S_FALSE would mean that COM was already initialised on this thread, so S_OK also shows that
    // the test before balanced its calls.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(ZP_InitInstance(), 0);
    module_ = LoadLibraryA(IMGCTL_MODULE_PATH);
    ASSERT_TRUE(module_);
    // Registration is repeated for each test because registry_ is a new root each time, and create
    // finds the classes through it.
    auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module_, "DllRegisterServer"));
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg(), S_OK);
}

void ControlTest::TearDown() {
    // Controls must be released before this point, since their code is in the module.
    if (module_) FreeLibrary(module_);
    ZP_EndInstance();
    CoUninitialize();
    std::error_code ignored;
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(folder_, ignored);
}

IDispatch* ControlTest::create(const CLSID& clsid) {
    IDispatch* d = nullptr;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                     reinterpret_cast<void**>(&d));
    IPersistStreamInit* persist = nullptr;
    // InitNew puts the control in its initial state before its first use, as a container does. A
    // class without the interface is returned as it is.
    if (d != nullptr &&
        SUCCEEDED(d->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)))) {
        persist->InitNew();
        persist->Release();
    }
    return d;
}

namespace {

LRESULT formProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

}  // namespace

void HostedControlTest::SetUp() {
    ControlTest::SetUp();
    clock_ = std::make_unique<qvtest::VirtualClock>();
    // A window class name can be registered once in a process, so the static keeps the first
    // result for later tests.
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &formProc;
        wc.lpszClassName = "ImgCtlTestForm";
        return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    form_ = CreateWindowExA(0, "ImgCtlTestForm", "form", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 1000,
                            900, HWND(), HMENU(), HINSTANCE(), nullptr);
    ASSERT_TRUE(form_);
    site_.SetEventHandler([this](DISPID id, afx::EventArgs args) {
        Event e{id, {}};
        for (UINT i = 0; i < args.size(); ++i) {
            VARIANT l;
            VariantInit(&l);
            VariantChangeType(&l, &args[i], 0, VT_I4);
            e.args.push_back(l.lVal);
        }
        events_.push_back(e);
    });
}

void HostedControlTest::TearDown() {
    // The site goes first, while the form, the clock and the module its control uses still exist.
    site_.Destroy();
    DestroyWindow(form_);
    clock_.reset();
    ControlTest::TearDown();
}

}  // namespace imgtest
