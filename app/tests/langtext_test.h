// Test support for the dialogs' texts: forms made from control names as the
// dialogs name them, their texts read back, and the test satellite chosen
// for a whole test program.
#ifndef APP_TESTS_LANGTEXT_TEST_H
#define APP_TESTS_LANGTEXT_TEST_H

#include <forms/form.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace langtexttest {

// A loaded form with a control for each entry: "cmdOK" a single control,
// "optInsert(1)" element 1 of the array optInsert, "tbsOptions#3" a tab strip
// with at least three tabs, "" the form itself (nothing to make). The kind
// follows the name's prefix: cmd a command button, lbl and Label a label,
// fra and Frame a frame, chk a check box, opt and opg an option button, tab
// and tbs a tab strip.
std::unique_ptr<win::forms::Form> MakeForm(const std::string& name,
                                           std::initializer_list<std::string> entries);
void AddControl(win::forms::Form& form, const std::string& entry);

// The text an entry names: the form's caption, a control's caption or a
// tab's caption.
std::string TextOf(const win::forms::Form& form, const std::string& entry);

// Runs for the whole program: a program folder holding QV_TEST.DLL, a
// Windows folder whose WIN.INI names TEST.DLL, LANG=en_US.UTF-8; then
// SetLanguagePath(folder + "/QV_") and LoadLanguageDLL of QV_LANG, which
// stays loaded (as the program keeps it). `chosen` is the path it gave.
class SatelliteEnvironment : public ::testing::Environment {
  public:
    void SetUp() override;
    void TearDown() override;
    static std::string chosen;
    static std::string program;

  private:
    std::string root_;
};

}  // namespace langtexttest

#endif
