// The hidden link window of a second start: its label lblLink holds the
// conversation with the running instance.
#ifndef APP_FRMLINK_H
#define APP_FRMLINK_H

#include <forms/controls.h>
#include <forms/ddelink.h>
#include <forms/form.h>

#include <memory>
#include <string>
#include <vector>

namespace qvimage {

class FrmLink final : public win::forms::Form {
  public:
    FrmLink() : Form("frmLink") {}
    win::forms::Label* lblLink = nullptr;
    std::unique_ptr<win::forms::ControlLink> lblLinkLink;

  protected:
    void Design() override;
};
extern FrmLink frmLink;

// The link topic of the running instance.
inline constexpr const char* kImagingLinkTopic = "QVIMAGE|IMGCOMMAND";

// Hands the execute strings to the running instance, in order; every
// failure is skipped (a server that does not answer ends the rest).
void SendToRunningInstance(const std::vector<std::string>& commands);

}  // namespace qvimage

#endif
