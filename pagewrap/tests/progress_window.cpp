/*
 * Builds a real frame window with three text boxes and a Cancel button, and records what reaches
 * them. The window procedures are plain functions, so they write the texts, keyed by box handle,
 * and the click count into process-wide storage that the class's methods read back. Two objects
 * alive at once would share that storage, and clearing one would clear both. A posted click stays
 * queued until the window's messages are pumped; the button's procedure then counts it and sets
 * the cancel flag.
 */
#include "progress_window.h"

#include <gtest/gtest.h>
#include <pagewrap/korvanta.h>

#include <QApplication>
#include <cstdlib>
#include <map>

namespace korvantatest {

namespace {

std::map<uint32_t, std::vector<std::string>>& setTexts() {
    static std::map<uint32_t, std::vector<std::string>> t;
    return t;
}
int& clickCount() {
    static int n = 0;
    return n;
}

win::LRESULT boxProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    // A null text is skipped because a std::string cannot be built from a null pointer.
    if (message == win::WM_SETTEXT && lParam)
        setTexts()[hwnd.value].push_back(reinterpret_cast<const char*>(lParam));
    return win::DefWindowProcA(hwnd, message, wParam, lParam);
}

win::LRESULT cancelProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message == kClick) {
        // Runs inside the relay's DispatchMessageA, before the relay tests the flag, so the very
        // report that dispatches the click answers 0.
        ++clickCount();
        VBSetProgressCancel(-1);
        return 0;
    }
    return win::DefWindowProcA(hwnd, message, wParam, lParam);
}

const char* registered(const char* name, win::WNDPROC proc) {
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    win::RegisterClassA(&wc);  // once per process; later calls find it there
    return name;
}

win::HWND child(const char* cls, win::HWND parent, int id) {
    return win::CreateWindowExA(0, cls, "", win::WS_CHILD | win::WS_VISIBLE, 10, 10 + 30 * id, 200,
                                24, parent, win::HMENU(uint32_t(id)), {}, nullptr);
}

}  // namespace

void ensureQtApplication() {
    if (QApplication::instance()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QApplication keeps references to argc and argv, so both must live as long as it does.
    static int argc = 1;
    static char name[] = "korvanta";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
}

ProgressWindow::ProgressWindow() {
    const char* frame = registered("KorvantaTestProgress", win::DefWindowProcA);
    const char* box = registered("KorvantaTestBox", boxProc);
    const char* button = registered("KorvantaTestCancel", cancelProc);
    window = win::CreateWindowExA(0, frame, "Progress", win::WS_OVERLAPPED | win::WS_CAPTION, 0, 0,
                                  320, 200, {}, {}, {}, nullptr);
    EXPECT_TRUE(window) << "no progress window";
    task = child(box, window, 1);
    percent = child(box, window, 2);
    page = child(box, window, 3);
    cancel = child(button, window, 4);
    clear();
}

ProgressWindow::~ProgressWindow() {
    // Unregister first: the relay would otherwise go on using the handles of destroyed windows.
    VBSetWindowHandle({}, {}, {}, {}, 0);
    win::DestroyWindow(window);
}

void ProgressWindow::registerWith(int32_t showFlag) {
    VBSetWindowHandle(window, task, percent, page, showFlag);
}

void ProgressWindow::postClick() const {
    EXPECT_TRUE(win::PostMessageA(cancel, kClick, 0, 0));
}

bool ProgressWindow::messageWaiting() const {
    win::MSG m{};
    return win::PeekMessageA(&m, cancel, kClick, kClick, win::PM_NOREMOVE) != 0;
}

void ProgressWindow::drop() const {
    win::MSG m{};
    while (win::PeekMessageA(&m, cancel, kClick, kClick, win::PM_REMOVE)) {
    }
}

int ProgressWindow::clicks() const {
    return clickCount();
}

void ProgressWindow::clear() {
    setTexts().clear();
    clickCount() = 0;
    // Hiding lets visible() tell whether a report has shown the window since.
    win::ShowWindow(window, win::SW_HIDE);
}

std::vector<std::string> ProgressWindow::texts(win::HWND box) const {
    const auto it = setTexts().find(box.value);
    return it == setTexts().end() ? std::vector<std::string>{} : it->second;
}

}  // namespace korvantatest
