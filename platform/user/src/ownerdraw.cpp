// Owner-drawn items of list boxes and combo boxes.
#include "ownerdraw.h"

#include <win/controls.h>
#include <win/dc.h>
#include <win/surfacedc.h>
#include <win/winstate.h>

#include <QPainter>

#include "window_ext.h"

namespace win::user {

// Lets the parent draw the item through a DC whose pixels are the image itself. An empty rect
// gives a null image; without a parent or a DC the item stays plain white.
QImage drawItemImage(HWND control, UINT type, int item, UINT action, UINT state, const QRect& rect,
                     uintptr_t data) noexcept {
    if (rect.isEmpty()) return QImage();
    QImage image(rect.size(), QImage::Format_RGB32);
    if (image.isNull()) return image;
    image.fill(Qt::white);
    HWND parent = GetParent(control);
    if (!parent) return image;
    // The origin is the item's corner, so the parent draws in control coordinates: for a rect at
    // (0, 26), the point (0, 26) lands on image pixel (0, 0).
    SurfaceTarget target{image.bits(),
                         image.width(),
                         image.height(),
                         size_t(image.bytesPerLine()),
                         {rect.left(), rect.top()},
                         {0, 0, image.width(), image.height()}};
    const QRect screen = screenRect();
    HDC dc = CreateSurfaceDC(target, screen.width(), screen.height());
    if (!dc) return image;
    DRAWITEMSTRUCT dis{};
    dis.CtlType = type;
    dis.CtlID = UINT(GetDlgCtrlID(control));
    dis.itemID = UINT(item);
    dis.itemAction = action;
    dis.itemState = state;
    dis.hwndItem = control;
    dis.hDC = dc;
    // RECT excludes its right and bottom edge, hence left + width; QRect::right() would be one
    // less.
    dis.rcItem = {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
    dis.itemData = data;
    // The send returns only when the parent is done, so the structure can live on this stack.
    SendMessageA(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    // The DC points into the image's pixels and must go before the image is handed out.
    DeleteDC(dc);
    return image;
}

int measureItemHeight(HWND control, UINT type, int item, uintptr_t data,
                      int defaultHeight) noexcept {
    HWND parent = GetParent(control);
    MEASUREITEMSTRUCT mis{};
    mis.CtlType = type;
    mis.CtlID = UINT(GetDlgCtrlID(control));
    mis.itemID = UINT(item);
    // Filled in beforehand, so a parent that ignores the message leaves the default.
    mis.itemHeight = UINT(defaultHeight);
    mis.itemData = data;
    if (parent) SendMessageA(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    // Heights of 1 to 255 are accepted; 0 or 300 gives the default.
    return mis.itemHeight > 0 && mis.itemHeight <= 255 ? int(mis.itemHeight) : defaultHeight;
}

void ItemImages::paint(QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index) const {
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    auto it = images.find({index.row(), selected});
    // A row drawn in only one state shows that image in the other state too, and a row with none
    // is filled white.
    if (it == images.end()) it = images.find({index.row(), !selected});
    if (it == images.end()) {
        painter->fillRect(option.rect, Qt::white);
        return;
    }
    painter->drawImage(option.rect.topLeft(), it->second);
}

}  // namespace win::user
