#include <qvtest/scripted_ui.h>
#include <win/window.h>

namespace qvtest {

using namespace win;

ScriptedUi::ScriptedUi() : previous_(SetUiScript(this)) {}

ScriptedUi::~ScriptedUi() {
    SetUiScript(previous_);
}

void ScriptedUi::pressButton(int id) {
    boxActions_.push_back({MessageBoxAction::Button, id});
}
void ScriptedUi::pressEnter() {
    boxActions_.push_back({MessageBoxAction::Enter, 0});
}
void ScriptedUi::pressEscape() {
    boxActions_.push_back({MessageBoxAction::Escape, 0});
}
void ScriptedUi::chooseCommand(UINT id) {
    menuChoices_.push_back(id);
}
void ScriptedUi::dismissMenu() {
    menuChoices_.push_back(0);
}

MessageBoxAction ScriptedUi::messageBoxAction(const MessageBoxRequest& box) {
    if (!boxOpen_) {
        Box record;
        record.request = box;
        record.ownerDisabled =
            box.owner && (DWORD(GetWindowLongA(box.owner, GWL_STYLE)) & WS_DISABLED) != 0;
        boxes_.push_back(record);
        boxOpen_ = true;
    }
    ++boxes_.back().actions;
    if (boxActions_.empty()) return {MessageBoxAction::Enter, 0};
    MessageBoxAction action = boxActions_.front();
    boxActions_.pop_front();
    return action;
}

void ScriptedUi::messageBoxAnswered(const MessageBoxRequest&, int answer) {
    if (boxOpen_) boxes_.back().answer = answer;
    boxOpen_ = false;
}

UINT ScriptedUi::menuChoice(const MenuRequest& menu) {
    UINT choice = 0;
    if (!menuChoices_.empty()) {
        choice = menuChoices_.front();
        menuChoices_.pop_front();
    }
    menus_.push_back(Menu{menu, choice, 0});
    return choice;
}

void ScriptedUi::menuAnswered(const MenuRequest&, UINT command) {
    if (!menus_.empty()) menus_.back().command = command;
}

void ScriptedUi::beep(UINT type) {
    beeps_.push_back(type);
}

}  // namespace qvtest
