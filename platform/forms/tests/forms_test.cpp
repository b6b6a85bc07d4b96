/*
 * Sets up and tears down the state that forms tests share: the constructor silences error reports
 * and clears Err, the destructor unloads leftover forms, and the helpers drain events and inspect
 * windows.
 */
#include "forms_test.h"

#include <forms/runtime.h>
#include <win/user.h>
#include <win/user_qt.h>

#include <QApplication>
#include <QWidget>

namespace formstest {

namespace {
void quietReport(const win::forms::Error&) {}
}  // namespace

FormsTest::FormsTest() {
    win::forms::SetUnhandledErrorReporter(quietReport);
    win::forms::Err.Clear();
}

FormsTest::~FormsTest() {
    for (win::forms::Form* f : win::forms::Forms.List()) {
        // Handlers go first, so a test's own code cannot run or cancel during this unload.
        f->QueryUnload = nullptr;
        f->Unload = nullptr;
        win::forms::Unload(*f);
    }
    pump();
    win::forms::Screen.SetMousePointer(win::forms::vbDefault);
    win::forms::SetUnhandledErrorReporter(nullptr);
}

void FormsTest::pump() {
    // The second round picks up work that the first one queued.
    QApplication::processEvents();
    win::forms::DoEvents();
    QApplication::processEvents();
    win::forms::DoEvents();
}

QImage FormsTest::grab(win::HWND hwnd) {
    QWidget* w = win::WindowWidget(hwnd);
    return w != nullptr ? w->grab().toImage() : QImage();
}

QPoint FormsTest::centre(win::HWND hwnd) {
    win::RECT r{};
    win::GetClientRect(hwnd, &r);
    return QPoint((r.right - r.left) / 2, (r.bottom - r.top) / 2);
}

}  // namespace formstest
