// The subclassing control: the message event of WM_PAINT, WM_GETMINMAXINFO
// and WM_DROPFILES before the window's own handling, its result and skip
// flag, windows added and removed by properties 14 and 15, and the deferred
// event of property 7 from the message loop.
#include <forms/subclass.h>
#include <win/drop.h>
#include <win/geometry.h>
#include <win/paint.h>
#include <win/update.h>
#include <win/user.h>
#include <win/user_qt.h>
#include <win/window.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <string>
#include <vector>

#include "forms_test.h"

using namespace win;
using namespace win::forms;

namespace {

std::vector<std::string> journal;

// A view that paints itself, as a picture box's window does.
LRESULT viewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps{};
        BeginPaint(hwnd, &ps);
        journal.push_back("paint");
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class MainForm : public Form {
  public:
    MainForm() : Form("frmImaging") {}
    ControlArray<SubClass>* subClass = nullptr;

  protected:
    void Design() override {
        subClass = &AddArray<SubClass>("SubClass");
        subClass->Add(0);
    }
};

class SubClassing : public formstest::FormsTest {
  protected:
    void SetUp() override {
        journal.clear();
        static const bool registered = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = &viewProc;
            wc.lpszClassName = "FormsSubClassView";
            return RegisterClassA(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        form.Move(0, 0, 9000, 9000);
        form.Show();
        sub = &(*form.subClass)(0);
        view = CreateWindowExA(0, "FormsSubClassView", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 150,
                               form.ClientWindow(), HMENU(), HINSTANCE(), nullptr);
        ASSERT_TRUE(view);
        pump();
        journal.clear();
    }
    void TearDown() override { DestroyWindow(view); }

    MainForm form;
    SubClass* sub = nullptr;
    HWND view;
};

TEST_F(SubClassing, PaintOfAnAddedWindowComesBeforeItsOwnHandling) {
    RECT update{};
    HWND seen{};
    int index = -2;
    sub->Message = [&](int i, HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT& result, bool&) {
        if (msg != WM_PAINT) return;
        index = i;
        seen = hwnd;
        result = GetUpdateRect(hwnd, &update, FALSE);
        journal.push_back("event");
    };
    sub->SetProperty(kSubClassAddWindow, long(view.value));
    const RECT dirty{10, 20, 60, 45};
    InvalidateRect(view, &dirty, FALSE);
    UpdateWindow(view);
    EXPECT_EQ(journal, (std::vector<std::string>{"event", "paint"}));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(seen, view);
    EXPECT_EQ(update.left, 10);
    EXPECT_EQ(update.top, 20);
    EXPECT_EQ(update.right, 60);
    EXPECT_EQ(update.bottom, 45);

    // Removed through property 15: the window paints without the event.
    journal.clear();
    sub->SetProperty(kSubClassRemoveWindow, long(view.value));
    InvalidateRect(view, &dirty, FALSE);
    UpdateWindow(view);
    EXPECT_EQ(journal, (std::vector<std::string>{"paint"}));
}

TEST_F(SubClassing, MinMaxInfoWithSkipKeepsTheWindowAtItsMinimum) {
    sub->Message = [&](int, HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT& result, bool& skip) {
        if (msg != WM_GETMINMAXINFO) return;
        MINMAXINFO info;
        std::memcpy(&info, reinterpret_cast<void*>(lParam), sizeof info);
        info.ptMinTrackSize = {400, 400};
        std::memcpy(reinterpret_cast<void*>(lParam), &info, sizeof info);
        result = 1;
        skip = true;
    };
    MoveWindow(form.hWnd(), 0, 0, 200, 150, TRUE);
    RECT r{};
    GetWindowRect(form.hWnd(), &r);
    EXPECT_EQ(r.right - r.left, 400);
    EXPECT_EQ(r.bottom - r.top, 400);
    form.Move(0, 0, 4500, 4500);  // 300 pixels
    GetWindowRect(form.hWnd(), &r);
    EXPECT_EQ(r.right - r.left, 400);
    MoveWindow(form.hWnd(), 0, 0, 500, 450, TRUE);
    GetWindowRect(form.hWnd(), &r);
    EXPECT_EQ(r.right - r.left, 500);
    EXPECT_EQ(r.bottom - r.top, 450);
}

TEST_F(SubClassing, DropRaises563AndTheDeferredEventComesAfterTheSetter) {
    std::vector<std::string> names;
    bool insideSetter = false;
    sub->Message = [&](int i, HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT& result, bool& skip) {
        if (msg != WM_DROPFILES) return;
        const HDROP drop{uint32_t(wParam)};
        const UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
        for (UINT k = 0; k < count; ++k) {
            char name[128];
            const UINT n = DragQueryFileA(drop, k, name, sizeof name);
            names.emplace_back(name, n);
        }
        DragFinish(drop);
        insideSetter = true;
        (*form.subClass)(i).SetProperty(kSubClassDeferred, long(WM_DROPFILES));
        insideSetter = false;
        journal.push_back("drop");
        result = 1;
        skip = true;
    };
    std::vector<long> deferred;
    sub->Deferred = [&](int i, long value) {
        EXPECT_EQ(i, 0);
        EXPECT_FALSE(insideSetter);
        deferred.push_back(value);
        journal.push_back("deferred");
    };
    DragAcceptFiles(form.hWnd(), TRUE);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/one.tif"), QUrl::fromLocalFile("/tmp/two.bmp")});
    QWidget* widget = WindowWidget(form.hWnd());
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent dropEvent(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &dropEvent);
    pump();
    EXPECT_EQ(names, (std::vector<std::string>{"/tmp/one.tif", "/tmp/two.bmp"}));
    EXPECT_EQ(journal, (std::vector<std::string>{"drop", "deferred"}));
    EXPECT_EQ(deferred, std::vector<long>{563});

    // Set by code: nothing before the loop runs.
    journal.clear();
    sub->SetProperty(kSubClassDeferred, 563);
    EXPECT_TRUE(journal.empty());
    pump();
    EXPECT_EQ(journal, std::vector<std::string>{"deferred"});
}

TEST_F(SubClassing, OtherPropertiesAreRefused) {
    try {
        sub->SetProperty(8, 1);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number, 438);
    }
}

}  // namespace
