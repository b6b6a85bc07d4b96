// Dropped files: a window that takes them, Qt's drops of local file URLs
// made into WM_DROPFILES with a list behind an HDROP, and reading the list.
#include <win/drop.h>
#include <win/error.h>
#include <win/handles.h>
#include <win/user_qt.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "window_internal.h"

namespace win {
namespace user {
namespace {

// Turns drops on a window's widget into WM_DROPFILES messages. DragAcceptFiles puts a DropTarget
// on the widget; a drop of local files stores its names in the drops() table and posts the entry's
// handle. The receiver reads the names with DragQueryFileA and ends with DragFinish, which removes
// the entry; until then the list stays in the table.
struct DropList {
    std::vector<std::string> names;
};

// The table is allocated once and never deleted, so static destruction at exit cannot take it away
// from a late caller.
HandleTable<DropList, HDROP>& drops() {
    static auto* table = new HandleTable<DropList, HDROP>(HandleKind::Drop);
    return *table;
}

// The local files of a drop, as file-system bytes.
std::vector<std::string> localFiles(const QMimeData* data) {
    std::vector<std::string> names;
    if (data == nullptr || !data->hasUrls()) return names;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        const QByteArray name = QFile::encodeName(url.toLocalFile());
        if (!name.isEmpty()) names.emplace_back(name.constData(), size_t(name.size()));
    }
    return names;
}

// DragAcceptFiles finds the filter by this name, so a second accept does not install another.
const char kTargetName[] = "qv-drop-target";

// Watches a window's widget for drops.
class DropTarget final : public QObject {
  public:
    // The widget is the QObject parent, so Qt deletes the filter with it.
    DropTarget(HWND hwnd, QWidget* widget) : QObject(widget), hwnd_(hwnd) {
        setObjectName(kTargetName);
        widget->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto* drag = static_cast<QDragMoveEvent*>(event);
                if (!localFiles(drag->mimeData()).empty()) {
                    drag->acceptProposedAction();
                } else {
                    drag->ignore();
                }
                return true;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                std::vector<std::string> names = localFiles(drop->mimeData());
                if (names.empty()) {
                    drop->ignore();
                    return true;
                }
                HDROP h = drops().insert(std::make_unique<DropList>(DropList{std::move(names)}));
                // When the post fails no receiver will learn the handle to finish it, so the entry
                // is removed here.
                if (h && !PostMessageA(hwnd_, WM_DROPFILES, h.value, 0)) drops().remove(h);
                drop->acceptProposedAction();
                return true;
            }
            default:
                return false;
        }
    }

  private:
    const HWND hwnd_;
};

}  // namespace
}  // namespace user

void DragAcceptFiles(HWND hwnd, BOOL accept) noexcept {
    if (!user::ownWindow(hwnd)) return;
    user::withWindow(hwnd, [&](user::Window& w) {
        w.exStyle = accept ? w.exStyle | WS_EX_ACCEPTFILES : w.exStyle & ~WS_EX_ACCEPTFILES;
    });
    QWidget* widget = WindowWidget(hwnd);
    if (widget == nullptr) return;
    QObject* target = widget->findChild<QObject*>(user::kTargetName, Qt::FindDirectChildrenOnly);
    try {
        if (accept && target == nullptr) new user::DropTarget(hwnd, widget);
    } catch (...) {
        return;
    }
    // Deleting the object also takes its event filter off the widget; a null target is fine.
    if (!accept) delete target;
    widget->setAcceptDrops(accept != FALSE);
}

UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size) noexcept {
    UINT answer = 0;
    user::drops().visit(drop, [&](user::DropList& list) {
        if (index == 0xFFFFFFFF) {
            answer = UINT(list.names.size());
            return;
        }
        // An index past the end leaves the answer 0.
        if (index >= list.names.size()) return;
        const std::string& name = list.names[index];
        if (buffer == nullptr) {
            answer = UINT(name.size());
            return;
        }
        if (size == 0) return;
        // One byte is kept for the terminator: with size 5, "/tmp/a" becomes "/tmp" and the answer
        // is 4.
        const size_t n = std::min<size_t>(name.size(), size - 1);
        std::memcpy(buffer, name.data(), n);
        buffer[n] = '\0';
        answer = UINT(n);
    });
    return answer;
}

void DragFinish(HDROP drop) noexcept {
    user::drops().remove(drop);
}

}  // namespace win
