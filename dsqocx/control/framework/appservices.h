// The application services of the control's window framework: resource
// strings and formatted strings, message boxes by kind with the
// application's title as caption, the modal begin and end notifications,
// the mouse cursor refresh, the control module's path and the Windows NT
// test. Every other part of the control reaches them through the
// process-wide application pointer (GetViewerApp).
#ifndef DSQ_CONTROL_FRAMEWORK_APPSERVICES_H
#define DSQ_CONTROL_FRAMEWORK_APPSERVICES_H

#include <win/module.h>
#include <win/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "control/framework/commandtarget.h"

namespace dsq {

class FilePathC;

// The icon and buttons of a message box: 0 information, 1 exclamation,
// 2 stop (all with OK), 3 and 5 question with Yes, No, Cancel, 4 question
// with Yes, No.
using MessageKind = int32_t;

// The style bits of a kind (MB_TASKMODAL not included); 0 for a kind
// outside 0 to 5.
win::UINT MessageKindStyle(MessageKind kind) noexcept;

class AppServicesI : public RootCommandTargetC {
  public:
    explicit AppServicesI(std::string_view name) : appName(name) {}

    // String id of the control's string table, else the text of its
    // RT_RCDATA resource of that id, else "".
    virtual std::string GetResourceString(uint32_t id) = 0;
    // out := string id formatted with the arguments (wvsprintfA's
    // conversions), cut to 1023 characters.
    virtual void FormatString(std::string& out, uint32_t id, ...) = 0;
    // Shows the text in a task-modal box of the kind, between BeginModal and
    // EndModal. Answers 0 for OK or Yes, 2 for Cancel, 1 for anything else
    // (No, and a box that could not be shown).
    virtual int32_t ShowMessage(MessageKind kind, const char* text) = 0;
    // ShowMessage with string id formatted with the arguments, whole.
    virtual int32_t ShowFormatted(MessageKind kind, uint32_t id, ...) = 0;
    virtual void BeginModal() { ++modalDepth; }
    virtual void EndModal() { --modalDepth; }
    // The path of the control's module file; answers 1.
    virtual int32_t GetModulePath(FilePathC& out) = 0;
    // Lets the window under the pointer choose its cursor again.
    virtual void RefreshCursor() = 0;
    // The pointer's position in screen coordinates.
    virtual void GetMousePosition(win::POINT& out) = 0;

    std::string appName;
    int32_t modalDepth = 0;
};

class ViewerAppI : public AppServicesI {
  public:
    // Sets the process-wide application pointer to the object being built.
    explicit ViewerAppI(std::string_view title);
    ~ViewerAppI() override;

    std::string GetResourceString(uint32_t id) override;
    void FormatString(std::string& out, uint32_t id, ...) override;
    int32_t ShowMessage(MessageKind kind, const char* text) override;
    int32_t ShowFormatted(MessageKind kind, uint32_t id, ...) override;
    int32_t GetModulePath(FilePathC& out) override;
    void RefreshCursor() override;
    void GetMousePosition(win::POINT& out) override;
    // Around every message box; nothing here.
    virtual void BeforeMessageBox() {}
    virtual void AfterMessageBox() {}

    // Whether the system is of the Windows NT family.
    bool IsWindowsNT() const;

    std::string title;                // the message-box caption
    std::string documentWindowClass;  // set by the control module's start-up
    std::string savedBitsWindowClass;
    // The module whose strings, resources and file these answer: the
    // control's own.
    win::HMODULE resourceModule = win::ThisModule();
};

// The process-wide application object (null before one is built).
ViewerAppI* GetViewerApp() noexcept;

}  // namespace dsq

#endif
