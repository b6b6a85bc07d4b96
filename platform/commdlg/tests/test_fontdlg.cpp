// The font dialog: the faces it lists, where it starts from a LOGFONTA, what
// an answer writes back, hooks and errors; and the dialog itself driven by
// keys and clicks.
#include <gtest/gtest.h>
#include <qvtest/private_font_config.h>
#include <qvtest/scripted_ui.h>
#include <win/commdlg.h>
#include <win/dialog.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstring>

using namespace win;

namespace {

UINT hookMessage = 0;
UINT_PTR fontHook(HWND, UINT message, WPARAM, LPARAM) {
    hookMessage = message;
    return 0;
}

// Limits the fonts to three known sets, so that the listed faces do not depend on the machine.
// Members are built in order: the fonts come before the scripted interface and go after it.
struct FontDlg : ::testing::Test {
    qvtest::PrivateFontConfig fonts{qvtest::PrivateFontConfig::Liberation |
                                    qvtest::PrivateFontConfig::DejaVu |
                                    qvtest::PrivateFontConfig::UrwType1};
    qvtest::ScriptedUi ui;
    LOGFONTA lf{};
    CHOOSEFONTA cf{};
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(fonts.ok());
        cf.lStructSize = sizeof cf;
        cf.lpLogFont = &lf;
    }
    // Looks at the latest request only, so at least one dialog must have been requested before.
    bool lists(const std::string& face) const {
        const auto& faces = ui.fontDialogs().back().faces;
        return std::find(faces.begin(), faces.end(), face) != faces.end();
    }
};

// The annotation toolkit's call: outline faces only, effects, a hook.
TEST_F(FontDlg, OutlineFacesStartFromLogFontAndAnswerComesBack) {
    // At 96 dpi 16 pixels are 16 * 72 / 96 = 12 points, the 120 tenths expected below. Arial is
    // not among the private fonts, and the dialog is expected to start on Liberation Sans in its
    // place.
    lf.lfHeight = -16;
    std::strcpy(lf.lfFaceName, "Arial");
    cf.Flags = 0x40149;
    cf.rgbColors = 0x0000FF;
    cf.nFontType = 0x2000;
    cf.lpfnHook = fontHook;
    // The variable is shared by the whole program, so it is cleared before the call.
    hookMessage = 0;
    FontDialogAnswer answer;
    answer.face = "DejaVu Sans";
    answer.bold = true;
    answer.pointTenths = 105;
    answer.color = 0xFF0000;
    ui.answerFontDialog(answer);
    ASSERT_TRUE(ChooseFontA(&cf));

    ASSERT_EQ(ui.fontDialogs().size(), 1u);
    const FontDialogRequest& shown = ui.fontDialogs()[0];
    EXPECT_TRUE(lists("Liberation Sans"));
    EXPECT_TRUE(lists("DejaVu Sans"));
    EXPECT_FALSE(lists("Nimbus Sans")) << "a Type 1 face with CF_TTONLY";
    EXPECT_EQ(shown.face, "Liberation Sans");
    EXPECT_EQ(shown.pointTenths, 120);
    EXPECT_EQ(shown.color, 0x0000FFu);
    EXPECT_TRUE(shown.effects);
    EXPECT_EQ(hookMessage, WM_INITDIALOG);

    // 10.5 points * 96 / 72 = 14 pixels; the minus sign marks a character height rather than a
    // cell height.
    EXPECT_EQ(lf.lfHeight, -14);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_STREQ(lf.lfFaceName, "DejaVu Sans");
    EXPECT_EQ(cf.iPointSize, 105);
    EXPECT_EQ(cf.rgbColors, 0xFF0000u);
    // Masked, so that other bits of the font type do not matter.
    EXPECT_EQ(cf.nFontType & (SCREEN_FONTTYPE | BOLD_FONTTYPE), SCREEN_FONTTYPE | BOLD_FONTTYPE);
    EXPECT_EQ(cf.nFontType & ITALIC_FONTTYPE, 0);
}

// The viewer's call: a preset point size turned into lfHeight at 96 dpi.
TEST_F(FontDlg, PresetPointSizeIsWhereItStarts) {
    for (int points : {9, 14, 36}) {
        SCOPED_TRACE(points);
        // The previous round wrote its answer into lf, so it is cleared before the next size.
        lf = {};
        // Adding 36, half of 72, rounds to the nearest pixel: 14 points are 18.67 pixels and
        // become (1344 + 36) / 72 = 19.
        lf.lfHeight = -((points * 96 + 36) / 72);
        std::strcpy(lf.lfFaceName, "Liberation Serif");
        lf.lfItalic = 1;
        cf.Flags = 0x40041;
        FontDialogAnswer answer;
        answer.face = "Liberation Serif";
        answer.italic = true;
        answer.pointTenths = points * 10;
        ui.answerFontDialog(answer);
        ASSERT_TRUE(ChooseFontA(&cf));
        // Requests pile up over the rounds, so the last one belongs to this size.
        const FontDialogRequest& shown = ui.fontDialogs().back();
        // 19 pixels are 14.25 points, yet 140 tenths are expected: the starting size has to come
        // back to the whole point it was made from.
        EXPECT_EQ(shown.pointTenths, points * 10);
        EXPECT_EQ(shown.face, "Liberation Serif");
        EXPECT_TRUE(shown.italic);
        EXPECT_FALSE(shown.effects);
        EXPECT_EQ(cf.iPointSize, points * 10);
        EXPECT_EQ(lf.lfHeight, -((points * 96 + 36) / 72));
        // Regular describes the weight and italic the slant, so both bits are set together.
        EXPECT_EQ(cf.nFontType & (ITALIC_FONTTYPE | REGULAR_FONTTYPE),
                  ITALIC_FONTTYPE | REGULAR_FONTTYPE);
    }
}

