// The subclassing control: the message event of WM_PAINT, WM_GETMINMAXINFO
// and WM_DROPFILES before the window's own handling, its result and skip
// flag, windows added and removed by properties 14 and 15, and the deferred
// event of property 7 from the message loop.
#include <forms/picturebox.h>
#include <forms/subclass.h>
#include <win/drop.h>
#include <win/geometry.h>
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

// Drives the subclassing control with real window messages and checks what its Message and
// Deferred events see and when they come. The picture box's Paint handler and the handlers set by
// the tests add lines to this one journal, so its order shows which ran first. SetUp empties it
// after the form's first paints. A Message handler may change the data behind lParam, set a result
// and set the skip flag to keep the window's own handling from running.
std::vector<std::string> journal;

// The form under test. Both array pointers are null until Design has run, so SetUp reads them
// after Show.
class MainForm : public Form {
  public:
    MainForm() : Form("frmImaging") {}
    ControlArray<SubClass>* subClass = nullptr;
    ControlArray<PictureBox>* picEdit = nullptr;

  protected:
    void Design() override {
        subClass = &AddArray<SubClass>("SubClass");
        // The index given here comes back as the first argument of the control's events; the drop
        // test finds its control again through it.
        subClass->Add(0);
        picEdit = &AddArray<PictureBox>("picEdit");
        PictureBox& pic = picEdit->Add(1);
        pic.Move(0, 0, 3000, 2250);
        pic.Paint = [this](int) {
            // The area is asked for while the paint is going on and written as left, top, right,
            // bottom, for example "paint 10,20,60,45".
            const RECT& r = (*picEdit)(1).PaintRect();
            journal.push_back("paint " + std::to_string(r.left) + "," + std::to_string(r.top) +
                              "," + std::to_string(r.right) + "," + std::to_string(r.bottom));
        };
    }
};

class SubClassing : public formstest::FormsTest {
  protected:
    void SetUp() override {
        form.Move(0, 0, 9000, 9000);
        form.Show();
        sub = &(*form.subClass)(0);
        // The first paints of the new form happen here. Clearing the journal before this would
        // leave them in front of the lines a test expects.
        pump();
        journal.clear();
    }

    MainForm form;
    SubClass* sub = nullptr;
};

TEST_F(SubClassing, PaintOfAnAddedPictureBoxComesBeforeItsOwnHandling) {
    PictureBox& pic = (*form.picEdit)(1);
    // The Paint event is the second half of what is checked, and a picture box with AutoRedraw on
    // does not raise it.
    ASSERT_FALSE(pic.AutoRedraw());
    RECT update{};
    sub->Message = [&](int, HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT& result, bool&) {
        if (msg != WM_PAINT) return;
        EXPECT_EQ(hwnd, pic.hWnd());
        // The update area has to be read here, since the box's own painting validates it
        // afterwards. The skip flag is left alone, so that painting still follows.
        result = GetUpdateRect(hwnd, &update, FALSE);
        journal.push_back("event");
    };
    // The picture box is a window of its own and has to be added; property values are longs, so
    // the handle goes in as a number.
    sub->SetProperty(kSubClassAddWindow, long(pic.hWnd().value));
    const RECT dirty{10, 20, 60, 45};
    InvalidateRect(pic.hWnd(), &dirty, FALSE);
    // UpdateWindow sends WM_PAINT directly and not through the message loop, so the journal is
    // complete when it returns.
    UpdateWindow(pic.hWnd());
    EXPECT_EQ(journal, (std::vector<std::string>{"event", "paint 10,20,60,45"}));
    EXPECT_EQ(update.left, 10);
    EXPECT_EQ(update.bottom, 45);
    journal.clear();
    sub->SetProperty(kSubClassRemoveWindow, long(pic.hWnd().value));
    // The first paint left nothing to update, and UpdateWindow sends no message for an empty
    // update area, so the rectangle is marked again.
    InvalidateRect(pic.hWnd(), &dirty, FALSE);
    UpdateWindow(pic.hWnd());
    EXPECT_EQ(journal, (std::vector<std::string>{"paint 10,20,60,45"}));
}

TEST_F(SubClassing, MinMaxInfoWithSkipKeepsTheWindowAtItsMinimum) {
    // The form was not added with kSubClassAddWindow, yet its messages arrive: the control watches
    // the form it sits on from the start.
    sub->Message = [&](int, HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT& result, bool& skip) {
        if (msg != WM_GETMINMAXINFO) return;
        MINMAXINFO info;
        // lParam holds the address of the MINMAXINFO. The copy is changed and written back;
        // without the second memcpy the window would not see the new minimum.
        std::memcpy(&info, reinterpret_cast<void*>(lParam), sizeof info);
        info.ptMinTrackSize = {400, 400};
        std::memcpy(reinterpret_cast<void*>(lParam), &info, sizeof info);
        result = 1;
        // Skip ends the handling here, so the window's own answer cannot replace the minimum.
        skip = true;
    };
    // 200 by 150 is below the minimum in both directions, so both sides become 400. The 500 by 450
    // further down is above it and is taken as asked.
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
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        const UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
        for (UINT k = 0; k < count; ++k) {
            char name[128];
            // The returned length does not count the closing null, so it is the length of the
            // string built from the buffer.
            const UINT n = DragQueryFileA(drop, k, name, sizeof name);
            names.emplace_back(name, n);
        }
        // This frees the memory behind the handle, so it comes after the names have been copied.
        DragFinish(drop);
        // The flag is true just while the setter runs. Deferred expects it to be false, so an
        // event raised from inside the setter would fail the test.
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
    // Without this the window would not take files and the drag-enter event below would not be
    // accepted.
    DragAcceptFiles(form.hWnd(), TRUE);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/one.tif"), QUrl::fromLocalFile("/tmp/two.bmp")});
    QWidget* widget = WindowWidget(form.hWnd());
    // Qt's order for a drag is enter first and drop after it. The events go straight to the widget
    // behind the window, so no real mouse is needed.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent dropEvent(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &dropEvent);
    pump();
    EXPECT_EQ(names, (std::vector<std::string>{"/tmp/one.tif", "/tmp/two.bmp"}));
    // "drop" is written after the setter has returned and still stands first, so the deferred
    // event waited for the message loop. Its value 563 is WM_DROPFILES, as passed to the setter.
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
        // An unsupported property number has to throw an Error with number 438; returning quietly
        // counts as a failure.
        sub->SetProperty(8, 1);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number, 438);
    }
}

}  // namespace
