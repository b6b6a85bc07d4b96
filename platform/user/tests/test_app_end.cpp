// Windows that outlive the Qt application object: their widgets are deleted
// with it, the windows stay usable, and the queue waits without Qt.
#include <win/user_qt.h>

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <cstdlib>

#include "user_test.h"

using namespace win;
using usertest::log;

namespace {

TEST(ApplicationEnd, WidgetsGoWithTheApplicationWindowsStay) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    HWND top, kid, message = usertest::messageWindow();
    QPointer<QWidget> topWidget, kidWidget;
    {
        int argc = 1;
        char name[] = "test";
        char* argv[] = {name, nullptr};
        QApplication app(argc, argv);
        top = CreateWindowExA(0, usertest::recorderClass(), "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                              0, 100, 100, HWND(), HMENU(), HINSTANCE(), nullptr);
        kid = CreateWindowExA(0, usertest::recorderClass(), "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                              top, HMENU(), HINSTANCE(), nullptr);
        ASSERT_TRUE(top && kid);
        topWidget = WindowWidget(top);
        kidWidget = WindowWidget(kid);
        MSG msg;
        PeekMessageA(&msg, HWND(), 0, 0, PM_NOREMOVE);  // the queue waits in Qt now
    }
    EXPECT_FALSE(topWidget);
    EXPECT_FALSE(kidWidget);
    EXPECT_TRUE(IsWindow(top));
    EXPECT_FALSE(WindowWidget(top));

    // The queue works without Qt.
    PostMessageA(message, WM_USER, 0, 0);
    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, HWND(), WM_USER, WM_USER), TRUE);
    EXPECT_EQ(msg.hwnd, message);
    EXPECT_TRUE(ShowWindow(top, SW_HIDE));

    log().clear();
    EXPECT_TRUE(DestroyWindow(top));
    EXPECT_FALSE(IsWindow(kid));
    EXPECT_EQ(log().messages(top), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    DestroyWindow(message);
}

}  // namespace
