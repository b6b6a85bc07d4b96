// Dropped files: a Qt drop of local files on a window that takes them
// becomes one WM_DROPFILES whose HDROP lists the names.
#include <win/drop.h>
#include <win/user_qt.h>

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include "user_test.h"

using namespace win;

namespace {

// Holds one top-level window that starts out refusing files, and a directory that only lends its
// path: the tests make no files in it, since just the names travel. dropOn plays the Qt side and
// drops() collects what reached the window's queue.
class Drop : public usertest::UserTest {
  protected:
    void SetUp() override {
        UserTest::SetUp();
        window = keep(CreateWindowExA(0, usertest::recorderClass(), "Drop", WS_OVERLAPPEDWINDOW, 0,
                                      0, 300, 200, HWND(), HMENU(), HINSTANCE(), nullptr));
        ASSERT_TRUE(dir.isValid());
        // Takes away what creating the window left in the queue.
        usertest::drain();
    }
    // Drags the URLs onto the widget and drops them; whether it was taken.
    static bool dropOn(QWidget* widget, const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(widget, &enter);
        // Qt offers a drop only to a widget that accepted the drag, so a refused enter ends the
        // attempt here.
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &drop);
        return drop.isAccepted();
    }
    // Empties the window's queue and keeps the WM_DROPFILES, so a second call sees only what came
    // after the first.
    std::vector<MSG> drops() {
        std::vector<MSG> out;
        for (const MSG& m : usertest::drain(window)) {
            if (m.message == WM_DROPFILES) out.push_back(m);
        }
        return out;
    }
    HWND window;
    QTemporaryDir dir;
};

TEST_F(Drop, TwentyFilesComeAsOneMessage) {
    DragAcceptFiles(window, TRUE);
    EXPECT_TRUE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    QList<QUrl> urls;
    const QString base = dir.path() + "/";
    // Padded to exactly 200 characters: a base of 30 gets 170 times 'n'. The base itself must be
    // shorter than 200.
    const QString longName = base + QString(200 - int(base.size()), 'n');
    for (int i = 0; i < 19; ++i) urls << QUrl::fromLocalFile(base + QString("file%1.tif").arg(i));
    // Goes in at index 3 and moves file3.tif to 4, giving 19 + 1 = 20 local names. The remote URL
    // added next is the 21st entry and must not be counted.
    urls.insert(3, QUrl::fromLocalFile(longName));
    urls << QUrl("https://example.invalid/remote.tif");  // not a local file
    ASSERT_TRUE(dropOn(WindowWidget(window), urls));

    std::vector<MSG> got = drops();
    ASSERT_EQ(got.size(), 1u);
    HDROP h(static_cast<uint32_t>(got[0].wParam));
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    EXPECT_EQ(DragQueryFileA(h, 0xFFFFFFFF, nullptr, 0), 20u);
    char name[128];
    EXPECT_EQ(DragQueryFileA(h, 0, name, sizeof name), UINT((base + "file0.tif").size()));
    EXPECT_EQ(QString(name), base + "file0.tif");
    // With a null buffer the call gives the length the name needs, without its terminator.
    EXPECT_EQ(DragQueryFileA(h, 3, nullptr, 0), 200u);
    // Filled with 'x' so that the zero at name[127] can only have been written by the call.
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(DragQueryFileA(h, 3, name, sizeof name), 127u);
    EXPECT_EQ(name[127], '\0');
    EXPECT_EQ(std::string(name), longName.left(127).toStdString());
    // Names are numbered 0 to 19, so 20 is the first index past the end.
    EXPECT_EQ(DragQueryFileA(h, 20, name, sizeof name), 0u);
    DragFinish(h);
    // DragFinish ends the handle's life; later queries answer 0 rather than the old list.
    EXPECT_EQ(DragQueryFileA(h, 0xFFFFFFFF, nullptr, 0), 0u);
    EXPECT_EQ(DragQueryFileA(h, 0, name, sizeof name), 0u);
}

TEST_F(Drop, OnlyAWindowThatTakesFilesGetsThem) {
    HWND kid = CreateWindowExA(0, usertest::recorderClass(), "", WS_CHILD | WS_VISIBLE, 0, 0, 50,
                               50, window, HMENU(1), HINSTANCE(), nullptr);
    const QList<QUrl> one{QUrl::fromLocalFile(dir.path() + "/a.bmp")};
    EXPECT_FALSE(dropOn(WindowWidget(window), one));
    DragAcceptFiles(window, TRUE);
    // The window takes files by now, but a drop without a single local file is still refused.
    EXPECT_FALSE(dropOn(WindowWidget(window), {QUrl("https://example.invalid/a.bmp")}));
    EXPECT_TRUE(drops().empty());
    // A drop on a child that takes none goes to the window.
    EXPECT_TRUE(dropOn(WindowWidget(kid), one));
    std::vector<MSG> got = drops();
    ASSERT_EQ(got.size(), 1u);
    DragFinish(HDROP(static_cast<uint32_t>(got[0].wParam)));
    // Turning acceptance off clears the style bit and makes the next drop fail at the enter event.
    DragAcceptFiles(window, FALSE);
    EXPECT_FALSE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    EXPECT_FALSE(dropOn(WindowWidget(window), one));
}

}  // namespace
