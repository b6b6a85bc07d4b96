/*
 * Plays the user for message boxes, menus and common dialogs. While it lives it is installed as
 * the script of both; the test queues answers beforehand, and each callback takes the oldest one
 * and records the request for later checks. Every kind has its own queue, so order counts only
 * within a kind. An empty queue still answers: Enter for a message box, 0 for a menu, cancel for a
 * dialog.
 */
#include <qvtest/scripted_ui.h>
#include <win/window.h>

#include <type_traits>

namespace qvtest {

using namespace win;

// The scripts installed before are kept and put back by the destructor, so nested objects must go
// in the reverse order of their creation.
ScriptedUi::ScriptedUi()
    : previous_(SetUiScript(this)), previousDialogs_(SetCommonDialogScript(this)) {}

ScriptedUi::~ScriptedUi() {
    SetCommonDialogScript(previousDialogs_);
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
// A queued 0 does the same as an empty queue, but holds its place before choices queued for later
// menus.
void ScriptedUi::dismissMenu() {
    menuChoices_.push_back(0);
}

// Can be asked several times for one box: boxOpen_ makes the first call add a record, and later
// calls only count up. Two actions used on one box leave one record with actions at 2.
MessageBoxAction ScriptedUi::messageBoxAction(const MessageBoxRequest& box) {
    if (!boxOpen_) {
        Box record;
        record.request = box;
        // Read now, while the box is up, because the owner's style may change once it closes.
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

// Closes the record, so the next messageBoxAction starts a new one. Without an open box the answer
// is dropped.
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
    // The command starts as 0 and is filled in by menuAnswered, so the scripted choice and the
    // reported command can be compared.
    menus_.push_back(Menu{menu, choice, 0});
    return choice;
}

void ScriptedUi::menuAnswered(const MenuRequest&, UINT command) {
    if (!menus_.empty()) menus_.back().command = command;
}

void ScriptedUi::beep(UINT type) {
    beeps_.push_back(type);
}

void ScriptedUi::answerFileDialog(FileDialogAnswer answer) {
    fileAnswers_.push_back(std::move(answer));
}
void ScriptedUi::answerColorDialog(ColorDialogAnswer answer) {
    colorAnswers_.push_back(std::move(answer));
}
void ScriptedUi::answerFontDialog(FontDialogAnswer answer) {
    fontAnswers_.push_back(std::move(answer));
}
void ScriptedUi::answerPrintDialog(PrintDialogAnswer answer) {
    printAnswers_.push_back(std::move(answer));
}

namespace {
// The next answer of a queue, Cancel when it is empty.
template <typename Answer, typename Request>
Answer next(std::deque<Answer>& answers, std::vector<Request>& requests, const Request& request) {
    // Recorded before the queue is looked at, so a dialog nobody scripted shows up as well.
    requests.push_back(request);
    Answer answer;
    if (answers.empty()) {
        // Decided at compile time, so each answer type is built only against the member its own
        // branch names.
        if constexpr (std::is_same_v<Answer, PrintDialogAnswer>)
            answer.kind = PrintDialogAnswer::Cancel;
        else
            answer.cancel = true;
        return answer;
    }
    answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}
}  // namespace

FileDialogAnswer ScriptedUi::fileDialogAnswer(const FileDialogRequest& request) {
    return next(fileAnswers_, fileDialogs_, request);
}
ColorDialogAnswer ScriptedUi::colorDialogAnswer(const ColorDialogRequest& request) {
    return next(colorAnswers_, colorDialogs_, request);
}
FontDialogAnswer ScriptedUi::fontDialogAnswer(const FontDialogRequest& request) {
    return next(fontAnswers_, fontDialogs_, request);
}
PrintDialogAnswer ScriptedUi::printDialogAnswer(const PrintDialogRequest& request) {
    return next(printAnswers_, printDialogs_, request);
}

}  // namespace qvtest
