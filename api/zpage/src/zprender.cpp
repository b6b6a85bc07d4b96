// Rendering and DIB output: packed DIBs made through converting get streams,
// the segment and page DIBs, and the drawing of pages into device contexts.
#include "zprender.h"

#include <win/bitblt.h>
#include <win/dc.h>
#include <win/dib.h>
#include <win/gdiobj.h>
#include <win/memory.h>
#include <win/palette.h>
#include <win/system.h>
#include <zimage/zicolor.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "zpentry.h"
#include "zpmanager.h"
#include "zpmaps.h"
#include "zppage.h"
#include "zppalette.h"
#include "zpprofile.h"

namespace {

constexpr int32_t kStripBytes = 131072;

// A missing profile and an empty one count the same: no colour matching.
bool hasData(const CProfile* p) { return p != nullptr && p->Data() != nullptr && p->DataSize() != 0; }

// The entry borrows the profile's data, so the profile must stay unchanged while a stream uses it.
// Inside ZpImageDib the raised 5 only leads to an empty handle.
ZI_ProfileEntry profileEntry(const CProfile& p) {
    if (MapProfileKind(p.Kind()) != 1) ZpRaise(5);
    return {uint32_t(sizeof(ZI_ProfileEntry)), uint32_t(MapProfileKind(p.Kind())), p.Data(),
            uint32_t(p.DataSize())};
}

// Rectangles that are disjoint or merely touch give all zeros, which isEmpty recognises.
win::RECT intersect(const win::RECT& a, const win::RECT& b) {
    win::RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) return {0, 0, 0, 0};
    return r;
}

bool isEmpty(const win::RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// Pixel area of a locked packed DIB.
uint8_t* pixelsOf(win::BITMAPINFOHEADER* h) {
    // biClrUsed must be set before this is called. With 256 entries the pixels start at 40 + 1024
    // = 1064.
    return reinterpret_cast<uint8_t*>(h) + 40 + size_t(h->biClrUsed) * 4;
}

}  // namespace

// Rows are padded up to whole 32-bit words: 10 pixels of 24 bits are 240 bits, which take 8 words
// or 32 bytes.
int64_t ZpDibRowBytes(int32_t width, int32_t bits) {
    return (int64_t(width) * bits + 31) / 32 * 4;
}

int32_t ZpDibColorEntries(int32_t bits) {
    switch (bits) {
        case 1: return 2;
        case 2: return 4;
        case 4: return 16;
        case 8: return 256;
        default: return 0;
    }
}

// Header, colour table and pixels, plus half a row. For 10 x 10 pixels of 8 bits that is 40 + 1024
// + 120 + 6 = 1190 bytes.
int64_t ZpDibBlockSize(int32_t width, int32_t height, int32_t bits) {
    const int64_t rb = ZpDibRowBytes(width, bits);
    return rb * height + int64_t(ZpDibColorEntries(bits)) * 4 + rb / 2 + 40;
}

