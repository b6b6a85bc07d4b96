// The settings record through a registry of the test's own: defaults from
// the first run's seed and from an empty key, the limits of stored values,
// what saving writes, the applying to the main window, the OCR check, the
// missing key, the window position and the stored tool-bar layout.
#include <forms/runtime.h>
#include <win/msgbox.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>

#include "frmImaging.h"
#include "qvimage_test.h"
#include "regseed.h"
#include "settings.h"
#include "workspace/doctable.h"

namespace {

using namespace qvimage;
using qvimagetest::ControlCall;
using win::forms::Variant;

// Drives the settings record between the registry and the main window. storeSettings puts raw
// values under the settings key, LoadSettings(-1) reads them into the global Settings, and
// SaveSettings writes the record back; LoadSettings(0) applies the record as it stands in memory.
// These calls answer -1 for success and 0 for failure, and the key has to exist first, since a
// missing one makes loading end the program and saving show a message. The window position and the
// tool-bar layout have functions of their own and are tested apart from the record.
class SettingsTest : public qvimagetest::QvimageTest {};

// Shared by the seeded store and the empty key, so both ways to the defaults are held to the same
// values. Flags use -1 for true and 0 for false.
void expectDefaults() {
    const SettingsRecord& s = Settings;
    EXPECT_EQ(s.WindowPosition, "0,0,0,0,0");
    EXPECT_EQ(s.OpenFileDirectory, std::string(getenv("HOME")));
    EXPECT_EQ(s.ShowToolBar, -1);
    EXPECT_EQ(s.ShowStatusBar, -1);
    EXPECT_EQ(s.MultiRowTabs, -1);
    EXPECT_EQ(s.DisplayFormat, 1);
    EXPECT_EQ(s.ThumbLocation, 5);
    EXPECT_EQ(s.ThumbHeight, 110);
    EXPECT_EQ(s.ThumbWidth, 85);
    EXPECT_EQ(s.ThumbRows, 1);
    EXPECT_EQ(s.FitTo, 0);
    // Entry 0 is the custom level stored as FitToCustom; entries 1 to 9 are Zoom1 to Zoom9 and
    // supply the menu captions checked below.
    const std::array<int32_t, 10> zooms{100, 10, 25, 50, 75, 100, 150, 200, 400, 600};
    EXPECT_EQ(s.ZoomLevels, zooms);
    EXPECT_EQ(s.OcrInstalled, 0);
    EXPECT_EQ(s.ScanMode, 2);
    EXPECT_EQ(s.AutoAssociate, 0);
    EXPECT_EQ(s.FaxPrinter, "(None)");
    EXPECT_EQ(s.ProgramTitle, "Quorvane Imaging");
    const char* captions[] = {"&1 - 10%",  "&2 - 25%",  "&3 - 50%",  "&4 - 75%", "&5 - 100%",
                              "&6 - 150%", "&7 - 200%", "&8 - 400%", "&9 - 600%"};
    for (int i = 1; i <= 9; ++i)
        EXPECT_EQ(frmImaging.Menu("mnuZoomPer", i).Caption(), captions[i - 1]);
    // Gives the window a known size first. The all-zero default position is refused, so the window
    // keeps 6000 by 4500 and is centred; on a screen 12000 wide, Left becomes (12000 - 6000) / 2 =
    // 3000.
    frmImaging.Move(100, 100, 6000, 4500);
    RestoreWindowPosition(frmImaging, s.WindowPosition);
    EXPECT_EQ(frmImaging.Left(), (win::forms::Screen.Width() - 6000) / 2);
    EXPECT_EQ(frmImaging.Top(), (win::forms::Screen.Height() - 4500) / 2);
}

TEST_F(SettingsTest, TheFirstRunSeedGivesEveryDefault) {
    ASSERT_TRUE(SeedRegistry(APP_SEED_FILE));
    EXPECT_FALSE(SeedRegistry(APP_SEED_FILE)) << "a store once written is not seeded again";
    ASSERT_EQ(LoadSettings(-1), -1);
    expectDefaults();
    EXPECT_TRUE(ui_.boxes().empty());
}

TEST_F(SettingsTest, AnEmptyKeyGivesEveryDefault) {
    // Without arguments this leaves a key with no values, which differs from having no key: here
    // loading succeeds with defaults, while a missing key ends the program.
    storeSettings();
    ASSERT_EQ(LoadSettings(-1), -1);
    expectDefaults();
}

TEST_F(SettingsTest, StoredValuesAreHeldToTheirLimits) {
    struct Case {
        const char* name;
        const char* text;
        // A function rather than a value, because the field must be read after LoadSettings has
        // filled the record; the casts bring fields of different widths to one type.
        std::function<int32_t()> field;
        int32_t expected;
    };
    // Out-of-range values are replaced, not clamped to the nearest limit: a zoom of 700 becomes
    // 100, not 600. The replacement can differ from the default of an absent value, as
    // ThumbLocation 6 gives 4 although the default is 5. Halves round to the even number, so 12.5
    // gives 12 and 13.5 gives 14. Thumb sizes take the leading digits, so "250px" is 250 and "abc"
    // is 0. Flags accept the word true in any of the tried spellings, but not "1" or "Yes".
    // ScanMode falls back to 2 for text that is no number, yet keeps 7.
    const Case cases[] = {
        {"FitToCustom", "700", [] { return Settings.ZoomLevels[0]; }, 100},
        {"FitToCustom", "5", [] { return Settings.ZoomLevels[0]; }, 100},
        {"FitToCustom", "600", [] { return Settings.ZoomLevels[0]; }, 600},
        {"Zoom3", "700", [] { return Settings.ZoomLevels[3]; }, 100},
        {"Zoom9", "5", [] { return Settings.ZoomLevels[9]; }, 100},
        {"Zoom1", "12.5", [] { return Settings.ZoomLevels[1]; }, 12},
        {"Zoom1", "13.5", [] { return Settings.ZoomLevels[1]; }, 14},
        {"ThumbRows", "7", [] { return Settings.ThumbRows; }, 1},
        {"ThumbRows", "3", [] { return Settings.ThumbRows; }, 3},
        {"FitTo", "-1", [] { return int32_t(Settings.FitTo); }, 0},
        {"FitTo", "5", [] { return int32_t(Settings.FitTo); }, 5},
        {"DisplayFormat", "0", [] { return int32_t(Settings.DisplayFormat); }, 1},
        {"DisplayFormat", "3", [] { return int32_t(Settings.DisplayFormat); }, 3},
        {"ThumbLocation", "6", [] { return int32_t(Settings.ThumbLocation); }, 4},
        {"ThumbLocation", "5", [] { return int32_t(Settings.ThumbLocation); }, 5},
        {"ThumbHeight", "250px", [] { return Settings.ThumbHeight; }, 250},
        {"ThumbWidth", "abc", [] { return Settings.ThumbWidth; }, 0},
        {"ShowToolBar", "true", [] { return int32_t(Settings.ShowToolBar); }, -1},
        {"ShowToolBar", "1", [] { return int32_t(Settings.ShowToolBar); }, 0},
        {"ShowToolBar", "Yes", [] { return int32_t(Settings.ShowToolBar); }, 0},
        {"AutoAssociate", "True", [] { return int32_t(Settings.AutoAssociate); }, -1},
        {"ScanMode", "x", [] { return Settings.ScanMode; }, 2},
        {"ScanMode", "2.5", [] { return Settings.ScanMode; }, 2},
        {"ScanMode", " 1 ", [] { return Settings.ScanMode; }, 1},
        {"ScanMode", "7", [] { return Settings.ScanMode; }, 7},
    };
    for (const Case& c : cases) {
        storeSettings({{c.name, c.text}});
        ASSERT_EQ(LoadSettings(-1), -1);
        EXPECT_EQ(c.field(), c.expected) << c.name << " = \"" << c.text << "\"";
        // Drops the key so that a value stored for one case cannot reach the next.
        win::RegDeleteKeyA(win::HKEY_CURRENT_USER, kSettingsKey);
    }
}

TEST_F(SettingsTest, TheFolderKeepsItsCaseAndLosesOneTrailingSeparator) {
    // A single trailing slash of either kind is removed, even after a drive, so "C:\" becomes
    // "C:". The root "/" is the exception, as nothing would remain of it.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/Ann/Scans/", "/home/Ann/Scans"},
        {"C:\\Docs\\", "C:\\Docs"},
        {"C:\\", "C:"},
        {"/", "/"},
        {"/srv/x", "/srv/x"},
    };
    for (const auto& [stored, loaded] : cases) {
        storeSettings({{"OpenFileDirectory", stored}});
        ASSERT_EQ(LoadSettings(-1), -1);
        EXPECT_EQ(Settings.OpenFileDirectory, loaded) << stored;
    }
}

