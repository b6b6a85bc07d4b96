// Cursors and icons: system cursors as Qt's shapes, module resources as
// pictures, the current cursor and the widget that shows it.
#include <win/bitblt.h>
#include <win/cursor.h>
#include <win/dc.h>
#include <win/dib.h>
#include <win/error.h>
#include <win/handles.h>
#include <win/resource.h>

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QWidget>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "cursor_image.h"
#include "window_ext.h"

namespace win {
namespace user {
namespace {

// Supplies cursors and icons by handle and puts the current cursor on a Qt widget. A load turns a
// system id into a Qt shape or style pixmap, and a module resource into images through
// decodeIconResource; the picture goes into a handle table and its key into a map, so loading it
// again answers the same handle. One mutex guards the tables and the map. SetCursor records the
// handle and shows it on the capture window or else the window last entered, and
// cursorWindowEntered shows it again when the pointer reaches another window.
struct Picture {
    std::optional<Qt::CursorShape> shape;  // system cursors
    IconImage image;                       // resources and system icons
    std::optional<QCursor> cursor;         // made on the Qt thread at first use
};

// The mutex covers both tables and the map. Nothing here erases a picture, so a handle value kept
// in the map stays good for later loads.
struct Pictures {
    std::mutex mutex;
    HandleTable<Picture, HCURSOR> cursors{HandleKind::Cursor};
    HandleTable<Picture, HICON> icons{HandleKind::Icon};
    // (module, kind, id or upper-case name) -> handle value
    std::map<std::tuple<uint32_t, int, std::string>, uint32_t> loaded;
};

Pictures& pictures() {
    static auto* p = new Pictures;  // lives as long as the process
    return *p;
}

struct CursorState {
    HCURSOR current;
    HWND window;  // the window under the pointer, which shows the cursor
};

CursorState& cursorState() {
    static CursorState s;
    return s;
}

// An id outside this list gives nullopt, which load reports as ERROR_RESOURCE_NAME_NOT_FOUND.
std::optional<Qt::CursorShape> systemShape(uintptr_t id) {
    switch (id) {
        case 32512:
            return Qt::ArrowCursor;
        case 32513:
            return Qt::IBeamCursor;
        case 32514:
            return Qt::WaitCursor;
        case 32515:
            return Qt::CrossCursor;
        case 32516:
            return Qt::UpArrowCursor;
        case 32642:
            return Qt::SizeFDiagCursor;
        case 32643:
            return Qt::SizeBDiagCursor;
        case 32644:
            return Qt::SizeHorCursor;
        case 32645:
            return Qt::SizeVerCursor;
        case 32646:
            return Qt::SizeAllCursor;
        case 32648:
            return Qt::ForbiddenCursor;
        default:
            return std::nullopt;
    }
}

std::optional<QStyle::StandardPixmap> systemIcon(uintptr_t id) {
    switch (id) {
        case 32512:
            return QStyle::SP_DesktopIcon;
        case 32513:
            return QStyle::SP_MessageBoxCritical;
        case 32514:
            return QStyle::SP_MessageBoxQuestion;
        case 32515:
            return QStyle::SP_MessageBoxWarning;
        case 32516:
            return QStyle::SP_MessageBoxInformation;
        default:
            return std::nullopt;
    }
}

// A system icon as the two parts of an icon: a 24-bit colour DIB and a
// 1-bit mask from its alpha.
bool iconFromStyle(QStyle::StandardPixmap which, IconImage* out) {
    // Styles and pixmaps need a running widget application; without one the system icon counts as
    // not found.
    if (!haveWidgetApplication()) return false;
    QImage argb =
        QApplication::style()->standardIcon(which).pixmap(32, 32).toImage().convertToFormat(
            QImage::Format_ARGB32);
    if (argb.isNull()) return false;
    // The pixmap may come back in another size than asked for, while the loops below index exactly
    // 32 x 32 pixels.
    argb = argb.scaled(32, 32);
    const int w = 32, h = 32;
    // DIB rows are padded to 4 bytes: 32 pixels take 96 bytes at 24 bits and 4 bytes at 1 bit, so
    // with the 40-byte header the whole block is 40 + 3072 + 128 = 3240 bytes.
    const DWORD colourRow = DibRowBytes(w, 24), maskRow = DibRowBytes(w, 1);
    // The vector starts zeroed, so every mask bit begins as opaque and the loop has to set bits
    // for clear pixels only.
    std::vector<unsigned char> dib(sizeof(BITMAPINFOHEADER) + size_t(colourRow) * h +
                                   size_t(maskRow) * h);
    // The height field counts the colour and mask parts together, 64 here; decodeIconResource
    // halves it again.
    BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), w, 2 * h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::memcpy(dib.data(), &header, sizeof header);
    unsigned char* colour = dib.data() + sizeof header;
    unsigned char* mask = colour + size_t(colourRow) * h;
    for (int y = 0; y < h; ++y) {
        const auto* px = reinterpret_cast<const QRgb*>(argb.constScanLine(h - 1 - y));
        for (int x = 0; x < w; ++x) {
            // The mask has one bit per pixel, so partial alpha is cut at the middle: 128 is
            // opaque, 127 is clear.
            const bool opaque = qAlpha(px[x]) >= 128;
            unsigned char* c = colour + size_t(colourRow) * y + 3 * x;
            // Bytes go in blue, green, red order. Clear pixels must be black, because DrawIcon
            // XORs the colour part onto the background.
            c[0] = opaque ? qBlue(px[x]) : 0;
            c[1] = opaque ? qGreen(px[x]) : 0;
            c[2] = opaque ? qRed(px[x]) : 0;
            // The leftmost pixel is the highest bit: x = 10 sets 0x20 in the row's byte 1.
            if (!opaque) mask[size_t(maskRow) * y + x / 8] |= 0x80 >> (x % 8);
        }
    }
    return decodeIconResource(dib.data(), dib.size(), false, out);
}

// Loads (once) the picture of a cursor (kind 0) or icon (kind 1).
uint32_t load(HINSTANCE instance, LPCSTR name, int kind) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const bool number = IS_INTRESOURCE(name);
    const uintptr_t id = reinterpret_cast<uintptr_t>(name);
    // The kind is part of the key because cursors and icons share id numbers: 32513 is the I-beam
    // as a cursor and the critical sign as an icon.
    std::tuple<uint32_t, int, std::string> key{instance.value, kind,
                                               number ? std::to_string(id) : foldName(name)};
    Pictures& p = pictures();
    {
        // The lock covers the lookup alone; finding and decoding the resource below runs without
        // it.
        std::lock_guard<std::mutex> lock(p.mutex);
        auto it = p.loaded.find(key);
        if (it != p.loaded.end()) return it->second;
    }
    auto picture = std::make_unique<Picture>();
    if (!instance) {
        // The icon branch has an empty body because its condition already fills picture->image
        // through iconFromStyle.
        if (kind == 0 && number && systemShape(id)) {
            picture->shape = systemShape(id);
        } else if (kind == 1 && number && systemIcon(id) &&
                   iconFromStyle(*systemIcon(id), &picture->image)) {
        } else {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return 0;
        }
    } else {
        HRSRC res = FindResourceA(instance, name, kind == 0 ? LPCSTR(RT_CURSOR) : LPCSTR(RT_ICON));
        // No error is set here, so whatever FindResourceA left as the last error stands.
        if (!res) return 0;
        HGLOBAL data = LoadResource(instance, res);
        const void* bytes = LockResource(data);
        DWORD size = SizeofResource(instance, res);
        if (bytes == nullptr || !decodeIconResource(bytes, size, kind == 0, &picture->image)) {
            SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
            return 0;
        }
    }
    std::lock_guard<std::mutex> lock(p.mutex);
    // Looked up a second time because another thread may have loaded the same picture while the
    // mutex was free; its handle wins and the picture made here is dropped.
    auto it = p.loaded.find(key);
    if (it != p.loaded.end()) return it->second;
    uint32_t handle = kind == 0 ? p.cursors.insert(std::move(picture)).value
                                : p.icons.insert(std::move(picture)).value;
    // A failed insert is not entered in the map, so a later call tries again.
    if (handle == 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    p.loaded.emplace(std::move(key), handle);
    return handle;
}

// The Qt cursor of a cursor handle (null: hidden).
std::optional<QCursor> qtCursor(HCURSOR handle) {
    if (!handle) return QCursor(Qt::BlankCursor);
    Pictures& p = pictures();
    std::lock_guard<std::mutex> lock(p.mutex);
    Picture* picture = p.cursors.find(handle);
    // An unknown handle gives nullopt, and show then leaves the widget's cursor as it is; that
    // differs from the null handle, which hides the pointer.
    if (picture == nullptr) return std::nullopt;
    if (!picture->cursor) {
        if (picture->shape) {
            picture->cursor = QCursor(*picture->shape);
        } else {
            QPixmap pixmap = QPixmap::fromImage(cursorPixels(picture->image));
            picture->cursor =
                QCursor(pixmap, picture->image.hotSpot.x(), picture->image.hotSpot.y());
        }
    }
    return picture->cursor;
}

void show(HWND hwnd, HCURSOR cursor) {
    QWidget* widget = widgetOf(hwnd);
    if (widget == nullptr || !haveWidgetApplication()) return;
    if (std::optional<QCursor> c = qtCursor(cursor)) widget->setCursor(*c);
}

}  // namespace

void cursorWindowEntered(HWND hwnd) noexcept {
    CursorState& s = cursorState();
    // Entering the same window again changes nothing, which spares setting the widget's cursor
    // anew.
    if (s.window == hwnd) return;
    s.window = hwnd;
    // The cursor stays what it is until the window sets its own.
    if (s.current) show(hwnd, s.current);
}

void forgetCursorWindow(HWND hwnd) noexcept {
    // Keeps SetCursor from falling back on a window that is to be forgotten; the current cursor
    // itself stays.
    if (cursorState().window == hwnd) cursorState().window = HWND();
}

}  // namespace user

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) noexcept {
    try {
        return HCURSOR(user::load(instance, name, 0));
    } catch (...) {
        // load allocates strings, map nodes and images; an exception must not leave a noexcept
        // function, so it becomes a null handle with this error.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return HCURSOR();
    }
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) noexcept {
    try {
        return HICON(user::load(instance, name, 1));
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return HICON();
    }
}

