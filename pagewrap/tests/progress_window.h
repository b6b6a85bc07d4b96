// A progress window of the window layer as the main program builds one: a
// top-level window (hidden at first) with three child text boxes (task,
// percent, page) that keep every text set into them, and a child Cancel
// button whose procedure calls VBSetProgressCancel(-1) when it gets a click
// message. Needs the Qt application object.
#ifndef PAGEWRAP_TESTS_PROGRESS_WINDOW_H
#define PAGEWRAP_TESTS_PROGRESS_WINDOW_H

#include <win/user.h>

#include <string>
#include <vector>

namespace korvantatest {

// Makes the Qt application object on Qt's offscreen platform (unless
// QT_QPA_PLATFORM says otherwise) when the process has none yet.
void ensureQtApplication();

// The click message a button takes.
inline constexpr win::UINT kClick = 0x00F5;

class ProgressWindow {
  public:
    ProgressWindow();
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    // VBSetWindowHandle with the four windows and the show flag.
    void registerWith(int32_t showFlag);
    // Posts a click message to the Cancel button.
    void postClick() const;
    // Whether a click is still queued for the Cancel button (the queue is
    // left as it is).
    bool messageWaiting() const;
    // Takes the Cancel button's queued clicks, undispatched.
    void drop() const;

    // Every text set into a box since the last clear(), in order.
    std::vector<std::string> taskTexts() const { return texts(task); }
    std::vector<std::string> percentTexts() const { return texts(percent); }
    std::vector<std::string> pageTexts() const { return texts(page); }
    int clicks() const;
    bool visible() const { return win::IsWindowVisible(window) != 0; }
    // Forgets the texts and clicks, and hides the window.
    void clear();

    win::HWND window, task, percent, page, cancel;

  private:
    std::vector<std::string> texts(win::HWND box) const;
};

}  // namespace korvantatest

#endif
