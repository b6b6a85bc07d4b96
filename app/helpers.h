// Small helpers shared by the whole program.
#ifndef APP_HELPERS_H
#define APP_HELPERS_H

#include <forms/form.h>
#include <win/types.h>

#include <cstdint>
#include <string>

namespace qvimage {

// The text before its first NUL (the whole text when it holds none).
std::string TrimAtNul(const std::string& text);
// Makes the window topmost (flag non-zero) or not; only the z-order changes.
void SetTopmost(win::HWND window, int16_t flag);
// The standard error box: "(number) - text", critical icon, title the
// language text titleId.
void ShowErrorBox(int16_t number, const std::string& text, int32_t titleId);
// Centres the form on the screen (twips, not rounded).
void CenterForm(win::forms::Form& form);
// The same, one sixth of the screen height above the centre.
void CenterFormHigh(win::forms::Form& form);
// A new name in the user's private temporary folder, from the
// administration control: "~", its unique part and "." fileType. The file is
// not made.
std::string MakeTempFileName(const std::string& fileType);

}  // namespace qvimage

#endif
