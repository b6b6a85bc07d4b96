// Driving the Options dialog in the tests.
#include "genprefs_test.h"

#include <forms/form.h>
#include <win/registry.h>

#include <QBasicTimer>
#include <QObject>
#include <QPoint>
#include <QTimerEvent>

#include "dialog_test.h"
#include "frmGenPrefs.h"
#include "frmImaging.h"
#include "qt_input.h"
#include "settings.h"
#include "user_test.h"

namespace qvimagetest {

using qvimage::frmGenPrefs;

namespace {

QPoint middleOf(win::HWND hwnd) {
    win::RECT r{};
    win::GetClientRect(hwnd, &r);
    return QPoint((r.right - r.left) / 2, (r.bottom - r.top) / 2);
}

// Runs the steps one per turn of Qt's loop once the dialog is shown, never
// one inside another; when they are done and the dialog is still open, it
// is closed and that is noted.
class DialogScript : public QObject {
  public:
    explicit DialogScript(Steps steps) : steps_(std::move(steps)) { timer_.start(0, this); }
    bool leftOpen() const { return leftOpen_; }

  protected:
    void timerEvent(QTimerEvent*) override {
        if (running_ || !frmGenPrefs.IsLoaded() || !frmGenPrefs.Visible()) return;
        running_ = true;
        if (next_ < steps_.size()) {
            steps_[next_++]();
        } else {
            timer_.stop();
            leftOpen_ = true;
            win::forms::Unload(frmGenPrefs);
        }
        running_ = false;
        // The step handled its input itself: the dialog's loop gets a
        // message, so that it looks again whether the dialog has closed.
        win::PostMessageA(qvimage::frmImaging.hWnd(), win::WM_NULL, 0, 0);
    }

  private:
    Steps steps_;
    size_t next_ = 0;
    bool running_ = false;
    bool leftOpen_ = false;
    QBasicTimer timer_;
};

}  // namespace

void GenPrefsTest::loadSettings(const std::map<std::string, std::string>& values) {
    storeSettings(values);
    ASSERT_EQ(qvimage::LoadSettings(-1), -1);
}

void GenPrefsTest::runDialog(Steps steps) {
    DialogScript script(std::move(steps));
    qvimage::mnuPreferences_Click();
    EXPECT_FALSE(script.leftOpen()) << "the steps left the dialog open";
    EXPECT_FALSE(frmGenPrefs.IsLoaded());
}

std::map<std::string, std::string> GenPrefsTest::valuesOf(const std::string& keyName) {
    std::map<std::string, std::string> out;
    win::HKEY key{};
    if (win::RegOpenKeyExA(win::HKEY_CURRENT_USER, keyName.c_str(), 0, win::KEY_READ, &key) !=
        win::ERROR_SUCCESS)
        return out;
    for (win::DWORD i = 0;; ++i) {
        char name[256];
        win::BYTE data[1024];
        win::DWORD nameSize = sizeof name, dataSize = sizeof data;
        if (win::RegEnumValueA(key, i, name, &nameSize, nullptr, nullptr, data, &dataSize) !=
            win::ERROR_SUCCESS)
            break;
        out[std::string(name, nameSize)] = std::string(reinterpret_cast<char*>(data), dataSize);
    }
    win::RegCloseKey(key);
    return out;
}

void clickOn(const win::forms::Control& control) {
    usertest::click(control.hWnd(), middleOf(control.hWnd()));
    usertest::pump();
}

void typeInto(win::forms::TextBox& box, const std::string& text) {
    clickOn(box);
    usertest::tap(box.hWnd(), Qt::Key_End);
    for (size_t i = box.Text().size(); i > 0; --i) usertest::tap(box.hWnd(), Qt::Key_Backspace);
    for (char c : text) {
        if (c == '%') {  // no key of its own: the character as the keyboard layout gives it
            win::SendMessageA(box.hWnd(), win::WM_CHAR, win::WPARAM('%'), 0);
            continue;
        }
        const char one[2] = {c, '\0'};
        usertest::typeText(box.hWnd(), one);
    }
}

void press(Qt::Key key) {
    usertest::keyPress(frmGenPrefs.hWnd(), key);
    usertest::pump();
    // The key may have closed the dialog.
    if (!frmGenPrefs.IsLoaded()) return;
    usertest::keyRelease(frmGenPrefs.hWnd(), key);
    usertest::pump();
}

void clickTab(int n) {
    win::forms::TabStrip& strip = *frmGenPrefs.tbsOptions;
    win::forms::Tab& tab = strip.Tabs(n);
    const QPoint at(int((tab.Left() - strip.Left() + tab.Width() / 2) / 15),
                    int((tab.Top() - strip.Top() + tab.Height() / 2) / 15));
    usertest::click(strip.hWnd(), at);
    usertest::pump();
}

}  // namespace qvimagetest
