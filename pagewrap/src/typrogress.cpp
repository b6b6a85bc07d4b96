// The progress relay: the page API's reports written into the main
// program's progress window, whose Cancel button can stop the operation.
#include <win/user.h>

#include <charconv>
#include <cstring>

#include "tyconv.h"

namespace korvanta {

namespace {

// Writes the number as signed decimal text into the box, through the box's
// procedure (its change handler runs inside the call).
void writeNumber(win::HWND box, int32_t value) {
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text - 1, value).ptr;
    *end = '\0';
    win::SetWindowTextA(box, text);
}

// One report: task code and percentage (-1 when none can be given). 1 goes
// on, 0 stops.
int32_t relay(int32_t task, int32_t percent) {
    LibraryState& s = state();
    // Without a registered window nothing is touched: a null filter would
    // dispatch every message of the thread.
    if (s.progressOn && s.progressWindow) {
        win::UpdateWindow(s.progressWindow);
        win::SetForegroundWindow(s.progressWindow);
        writeNumber(s.pageBox, s.pageNumber);
        if (s.showTask && !s.taskShown) {
            writeNumber(s.taskBox, task);
            s.taskShown = 1;
        }
        if (percent <= 100) {
            writeNumber(s.taskBox, task);
            writeNumber(s.percentBox, percent);
            win::ShowWindow(s.progressWindow, win::SW_SHOWNORMAL);
            s.cancel = 0;
        } else {
            s.taskShown = 0;
        }
        // One message of the window or of its children: its Cancel button.
        win::MSG message{};
        if (win::PeekMessageA(&message, s.progressWindow, 0, 0, win::PM_REMOVE)) {
            win::TranslateMessage(&message);
            win::DispatchMessageA(&message);
        }
    }
    if (s.cancel) {
        s.taskShown = 0;
        return 0;
    }
    return 1;
}

struct Caption {
    int32_t task;
    const char* text;
};

constexpr Caption kCaptions[] = {
    {129, "Print"},
    {130, "Scan To Page"},
    {131, "Read File"},
    {132, "Save File"},
    {133, "Delete File"},
    {513, "Orient"},
    {514, "Deskew"},
    {515, "Crop"},
    {516, "Rotate"},
    {517, "Clear"},
    {518, "Invert"},
    {519, "Sharpen"},
    {520, "Blur"},
    {521, "Find Segment"},
    {522, "Segment"},
    {523, "Remove Moire"},
    {524, "Enhance Image"},
    {525, "Resize"},
    {526, "Merge Segments"},
    {527, "Remove Shading"},
    {528, "Remove  Lines"},
    {529, "Remover Pepper"},
    {530, "Convert Type"},
    {531, "Adjust Brightness and Contrast"},
    {532, "Emphasis Image"},
    {533, "Auto Image Processing"},
    {534, "Change Resolution"},
    {535, "Correct Color"},
};

}  // namespace

ZP_PROGRESSFUNC progressRelay() {
    return relay;
}

}  // namespace korvanta

using namespace korvanta;

int32_t SetProgressFunc(void) {
    return forward([] { return ZP_SetProgressFunc(progressRelay()); });
}

int32_t VBSetWindowHandle(win::HWND window, win::HWND taskBox, win::HWND percentBox,
                          win::HWND pageBox, int32_t showFlag) {
    LibraryState& s = state();
    s.progressWindow = window;
    s.taskBox = taskBox;
    s.percentBox = percentBox;
    s.pageBox = pageBox;
    if (showFlag == 0) s.showTask = 0;
    if (showFlag == -1) s.showTask = 1;
    return 0;
}

int32_t VBSetProgressForm(int32_t flag) {
    if (flag == 0) state().progressOn = 0;
    if (flag == -1) state().progressOn = 1;
    return 0;
}

int32_t VBSetProgressCancel(int32_t flag) {
    if (flag == -1) state().cancel = 1;
    if (flag == 0) state().cancel = 0;
    return 0;
}

int32_t GetProgressType(int32_t task, char* caption) {
    for (const Caption& c : kCaptions)
        if (c.task == task) {
            if (caption) std::memcpy(caption, c.text, std::strlen(c.text) + 1);
            break;
        }
    return 0;
}
