// The link window of a second start.
#include "frmLink.h"

namespace qvimage {

// Passes the command strings of a second start to the running instance over a DDE conversation:
// SendToRunningInstance loads the form, whose Design creates the label and its link, sends the
// strings and unloads the form.
FrmLink frmLink;

void FrmLink::Design() {
    SetCaption("DDE Link");
    lblLink = &Add<win::forms::Label>("lblLink");
    lblLinkLink = std::make_unique<win::forms::ControlLink>(*lblLink);
}

void SendToRunningInstance(const std::vector<std::string>& commands) {
    try {
        win::forms::Load(frmLink);
        win::forms::ControlLink& link = *frmLink.lblLinkLink;
        link.SetLinkTopic(kImagingLinkTopic);
        link.SetLinkMode(win::forms::vbLinkManual);
        for (const std::string& c : commands) {
            // Error 285 skips just this command; another forms error ends the loop, but the link
            // is still closed below.
            try {
                link.LinkExecute(c);
            } catch (const win::forms::Error& e) {
                // Without an answer the conversation is over.
                if (e.Number != 285) break;
            }
        }
        link.SetLinkMode(win::forms::vbLinkNone);
    } catch (const win::forms::Error&) {
    }
    win::forms::Unload(frmLink);
}

}  // namespace qvimage
