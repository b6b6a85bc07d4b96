// The tool bar of the main window: 34 buttons with images from an image
// list, wrapping, button groups, ButtonClick by key, and the row rebuilt from
// a layout stored in the registry.
#include <forms/comctl.h>
#include <forms/form.h>
#include <qvtest/temp_registry_root.h>
#include <win/registry.h>

#include <QImage>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "forms_test.h"
#include "qt_input.h"

namespace formstest {
namespace {

using namespace win::forms;

// Style 3 marks a separator, which takes image 0; style 2 buttons stay pressed and release the
// others of their group; style 0 is a plain button. A row's place in kRow, counted from 0, is the
// place the stored layouts use, while the bar's own indexes count from 1.
struct Row {
    const char* key;
    int style;
    int image;
    bool hidden;
};

// The main window's row.
const Row kRow[] = {
    {"Scan", 0, 1, false},         {"Open", 0, 2, false},
    {"Save", 0, 3, false},         {"AfterSave", 3, 0, false},
    {"Send", 0, 4, false},         {"Print", 0, 28, false},
    {"Fax", 0, 5, false},          {"AfterPrint", 3, 0, false},
    {"First", 0, 6, false},        {"Previous", 0, 7, false},
    {"Next", 0, 8, false},         {"Last", 0, 9, false},
    {"AfterLast", 3, 0, false},    {"Selection", 2, 13, false},
    {"Drag", 2, 14, false},        {"AfterDrag", 3, 0, false},
    {"Annotations", 0, 17, false}, {"AfterAnnot", 3, 0, false},
    {"FullScreen", 0, 29, false},  {"AfterFullScreen", 3, 0, false},
    {"ZoomIn", 0, 18, false},      {"ZoomOut", 0, 19, false},
    {"Fit", 0, 20, false},         {"FitWidth", 0, 26, true},
    {"FitHeight", 0, 27, true},    {"AfterFit", 3, 0, false},
    {"PrevView", 0, 10, true},     {"NextView", 0, 11, true},
    {"RotateLeft", 0, 21, false},  {"RotateRight", 0, 22, false},
    {"AfterRotate", 3, 0, false},  {"Page", 2, 23, false},
    {"Thumb", 2, 25, false},       {"PageThumb", 2, 24, false},
};
// Must equal the number of entries in kRow: 26 buttons, 4 of them hidden, and 8 separators. The
// stored layouts also have this many entries.
constexpr int kButtons = 34;
// Visible buttons 22 x 24, seven separators of 8 and the 96-twip gap.
constexpr int kOneRowWidth = 22 * kToolButtonWidth + 7 * kToolSeparatorWidth + 6;

// Relative to HKEY_CURRENT_USER; store() writes here and restore() reads from the same place.
const char kSettingsKey[] = "Software\\Pellworth\\Quorvane Imaging\\Settings";

class ToolbarTest : public FormsTest {
  protected:
    // The image list is filled and set on the bar before the buttons are added, because each
    // button names its image by number. The width is set last, when the whole row is there to be
    // laid out.
    ToolbarTest() {
        Load(form_);
        form_.Move(0, 0, 12000, 6000);
        form_.Show();
        images_ = &form_.Add<ImageList>("ImageList");
        // Counts from 1 so that list index i holds picture i, as the image numbers in kRow expect.
        // Hues step by 12 degrees up to 348, so no two pictures share a colour and a wrong image
        // shows up in a grab.
        for (int i = 1; i <= 29; ++i) {
            QImage picture(16, 16, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv((i * 12) % 360, 255, 200));
            images_->ListImages().Add({}, "img" + std::to_string(i), Picture(picture));
        }
        bar_ = &form_.Add<Toolbar>("Toolbar");
        bar_->SetImageList(images_);
        for (const Row& r : kRow) {
            Button& b = bar_->Buttons().Add({}, r.key, {}, r.style, r.image);
            if (r.hidden) b.SetVisible(false);
            // 96 twips are 6.4 pixels, which round to the 6 added in kOneRowWidth. This separator
            // is the only one whose width is set here.
            if (std::string(r.key) == "AfterLast") b.SetWidth(96);
        }
        // Records keys in click order, so a test can check both which clicks came through and that
        // none did.
        bar_->ButtonClick = [this](int, Button& b) { clicks_.push_back(b.Key()); };
        bar_->Move(0, 0, PixelsToTwipsX(kOneRowWidth));
        pump();
    }