// The display size is that of the whole scaled image, region is the part wanted in those
// coordinates, and the DIB size is that of the output. The caller owns the unlocked block and
// frees it with GlobalFree. Failures inside the try give an empty handle, but RequireInMemory is
// called outside it and may still raise.
win::HGLOBAL ZpImageDib(CPageImage& image, int32_t dibWidth, int32_t dibHeight,
                        int32_t displayWidth, int32_t displayHeight, int32_t flags,
                        const win::RECT& region, int32_t type, const CProfile* pageProfile,
                        const CProfile* givenProfile) {
    image.RequireInMemory();
    CPageManager& m = image.Manager();
    const uint32_t instance = m.ImageInstance();
    int32_t own = image.Type();
    int32_t target = type < 0 ? own : type;
    bool greyToPalette = false;
    // With flag 1 a type 0 image that would stay type 0 is produced as type 1. Types 0 to 2 going
    // to type 4 are marked, which changes both the stream options and the choice of palette below.
    if (flags & 1) {
        if (own == 0 && target == 0) target = 1;
        if (target == 4 && own >= 0 && own <= 2) greyToPalette = true;
    }
    if (dibWidth <= 0 || dibHeight <= 0 || displayWidth <= 0 || displayHeight <= 0) return {};
    const int32_t bits = BitsOfType(target);
    // Rows are spaced by a 32-bit count and the header's image size is a
    // 32-bit word.
    const int64_t rowBytes = ZpDibRowBytes(dibWidth, bits);
    if (rowBytes > INT32_MAX || rowBytes * dibHeight > int64_t(UINT32_MAX)) return {};
    const int32_t rb = int32_t(rowBytes);
    const int32_t entries = ZpDibColorEntries(bits);
    const int64_t size = ZpDibBlockSize(dibWidth, dibHeight, bits);
    // GHND gives zeroed memory, so the header fields not set below are 0. It is also movable, so
    // the pointers hold only until GlobalUnlock.
    win::HGLOBAL block = win::GlobalAlloc(win::GHND, win::SIZE_T(size));
    if (!block) return {};
    auto* header = static_cast<win::BITMAPINFOHEADER*>(win::GlobalLock(block));
    // map and streaming live outside the try so that the catch block can tell what has to be
    // undone.
    ZI_BrightnessContrastMap map = nullptr;
    bool streaming = false;
    try {
        header->biSize = 40;
        header->biWidth = dibWidth;
        header->biHeight = dibHeight;
        header->biPlanes = 1;
        header->biBitCount = win::WORD(bits);
        header->biCompression = win::BI_RGB;
        header->biSizeImage = win::DWORD(int64_t(rb) * dibHeight);
        // DIB resolutions are in pixels per metre, and a metre has 39.37 inches: 300 dpi becomes
        // about 11811.
        header->biXPelsPerMeter = win::LONG(image.XDpi() * 39.37);
        header->biYPelsPerMeter = win::LONG(image.YDpi() * 39.37);
        header->biClrUsed = win::DWORD(entries);
        auto* table = reinterpret_cast<win::RGBQUAD*>(header + 1);
        for (int32_t i = 0; i < entries; ++i) {
            // Two entries are black then white. Larger tables run from white down to black: 16
            // entries go in steps of 17, so entry 1 is 238 and entry 15 is 0.
            const int v = entries == 2 ? (i == 0 ? 0 : 255) : 255 - i * (255 / (entries - 1));
            table[i] = {win::BYTE(v), win::BYTE(v), win::BYTE(v), 0};
        }

        // Colour matching from the page's (or the default) profile to the given one.
        const CProfile* source = hasData(pageProfile) ? pageProfile : &m.DefaultProfile();
        // The descriptor points to chain and chain to these entries, so they are declared where
        // they outlive the whole stream, not inside the if.
        ZI_ProfileEntry chainEntries[2];
        ZI_ColorChain chain{};
        bool matching = hasData(source) && hasData(givenProfile);
        if (matching) {
            chainEntries[0] = profileEntry(*source);
            chainEntries[1] = profileEntry(*givenProfile);
            chain.size = uint32_t(sizeof(ZI_ColorChain));
            chain.intent = 0;
            chain.count = 2;
            chain.entries = chainEntries;
        }
        if (own != 0 && own != 3 && own != 4 && givenProfile != nullptr &&
            givenProfile->Kind() == 2 && givenProfile->Data() != nullptr) {
            // The first two words are the contrast and the brightness, in the order CopyFrom
            // stores them. If the map cannot be made, the DIB is produced without it.
            const auto* words = static_cast<const int32_t*>(givenProfile->Data());
            if (words[2] == 0 &&
                ZI_MakeBrightnessContrastMap(instance, image.Handle(), words[0], words[1], &map) != 0)
                map = nullptr;
        }

        ZI_GetDescriptor d{};
        d.reserved = 44;
        d.map = map;
        d.colorChain = matching ? &chain : nullptr;
        d.targetType = ZI_ImageType(MapTypeToZiType(target));
        if (target != 3 && target != 4 && !(flags & 0x20))
            d.options = 11;
        else
            d.options = greyToPalette ? 24 : 8;
        d.displayWidth = uint32_t(displayWidth);
        d.displayHeight = uint32_t(displayHeight);
        d.x = uint32_t(std::max<int32_t>(region.left, 0));
        d.y = uint32_t(std::max<int32_t>(region.top, 0));
        d.width = uint32_t(int64_t(region.right) - region.left);
        d.height = uint32_t(int64_t(region.bottom) - region.top);

        // Strips of about 128 KiB of the source.
        const int64_t regionW = int64_t(region.right) - region.left;
        const int64_t regionH = int64_t(region.bottom) - region.top;
        // The source pixels the region covers: an image 2000 wide displayed at 500 with a region
        // 100 wide needs 400 source columns.
        const int64_t sw = int64_t(image.Width()) * regionW / displayWidth;
        const int64_t sh = int64_t(image.Height()) * regionH / displayHeight;
        const int64_t srb = (sw * image.Bits() + 31) / 32 * 4;
        int32_t rows = dibHeight;
        // A source part under the strip size, or flag 4, is fetched in one call. Otherwise a strip
        // has as many rows as fit: source rows of 1000 bytes give 131. The inner max keeps a zero
        // srb from being a divisor.
        if (!(srb * sh < kStripBytes || (flags & 4))) {
            if (sw <= kStripBytes) {
                const int64_t r = std::max<int64_t>(kStripBytes / std::max<int64_t>(srb, 1), 1);
                if (r < regionH) rows = int32_t(r);
            } else {
                rows = 1;
            }
        }
        // Blue-first pixels with the bottom row first are what a DIB with a positive biHeight
        // holds, so the strips can be written straight into the block at rising addresses.
        image.GetStart(kZpPlaneImage, rb, rows, ZI_STREAM_BGR_ORDER | ZI_STREAM_BOTTOM_UP, &d);
        // Set only once GetStart has succeeded, so the catch block never finishes a stream that
        // was not opened.
        streaming = true;
        uint8_t* out = pixelsOf(header);
        for (int32_t done = 0; done < dibHeight; done += rows) {
            // The last strip may be shorter: 300 rows in strips of 131 are fetched as 131, 131 and
            // 38.
            const int32_t n = std::min(rows, dibHeight - done);
            image.Get(out + size_t(done) * rb, n, 1);
        }
        // Cleared before GetFinish, so that if GetFinish itself raises, the catch block does not
        // call it a second time.
        streaming = false;
        image.GetFinish();

        // Only tables of 16 and 256 entries take colours from a palette; smaller ones keep the
        // black and white or grey values set above.
        if (entries == 16 || entries == 256) {
            uint8_t rgb[768] = {};
            int32_t count = 0;
            if ((image.Bits() == 1 && greyToPalette) || (target == 4 && own == 1)) {
                ZpCheck(ZI_GetDefaultPalette(instance, 8, rgb), 4);
                count = 256;
            } else if (image.Bits() == 1) {
                count = image.Palette(rgb, target);
            } else {
                count = image.Palette(rgb, -1);
            }
            // The palette holds red, green, blue triples while RGBQUAD starts with blue, so the
            // order is reversed. The smaller count keeps the writes inside the table, and entries
            // the palette does not supply keep their grey.
            for (int32_t i = 0; i < std::min(count, entries); ++i)
                table[i] = {rgb[i * 3 + 2], rgb[i * 3 + 1], rgb[i * 3], 0};
        }
        if (map) ZI_MemFree(instance, map);
        win::GlobalUnlock(block);
        return block;
    } catch (...) {
        if (streaming) {
            // An error while finishing is swallowed so that the map, the lock and the block are
            // still released.
            try {
                image.GetFinish();
            } catch (...) {
            }
        }
        if (map) ZI_MemFree(instance, map);
        win::GlobalUnlock(block);
        win::GlobalFree(block);
        return {};
    }
}

