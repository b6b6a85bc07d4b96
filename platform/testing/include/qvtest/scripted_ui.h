// A stand-in for the user at message boxes, popup menus and beeps: installed
// while it lives, it answers each box and menu from its queue of scripted
// answers (a box with none: Enter; a menu with none: dismissed) and records
// every box, menu and beep.
#ifndef QVTEST_SCRIPTED_UI_H
#define QVTEST_SCRIPTED_UI_H

#include <win/ui_script.h>

#include <deque>
#include <vector>

namespace qvtest {

class ScriptedUi final : public win::UiScript {
  public:
    ScriptedUi();
    ~ScriptedUi() override;
    ScriptedUi(const ScriptedUi&) = delete;
    ScriptedUi& operator=(const ScriptedUi&) = delete;

    // Answers for the boxes to come, in order; several for one box when the
    // first ones do not close it (Escape without a Cancel button).
    void pressButton(int id);
    void pressEnter();
    void pressEscape();
    // Choices for the menus to come.
    void chooseCommand(win::UINT id);
    void dismissMenu();

    struct Box {
        win::MessageBoxRequest request;
        bool ownerDisabled = false;  // the owner had WS_DISABLED while the box was up
        int actions = 0;             // actions it took
        int answer = 0;
    };
    struct Menu {
        win::MenuRequest request;
        win::UINT choice = 0;   // what was chosen
        win::UINT command = 0;  // what the menu answered
    };
    const std::vector<Box>& boxes() const { return boxes_; }
    const std::vector<Menu>& menus() const { return menus_; }
    const std::vector<win::UINT>& beeps() const { return beeps_; }

    win::MessageBoxAction messageBoxAction(const win::MessageBoxRequest& box) override;
    void messageBoxAnswered(const win::MessageBoxRequest& box, int answer) override;
    win::UINT menuChoice(const win::MenuRequest& menu) override;
    void menuAnswered(const win::MenuRequest& menu, win::UINT command) override;
    void beep(win::UINT type) override;

  private:
    win::UiScript* previous_;
    std::deque<win::MessageBoxAction> boxActions_;
    std::deque<win::UINT> menuChoices_;
    std::vector<Box> boxes_;
    std::vector<Menu> menus_;
    std::vector<win::UINT> beeps_;
    bool boxOpen_ = false;
};

}  // namespace qvtest

#endif
