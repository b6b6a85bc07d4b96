// The status bar of the main window: keyed panels, their sizes, the bar kept
// at the bottom of the form, and PanelClick before the mouse events.
#include <forms/comctl.h>
#include <forms/form.h>

#include <QImage>
#include <string>
#include <vector>

#include "forms_test.h"
#include "qt_input.h"

namespace formstest {
namespace {

using namespace win::forms;

// Puts a status bar with six panels on a shown form and checks it through its properties, its
// window and its pixels. Three icon panels start hidden, then come Help, Zoom and PageNum from
// left to right. The mouse and PanelClick handlers write into one list, so a test can compare the
// order of different events. Panel positions are in twips from the bar's left edge; input and
// grabbed images need pixels, so the tests convert between them.
class StatusBarTest : public FormsTest {
  protected:
    StatusBarTest() {
        Load(form_);
        form_.Move(0, 0, 9000, 6000);
        form_.Show();
        bar_ = &form_.Add<StatusBar>("StatusBar");
        // The size and the plain colour are known on purpose: the width test counts on 16 pixels
        // and the grab test looks for red.
        QImage icon(16, 16, QImage::Format_RGB32);
        icon.fill(Qt::red);
        // These panels have no text and a minimum width of 0, so their width when shown comes from
        // the icon and its padding. Being added first, they stand left of Help.
        for (const char* key : {"Annotate", "Write", "ReadOnly"}) {
            Panel& p = bar_->Panels().Add({}, key, {}, sbrText, Picture(icon));
            p.SetBevel(sbrNoBevel);
            p.SetAutoSize(sbrContents);
            p.SetMinWidth(0);
            p.SetVisible(false);
        }
        Panel& help = bar_->Panels().Add({}, "Help");
        help.SetBevel(sbrNoBevel);
        // The bevel is left at its default here; the grab test expects these panels to be drawn
        // inset.
        for (const char* key : {"Zoom", "PageNum"}) {
            Panel& p = bar_->Panels().Add({}, key);
            p.SetAlignment(sbrCenter);
            p.SetAutoSize(sbrContents);
        }
        bar_->Panels("Zoom").SetText("100 %");
        bar_->Panels("PageNum").SetText("3 / 12");
        bar_->PanelClick = [this](int, Panel& p) { events_.push_back("PanelClick " + p.Key()); };
        bar_->MouseDown = [this](int, int button, int, float, float) {
            events_.push_back("MouseDown " + std::to_string(button));
        };
        bar_->MouseUp = [this](int, int button, int, float, float) {
            events_.push_back("MouseUp " + std::to_string(button));
        };
        pump();
    }

    // Gives the point in pixels relative to the bar's own window, as the simulated mouse input
    // takes it.
    QPoint middleOf(const Panel& p) const {
        return QPoint(TwipsToPixelsX(p.Left() + p.Width() / 2), TwipsToPixelsY(bar_->Height()) / 2);
    }