win::HGLOBAL ZpSegmentDib(CPage& page, int32_t n, int32_t width, int32_t height,
                          const win::RECT* region, int32_t type, int32_t flags,
                          const CProfile* givenProfile) {
    // n counts from 1, while page.Segment counts from 0.
    if (n < 1 || n > page.SegmentCount()) ZpRaise(4);
    CSegment& s = page.Segment(n - 1);
    // A zero width or height stands for the segment's own, each on its own, so giving just one of
    // them does not keep the proportions.
    if (width == 0) width = s.Width();
    if (height == 0) height = s.Height();
    int32_t dibW = width, dibH = height;
    win::RECT area{0, 0, width, height};
    // An empty region is treated like a null one: the whole segment is produced.
    if (region != nullptr && !isEmpty(*region)) {
        const win::RECT r1 = page.PageRect(0);
        const int64_t r1w = int64_t(r1.right) - r1.left, r1h = int64_t(r1.bottom) - r1.top;
        if (r1w <= 0 || r1h <= 0) ZpRaise(4);
        // Region and DIB sizes that do not fit 32 bits are refused.
        const int64_t w = int64_t(width) * (int64_t(region->right) - region->left) / r1w;
        const int64_t h = int64_t(height) * (int64_t(region->bottom) - region->top) / r1h;
        if (int64_t(region->right) - region->left > INT32_MAX ||
            int64_t(region->bottom) - region->top > INT32_MAX || w > INT32_MAX || h > INT32_MAX)
            ZpRaise(4);
        dibW = int32_t(w);
        dibH = int32_t(h);
        area = *region;
    }
    win::HGLOBAL dib = ZpImageDib(s.Image(), dibW, dibH, width, height, flags, area, type,
                                  &page.Profile(), givenProfile);
    // A region so small that a DIB side rounds down to 0 also ends here, as ZpImageDib then
    // returns an empty handle.
    if (!dib) ZpRaise(5);
    return dib;
}