TEST_F(SettingsTest, ValuesLongerThanTheBufferReadAsTheirDefault) {
    // The limit is 80 characters: at 81 the whole value is given up for the default instead of
    // being cut, and at 80 it is read in full.
    storeSettings({{"FaxPrinter", std::string(81, 'F')}});
    LoadSettings(-1);
    EXPECT_EQ(Settings.FaxPrinter, "(None)");
    storeSettings({{"FaxPrinter", std::string(80, 'F')}});
    LoadSettings(-1);
    EXPECT_EQ(Settings.FaxPrinter, std::string(80, 'F'));
    // The explicit length of 8 keeps the zero byte and "junk" in the string; built from the bare
    // literal, it would end after "Fax". Loading stops at the zero byte.
    storeSettings({{"FaxPrinter", std::string("Fax\0junk", 8)}});
    LoadSettings(-1);
    EXPECT_EQ(Settings.FaxPrinter, "Fax");
}

TEST_F(SettingsTest, SavingWritesTextsAndTheShellNewEntry) {
    // Creates the key that saving needs and plants a window position unlike the one set in the
    // record below. The planted text is still there after the save, which shows that SaveSettings
    // leaves WindowPosition alone.
    storeSettings({{"WindowPosition", "0,1,2,3,4"}});
    Settings.ShowToolBar = -1;
    Settings.ShowStatusBar = 0;
    Settings.MultiRowTabs = 1;  // only -1 is true
    Settings.ThumbHeight = -20;
    Settings.ZoomLevels[4] = 80;
    Settings.ScanMode = 1;
    Settings.WindowPosition = "2,9,9,9,9";
    Settings.OpenFileDirectory = "/home/Ann";
    ASSERT_EQ(SaveSettings(-1), -1);
    auto v = [&](const char* name) { return valueOf(win::HKEY_CURRENT_USER, kSettingsKey, name); };
    EXPECT_EQ(v("ShowToolBar"), "True");
    EXPECT_EQ(v("ShowStatusBar"), "False");
    EXPECT_EQ(v("MultiRowTabs"), "False");
    EXPECT_EQ(v("ThumbHeight"), "-20");
    EXPECT_EQ(v("Zoom4"), "80");
    EXPECT_EQ(v("FitToCustom"), "100");
    EXPECT_EQ(v("FaxPrinter"), "(None)");
    EXPECT_EQ(v("ScanMode"), "1");
    EXPECT_EQ(v("OpenFileDirectory"), "/home/Ann");
    EXPECT_EQ(v("WindowPosition"), "0,1,2,3,4");
    EXPECT_EQ(valueOf(win::HKEY_CLASSES_ROOT, ".zwf\\ShellNew", "NullFile"), "");

    // The ShellNew entry follows ScanMode: saving with 1 created it, and saving with 2 has to
    // remove it again, so opening the key must report that it was not found.
    Settings.ScanMode = 2;
    ASSERT_EQ(SaveSettings(-1), -1);
    win::HKEY shellNew{};
    EXPECT_EQ(
        win::RegOpenKeyExA(win::HKEY_CLASSES_ROOT, ".zwf\\ShellNew", 0, win::KEY_READ, &shellNew),
        win::ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(ui_.boxes().empty());
}

TEST_F(SettingsTest, SavingOnlyTheFolderLeavesTheRest) {
    // The capitals are deliberate. Saving a flag writes "True" or "False", so finding "TRUE"
    // afterwards shows that the value was not rewritten at all, not even with the same meaning.
    storeSettings({{"ShowToolBar", "TRUE"}});
    Settings.ShowToolBar = 0;
    Settings.OpenFileDirectory = "/tmp";
    // The argument 0 limits the save to OpenFileDirectory, whereas -1 writes the other options
    // too.
    ASSERT_EQ(SaveSettings(0), -1);
    EXPECT_EQ(valueOf(win::HKEY_CURRENT_USER, kSettingsKey, "ShowToolBar"), "TRUE");
    EXPECT_EQ(valueOf(win::HKEY_CURRENT_USER, kSettingsKey, "OpenFileDirectory"), "/tmp");
}

TEST_F(SettingsTest, SavingWithoutTheKeyShowsItsMessage) {
    // No storeSettings call comes before this, so the key is absent. Saving must answer 0 and must
    // not create the key, which the attempt to open it below confirms.
    EXPECT_EQ(SaveSettings(-1), 0);
    ASSERT_EQ(ui_.boxes().size(), 1u);
    EXPECT_EQ(ui_.boxes()[0].request.text, "Could not write to the system registry.");
    EXPECT_EQ(ui_.boxes()[0].request.caption, "Save Defaults");
    EXPECT_EQ(ui_.boxes()[0].request.icon, win::MB_ICONHAND);
    win::HKEY key{};
    EXPECT_NE(win::RegOpenKeyExA(win::HKEY_CURRENT_USER, kSettingsKey, 0, win::KEY_READ, &key),
              win::ERROR_SUCCESS)
        << "the key is never made";
}

TEST_F(SettingsTest, ApplyingPushesTheDisplayOptionsIntoTheWindow) {
    Settings.ThumbLocation = 4;
    Settings.ThumbHeight = 120;
    Settings.ThumbWidth = 90;
    Settings.ThumbRows = 2;
    Settings.MultiRowTabs = -1;
    Settings.ShowStatusBar = 0;
    Settings.ZoomLevels[2] = 33;
    // Plays the thumbnail control: its method 103 answers 200 and other calls get an empty value.
    // The strip size expected below is that answer plus 10, which is 210.
    answer([](const ControlCall& c) { return c.id == 103 ? Variant(long(200)) : Variant(); });
    win::forms::TabStrip& tabs = *frmImaging.TabStrip;
    tabs.Tabs().Add({}, "ImgInfo2", "b");
    tabs.Tabs().Add({}, "ImgInfo3", "c");
    // Selects a tab other than the first, so the check after loading can tell whether switching
    // the strip to several rows kept the selection.
    tabs.Tabs(2).SetSelected(true);
    CurrentDocument = 2;
    ASSERT_EQ(LoadSettings(0), -1);
    EXPECT_TRUE(tabs.MultiRow());
    EXPECT_EQ(tabs.SelectedItem().Index(), 2);
    EXPECT_EQ(frmImaging.Menu("mnuZoomPer", 2).Caption(), "&2 - 33%");
    ASSERT_EQ(calls_.size(), 4u);
    // The order matters, since calls are compared by index: three property writes come first, then
    // method 103 with the row count. Location 4 is passed to property 4 as "1"; the second round
    // below shows location 5 passed as "0".
    const std::vector<std::tuple<win::DISPID, int, std::vector<std::string>>> expected = {
        {4, win::forms::vbLet, {"1"}},
        {3, win::forms::vbLet, {"120"}},
        {2, win::forms::vbLet, {"90"}},
        {103, win::forms::vbMethod, {"2", "True"}},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(calls_[i].control, "ImgThumb(0)");
        EXPECT_EQ(calls_[i].id, std::get<0>(expected[i]));
        EXPECT_EQ(calls_[i].kind, std::get<1>(expected[i]));
        EXPECT_EQ(calls_[i].args, std::get<2>(expected[i]));
    }
    EXPECT_EQ(Settings.ThumbStripSize, 210);
    EXPECT_FALSE(frmImaging.StatusBar->Visible());

    // Forgets the first round's calls, so that entry 0 is the first call of the second round.
    calls_.clear();
    Settings.ThumbLocation = 5;
    Settings.ShowStatusBar = -1;
    LoadSettings(0);
    EXPECT_EQ(calls_.at(0).args, std::vector<std::string>{"0"});
    EXPECT_TRUE(frmImaging.StatusBar->Visible());
}

TEST_F(SettingsTest, TheOcrProgramIsFoundOnlyWhereItsFileIs) {
    const std::filesystem::path folder = registry_.folder() + "/ocr";
    std::filesystem::create_directories(folder / "bin");
    // Stores the install folder as text without a closing zero byte, because the length passed is
    // just the number of characters.
    auto storeInstall = [](const std::string& text) {
        win::HKEY key{};
        win::RegCreateKeyExA(win::HKEY_CURRENT_USER, kOcrKey, 0, nullptr, 0, win::KEY_ALL_ACCESS,
                             nullptr, &key, nullptr);
        win::RegSetValueExA(key, "SLInstall", 0, win::REG_SZ,
                            reinterpret_cast<const win::BYTE*>(text.data()),
                            static_cast<win::DWORD>(text.size()));
        win::RegCloseKey(key);
    };
    // LoadSettings(-1) needs the settings key even though this test looks at the OCR key alone;
    // without it the program would be ended.
    storeSettings();
    storeInstall(folder.string() + "\\");
    LoadSettings(-1);
    EXPECT_EQ(Settings.OcrInstalled, 0) << "no program yet";
    EXPECT_EQ(Settings.OcrDirectory, folder.string() + "\\");
    // One byte is enough, as the check asks whether the file exists under "bin" of the stored
    // folder. The folder was recorded before this too, but OcrInstalled stayed 0.
    std::ofstream(folder / "bin" / "sl96.exe") << "x";
    LoadSettings(-1);
    EXPECT_EQ(Settings.OcrInstalled, -1);
    // The program file still lies in the folder, so the 0 that follows comes from the stored text.
    storeInstall("NotInstalled");
    LoadSettings(-1);
    EXPECT_EQ(Settings.OcrInstalled, 0);
}

TEST_F(SettingsTest, AMissingKeyEndsTheProgram) {
    // A second loaded form shows that ending the program unloads every form, and the order
    // recorded below shows the main window going last.
    win::forms::Form other("frmOther");
    win::forms::Load(other);
    std::vector<std::string> unloaded;
    other.Unload = [&](int&) { unloaded.push_back("frmOther"); };
    frmImaging.Unload = [&](int&) { unloaded.push_back("frmImaging"); };
    EXPECT_EQ(LoadSettings(-1), 0);
    ASSERT_EQ(ui_.boxes().size(), 1u);
    EXPECT_EQ(ui_.boxes()[0].request.text, "This application has not been installed properly.");
    EXPECT_EQ(ui_.boxes()[0].request.caption, "Installation");
    EXPECT_EQ(ui_.boxes()[0].request.icon, win::MB_ICONHAND);
    EXPECT_EQ(unloaded, (std::vector<std::string>{"frmOther", "frmImaging"}));
    EXPECT_EQ(win::forms::Forms.Count(), 0);
    // The handler holds a reference to the local list, while the main window outlives this test.
    // Left in place, a later unload would write to a list that no longer exists.
    frmImaging.Unload = nullptr;
}

TEST_F(SettingsTest, TheWindowPositionIsAppliedOnlyWhenItPassesTheTests) {
    // The expected limits below are worked out from this screen size, so a different one stops the
    // test here.
    ASSERT_EQ(win::forms::Screen.Width(), 12000);
    ASSERT_EQ(win::forms::Screen.Height(), 12000);
    struct Case {
        const char* text;
        int state;                       // the window state after
        float left, top, width, height;  // the geometry after (normal state)
    };
    const float cl = (12000 - 6000) / 2.0f, ct = (12000 - 4500) / 2.0f;
    // The text holds state, left, top, width and height. Left and top may reach 11600, which is
    // 400 short of the screen's edge; 11601 is refused. A width of 300, a height of 399 or a
    // missing field also refuses the whole text, including its state: the fourth row asks for
    // maximised and still ends normal. A refused text leaves the size alone and centres the
    // window, here at 3000 and 3750.
    const Case cases[] = {
        {"2,100,100,9000,6000", win::forms::vbMaximized, 0, 0, 0, 0},
        {"0,600,450,9000,6000", win::forms::vbNormal, 600, 450, 9000, 6000},
        {"0,600,450,300,6000", win::forms::vbNormal, cl, ct, 6000, 4500},
        {"2,600,450,300,6000", win::forms::vbNormal, cl, ct, 6000, 4500},
        {"0,600,450,6000,399", win::forms::vbNormal, cl, ct, 6000, 4500},
        {"0,11600,450,6000,4000", win::forms::vbNormal, 11600, 450, 6000, 4000},
        {"0,11601,450,6000,4000", win::forms::vbNormal, cl, ct, 6000, 4500},
        {"0,600,11601,6000,4000", win::forms::vbNormal, cl, ct, 6000, 4500},
        {"0,600,450,9000", win::forms::vbNormal, cl, ct, 6000, 4500},
        {"", win::forms::vbNormal, cl, ct, 6000, 4500},
    };
    for (const Case& c : cases) {
        // An earlier case may have left the window maximised, so the normal state is restored
        // before the starting geometry is set.
        frmImaging.SetWindowState(win::forms::vbNormal);
        frmImaging.Move(30, 30, 6000, 4500);
        RestoreWindowPosition(frmImaging, c.text);
        EXPECT_EQ(frmImaging.WindowState(), c.state) << c.text;
        if (c.state != win::forms::vbNormal) {
            continue;
        }
        EXPECT_EQ(frmImaging.Left(), c.left) << c.text;
        EXPECT_EQ(frmImaging.Top(), c.top) << c.text;
        EXPECT_EQ(frmImaging.Width(), c.width) << c.text;
        EXPECT_EQ(frmImaging.Height(), c.height) << c.text;
    }
    frmImaging.SetWindowState(win::forms::vbNormal);
    frmImaging.Move(30, 30, 6000, 4500);
    RestoreWindowPosition(frmImaging, "2,100,100,9000,6000");
    // Back in the normal state the window shows where it really stood: Left is still 30, not the
    // 100 in the stored text.
    frmImaging.SetWindowState(win::forms::vbNormal);
    EXPECT_EQ(frmImaging.Left(), 30) << "maximising does not move";
}

// Reads the bytes as 32-bit numbers, lowest byte first; a remainder of fewer than four bytes is
// ignored.
std::vector<int32_t> entriesOf(const std::string& bytes) {
    std::vector<int32_t> e;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        uint32_t v = 0;
        // The cast to uint8_t stops a char of 0x80 or more from spreading its sign over the higher
        // bits. Four bytes of 0xFF join to 0xFFFFFFFF, which the last cast turns into -1.
        for (int b = 0; b < 4; ++b) v |= uint32_t(uint8_t(bytes[i + b])) << (8 * b);
        e.push_back(int32_t(v));
    }
    return e;
}

