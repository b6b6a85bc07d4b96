// Driving the Options dialog in the tests: it is opened by the Tools menu's
// handler and runs modal, so the user's mouse clicks and keys are steps of a
// script that run one by one inside its loop. A script that leaves the
// dialog open is a failure; the dialog is then closed.
#ifndef APP_TESTS_GENPREFS_TEST_H
#define APP_TESTS_GENPREFS_TEST_H

#include <forms/control.h>
#include <forms/controls.h>
#include <gtest/gtest.h>

#include <Qt>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qvimage_test.h"

namespace qvimagetest {

using Steps = std::vector<std::function<void()>>;

class GenPrefsTest : public QvimageTest {
  protected:
    // Stores a settings key with the given values and loads it.
    void loadSettings(const std::map<std::string, std::string>& values = {});
    // Opens the dialog from the menu, runs the steps inside it, and returns
    // when it has closed.
    void runDialog(Steps steps);
    // Every value of a key of the current user as text.
    static std::map<std::string, std::string> valuesOf(const std::string& key);
};

// A mouse click at the middle of a control.
void clickOn(const win::forms::Control& control);
// A click into a text box, its text deleted by keys and the text typed.
void typeInto(win::forms::TextBox& box, const std::string& text);
// A key pressed and released on the dialog.
void press(Qt::Key key);
// A click on tab n of the dialog's tab strip.
void clickTab(int n);

}  // namespace qvimagetest

#endif
