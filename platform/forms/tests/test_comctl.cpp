// The smaller common controls: progress bar, slider, spin button and the
// image list's pictures as mouse icons.
#include <forms/comctl.h>
#include <forms/form.h>
#include <win/cursor.h>

#include <QColor>
#include <QImage>
#include <QProgressBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <functional>
#include <string>
#include <vector>

#include "forms_test.h"
#include "qt_input.h"

namespace formstest {
namespace {

using namespace win::forms;

// Drives the progress bar, slider, spin button and image list on a real form, and compares the
// control's own properties with the Qt widget behind it, the pixels drawn or the events raised.
// The base fixture loads and shows the form; each test then adds the controls it needs. The slider
// fixture builds on that and records events as text, so that one comparison checks their kind,
// order, number and value. Injected mouse input is followed by a pump before results are read.
class ComctlTest : public FormsTest {
  protected:
    ComctlTest() {
        Load(form_);
        // At 15 twips per pixel this is 600 by 400 pixels, ample room for the controls placed
        // below.
        form_.Move(0, 0, 9000, 6000);
        form_.Show();
    }

    // Returns the number of the forms error that the call raised, or 0 when it raised none.
    // Exceptions of other types pass through and fail the test.
    static long errorOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const Error& e) {
            return e.Number;
        }
        return 0;
    }

    Form form_{"frmProgress"};
};

TEST_F(ComctlTest, ProgressBarShowsItsValue) {
    ProgressBar& bar = form_.Add<ProgressBar>("ProgressBar");
    bar.Move(150, 150, 3000, 300);
    EXPECT_EQ(bar.Min(), 0.0f);
    EXPECT_EQ(bar.Max(), 100.0f);
    // Taken at value 0 as the reference for the pixel comparison below.
    const QImage empty = grab(bar.hWnd());
    bar.SetValue(50);
    pump();
    auto* widget = qobject_cast<QProgressBar*>(bar.Widget());
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->value(), 50);
    EXPECT_EQ(widget->minimum(), 0);
    EXPECT_EQ(widget->maximum(), 100);
    const QImage half = grab(bar.hWnd());
    const int y = half.height() / 2;
    // At 50 of 100 the fill ends in the middle, so the pixel at one quarter differs from the empty
    // bar and the one at three quarters does not.
    EXPECT_NE(half.pixel(half.width() / 4, y), empty.pixel(half.width() / 4, y)) << "filled";
    EXPECT_EQ(half.pixel(half.width() * 3 / 4, y), empty.pixel(half.width() * 3 / 4, y));
    bar.SetValue(100);
    EXPECT_EQ(widget->value(), 100);
    // 101 lies above Max, and a Max of 0 would not lie above Min. Both puts must fail and leave
    // the value at 100.
    EXPECT_EQ(errorOf([&] { bar.SetValue(101); }), vbErrInvalidProperty);
    EXPECT_EQ(errorOf([&] { bar.SetMax(0); }), vbErrInvalidProperty);
    EXPECT_EQ(bar.Value(), 100.0f);
}

class SliderTest : public ComctlTest {
  protected:
    SliderTest() {
        slider_ = &form_.Add<Slider>("SliderBright");
        slider_->Move(150, 150, 4500, 600);
        slider_->SetMax(200);
        slider_->SetLargeChange(20);
        slider_->SetTickFrequency(20);
        slider_->SetValue(100);
        // The handlers are attached after the initial SetValue, so that setup leaves events_
        // empty.
        slider_->Change = [this](int) {
            events_.push_back("Change " + std::to_string(slider_->Value()));
        };
        slider_->Scroll = [this](int) {
            events_.push_back("Scroll " + std::to_string(slider_->Value()));
        };
        pump();
    }

    // Finds the thumb's rectangle in widget coordinates by asking the style. QSlider's own
    // initStyleOption is protected, so the option is filled by hand from the widget's current
    // state; call this again after the value changes.
    QRect thumb() const {
        auto* s = qobject_cast<QSlider*>(slider_->Widget());
        QStyleOptionSlider opt;
        opt.initFrom(s);
        opt.orientation = s->orientation();
        opt.minimum = s->minimum();
        opt.maximum = s->maximum();
        opt.sliderPosition = s->sliderPosition();
        opt.sliderValue = s->value();
        opt.tickPosition = s->tickPosition();
        opt.tickInterval = s->tickInterval();
        opt.subControls = QStyle::SC_SliderHandle;
        return s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s);
    }

    Slider* slider_ = nullptr;
    std::vector<std::string> events_;
};

