// The messages the main window takes through SubClass(0): files dropped
// from the desktop (how many are tried, shortcuts, long names), the minimum
// tracking size and the paint of a picture-box page view.
#include <forms/loop.h>
#include <unistd.h>
#include <win/drop.h>
#include <win/paint.h>
#include <win/update.h>
#include <win/user.h>
#include <win/user_qt.h>
#include <win/window.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <fstream>

#include "frmImaging_messages.h"
#include "langtext.h"
#include "later_calls.h"
#include "shell_test.h"

namespace {

using namespace qvimage;
using namespace win::forms;

// Each drop goes to the window as Qt events. The result is read back from the message boxes that
// failed opens raise, so the tests can tell which names were tried, and in what order, without any
// real image files.
class MessagesTest : public qvimagetest::ShellTest {
  protected:
    // Every test starts with the handlers connected and the window registered for drops, since
    // drop() insists that the drag is accepted.
    MessagesTest() {
        ConnectMessageHandlers();
        win::DragAcceptFiles(frmImaging.hWnd(), win::TRUE);
        taken();
    }
    // Drops the files on the window as the desktop does.
    void drop(const std::vector<std::string>& names) {
        // Both events hold only a pointer to this object. A local is enough because sendEvent
        // delivers before it returns.
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& n : names)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(n)));
        data.setUrls(urls);
        QWidget* widget = win::WindowWidget(frmImaging.hWnd());
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(widget, &enter);
        // A failure here leaves only drop(), not the calling test, which carries on with its own
        // checks.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
        pump();
    }
    // The names the open procedure was given, in order: each missing file
    // is reported with its name.
    std::vector<std::string> tried() const {
        // Text 1022 is the fixed start of the missing-file message, so what follows it is the
        // name. Boxes with another text are skipped.
        const std::string missing = LoadLangString(1022);
        std::vector<std::string> names;
        for (const auto& b : ui_.boxes())
            if (b.request.text.starts_with(missing))
                names.push_back(b.request.text.substr(missing.size()));
        return names;
    }
    // names(2) gives /tmp/drop1.tif and /tmp/drop2.tif. Nothing creates these files, and a file of
    // that name that did exist would drop out of tried().
    static std::vector<std::string> names(int count) {
        std::vector<std::string> n;
        for (int i = 1; i <= count; ++i) n.push_back("/tmp/drop" + std::to_string(i) + ".tif");
        return n;
    }
};

TEST_F(MessagesTest, TwentyFilesOnTheEmptyWindowTryTheFirstSixteen) {
    drop(names(20));
    // Comparing with names(16) checks the order as well as the number.
    EXPECT_EQ(tried(), names(16));
    EXPECT_EQ(frmImaging.PendingOpen.Count, 16);
    EXPECT_EQ(frmImaging.PendingOpen.FromDde, 0);
    Tabs& tabs = frmImaging.TabStrip->Tabs();
    EXPECT_TRUE(tabs(tabs.Count()).Selected());
}

// Both limits fit 16 less the open documents: 16 - 0 = 16 on the empty window, 16 - 14 = 2 here.
TEST_F(MessagesTest, ThreeFilesWithFourteenTabsTryTwo) {
    for (int slot = 1; slot <= 14; ++slot) open(slot, "TIF", 1);
    taken();
    drop(names(3));
    EXPECT_EQ(tried(), names(2));
    EXPECT_TRUE(frmImaging.TabStrip->Tabs(14).Selected()) << "the last tab";
}

TEST_F(MessagesTest, ShortcutsOpenTheirTargetAndABrokenOneNothing) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string target = folder + "/target.tif";
    std::ofstream{target};  // empty: reported as unrecognised, with its name
    ASSERT_EQ(::symlink(target.c_str(), (folder + "/good.lnk").c_str()), 0);
    // gone.tif is never made, so this link points nowhere.
    ASSERT_EQ(::symlink((folder + "/gone.tif").c_str(), (folder + "/broken.lnk").c_str()), 0);
    drop({folder + "/good.lnk", folder + "/broken.lnk"});
    // The single box belongs to the good shortcut; the broken one is passed over without a
    // message.
    ASSERT_EQ(ui_.boxes().size(), 1u);
    EXPECT_EQ(ui_.boxes()[0].request.text, LoadLangString(1012) + target);
}

TEST_F(MessagesTest, ALongNameArrivesWhole) {
    // The loop overshoots, from 5 characters in steps of 10 up to 305. The cut to 296 plus the
    // four of ".tif" gives exactly 300, more than the 260 of the Windows MAX_PATH.
    std::string name = "/tmp/";
    while (name.size() < 296) name += "long-name/";
    name.resize(296);
    name += ".tif";
    ASSERT_EQ(name.size(), 300u);
    drop({name});
    EXPECT_EQ(tried(), std::vector<std::string>{name});
}

TEST_F(MessagesTest, TheBorderStopsAtFourHundredPixels) {
    frmImaging.SetWindowState(vbNormal);
    // Both sides are asked for below the minimum, so width and height must each be raised to 400.
    win::MoveWindow(frmImaging.hWnd(), 0, 0, 200, 150, win::TRUE);
    win::RECT r{};
    win::GetWindowRect(frmImaging.hWnd(), &r);
    EXPECT_EQ(r.right - r.left, 400);
    EXPECT_EQ(r.bottom - r.top, 400);
}

TEST_F(MessagesTest, PaintOfALargerPageStoresTheUpdateRectangleFirst) {
    DocumentRecord& d = open(1, "BMP", 1);
    d.PageFitsView = 0;
    PictureBox& pic = (*frmImaging.picEdit)(0);
    pic.SetVisible(true);
    pic.Move(0, 0, 3000, 2250);
    // Starting at -1 makes the test fail if Paint is never raised.
    Rect32 seen{-1, -1, -1, -1};
    // The region is copied while Paint runs, which proves that it was stored before the event and
    // not after it.
    pic.Paint = [&](int) { seen = CurrentRecord().SelectionRegion; };
    (*frmImaging.SubClass)(0).SetProperty(kSubClassAddWindow, long(pic.hWnd().value));
    pump();
    const win::RECT dirty{10, 20, 60, 45};
    win::InvalidateRect(pic.hWnd(), &dirty, win::FALSE);
    // UpdateWindow paints at once, so the result can be checked without pumping messages.
    win::UpdateWindow(pic.hWnd());
    EXPECT_EQ(seen.Left, 10);
    EXPECT_EQ(seen.Top, 20);
    EXPECT_EQ(seen.Right, 60);
    EXPECT_EQ(seen.Bottom, 45);

    // A page that fits its view, or a TIF, leaves the rectangle alone.
    d.SelectionRegion = {};
    d.PageFitsView = -1;
    win::InvalidateRect(pic.hWnd(), &dirty, win::FALSE);
    win::UpdateWindow(pic.hWnd());
    // Right would be 60 again if this paint had stored its rectangle.
    EXPECT_EQ(d.SelectionRegion.Right, 0);
    (*frmImaging.SubClass)(0).SetProperty(kSubClassRemoveWindow, long(pic.hWnd().value));
    // The handler refers to the local variable seen, so it must go before the test returns.
    pic.Paint = nullptr;
}

}  // namespace
