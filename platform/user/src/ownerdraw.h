// Owner-drawn items of list boxes and combo boxes: the parent draws each
// item through WM_DRAWITEM on a DC over an image of the item, which the
// list then shows. Items are drawn from the control's messages (its
// WM_PAINT, a list opening), never from Qt's paint events.
#ifndef USER_OWNERDRAW_H
#define USER_OWNERDRAW_H

#include <win/types.h>

#include <QImage>
#include <QRect>
#include <QStyledItemDelegate>
#include <map>
#include <utility>

namespace win::user {

// The item drawn by the control's parent: rect in the control's client
// coordinates (the DC's device points), the image of its size.
QImage drawItemImage(HWND control, UINT type, int item, UINT action, UINT state, const QRect& rect,
                     uintptr_t data) noexcept;
// WM_MEASUREITEM: the item height the parent answers (defaultHeight when it
// leaves it).
int measureItemHeight(HWND control, UINT type, int item, uintptr_t data,
                      int defaultHeight) noexcept;

// Shows the images drawn for the rows, plain or selected.
class ItemImages final : public QStyledItemDelegate {
  public:
    explicit ItemImages(QObject* parent) : QStyledItemDelegate(parent) {}
    int height = 13;
    std::map<std::pair<int, bool>, QImage> images;  // (row, selected)

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(1, height);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

}  // namespace win::user

#endif
