// The fixture of the forms tests: a virtual timer clock, a scripted user at
// message boxes and menus, and every form unloaded after each test; helpers
// to pump the message loop and to reach a control's window.
#ifndef FORMS_TEST_H
#define FORMS_TEST_H

#include <forms/control.h>
#include <forms/form.h>
#include <forms/loop.h>
#include <gtest/gtest.h>
#include <qvtest/scripted_ui.h>
#include <qvtest/virtual_clock.h>

#include <QImage>
#include <QPoint>
#include <memory>

namespace formstest {

class FormsTest : public ::testing::Test {
  protected:
    FormsTest();
    ~FormsTest() override;

    // Handles every message waiting (input injected before included).
    static void pump();
    // The widget grab of a window (its client area as shown).
    static QImage grab(win::HWND hwnd);
    // A control's client point to its top-level window's, for injected input.
    static QPoint centre(win::HWND hwnd);

    qvtest::VirtualClock clock_;
    qvtest::ScriptedUi ui_;
};

}  // namespace formstest

#endif
