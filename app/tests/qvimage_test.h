// The fixture of the main program's tests: a registry of its own, a
// scripted user, a virtual clock, a fresh main window loaded for each test
// (settings and documents back at their start) and doubles behind the
// dispatch numbers of the outside controls.
#ifndef APP_TESTS_QVIMAGE_TEST_H
#define APP_TESTS_QVIMAGE_TEST_H

#include <forms/hosted.h>
#include <gtest/gtest.h>
#include <qvtest/scripted_ui.h>
#include <qvtest/temp_registry_root.h>
#include <qvtest/virtual_clock.h>
#include <win/registry.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qvimagetest {

// One call that reached a control double.
struct ControlCall {
    std::string control;  // "ImgThumb(0)"
    win::DISPID id;
    int kind;
    std::vector<std::string> args;  // as text
};

class QvimageTest : public ::testing::Test {
  protected:
    QvimageTest();
    ~QvimageTest() override;

    // Makes the settings key (empty) and sets the given values as REG_SZ.
    void storeSettings(const std::map<std::string, std::string>& values = {});
    // A value of a key of a root as text; "<missing>" when it is not there.
    static std::string valueOf(win::HKEY root, const std::string& key, const std::string& name);
    // Answers of the doubles: a function of (control, id, kind, args).
    using Answer = std::function<win::forms::Variant(const ControlCall&)>;
    void answer(Answer a) { answer_ = std::move(a); }

    qvtest::TempRegistryRoot registry_;
    qvtest::VirtualClock clock_;
    qvtest::ScriptedUi ui_;
    std::vector<ControlCall> calls_;

  private:
    Answer answer_;
};

}  // namespace qvimagetest

#endif