// Draws bitmap at x, y but lets dc show through wherever a pixel has the transparent colour. The
// bitmap must not be selected into another device context, and its own pixels are changed: the
// transparent ones turn black. The caller still owns it afterwards.
bool CreateTransparentBitmap(win::HDC dc, win::HBITMAP bitmap, int32_t x, int32_t y,
                             win::COLORREF transparent) {
    using namespace win;
    // Returns false so that a failure can be logged and returned in one statement.
    auto say = [](const char* text) {
        char line[128];
        std::snprintf(line, sizeof line, "%s \r\n", text);
        OutputDebugStringA(line);
        return false;
    };
    HDC temp = CreateCompatibleDC(dc);
    if (!temp) return say("CreateTransparentBitmap, failed creating hdcTemp.");
    HGDIOBJ tempOld = SelectObject(temp, bitmap);
    BITMAP bm{};
    if (GetObject(bitmap, int(sizeof bm), &bm) == 0) {
        SelectObject(temp, tempOld);
        DeleteDC(temp);
        return say("CreateTransparentBitmap, failed hBitmap GetObject.");
    }
    POINT size{bm.bmWidth, bm.bmHeight};
    DPtoLP(temp, &size, 1);
    HDC back = CreateCompatibleDC(dc), object = CreateCompatibleDC(dc), mem = CreateCompatibleDC(dc);
    // Empty handles mark what was not created or selected, and the cleanup below tests them.
    HBITMAP backBm{}, objectBm{}, memBm{};
    HGDIOBJ backOld{}, objectOld{}, memOld{};
    const char* failure = nullptr;
    // The steps sit in a lambda so that each failure can return its text and still pass through
    // the one cleanup that follows.
    auto run = [&]() -> const char* {
        if (!back || !object || !mem) return "CreateTransparentBitmap, failed creating one of the 4 dcs.";
        backBm = CreateBitmap(size.x, size.y, 1, 1, nullptr);
        objectBm = CreateBitmap(size.x, size.y, 1, 1, nullptr);
        memBm = CreateCompatibleBitmap(dc, size.x, size.y);
        if (!backBm || !objectBm || !memBm)
            return "CreateTransparentBitmap, failed creating one of the 4 bitmaps.";
        backOld = SelectObject(back, backBm);
        objectOld = SelectObject(object, objectBm);
        memOld = SelectObject(mem, memBm);
        if (!backOld || !objectOld || !memOld || !tempOld)
            return "CreateTransparentBitmap, one of the dcs old bitmaps is NULL.";
        for (HDC d : {temp, back, object, mem}) SetBkMode(d, OPAQUE);
        for (HDC d : {dc, temp, object, mem}) SetBkColor(d, 0xFFFFFF);
        SetMapMode(temp, GetMapMode(dc));
        SetBkColor(object, transparent);
        // When a colour bitmap is copied to a monochrome one, pixels equal to the source's
        // background colour become white and the others black. The object mask is therefore white
        // where the bitmap is transparent.
        const COLORREF oldBk = SetBkColor(temp, transparent);
        if (oldBk == CLR_INVALID) return "CreateTransparentBitmap, cColor invalid.";
        if (!BitBlt(object, 0, 0, size.x, size.y, temp, 0, 0, SRCCOPY))
            return "CreateTransparentBitmap, failed to create the object mask.";
        // The old colour must be back before temp is combined with the monochrome mask, because
        // that conversion uses the background colour too.
        if (SetBkColor(temp, oldBk) == CLR_INVALID)
            return "CreateTransparentBitmap, failed resetting source background color.";
        if (!BitBlt(back, 0, 0, size.x, size.y, object, 0, 0, NOTSRCCOPY))
            return "CreateTransparentBitmap, failed creating the inverse of the object mask.";
        if (!BitBlt(mem, 0, 0, size.x, size.y, dc, x, y, SRCCOPY))
            return "CreateTransparentBitmap, failed copying the bkgd of the main dc to the dest.";
        // Blackens the background under the opaque pixels. The next step blackens the transparent
        // pixels of the bitmap, so at each position one of the two pictures is black.
        if (!BitBlt(mem, 0, 0, size.x, size.y, object, 0, 0, SRCAND))
            return "CreateTransparentBitmap, failed to mask out where the bitmap is placed.";
        if (!BitBlt(temp, 0, 0, size.x, size.y, back, 0, 0, SRCAND))
            return "CreateTransparentBitmap, failed to mask out transparent pixels.";
        // SRCPAINT is a bitwise OR, and as one side is black at each position it simply merges the
        // two.
        if (!BitBlt(mem, 0, 0, size.x, size.y, temp, 0, 0, SRCPAINT))
            return "CreateTransparentBitmap, failed XOR.";
        // The first write to dc: a failure in an earlier step leaves the target as it was.
        if (!BitBlt(dc, x, y, size.x, size.y, mem, 0, 0, SRCCOPY))
            return "CreateTransparentBitmap, failed copying bitmap to the screen.";
        return nullptr;
    };
    failure = run();
    // The old bitmaps go back first, because a bitmap cannot be deleted while it is selected into
    // a device context. For temp this also releases the caller's bitmap.
    if (backOld) SelectObject(back, backOld);
    if (objectOld) SelectObject(object, objectOld);
    if (memOld) SelectObject(mem, memOld);
    SelectObject(temp, tempOld);
    if (backBm) DeleteObject(backBm);
    if (objectBm) DeleteObject(objectBm);
    if (memBm) DeleteObject(memBm);
    for (HDC d : {back, object, mem, temp})
        if (d) DeleteDC(d);
    if (failure) return say(failure);
    return true;
}

