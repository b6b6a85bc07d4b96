// CMKPAboutDlg: the control's About box (dialog 14004): the product name
// in a larger font, the toolkit's version line and a blank first line.
#ifndef MARKUP_CONTROL_ABOUT_H
#define MARKUP_CONTROL_ABOUT_H

#include <afx/dialog.h>

#include <string>

namespace mkp {

inline constexpr unsigned kAboutDialog = 14004;
inline constexpr int kAboutFirst = 1008;
inline constexpr int kAboutVersion = 1000;
inline constexpr int kAboutProduct = 1002;

class CMKPAboutDlg : public afx::Dialog {
  public:
    explicit CMKPAboutDlg(afx::Wnd* parent = nullptr) noexcept;
    ~CMKPAboutDlg() override;
    void DoDataExchange(afx::DataExchange* dx) override;
    win::BOOL OnInitDialog() override;
    void OnDestroy() override;

    const std::string& first() const { return first_; }
    const std::string& version() const { return version_; }
    const std::string& product() const { return product_; }

  private:
    std::string first_, version_, product_;
    win::HFONT font_;
};

}  // namespace mkp

#endif
