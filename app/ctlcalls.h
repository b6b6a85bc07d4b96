// Late-bound calls into the outside controls the main window hosts (the
// imaging controls, the portable-document viewer), by dispatch number. A
// control that could not be made answers every call with an empty value, so
// the commands that need it do nothing. Tests put a double behind the same
// numbers with SetControlCallHook.
#ifndef APP_CTLCALLS_H
#define APP_CTLCALLS_H

#include <forms/hosted.h>

#include <functional>
#include <initializer_list>
#include <span>

namespace qvimage {

using ControlCallHook =
    std::function<win::forms::Variant(const win::forms::HostedControl& control, win::DISPID id,
                                      int kind, std::span<const win::forms::Variant> args)>;

// Every later call goes to the hook (null: to the controls again).
void SetControlCallHook(ControlCallHook hook);

win::forms::Variant CallControl(const win::forms::HostedControl& control, win::DISPID id, int kind,
                                std::initializer_list<win::forms::Variant> args = {});

// Makes the control's component; a class that is not there leaves the site
// empty (its calls then do nothing).
void CreateOutsideControl(win::forms::HostedControl& control, const char* className);

// Dispatch numbers the main program uses.
inline constexpr win::DISPID kImgEditClipboardState = 318;   // method
inline constexpr win::DISPID kImgEditAnnotationCount = 331;  // property
inline constexpr win::DISPID kThumbWidth = 2;
inline constexpr win::DISPID kThumbHeight = 3;
inline constexpr win::DISPID kThumbLayout = 4;
inline constexpr win::DISPID kThumbStripSize = 103;      // method (count, True)
inline constexpr win::DISPID kAdminUniqueName = 101;     // method (folder, "~", ext)
inline constexpr win::DISPID kDsqIsCommandEnabled = 16;  // method (id)
inline constexpr win::DISPID kDsqCommandExecute = 15;    // method (id)

// Command ids of the viewer control.
inline constexpr long DQ_COMMAND_FIND_NEXT = 12;
inline constexpr long DQ_COMMAND_FIND_PREVIOUS = 13;
inline constexpr long DQ_COMMAND_COPY_SELECTION_TO_CLIPBOARD = 19;
inline constexpr long DQ_COMMAND_GOTO_BOOKMARK = 20;
inline constexpr long DQ_COMMAND_PREVIOUS_VIEW = 21;
inline constexpr long DQ_COMMAND_NEXT_VIEW = 22;

}  // namespace qvimage

#endif
