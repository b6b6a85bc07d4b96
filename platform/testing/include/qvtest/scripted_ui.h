// A stand-in for the user at message boxes, popup menus, beeps and the
// common dialogs: installed while it lives, it answers each box, menu and
// dialog from its queue of scripted answers (a box with none: Enter; a menu
// with none: dismissed; a dialog with none: Cancel) and records every box,
// menu, beep and dialog request.
#ifndef QVTEST_SCRIPTED_UI_H
#define QVTEST_SCRIPTED_UI_H

#include <win/commdlg_script.h>
#include <win/ui_script.h>

#include <deque>
#include <vector>

namespace qvtest {

class ScriptedUi final : public win::UiScript, public win::CommonDialogScript {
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
    // Answers for the common dialogs to come, in order; several for one
    // dialog when the first ones do not close it.
    void answerFileDialog(win::FileDialogAnswer answer);
    void answerColorDialog(win::ColorDialogAnswer answer);
    void answerFontDialog(win::FontDialogAnswer answer);
    void answerPrintDialog(win::PrintDialogAnswer answer);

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
    // Every time a dialog asked for an answer, what it showed.
    const std::vector<win::FileDialogRequest>& fileDialogs() const { return fileDialogs_; }
    const std::vector<win::ColorDialogRequest>& colorDialogs() const { return colorDialogs_; }
    const std::vector<win::FontDialogRequest>& fontDialogs() const { return fontDialogs_; }
    const std::vector<win::PrintDialogRequest>& printDialogs() const { return printDialogs_; }

    win::MessageBoxAction messageBoxAction(const win::MessageBoxRequest& box) override;
    void messageBoxAnswered(const win::MessageBoxRequest& box, int answer) override;
    win::UINT menuChoice(const win::MenuRequest& menu) override;
    void menuAnswered(const win::MenuRequest& menu, win::UINT command) override;
    void beep(win::UINT type) override;
    win::FileDialogAnswer fileDialogAnswer(const win::FileDialogRequest& request) override;
    win::ColorDialogAnswer colorDialogAnswer(const win::ColorDialogRequest& request) override;
    win::FontDialogAnswer fontDialogAnswer(const win::FontDialogRequest& request) override;
    win::PrintDialogAnswer printDialogAnswer(const win::PrintDialogRequest& request) override;

  private:
    win::UiScript* previous_;
    win::CommonDialogScript* previousDialogs_;
    std::deque<win::FileDialogAnswer> fileAnswers_;
    std::deque<win::ColorDialogAnswer> colorAnswers_;
    std::deque<win::FontDialogAnswer> fontAnswers_;
    std::deque<win::PrintDialogAnswer> printAnswers_;
    std::vector<win::FileDialogRequest> fileDialogs_;
    std::vector<win::ColorDialogRequest> colorDialogs_;
    std::vector<win::FontDialogRequest> fontDialogs_;
    std::vector<win::PrintDialogRequest> printDialogs_;
    std::deque<win::MessageBoxAction> boxActions_;
    std::deque<win::UINT> menuChoices_;
    std::vector<Box> boxes_;
    std::vector<Menu> menus_;
    std::vector<win::UINT> beeps_;
    bool boxOpen_ = false;
};

}  // namespace qvtest

#endif
