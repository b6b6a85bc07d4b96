// The main window frmImaging: its menus, tool bar, image list, status bar,
// tab strip, the containers of the document views and element 0 of each
// per-slot control array, made by the window's definition. Code reaches the
// menus and controls by their names (Menu and the members below).
#ifndef APP_FRMIMAGING_H
#define APP_FRMIMAGING_H

#include <forms/comctl.h>
#include <forms/commondialog.h>
#include <forms/controls.h>
#include <forms/ddelink.h>
#include <forms/form.h>
#include <forms/hosted.h>
#include <forms/menu.h>
#include <forms/picturebox.h>
#include <forms/subclass.h>

#include <array>
#include <cstdint>
#include <string>

namespace qvimage {

// Files waiting to be opened by the deferred event of SubClass(0): a drop's
// or a LOADIMAGEFILE request's names, elements 0 to Count - 1.
struct PendingOpenRecord {
    int16_t FromDde = 0;
    int32_t Count = 0;
    std::array<std::string, 16> Names;
};

class FrmImaging final : public win::forms::Form {
  public:
    FrmImaging() : Form("frmImaging") {}

    // The menu of that name (index: an element of a menu array); raises
    // error 730 when the window has none.
    win::forms::Menu& Menu(const std::string& name, int index = -1) const;

    win::forms::TabStrip* TabStrip = nullptr;
    win::forms::PictureBox* ToolContainer = nullptr;
    win::forms::Toolbar* Toolbar = nullptr;
    win::forms::ImageList* ImageList = nullptr;
    win::forms::ImageList* CursorList = nullptr;
    win::forms::PictureBox* ThumbContainer = nullptr;
    win::forms::PictureBox* EditContainer = nullptr;
    win::forms::Frame* MenuLine = nullptr;
    win::forms::StatusBar* StatusBar = nullptr;
    win::forms::HostedControl* ImgAdmin = nullptr;
    win::forms::ControlArray<win::forms::HostedControl>* ImgEdit = nullptr;
    win::forms::ControlArray<win::forms::HostedControl>* ImgThumb = nullptr;
    win::forms::ControlArray<win::forms::HostedControl>* DsqEdit = nullptr;
    win::forms::ControlArray<win::forms::HostedControl>* DsqThumb = nullptr;
    win::forms::ControlArray<win::forms::PictureBox>* picEdit = nullptr;
    win::forms::ControlArray<win::forms::HScrollBar>* picHScroll = nullptr;
    win::forms::ControlArray<win::forms::VScrollBar>* picVScroll = nullptr;
    win::forms::PictureBox* picCoverCorner = nullptr;
    win::forms::CommonDialog* CommonDialog1 = nullptr;
    win::forms::PictureBox* picStatusBar = nullptr;
    win::forms::ListBox* lstStatusBar = nullptr;
    win::forms::ControlArray<win::forms::SubClass>* SubClass = nullptr;
    win::forms::Timer* Timer1 = nullptr;

    // The window as the source of its link topic.
    win::forms::FormLink Link{*this};
    // The start's requests, set between load and show.
    int16_t ShowScanNew = 0;
    int16_t ShowPrint = 0;
    int16_t ShowSend = 0;
    int16_t AutoClose = 0;
    std::string DocID;
    PendingOpenRecord PendingOpen;

  protected:
    void Design() override;

  private:
    void designMenus();
    void designToolbar();
    void designStatusBar();
    void designStatusPopup();
    void designWhatsThis();
};

// The one main window.
extern FrmImaging frmImaging;

// The class names of the outside controls.
inline constexpr const char* kImgEditClass = "ImgeditLibCtl.ImgEdit";
inline constexpr const char* kImgThumbClass = "ThumbnailLibCtl.ImgThumbnail";
inline constexpr const char* kImgAdminClass = "AdminLibCtl.ImgAdmin";
inline constexpr const char* kDsqClass = "DSQOCX.DsqocxCtrl";

// The 29 pictures of the tool bar's image list, from their pixel grids.
int ToolbarImageCount();
win::forms::Picture ToolbarImage(int index);  // 1-based
// The icons of the state panels "Annotate", "Write" and "ReadOnly" (1 to 3).
win::forms::Picture PanelImage(int index);

}  // namespace qvimage

#endif
