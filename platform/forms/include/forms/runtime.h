// The run-time objects: App, Screen (with the pointer guard), Printers and
// MsgBox.
#ifndef FORMS_RUNTIME_H
#define FORMS_RUNTIME_H

#include <forms/control.h>
#include <win/types.h>

#include <string>
#include <vector>

namespace win::forms {

// The program.
class AppObject {
  public:
    // The program's folder, without a trailing separator.
    std::string Path() const;
    // The program file's name without folder and extension ("qvimage").
    std::string EXEName() const;
    // True while another process of the same EXEName runs (this process
    // takes the instance lock at the first call).
    bool PrevInstance() const;
    // The program's version table: set by the program at start.
    struct VersionTable {
        int Major = 1;
        int Minor = 0;
        int Revision = 0;
    };
    void SetVersionTable(const VersionTable& table) noexcept { version_ = table; }
    int Major() const noexcept { return version_.Major; }
    int Minor() const noexcept { return version_.Minor; }
    int Revision() const noexcept { return version_.Revision; }
    const std::string& HelpFile() const noexcept { return helpFile_; }
    void SetHelpFile(std::string file) { helpFile_ = std::move(file); }
    // The program's title (EXEName until set).
    std::string Title() const;
    void SetTitle(std::string title) { title_ = std::move(title); }
    // Overrides the folder and name of the program file (tests, a program
    // started from a build tree).
    void SetProgramFile(std::string path) { programFile_ = std::move(path); }

  private:
    std::string programFile() const;
    VersionTable version_;
    std::string helpFile_;
    std::string title_;
    std::string programFile_;
};
extern AppObject App;

// The screen.
class ScreenObject {
  public:
    float TwipsPerPixelX() const noexcept;
    float TwipsPerPixelY() const noexcept;
    // The primary screen's size in twips.
    float Width() const noexcept;
    float Height() const noexcept;
    // The pointer over every window of the program: vbDefault (each window
    // its own), vbHourglass, vbCustom (MouseIcon) and the other values.
    int MousePointer() const noexcept { return pointer_; }
    void SetMousePointer(int pointer);
    HCURSOR MouseIcon() const noexcept { return icon_; }
    void SetMouseIcon(HCURSOR icon);
    // The form whose window is active, or null.
    class Form* ActiveForm() const;

  private:
    int pointer_ = vbDefault;
    HCURSOR icon_{};
};
extern ScreenObject Screen;

// Sets Screen.MousePointer for the guard's life and puts back what it was
// when the guard ends, however the block is left.
class MousePointerGuard {
  public:
    explicit MousePointerGuard(int pointer = vbHourglass);
    ~MousePointerGuard();
    MousePointerGuard(const MousePointerGuard&) = delete;
    MousePointerGuard& operator=(const MousePointerGuard&) = delete;

  private:
    int before_;
    HCURSOR icon_;
};

// The spooler's printers.
struct Printer {
    std::string DeviceName;
    std::string DriverName;
    std::string Port;
};
class PrintersCollection {
  public:
    int Count() const;
    Printer operator()(int index) const;  // error 9 outside 0 .. Count - 1
    std::vector<Printer> List() const;
};
extern PrintersCollection Printers;

// Message-box styles and answers.
inline constexpr int vbOKOnly = 0;
inline constexpr int vbOKCancel = 1;
inline constexpr int vbAbortRetryIgnore = 2;
inline constexpr int vbYesNoCancel = 3;
inline constexpr int vbYesNo = 4;
inline constexpr int vbRetryCancel = 5;
inline constexpr int vbCritical = 16;
inline constexpr int vbQuestion = 32;
inline constexpr int vbExclamation = 48;
inline constexpr int vbInformation = 64;
inline constexpr int vbDefaultButton1 = 0;
inline constexpr int vbDefaultButton2 = 256;
inline constexpr int vbDefaultButton3 = 512;
inline constexpr int vbApplicationModal = 0;
inline constexpr int vbSystemModal = 4096;
inline constexpr int vbOK = 1;
inline constexpr int vbCancel = 2;
inline constexpr int vbAbort = 3;
inline constexpr int vbRetry = 4;
inline constexpr int vbIgnore = 5;
inline constexpr int vbYes = 6;
inline constexpr int vbNo = 7;

// Shows a message box owned by the active form and answers vbOK ... vbNo.
// An empty title shows App.Title. Error 5 for a style the box has not.
int MsgBox(const std::string& prompt, int style = vbOKOnly, const std::string& title = {});

}  // namespace win::forms

#endif