TEST_F(SettingsTest, TheToolbarLayoutHoldsItsThirtyFourEntries) {
    storeSettings();
    struct Case {
        int16_t first, second, third;
        int32_t e30, e17, e12;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0},
        {-1, 0, 0, -1, 0, 0},
        {0, -1, 0, 0, -1, 0},
        {0, 0, -1, 0, 0, -1},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(WriteToolbarLayout(c.first, c.second, c.third), -1);
        const std::string bytes = valueOf(win::HKEY_CURRENT_USER, kSettingsKey, "Toolbar");
        // 34 entries of four bytes each make 136. The size is asserted because the loop below
        // indexes all 34 entries.
        ASSERT_EQ(bytes.size(), 136u);
        const std::vector<int32_t> e = entriesOf(bytes);
        for (int k = 0; k < 34; ++k) {
            // An entry is 100 plus its index unless listed here: five places hold a fixed -1, and
            // entries 30, 17 and 12 carry the first, second and third argument unchanged.
            int32_t expected = 100 + k;
            if (k == 3 || k == 7 || k == 15 || k == 19 || k == 25) expected = -1;
            if (k == 30) expected = c.e30;
            if (k == 17) expected = c.e17;
            if (k == 12) expected = c.e12;
            EXPECT_EQ(e[k], expected) << "entry " << k;
        }
    }
    EXPECT_TRUE(ui_.boxes().empty());
}

TEST_F(SettingsTest, TheToolbarLayoutWithoutTheKeyShowsItsMessage) {
    EXPECT_EQ(WriteToolbarLayout(-1, -1, -1), 0);
    ASSERT_EQ(ui_.boxes().size(), 1u);
    EXPECT_EQ(ui_.boxes()[0].request.text, "Could not write to the system registry.");
    EXPECT_EQ(ui_.boxes()[0].request.caption, "Set Toolbar");
    EXPECT_EQ(ui_.boxes()[0].request.icon, win::MB_ICONHAND);
}

}  // namespace