    // Clicks the middle of a button.
    void clickButton(const std::string& key) {
        // Left and Top are in twips and the click needs pixels, so they are converted before half
        // a button is added. The fixed half sizes fit ordinary buttons, not separators.
        const Button& b = bar_->Buttons(key);
        const QPoint at(TwipsToPixelsX(b.Left()) + kToolButtonWidth / 2,
                        TwipsToPixelsY(b.Top()) + kToolButtonHeight / 2);
        usertest::click(bar_->hWnd(), at);
        pump();
    }

    // The keys of the buttons on the row, as placed (top to bottom, left to
    // right).
    std::vector<std::string> placedKeys() const {
        std::vector<const Button*> placed;
        // Being placed (part of the current layout) and being visible are separate states, and a
        // button must have both to be listed. Separators are left out here; shownRow() in the
        // derived fixture keeps them.
        for (const auto& b : bar_->Buttons())
            if (b->Placed() && b->Visible() && b->Style() != tbrSeparator)
                placed.push_back(b.get());
        // Top is compared first, so a wrapped row comes after the whole row above it. Buttons
        // count as being on one row only when their Top values are exactly equal.
        std::stable_sort(placed.begin(), placed.end(), [](const Button* a, const Button* b) {
            return a->Top() != b->Top() ? a->Top() < b->Top() : a->Left() < b->Left();
        });
        std::vector<std::string> keys;
        for (const Button* b : placed) keys.push_back(b->Key());
        return keys;
    }

    // The expected counterpart of placedKeys(), taken from kRow with the same rule of leaving
    // separators out. Pass true once the four hidden buttons have been shown.
    static std::vector<std::string> rowKeys(bool withHidden) {
        std::vector<std::string> keys;
        for (const Row& r : kRow)
            if (r.style != tbrSeparator && (withHidden || !r.hidden)) keys.push_back(r.key);
        return keys;
    }