TEST_F(FontDlg, UnknownFaceKeepsDialogOpenAndWithoutTtOnlyType1Listed) {
    cf.Flags = CF_SCREENFONTS | CF_EFFECTS;
    // The unknown face uses up the first answer and the dialog is requested again, hence two
    // requests. The second face matches without regard to case, and the listed spelling is what
    // reaches lfFaceName.
    FontDialogAnswer wrong;
    wrong.face = "No Such Face";
    FontDialogAnswer right;
    right.face = "nimbus sans";  // letter case aside
    right.underline = true;
    right.pointTenths = 80;
    ui.answerFontDialog(wrong);
    ui.answerFontDialog(right);
    ASSERT_TRUE(ChooseFontA(&cf));
    EXPECT_EQ(ui.fontDialogs().size(), 2u);
    EXPECT_TRUE(lists("Nimbus Sans"));
    EXPECT_STREQ(lf.lfFaceName, "Nimbus Sans");
    EXPECT_EQ(lf.lfUnderline, 1);
    EXPECT_EQ(lf.lfHeight, -11);  // 8 points at 96 dpi: 10.67
}

TEST_F(FontDlg, CancelAndErrors) {
    cf.Flags = CF_SCREENFONTS;
    // No answer is scripted, which counts as Cancel; this is the one request counted at the end.
    EXPECT_FALSE(ChooseFontA(&cf));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    struct Case {
        const char* what;
        DWORD size;
        DWORD flags;
        bool logFont;
        DWORD error;
    };
    const Case cases[] = {
        {"record of 60 bytes", 60, CF_SCREENFONTS, true, CDERR_STRUCTSIZE},
        {"hook flag, no hook", sizeof(CHOOSEFONTA), CF_SCREENFONTS | CF_ENABLEHOOK, true,
         CDERR_NOHOOK},
        {"no LOGFONTA", sizeof(CHOOSEFONTA), CF_SCREENFONTS, false, CDERR_INITIALIZATION},
        {"neither screen nor printer fonts", sizeof(CHOOSEFONTA), CF_EFFECTS, true, CFERR_NOFONTS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy for each case, so that cf stays valid and a fault cannot reach the next case.
        CHOOSEFONTA bad = cf;
        bad.lStructSize = c.size;
        bad.Flags = c.flags;
        bad.lpLogFont = c.logFont ? &lf : nullptr;
        EXPECT_FALSE(ChooseFontA(&bad));
        EXPECT_EQ(CommDlgExtendedError(), c.error);
    }
    // Still only the cancelled dialog: the bad records were refused before one was requested.
    EXPECT_EQ(ui.fontDialogs().size(), 1u);
}

// Stands apart from FontDlg because that fixture brings outline faces. With Type 1 fonts alone
// CF_TTONLY leaves nothing to list, and the call fails with an error rather than show an empty
// list.
TEST(NoOutlineFonts, TtOnlyWithType1AloneGivesNoFonts) {
    qvtest::PrivateFontConfig fonts{qvtest::PrivateFontConfig::UrwType1};
    ASSERT_TRUE(fonts.ok());
    qvtest::ScriptedUi ui;
    LOGFONTA lf{};
    CHOOSEFONTA cf{};
    cf.lStructSize = sizeof cf;
    cf.lpLogFont = &lf;
    cf.Flags = CF_SCREENFONTS | CF_TTONLY;
    EXPECT_FALSE(ChooseFontA(&cf));
    EXPECT_EQ(CommDlgExtendedError(), CFERR_NOFONTS);
}

// The dialog itself: pick a face by click, type a size, press Enter.
TEST(RealFontDialog, ClickedFaceAndTypedSizeComeBack) {
    qvtest::PrivateFontConfig fonts;
    ASSERT_TRUE(fonts.ok());
    LOGFONTA lf{};
    CHOOSEFONTA cf{};
    cf.lStructSize = sizeof cf;
    cf.lpLogFont = &lf;
    cf.Flags = CF_SCREENFONTS | CF_TTONLY;
    bool driven = false;
    // Runs inside the dialog's event loop, as ChooseFontA does not return before the dialog
    // closes. A missing widget or face ends it early, and driven stays false.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) return;
        auto* faces = dialog->findChild<QListWidget*>("faces");
        auto* size = dialog->findChild<QComboBox*>("size");
        if (!faces || !size) return;
        auto found = faces->findItems("DejaVu Serif", Qt::MatchExactly);
        if (found.isEmpty()) return;
        // The click goes to a position in the viewport, so the item must be scrolled into view
        // before its rectangle is taken.
        faces->scrollToItem(found[0]);
        QTest::mouseClick(faces->viewport(), Qt::LeftButton, {},
                          faces->visualItemRect(found[0]).center());
        // Selecting the old size first lets the typed digits replace it instead of joining it.
        size->lineEdit()->selectAll();
        QTest::keyClicks(size->lineEdit(), "15");
        QTest::keyClick(size->lineEdit(), Qt::Key_Return);
        driven = true;
    });
    ASSERT_TRUE(ChooseFontA(&cf));
    EXPECT_TRUE(driven);
    EXPECT_STREQ(lf.lfFaceName, "DejaVu Serif");
    EXPECT_EQ(cf.iPointSize, 150);
    // 15 points * 96 / 72 = 20 pixels.
    EXPECT_EQ(lf.lfHeight, -20);
}

}  // namespace
