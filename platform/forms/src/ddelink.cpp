// DDE links of forms and controls over the platform's DDE layer.
#include <forms/ddelink.h>
#include <forms/error.h>
#include <forms/form.h>
#include <forms/runtime.h>
#include <win/dde.h>
#include <win/message.h>

#include <algorithm>
#include <vector>

namespace win::forms {

// Ends the links of a form whose window goes.
struct LinkEnds {
    // Both registries are allocated once and not freed, so a link destroyed during program exit
    // can still take itself out.
    static std::vector<FormLink*>& servers() {
        static auto* v = new std::vector<FormLink*>;
        return *v;
    }
    static std::vector<ControlLink*>& clients() {
        static auto* v = new std::vector<ControlLink*>;
        return *v;
    }
    // Returns false on both paths, so the message goes on to the other hooks and the form. The
    // links stay registered after the window is gone; resetting mode_ lets a later
    // SetLinkMode(vbLinkSource) start the server again instead of stopping at its equal-mode test.
    static bool hook(Form& form, UINT message, WPARAM, LPARAM, LRESULT&) {
        if (message != WM_DESTROY) return false;
        for (FormLink* l : servers()) {
            if (l->form_ != &form) continue;
            l->stop();
            l->mode_ = vbLinkNone;
        }
        for (ControlLink* l : clients()) {
            if (l->form_ != &form) continue;
            l->close();
            l->mode_ = vbLinkNone;
        }
        return false;
    }
    template <class T>
    static void drop(std::vector<T*>& v, T* link) {
        v.erase(std::remove(v.begin(), v.end(), link), v.end());
    }
};

namespace {
// Initializing this constant registers the hook; the comma expression merely supplies a value.
// AddFormMessageHook keeps its list in a function-local static, so the order in which source files
// are initialized doesn't matter.
[[maybe_unused]] const bool linkEndsHooked = (AddFormMessageHook(&LinkEnds::hook), true);
}  // namespace

// ---- the form as a server ----

FormLink::FormLink(Form& form) : form_(&form) {
    LinkEnds::servers().push_back(this);
}

FormLink::~FormLink() {
    stop();
    LinkEnds::drop(LinkEnds::servers(), this);
}

void FormLink::SetLinkTopic(std::string topic) {
    topic_ = std::move(topic);
    // A running server was started under the old topic, so it is restarted. If that fails, start
    // leaves mode_ at vbLinkNone and raises. With no server, the new topic waits for SetLinkMode.
    if (server_) {
        stop();
        start();
    }
}

void FormLink::SetLinkMode(int mode) {
    if (mode != vbLinkNone && mode != vbLinkSource) RaiseError(vbErrInvalidProperty);
    if (mode == mode_) return;
    if (mode == vbLinkNone) {
        stop();
        mode_ = mode;
        return;
    }
    // start raises on failure, so mode_ becomes vbLinkSource only once a server is running.
    start();
    mode_ = mode;
}

void FormLink::start() {
    server_ = DdeStartServer(App.EXEName().c_str(), topic_.c_str(), &FormLink::execute, this);
    if (!server_) {
        mode_ = vbLinkNone;
        RaiseError(vbErrInvalidCall);
    }
}

void FormLink::stop() noexcept {
    DdeStopServer(server_);
    server_ = nullptr;
}

void FormLink::execute(void* self, LPCSTR command, DWORD length, BOOL* accepted) {
    auto* link = static_cast<FormLink*>(self);
    // Starts non-zero, so the command is refused unless a LinkExecute handler sets it to 0.
    int cancel = -1;
    link->LinkExecute(std::string(command, length), cancel);
    *accepted = cancel == 0 ? TRUE : FALSE;
}

// ---- a control as a client ----

ControlLink::ControlLink(Control& control) : form_(&control.Parent()) {
    LinkEnds::clients().push_back(this);
}

ControlLink::~ControlLink() {
    close();
    LinkEnds::drop(LinkEnds::clients(), this);
}

DWORD ControlLink::timeoutMs() const noexcept {
    // timeout_ counts tenths of a second: 50 gives 5000 ms. The clamp turns 0 or a negative value
    // into 1, hence 100 ms, and the upper limit gives 6553500 ms, which fits a DWORD.
    return DWORD(std::clamp(timeout_, 1, 65535)) * 100;
}

void ControlLink::close() noexcept {
    DdeDisconnect(conversation_);
    conversation_ = nullptr;
}

void ControlLink::SetLinkMode(int mode) {
    if (mode != vbLinkNone && mode != vbLinkManual) RaiseError(vbErrInvalidProperty);
    // The old conversation ends even if the mode stays the same, so setting vbLinkManual again
    // reconnects with the current topic. An error further down leaves the link closed with mode
    // vbLinkNone.
    close();
    mode_ = vbLinkNone;
    if (mode == vbLinkNone) return;
    // Splits at the first bar: "App|Data|X" asks App for the topic "Data|X". Without a bar no
    // connection is tried, and the null conversation_ leads to the error below.
    const size_t bar = topic_.find('|');
    if (bar != std::string::npos) {
        const std::string application = topic_.substr(0, bar);
        const std::string topic = topic_.substr(bar + 1);
        conversation_ = DdeConnect(application.c_str(), topic.c_str(), timeoutMs());
    }
    if (!conversation_)
        RaiseError(vbErrNoDdeServer, "No foreign application responded to a DDE initiate");
    mode_ = mode;
}

void ControlLink::LinkExecute(const std::string& command) {
    if (!conversation_) RaiseError(vbErrDdeNoChannel, "DDE method invoked with no channel open");
    if (command.empty() || command.size() > DDE_MAX_EXECUTE) RaiseError(vbErrInvalidCall);
    // Each outcome but acceptance raises, so a normal return means the server took the command.
    switch (DdeExecute(conversation_, command.data(), DWORD(command.size()), timeoutMs())) {
        case DDE_EXEC_ACCEPTED:
            return;
        case DDE_EXEC_REFUSED:
            RaiseError(vbErrDdeRefused,
                       "Foreign application won't perform DDE method or operation");
        case DDE_EXEC_TIMEOUT:
            RaiseError(vbErrDdeTimeout, "Timeout while waiting for DDE response");
        default:
            RaiseError(vbErrDdeServerQuit, "Foreign application quit");
    }
}

}  // namespace win::forms