    Form form_{"frmImaging"};
    // Both point to controls added to form_, and the fixture does not delete them.
    ImageList* images_ = nullptr;
    Toolbar* bar_ = nullptr;
    std::vector<std::string> clicks_;
};

TEST_F(ToolbarTest, OneRowUnderThirtyPixelsWrapsOverThirtyInOrder) {
    ASSERT_EQ(bar_->Buttons().Count(), kButtons);
    EXPECT_LT(TwipsToPixelsY(bar_->Height()), 30);
    EXPECT_EQ(TwipsToPixelsY(bar_->Height()), kToolRowHeight);
    EXPECT_EQ(placedKeys(), rowKeys(false));
    EXPECT_EQ(TwipsToPixelsY(bar_->Buttons("PageThumb").Top()), 2);

    // One pixel less than the row needs pushes only the last button down: PageThumb goes from 2
    // pixels below the top to 2 pixels below the start of the second row.
    bar_->SetWidth(PixelsToTwipsX(kOneRowWidth - 1));
    pump();
    EXPECT_GE(TwipsToPixelsY(bar_->Height()), 30);
    EXPECT_EQ(TwipsToPixelsY(bar_->Height()), 2 * kToolRowHeight);
    EXPECT_EQ(TwipsToPixelsY(bar_->Buttons("PageThumb").Top()), kToolRowHeight + 2);
    EXPECT_EQ(placedKeys(), rowKeys(false));

    // Showing hidden buttons in a wide bar keeps one row; the order holds.
    bar_->SetWidth(PixelsToTwipsX(kOneRowWidth + 4 * kToolButtonWidth));
    // The bar was widened by exactly four button widths beforehand, so these four fill the room
    // and the row still does not wrap.
    for (const char* key : {"FitWidth", "FitHeight", "PrevView", "NextView"})
        bar_->Buttons(key).SetVisible(true);
    EXPECT_EQ(TwipsToPixelsY(bar_->Height()), kToolRowHeight);
    EXPECT_EQ(placedKeys(), rowKeys(true));
}

TEST_F(ToolbarTest, ButtonsShowTheirImagesInAGrab) {
    const QImage shot = grab(bar_->hWnd());
    for (const char* key : {"Scan", "Print", "PageThumb"}) {
        const Button& b = bar_->Buttons(key);
        const QPoint centre(TwipsToPixelsX(b.Left()) + kToolButtonWidth / 2,
                            TwipsToPixelsY(b.Top()) + kToolButtonHeight / 2);
        // The pictures are filled with one colour, so any pixel inside the drawn image will do.
        // The comparison is exact and would fail if the bar tinted or blended the image.
        const QImage& picture = images_->ListImages(b.Image()).Picture().Image();
        EXPECT_EQ(shot.pixel(centre), picture.pixel(8, 8)) << key;
    }
}

// Separators bound the groups: Selection and Drag stand between AfterLast and AfterDrag, while
// Page, Thumb and PageThumb follow AfterRotate. Pressing one button releases only the members of
// its own group.
TEST_F(ToolbarTest, GroupsReleaseTheirOtherMembersAndClicksGiveKeys) {
    clickButton("Selection");
    EXPECT_EQ(bar_->Buttons("Selection").Value(), tbrPressed);
    clickButton("Page");
    clickButton("Drag");
    EXPECT_EQ(bar_->Buttons("Drag").Value(), tbrPressed);
    EXPECT_EQ(bar_->Buttons("Selection").Value(), tbrUnpressed);
    EXPECT_EQ(bar_->Buttons("Page").Value(), tbrPressed) << "another group";
    clickButton("PageThumb");
    EXPECT_EQ(bar_->Buttons("PageThumb").Value(), tbrPressed);
    EXPECT_EQ(bar_->Buttons("Page").Value(), tbrUnpressed);
    EXPECT_EQ(bar_->Buttons("Thumb").Value(), tbrUnpressed);
    EXPECT_EQ(bar_->Buttons("Drag").Value(), tbrPressed);
    // Value set by code works the same way.
    bar_->Buttons("Thumb").SetValue(tbrPressed);
    EXPECT_EQ(bar_->Buttons("PageThumb").Value(), tbrUnpressed);
    // A style 0 button does not stay down after its click.
    clickButton("Open");
    EXPECT_EQ(bar_->Buttons("Open").Value(), tbrUnpressed);
    // Thumb is missing from the list because it was pressed by SetValue, which changes the group
    // but raises no ButtonClick.
    EXPECT_EQ(clicks_,
              (std::vector<std::string>{"Selection", "Page", "Drag", "PageThumb", "Open"}));
}

TEST_F(ToolbarTest, DisabledButtonsGiveNoClickAndMouseEventsCarryTheButton) {
    std::vector<int> downs, ups;
    bar_->MouseDown = [&](int, int button, int, float, float) { downs.push_back(button); };
    bar_->MouseUp = [&](int, int button, int, float, float) { ups.push_back(button); };
    bar_->Buttons("Save").SetEnabled(false);
    // The disabled button swallows ButtonClick, but the bar still raises MouseDown and MouseUp;
    // this click gives the vbLeftButton entries checked below.
    clickButton("Save");
    EXPECT_TRUE(clicks_.empty());
    // Buttons start 2 pixels below the top of the bar, so y = 5 falls inside Open. A right press
    // and release there reaches the mouse events but gives no click.
    const QPoint at(TwipsToPixelsX(bar_->Buttons("Open").Left()) + 5, 5);
    usertest::mousePress(bar_->hWnd(), at, Qt::RightButton);
    usertest::mouseRelease(bar_->hWnd(), at, Qt::RightButton);
    pump();
    EXPECT_TRUE(clicks_.empty());
    EXPECT_EQ(downs, (std::vector<int>{vbLeftButton, vbRightButton}));
    EXPECT_EQ(ups, (std::vector<int>{vbLeftButton, vbRightButton}));
}

TEST_F(ToolbarTest, CollectionsRefuseBadIndexesAndKeys) {
    struct Case {
        const char* what;
        std::function<void()> call;
        long error;
    };
    // Valid indexes run from 1 to 34, so 0 and 35 are refused. For Add, 35 would be the place
    // right after the last button, and 36 leaves a hole. Every case expects its own error number,
    // not just some failure.
    const Case cases[] = {
        {"index 0", [&] { bar_->Buttons(0); }, ccErrIndexOutOfBounds},
        {"index past the end", [&] { bar_->Buttons(kButtons + 1); }, ccErrIndexOutOfBounds},
        {"unknown key", [&] { bar_->Buttons("Nope"); }, ccErrElementNotFound},
        {"repeated key", [&] { bar_->Buttons().Add({}, "Scan"); }, ccErrKeyNotUnique},
        {"add past the end", [&] { bar_->Buttons().Add(kButtons + 2, "X"); },
         ccErrIndexOutOfBounds},
        {"image list key", [&] { images_->ListImages("none"); }, ccErrElementNotFound},
        {"unknown style", [&] { bar_->Buttons().Add({}, "Y", {}, 1); }, vbErrInvalidProperty},
    };
    // A call that returns without throwing is reported by ADD_FAILURE, and the loop goes on, so
    // one bad case does not hide the others.
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what;
        } catch (const Error& e) {
            EXPECT_EQ(e.Number, c.error) << c.what;
        }
    }
    // The refused calls must not have shifted the row. Fax is at place 6 in kRow and so has index
    // 7.
    EXPECT_EQ(bar_->Buttons(1).Key(), "Scan");
    EXPECT_EQ(bar_->Buttons("Fax").Index(), 7);
}