TEST_F(SliderTest, ChangeComesOnceForCodeAndClicks) {
    auto* s = qobject_cast<QSlider*>(slider_->Widget());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->maximum(), 200);
    EXPECT_EQ(s->value(), 100);
    // Setting the current value again must raise nothing.
    slider_->SetValue(100);
    EXPECT_TRUE(events_.empty()) << "already that value";
    slider_->SetValue(0);
    EXPECT_EQ(events_, (std::vector<std::string>{"Change 0"}));
    EXPECT_EQ(errorOf([&] { slider_->SetValue(201); }), vbErrInvalidProperty);
    events_.clear();
    // A click on the groove right of the thumb steps by LargeChange.
    const QRect t = thumb();
    // The thumb stands at 0, so one step of 20 gives "Change 20". Comparing the whole list also
    // shows that no Scroll came with it.
    usertest::click(slider_->hWnd(), QPoint(t.right() + 40, t.center().y()));
    pump();
    EXPECT_EQ(events_, (std::vector<std::string>{"Change 20"}));
}

TEST_F(SliderTest, DragScrollsThenChangesOnceAtRelease) {
    const QRect t = thumb();
    const QPoint start = t.center();
    usertest::mousePress(slider_->hWnd(), start);
    usertest::mouseMove(slider_->hWnd(), start + QPoint(20, 0));
    usertest::mouseMove(slider_->hWnd(), start + QPoint(40, 0));
    usertest::mouseRelease(slider_->hWnd(), start + QPoint(40, 0));
    pump();
    // Two moves give at least two Scroll events, and the release adds the Change.
    ASSERT_GE(events_.size(), 3u);
    for (std::size_t i = 0; i + 1 < events_.size(); ++i)
        EXPECT_EQ(events_[i].rfind("Scroll ", 0), 0u) << events_[i];
    EXPECT_EQ(events_.back(), "Change " + std::to_string(slider_->Value()));
    // The drag went right from the starting value of 100.
    EXPECT_GT(slider_->Value(), 100);
}

TEST_F(ComctlTest, SpinButtonHalvesRaiseUpAndDown) {
    SpinButton& spin = form_.Add<SpinButton>("spnWidth");
    spin.Move(150, 150, 255, 450);
    std::vector<std::string> events;
    spin.SpinUp = [&](int) { events.push_back("up"); };
    spin.SpinDown = [&](int) { events.push_back("down"); };
    pump();
    // 255 by 450 twips is 17 by 30 pixels, so the halves meet at y 15: y 5 hits the upper one and
    // y 25 the lower.
    usertest::click(spin.hWnd(), QPoint(8, 5));
    usertest::click(spin.hWnd(), QPoint(8, 25));
    usertest::click(spin.hWnd(), QPoint(8, 5));
    pump();
    EXPECT_EQ(events, (std::vector<std::string>{"up", "down", "up"}));
}

TEST_F(ComctlTest, ImageListHoldsBitmapsAndCursorsByKey) {
    ImageList& images = form_.Add<ImageList>("imlPointers");
    QImage bitmap(16, 16, QImage::Format_RGB32);
    bitmap.fill(Qt::blue);
    const win::HCURSOR cross = win::LoadCursorA(win::HINSTANCE{}, win::IDC_CROSS);
    ASSERT_TRUE(cross);
    images.ListImages().Add({}, "Bitmap", Picture(bitmap));
    // Inserting at index 1 moves the bitmap, added first, to index 2.
    images.ListImages().Add(1, "Cross", Picture::FromCursor(cross, QImage()));
    EXPECT_EQ(images.ListImages("Bitmap").Index(), 2);
    EXPECT_TRUE(images.ListImages(1).Picture().Cursor());
    EXPECT_FALSE(images.ListImages(2).Picture().Cursor());
    ProgressBar& target = form_.Add<ProgressBar>("ProgressBar");
    target.SetMouseIcon(images.ListImages("Cross").Picture().Cursor());
    target.SetMousePointer(vbCustom);
    EXPECT_EQ(target.MouseIcon(), cross);
    // Removal closes the gap: the bitmap is index 1 again, and index 2 no longer exists.
    images.ListImages().Remove("Cross");
    EXPECT_EQ(images.ListImages("Bitmap").Index(), 1);
    EXPECT_EQ(errorOf([&] { images.ListImages(2); }), ccErrIndexOutOfBounds);
}

}  // namespace
}  // namespace formstest
