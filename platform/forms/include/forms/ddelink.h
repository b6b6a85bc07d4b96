// DDE links of forms, labels and text boxes over the platform's DDE layer.
//
// A form's link (FormLink): LinkMode 1 with a LinkTopic makes the form the
// server of (App.EXEName, LinkTopic); each execute string raises
// LinkExecute with the string and a Cancel that starts true (-1, refused);
// a handler that sets it to 0 accepts the execute. LinkMode 0 stops it.
//
// A label's or text box's link (ControlLink): LinkTopic "application|topic";
// LinkMode 2 (manual) opens the conversation (error 282 when no server
// answers), LinkMode 0 closes it; LinkExecute sends an execute string
// (285 refused, 286 no answer within LinkTimeout, 293 no conversation open,
// 291 the server went away).
//
// Unloading the form ends its links (LinkMode becomes 0).
#ifndef FORMS_DDELINK_H
#define FORMS_DDELINK_H

#include <forms/event.h>
#include <win/types.h>

#include <string>

namespace win {
struct DdeServer;
struct DdeConversation;
}  // namespace win

namespace win::forms {

class Control;
class Form;

inline constexpr int vbLinkNone = 0;
inline constexpr int vbLinkSource = 1;
inline constexpr int vbLinkAutomatic = 1;
inline constexpr int vbLinkManual = 2;
inline constexpr int vbLinkNotify = 3;

inline constexpr long vbErrDdeNoChannel = 293;
inline constexpr long vbErrDdeServerQuit = 291;

class FormLink {
  public:
    explicit FormLink(Form& form);
    ~FormLink();
    FormLink(const FormLink&) = delete;
    FormLink& operator=(const FormLink&) = delete;

    const std::string& LinkTopic() const noexcept { return topic_; }
    // A new topic while serving moves the server to it.
    void SetLinkTopic(std::string topic);
    int LinkMode() const noexcept { return mode_; }
    // 0 or 1 (error 380 for another value); serving fails with error 5 for
    // a topic that is empty or that another program serves already.
    void SetLinkMode(int mode);

    Event<const std::string& /*CmdStr*/, int& /*Cancel*/> LinkExecute;

  private:
    static void execute(void* self, LPCSTR command, DWORD length, BOOL* accepted);
    friend struct LinkEnds;
    void start();
    void stop() noexcept;
    Form* form_;
    std::string topic_;
    int mode_ = vbLinkNone;
    DdeServer* server_ = nullptr;
};

class ControlLink {
  public:
    explicit ControlLink(Control& control);
    ~ControlLink();
    ControlLink(const ControlLink&) = delete;
    ControlLink& operator=(const ControlLink&) = delete;

    const std::string& LinkTopic() const noexcept { return topic_; }
    // Takes effect at the next LinkMode 2.
    void SetLinkTopic(std::string topic) { topic_ = std::move(topic); }
    int LinkMode() const noexcept { return mode_; }
    // 0 closes, 2 opens (error 282 when no server answers, the mode then
    // stays 0); error 380 for another value.
    void SetLinkMode(int mode);
    // Tenths of a second the link waits for a server or an answer (50).
    int LinkTimeout() const noexcept { return timeout_; }
    void SetLinkTimeout(int tenths) noexcept { timeout_ = tenths; }
    void LinkExecute(const std::string& command);

  private:
    friend struct LinkEnds;
    DWORD timeoutMs() const noexcept;
    void close() noexcept;
    Form* form_;
    std::string topic_;
    int mode_ = vbLinkNone;
    int timeout_ = 50;
    DdeConversation* conversation_ = nullptr;
};

}  // namespace win::forms

#endif