class StoredLayoutTest : public ToolbarTest {
  protected:
    // Builds 34 little-endian 32-bit entries, 136 bytes: 100 + k names the button at place k, -1
    // keeps the separator of that place and 0 drops it. The flags run against the row's order:
    // first governs place 30 (AfterRotate), second 17 (AfterAnnot) and third 12 (AfterLast).
    static std::vector<win::BYTE> layout(bool first, bool second, bool third) {
        std::vector<std::int32_t> e(kButtons);
        for (int k = 0; k < kButtons; ++k) e[k] = 100 + k;
        for (int k : {3, 7, 15, 19, 25}) e[k] = -1;
        e[12] = third ? -1 : 0;
        e[17] = second ? -1 : 0;
        e[30] = first ? -1 : 0;
        std::vector<win::BYTE> bytes;
        // The low byte goes first: 105 becomes 69 00 00 00 in hex and -1 becomes four FF bytes.
        // The cast to unsigned keeps the shift free of the sign.
        for (std::int32_t v : e)
            for (int i = 0; i < 4; ++i) bytes.push_back(win::BYTE(std::uint32_t(v) >> (8 * i)));
        return bytes;
    }

    // RegCreateKeyA opens the key when it already exists, so a test can call this repeatedly, each
    // time replacing the value. The type is a parameter so that a well-formed layout can be stored
    // under the wrong type.
    void store(const std::vector<win::BYTE>& value, win::DWORD type = win::REG_BINARY) {
        win::HKEY key{};
        ASSERT_EQ(win::RegCreateKeyA(win::HKEY_CURRENT_USER, kSettingsKey, &key),
                  win::ERROR_SUCCESS);
        ASSERT_EQ(
            win::RegSetValueExA(key, "Toolbar", 0, type, value.data(), win::DWORD(value.size())),
            win::ERROR_SUCCESS);
        win::RegCloseKey(key);
    }

    // The root is passed as decimal text: -2147483647 has the 32-bit pattern 0x80000001, which is
    // HKEY_CURRENT_USER, the root store() writes under.
    bool restore() { return bar_->RestoreToolbar("-2147483647", kSettingsKey, "Toolbar"); }

    // The keys on the row, in the row's order.
    std::vector<std::string> shownRow() const {
        std::vector<const Button*> placed;
        for (const auto& b : bar_->Buttons())
            if (b->Placed()) placed.push_back(b.get());
        std::stable_sort(placed.begin(), placed.end(), [](const Button* a, const Button* b) {
            return a->Top() != b->Top() ? a->Top() < b->Top() : a->Left() < b->Left();
        });
        std::vector<std::string> keys;
        for (const Button* b : placed)
            if (b->Visible()) keys.push_back(b->Key());
        return keys;
    }

    qvtest::TempRegistryRoot registry_;
};