namespace {

// Draws one segment's image: display rectangle (left, top, width, height),
// the part to draw in device coordinates.
void drawImage(win::HDC dc, CPageImage& image, int32_t left, int32_t top, int32_t width,
               int32_t height, bool transparent, int32_t flags, const win::RECT& part,
               const CProfile* pageProfile, const CProfile* givenProfile) {
    using namespace win;
    image.RequireInMemory();
    const int32_t t = DisplayTypeFor(dc, image.Type(), flags);
    // Moves the part from device coordinates to the image's own: with left at 100, a part from 150
    // to 250 becomes 50 to 150.
    const RECT region{part.left - left, part.top - top, part.right - left, part.bottom - top};
    const int32_t w = region.right - region.left, h = region.bottom - region.top;
    HGLOBAL dib = ZpImageDib(image, w, h, width, height, flags, region, t, pageProfile, givenProfile);
    // An image whose DIB cannot be made is left out without an error, and the page's other
    // segments are still drawn.
    if (!dib) return;
    auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
    const void* bits = pixelsOf(header);
    const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(header);
    std::vector<uint8_t> indexed;
    UINT usage = DIB_RGB_COLORS;
    // Here the colour table is replaced by 16-bit indexes into the palette selected in dc. They go
    // into a separate copy of the header, so the DIB stays as it is and bits still points at its
    // pixels.
    if (t >= 1 && t <= 4 && image.Bits() > 8) {
        usage = DIB_PAL_COLORS;
        const uint32_t entries = header->biClrUsed;
        indexed.resize(40 + size_t(entries) * 2);
        std::memcpy(indexed.data(), header, 40);
        auto* idx = reinterpret_cast<uint16_t*>(indexed.data() + 40);
        for (uint32_t i = 0; i < entries; ++i)
            idx[i] = uint16_t(entries == 16 ? (i < 8 ? i : 240 + i) : i);
        info = reinterpret_cast<const BITMAPINFO*>(indexed.data());
    }
    // Raising is put off until the DIB has been unlocked and freed.
    bool failed = false;
    if (!transparent) {
        SetDIBitsToDevice(dc, part.left, part.top, DWORD(w), DWORD(h), 0, 0, 0, UINT(h), bits, info,
                          usage);
    } else {
        HBITMAP bm = CreateCompatibleBitmap(dc, w, h);
        if (!bm) {
            failed = true;
        } else {
            SetDIBits(dc, bm, 0, UINT(h), bits, info, usage);
            // White is the transparent colour, so white areas of an upper segment show what was
            // drawn beneath. The bitmap is not selected anywhere at this point, as the call
            // requires.
            CreateTransparentBitmap(dc, bm, part.left, part.top, 0xFFFFFF);
            DeleteObject(bm);
        }
    }
    GlobalUnlock(dib);
    GlobalFree(dib);
    if (failed) ZpRaise(5);
}

// The page's logical palette, the one ZP_GetPalette answers.
win::HPALETTE pagePalette(win::HDC dc, CPage& page, int32_t flags) {
    // A vector, so the storage is freed even if ZpPagePalette raises. The returned palette belongs
    // to the caller, who must delete it.
    std::vector<uint8_t> storage(sizeof(win::LOGPALETTE) +
                                 kZpPaletteEntries * sizeof(win::PALETTEENTRY));
    auto* lp = reinterpret_cast<win::LOGPALETTE*>(storage.data());
    ZpPagePalette(dc, page, flags, *lp);
    win::HPALETTE palette = win::CreatePalette(lp);
    if (!palette) ZpRaise(5);
    return palette;
}

}  // namespace

