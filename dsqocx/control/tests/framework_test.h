// Test support of the window-framework tests: the test dialog templates
// (every kind of control and the special controls; an OK-only dialog; two
// list boxes), the test icons and bitmap, a recording dialog, and a fixture
// with the application object, a shown owner and a virtual clock.
#ifndef DSQ_CONTROL_TESTS_FRAMEWORK_TEST_H
#define DSQ_CONTROL_TESTS_FRAMEWORK_TEST_H

#include <afx/dialog.h>
#include <win/user.h>

#include <QImage>
#include <QPoint>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/framework/appservices.h"
#include "control/framework/controldialog.h"
#include "dialog_test.h"

namespace dsqtest {

// Templates.
inline constexpr uint16_t kMainTemplate = 100;    // every kind of control
inline constexpr uint16_t kOkOnlyTemplate = 101;  // an edit (12) and OK, no Cancel
inline constexpr uint16_t kListsTemplate = 102;   // lists 3 and 7, OK and Cancel

// Controls of the main template.
enum : uint16_t {
    kFindNext = 3,
    kMark = 4,
    kMatchCase = 6,  // check box
    kList = 7,       // list box with WS_VSCROLL
    kPlainList = 8,  // list box without WS_VSCROLL
    kCombo = 9,
    kSwatchA = 10,  // push button; 11 its owner-drawn swatch
    kEdit = 12,     // the first tab stop
    kRadioA = 13,
    kRadioB = 14,
    kLabel = 15,      // static text
    kLines = 16,      // multi-line edit
    kMultiList = 17,  // multiple-selection list box
    kSwatchB = 20,    // 21 its swatch
    kFontButton = 30,
    kIconStatic = 40,    // 41 its scroll bar
    kWideBitmap = 50,    // owner-drawn
    kSquareBitmap = 51,  // owner-drawn
    kProgress = 60,
    kHelpButton = 99,
};

// Resources: three icons and a 32 x 32 bitmap, left half red, right blue.
inline constexpr uint16_t kIcons[3] = {501, 502, 503};
inline constexpr uint16_t kBitmap = 600;

// A modal dialog that records its hooks and events.
class ProbeDialog : public dsq::ModalDialogC {
  public:
    using ModalDialogC::ModalDialogC;

    struct Event {
        uint16_t id;
        dsq::ControlKind kind;
        int32_t event;
        int32_t handled;
        bool operator==(const Event&) const = default;
    };
    std::vector<Event> events;
    std::vector<std::string> hooks;  // "button3", "check 6", ...
    int savingExchanges = 0;         // the framework's OK read the controls back
    std::function<void(ProbeDialog&)> atInit;

    int32_t OnInitControls() override;
    int32_t OnControlEvent(uint16_t id, dsq::ControlKind kind, int32_t event) override;
    void OnButton3() override { hooks.push_back("button3"); }
    void OnButton4() override { hooks.push_back("button4"); }
    void OnButton5() override { hooks.push_back("button5"); }
    void OnRadioClicked(uint16_t id) override { hooks.push_back("radio " + std::to_string(id)); }
    void OnCheckClicked(uint16_t id) override { hooks.push_back("check " + std::to_string(id)); }
    void OnButtonClicked(uint16_t id) override { hooks.push_back("button " + std::to_string(id)); }
    void DoDataExchange(afx::DataExchange* dx) override;
};

class FrameworkTest : public usertest::DialogTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    // The owner as a framework window.
    afx::Wnd* frame();
    // A modeless dialog of the main template over the owner, shown.
    ProbeDialog& openMain();
    // Moves a control to a client size in pixels.
    static void sizeControl(win::HWND control, int width, int height);

    std::unique_ptr<dsq::ViewerAppI> app;

  private:
    afx::Wnd frame_;
    std::unique_ptr<ProbeDialog> modeless_;
};

// The width of a text as the fitting measures it on a control.
int textWidth(win::HWND control, const std::string& text);

}  // namespace dsqtest

#endif