    Form form_{"frmImaging"};
    // Points to the bar that form_.Add returned by reference; the fixture does not delete it.
    StatusBar* bar_ = nullptr;
    std::vector<std::string> events_;
};

TEST_F(StatusBarTest, LeftPressGivesPanelClickThenMouseDownRightOnlyMouseDown) {
    // The point is worked out once and reused, so the panel must keep its place through the whole
    // test.
    const QPoint page = middleOf(bar_->Panels("PageNum"));
    usertest::mousePress(bar_->hWnd(), page, Qt::LeftButton);
    usertest::mouseRelease(bar_->hWnd(), page, Qt::LeftButton);
    pump();
    EXPECT_EQ(events_,
              (std::vector<std::string>{"PanelClick PageNum", "MouseDown 1", "MouseUp 1"}));
    events_.clear();
    // The right button brings its two mouse events but no PanelClick.
    usertest::mousePress(bar_->hWnd(), page, Qt::RightButton);
    usertest::mouseRelease(bar_->hWnd(), page, Qt::RightButton);
    pump();
    EXPECT_EQ(events_, (std::vector<std::string>{"MouseDown 2", "MouseUp 2"}));
    // A disabled panel raises no PanelClick; the mouse events still come.
    events_.clear();
    bar_->Panels("PageNum").SetEnabled(false);
    usertest::mousePress(bar_->hWnd(), page, Qt::LeftButton);
    pump();
    EXPECT_EQ(events_, (std::vector<std::string>{"MouseDown 1"}));
    // The button is let go after the check so that it does not stay pressed; the list is not
    // looked at again.
    usertest::mouseRelease(bar_->hWnd(), page, Qt::LeftButton);
}

TEST_F(StatusBarTest, PanelsSitSideBySideWithTheirWidths) {
    Panel& help = bar_->Panels("Help");
    Panel& zoom = bar_->Panels("Zoom");
    Panel& page = bar_->Panels("PageNum");
    // With 15 twips to a pixel, 3000 twips are 200 pixels. Zoom therefore starts at 202, after a
    // gap of 2 pixels, and the same gap lies between Zoom and PageNum.
    help.SetWidth(3000);
    EXPECT_EQ(help.Width(), 3000.0f);
    EXPECT_EQ(help.Left(), 0.0f) << "the hidden state panels take no room";
    EXPECT_EQ(TwipsToPixelsX(zoom.Left()), 200 + 2);
    EXPECT_EQ(page.Left(), zoom.Left() + zoom.Width() + PixelsToTwipsX(2));
    // Contents panels follow their text, never under MinWidth.
    const float narrow = page.Width();
    page.SetText("123 / 456");
    EXPECT_GT(page.Width(), narrow);
    // The minimum is wider than the text needs, so it decides the width.
    page.SetMinWidth(3000);
    EXPECT_EQ(page.Width(), 3000.0f);
    // A state panel shown takes the room of its icon and pushes the others.
    bar_->Panels("Write").SetVisible(true);
    // The icon's 16 pixels and 12 of padding make 28, so Help moves from 0 to 28 + 2 = 30 pixels.
    EXPECT_EQ(TwipsToPixelsX(bar_->Panels("Write").Width()), 16 + 2 * 4 + 4);
    EXPECT_EQ(help.Left(), bar_->Panels("Write").Width() + PixelsToTwipsX(2));
    // A spring panel takes what is left of the bar.
    help.SetAutoSize(sbrSpring);
    // Without a minimum the spring panel can shrink as far as its neighbours need. The last panel
    // then ends exactly at the right edge of the bar.
    help.SetMinWidth(0);
    EXPECT_EQ(page.Left() + page.Width(), bar_->Width());
}

TEST_F(StatusBarTest, StaysAtTheBottomOfTheFormWithItsWidth) {
    win::RECT client{};
    // A client rectangle starts at 0,0, so its right and bottom are also the client area's width
    // and height.
    win::GetClientRect(form_.ClientWindow(), &client);
    EXPECT_EQ(TwipsToPixelsY(bar_->Top() + bar_->Height()), client.bottom);
    EXPECT_EQ(TwipsToPixelsX(bar_->Width()), client.right);
    form_.Move(0, 0, 7500, 4500);
    // The bar follows the new form size once the pending events have run, so the rectangle is read
    // after this.
    pump();
    win::GetClientRect(form_.ClientWindow(), &client);
    EXPECT_EQ(TwipsToPixelsY(bar_->Top() + bar_->Height()), client.bottom);
    EXPECT_EQ(TwipsToPixelsX(bar_->Width()), client.right);
    win::RECT r{};
    win::GetWindowRect(bar_->hWnd(), &r);
    // GetWindowRect answers in screen coordinates, so the difference is compared. This checks the
    // real window and not just the Width property.
    EXPECT_EQ(r.right - r.left, client.right);
    // A taller bar keeps its bottom edge on the form's.
    bar_->SetHeight(450);
    EXPECT_EQ(bar_->Height(), 450.0f);
    EXPECT_EQ(TwipsToPixelsY(bar_->Top() + bar_->Height()), client.bottom);
}

TEST_F(StatusBarTest, InsetPanelsShowTheirBevelAndPictureInAGrab) {
    bar_->Panels("Annotate").SetVisible(true);
    // The panel shown above moves the others, so the events run before the picture is taken and
    // the positions are read.
    pump();
    const QImage shot = grab(bar_->hWnd());
    const Panel& zoom = bar_->Panels("Zoom");
    const int left = TwipsToPixelsX(zoom.Left());
    EXPECT_EQ(QColor(shot.pixel(left, 10)), QColor(0x80, 0x80, 0x80)) << "inset: shadow at left";
    // The last column that belongs to the panel is one pixel before left plus width. The inset
    // look has the dark line at the left and the white one here.
    const int right = TwipsToPixelsX(zoom.Left() + zoom.Width()) - 1;
    EXPECT_EQ(QColor(shot.pixel(right, 10)), QColor(Qt::white));
    const Panel& annotate = bar_->Panels("Annotate");
    // The icon starts 4 pixels inside the panel, and 8 more reach the middle of its 16 pixels.
    EXPECT_EQ(QColor(shot.pixel(TwipsToPixelsX(annotate.Left()) + 4 + 8, 12)), QColor(Qt::red));
}

}  // namespace
}  // namespace formstest