// Segment 0 sets the scale for the whole page, so the page needs at least one segment and its
// width and height must not be zero. Later segments are drawn over it in index order.
void ZpRenderPage(win::HDC dc, CPage& page, int32_t displayHeight, int32_t displayWidth,
                  int32_t flags, const CProfile* givenProfile, const win::RECT& clip) {
    CPageManager& m = page.Segment(0).Image().Manager();
    CProgressTracker& progress = m.Progress();
    const int32_t wasEnabled = progress.IsEnabled();
    // While disabled the tracker answers go on without asking the client, so drawing reports
    // nothing and cannot be cancelled through it.
    progress.SetEnabled(0);
    win::HPALETTE palette{}, oldPalette{};
    auto restore = [&] {
        if (palette) {
            // The old palette is selected again before the delete, since a palette must not be
            // deleted while a device context uses it.
            if (oldPalette) win::SelectPalette(dc, oldPalette, win::FALSE);
            win::DeleteObject(palette);
        }
        progress.SetEnabled(wasEnabled);
    };
    try {
        if ((flags & 2) && DeviceDepth(dc) <= 8) {
            palette = pagePalette(dc, page, flags);
            // Selected before any drawing, because drawImage may hand over palette indexes instead
            // of colours.
            oldPalette = win::SelectPalette(dc, palette, win::FALSE);
            win::RealizePalette(dc);
        }
        CSegment& first = page.Segment(0);
        const int64_t w0 = first.Width(), h0 = first.Height();
        const int64_t x0 = first.XDpi(), y0 = first.YDpi();
        for (int32_t i = 0; i < page.SegmentCount(); ++i) {
            CSegment& s = page.Segment(i);
            // A resolution of 0 would be a divisor below, so it counts as 1.
            const int64_t xd = std::max(s.XDpi(), 1), yd = std::max(s.YDpi(), 1);
            const int32_t left = int32_t(displayWidth * int64_t(s.X()) / w0);
            const int32_t top = int32_t(displayHeight * int64_t(s.Y()) / h0);
            // The segment's size is first converted to segment 0's resolution: 600 pixels at 300
            // dpi on a 200 dpi page are 400, and a page 1000 wide displayed at 500 makes that 200.
            // Positions skip this conversion, as X and Y are scaled directly by segment 0's size.
            const int32_t width = int32_t(displayWidth * (s.Width() * x0 / xd) / w0);
            const int32_t height = int32_t(displayHeight * (s.Height() * y0 / yd) / h0);
            const win::RECT part = intersect({left, top, left + width, top + height}, clip);
            if (isEmpty(part)) continue;
            drawImage(dc, s.Image(), left, top, width, height, i != 0, flags, part, &page.Profile(),
                      givenProfile);
        }
    } catch (...) {
        // The palette and the progress setting are put back before the error goes on to the
        // caller.
        restore();
        throw;
    }
    restore();
}