HCURSOR SetCursor(HCURSOR cursor) noexcept {
    user::CursorState& s = user::cursorState();
    HCURSOR old = s.current;
    if (cursor) {
        user::Pictures& p = user::pictures();
        // The lock has to end with this block: show reaches qtCursor, which locks the same mutex,
        // and a thread cannot lock a std::mutex twice.
        std::lock_guard<std::mutex> lock(p.mutex);
        // An unknown handle changes nothing, and the answer is the current cursor, just as on
        // success.
        if (p.cursors.find(cursor) == nullptr) return old;
    }
    s.current = cursor;
    // A window holding the mouse capture comes before the one under the pointer.
    HWND where = user::captureWindow() ? user::captureWindow() : s.window;
    if (where) user::show(where, cursor);
    return old;
}

HCURSOR GetCursor() noexcept {
    return user::cursorState().current;
}

BOOL DestroyCursor(HCURSOR cursor) noexcept {
    user::Pictures& p = user::pictures();
    std::lock_guard<std::mutex> lock(p.mutex);
    // Only tells whether the handle is known. The picture is shared by all loads of the same key,
    // and erasing it would leave the map handing out a dead handle.
    return p.cursors.find(cursor) != nullptr;
}

BOOL DestroyIcon(HICON icon) noexcept {
    user::Pictures& p = user::pictures();
    std::lock_guard<std::mutex> lock(p.mutex);
    // Frees nothing, for the same reason as DestroyCursor.
    return p.icons.find(icon) != nullptr;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) noexcept {
    std::vector<unsigned char> colour, mask;
    int w = 0, h = 0;
    {
        user::Pictures& p = user::pictures();
        std::lock_guard<std::mutex> lock(p.mutex);
        user::Picture* picture = p.icons.find(icon);
        if (picture == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Both DIBs are copied under the lock so that the drawing below runs without holding it.
        colour = picture->image.colourDib;
        mask = picture->image.maskDib;
        w = picture->image.colour.width();
        h = picture->image.colour.height();
    }
    auto bitsOf = [](const std::vector<unsigned char>& dib) {
        DibLayout l;
        GetDibLayout(dib.data(), dib.size(), DIB_RGB_COLORS, &l);
        return dib.data() + l.bitsOffset;
    };
    const auto* maskInfo = reinterpret_cast<const BITMAPINFO*>(mask.data());
    const auto* colourInfo = reinterpret_cast<const BITMAPINFO*>(colour.data());
    // The mask must go first: its black pixels clear the target to 0 and its white ones keep it.
    // The XOR that follows then puts the colour on the cleared pixels, and black colour leaves the
    // kept ones as they were.
    if (!StretchDIBits(dc, x, y, w, h, 0, 0, w, h, bitsOf(mask), maskInfo, DIB_RGB_COLORS,
                       SRCAND)) {
        return FALSE;
    }
    return StretchDIBits(dc, x, y, w, h, 0, 0, w, h, bitsOf(colour), colourInfo, DIB_RGB_COLORS,
                         SRCINVERT) != 0;
}

}  // namespace win