TEST_F(StoredLayoutTest, FlagsDecideWhichSeparatorsStand) {
    // Wide enough for the whole row, so no separator is lost at a wrap and only the stored flags
    // decide which ones stand.
    bar_->SetWidth(PixelsToTwipsX(2000));
    store(layout(false, false, false));
    ASSERT_TRUE(restore());
    for (const char* gone : {"AfterLast", "AfterAnnot", "AfterRotate"})
        EXPECT_FALSE(bar_->Buttons(gone).Placed()) << gone;
    // What must remain is kRow in its own order, without the hidden buttons and the three dropped
    // separators.
    std::vector<std::string> expected;
    for (const Row& r : kRow) {
        const std::string key = r.key;
        if (r.hidden || key == "AfterLast" || key == "AfterAnnot" || key == "AfterRotate") continue;
        expected.push_back(key);
    }
    EXPECT_EQ(shownRow(), expected);
    // Without the gap the Selection button moves left by the gap's 6 pixels.
    EXPECT_EQ(TwipsToPixelsX(bar_->Buttons("Selection").Left()),
              10 * kToolButtonWidth + 2 * kToolSeparatorWidth);

    // Separators dropped by the first restore stay in the collection and can be placed again by a
    // later one.
    store(layout(true, true, true));
    ASSERT_TRUE(restore());
    // This includes the four hidden buttons: restoring places them but does not make them visible.
    for (const auto& b : bar_->Buttons()) EXPECT_TRUE(b->Placed()) << b->Key();
    std::vector<std::string> whole;
    for (const Row& r : kRow)
        if (!r.hidden) whole.push_back(r.key);
    EXPECT_EQ(shownRow(), whole);
    // Ten buttons and two plain separators stand before the gap. The extra 6 pixels show that
    // AfterLast kept its own width while it was out of the row.
    EXPECT_EQ(TwipsToPixelsX(bar_->Buttons("Selection").Left()),
              10 * kToolButtonWidth + 2 * kToolSeparatorWidth + 6);
}

TEST_F(StoredLayoutTest, RefusedValuesLeaveTheBarAsItWas) {
    bar_->SetWidth(PixelsToTwipsX(2000));
    // The starting layout lacks AfterLast and AfterRotate, while the bad values below are built
    // from the full one. If a refused value were applied even in part, the shown row could differ
    // from before.
    store(layout(false, true, false));
    ASSERT_TRUE(restore());
    const std::vector<std::string> before = shownRow();

    auto shortValue = layout(true, true, true);
    // One byte short of the 136 that 34 entries of 4 bytes need.
    shortValue.resize(135);
    auto missing = layout(true, true, true);
    // Entry 5 starts at byte 20. 134 fits in its low byte and the other three are already 0, so
    // changing one byte changes the whole number.
    missing[4 * 5] = 100 + kButtons;  // entry 5 names button 34
    auto repeated = layout(true, true, true);
    repeated[4 * 6] = 105;  // entry 6 names button 5 again
    struct Case {
        const char* what;
        std::vector<win::BYTE> value;
        win::DWORD type;
    };
    const Case cases[] = {{"135 bytes", shortValue, win::REG_BINARY},
                          {"no such button", missing, win::REG_BINARY},
                          {"repeated button", repeated, win::REG_BINARY},
                          {"not binary", layout(true, true, true), win::REG_SZ}};
    for (const Case& c : cases) {
        store(c.value, c.type);
        EXPECT_FALSE(restore()) << c.what;
        EXPECT_EQ(shownRow(), before) << c.what;
    }
    // First a value name that was never stored, then a key that was never created; both must give
    // FALSE rather than throw.
    EXPECT_FALSE(bar_->RestoreToolbar("-2147483647", kSettingsKey, "Missing"));
    EXPECT_FALSE(bar_->RestoreToolbar("-2147483647", "Software\\Nowhere", "Toolbar"));
    EXPECT_FALSE(bar_->RestoreToolbar("HKCU", kSettingsKey, "Toolbar"));
    EXPECT_FALSE(bar_->RestoreToolbar("", kSettingsKey, "Toolbar"));
    EXPECT_EQ(shownRow(), before);
}

}  // namespace
}  // namespace formstest
