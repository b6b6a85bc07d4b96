// Help: a program's help file "X.HLP" is shown from the HTML help set
// "X.help/" beside it, in a help window of the run time's own (a text
// browser with a contents list and an index). The set holds
//   contents.html   the contents page; its links, in order, are the
//                   contents list
//   <n>.html        the topic of help context n (decimal)
// and the index lists every page of the set by its title. What's This shows
// a control's WhatsThisHelpID topic of App.HelpFile as a popup. WM_HELP sent
// to a form opens, of App.HelpFile, the topic of the HelpContextID of the
// control the HELPINFO names (else of its containers, else the form's), or
// the contents when all are 0.
#ifndef FORMS_HELP_H
#define FORMS_HELP_H

#include <win/dialog.h>
#include <win/subclass.h>
#include <win/types.h>

#include <string>
#include <string_view>

namespace win {

inline constexpr UINT HELP_CONTEXT = 0x0001;
inline constexpr UINT HELP_QUIT = 0x0002;
inline constexpr UINT HELP_FINDER = 0x000B;

// HELP_FINDER opens the help window on the contents page of the file's help
// set, HELP_CONTEXT on the topic of context `data`, HELP_QUIT closes it.
// FALSE for another command, a null file, and (after a message box that
// says so, owned by `owner`) a missing help set or topic.
BOOL WinHelpA(HWND owner, LPCSTR helpFile, UINT command, ULONG_PTR data) noexcept;
inline constexpr auto& WinHelp = WinHelpA;

}  // namespace win

namespace win::forms {

class Control;

// The help set folder of a help file: its path without the extension, then
// ".help/" ("/opt/qv/QVIMAGE.HLP" -> "/opt/qv/QVIMAGE.help/"); backslashes
// are separators.
std::string HelpSetFolder(std::string_view helpFile);

// Shows the control's WhatsThisHelpID topic of App.HelpFile as a popup at
// the mouse (nothing for id 0 or without a help file); a missing topic is
// reported as WinHelpA reports it.
void ShowWhatsThis(const Control& control);

}  // namespace win::forms

#endif
