// The Options dialog's General page, its tabs, OK, Cancel and Restore
// Settings, driven by mouse clicks and keys inside its modal loop.
#include <forms/runtime.h>
#include <win/registry.h>

#include <QWidget>
#include <set>

#include "frmGenPrefs.h"
#include "frmImaging.h"
#include "genprefs_test.h"
#include "settings.h"

namespace {

using namespace qvimage;
using qvimagetest::clickOn;
using qvimagetest::clickTab;
using qvimagetest::press;
using qvimagetest::typeInto;

// Watches the main window's Resize handler (after the one it has).
class GenPrefsGeneral : public qvimagetest::GenPrefsTest {
  protected:
    // Puts the original handler back, because a watcher refers to local variables of a test that
    // has ended.
    ~GenPrefsGeneral() override { frmImaging.Resize = saved_; }
    void onResize(std::function<void()> watch) {
        // The main window's own handler runs first, so the watcher sees the state after the
        // layout. Only one watcher is kept: a second call replaces the first.
        frmImaging.Resize = [this, watch] {
            if (saved_) saved_();
            watch();
        };
    }

  private:
    // Taken when the fixture is built, before a test can put its watcher in place.
    win::forms::Event<>::Handler saved_ = frmImaging.Resize.handler();
};

TEST_F(GenPrefsGeneral, OpensWithTheLanguageTextsAndTheCurrentSettings) {
    loadSettings({{"ThumbRows", "3"},
                  {"ShowStatusBar", "False"},
                  {"DisplayFormat", "2"},
                  {"FaxPrinter", "Office Fax"}});
    // The values are copied inside the step, while the dialog is loaded, and compared after the
    // modal loop has returned.
    std::vector<std::string> texts;
    int rows = -1, statusBar = -1;
    bool thumbsOnly = false, folderShown = true;
    std::string fax;
    runDialog({[&] {
                   FrmGenPrefs& d = frmGenPrefs;
                   texts = {d.Caption(),
                            d.tbsOptions->Tabs(1).Caption(),
                            d.tbsOptions->Tabs(3).Caption(),
                            d.tbsOptions->Tabs(5).Caption(),
                            d.cmdOK->Caption(),
                            (*d.opgZoomOpen)(4).Caption(),
                            d.chkAssociate->Caption(),
                            d.Frame3->Caption()};
                   rows = d.cboThumbRows->ListIndex();
                   statusBar = d.chkStatusBar->Value();
                   thumbsOnly = (*d.opgThumbs)(2).Value();
                   folderShown = d.chkFolder->Visible();
                   fax = d.cboPrinter->Text() + "/" + std::to_string(d.cboPrinter->ListCount());
               },
               [] { press(Qt::Key_Escape); }});
    const std::vector<std::string> expected = {"Options",
                                               "General",
                                               "File Types",
                                               "Fax",
                                               "&OK",
                                               "Custom",
                                               "Always associate these file types",
                                               "Display thumbnails"};
    EXPECT_EQ(texts, expected);
    // The list counts from 0, so the stored ThumbRows of 3 is entry 2.
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(statusBar, 0);
    EXPECT_TRUE(thumbsOnly);
    EXPECT_FALSE(folderShown);
    // The printer's name and the length of the list are joined with a slash: the stored printer is
    // chosen and is the only entry.
    EXPECT_EQ(fax, "Office Fax/1");
}

TEST_F(GenPrefsGeneral, ZoomLevelsAreStoredSortedAndCaptionTheZoomMenu) {
    loadSettings();
    // The levels are typed out of order, and one of them, 5, is too small, so that both the
    // sorting and the replacing of a bad value show in the result.
    const char* typed[] = {"600", "10", "75", "5", "100", "25", "50", "400", "150"};
    qvimagetest::Steps steps;
    for (int i = 1; i <= 9; ++i)
        steps.push_back([i, &typed] { typeInto((*frmGenPrefs.txtZoom)(i), typed[i - 1]); });
    steps.push_back([] { clickOn(*frmGenPrefs.cmdOK); });
    runDialog(steps);
    // The 5 is replaced by 100 before the sort. With the 100 that was typed there are then two, at
    // places 5 and 6, and 600 comes last. Had the sort come first, the replaced value would stand
    // at the front.
    const char* stored[] = {"10", "25", "50", "75", "100", "100", "150", "400", "600"};
    for (int i = 1; i <= 9; ++i) {
        const std::string name = "Zoom" + std::to_string(i);
        EXPECT_EQ(valueOf(win::HKEY_CURRENT_USER, kSettingsKey, name), stored[i - 1]) << name;
        // The digit behind the ampersand is the access key, and the level follows it: the first
        // item reads "&1 - 10%".
        EXPECT_EQ(frmImaging.Menu("mnuZoomPer", i).Caption(),
                  "&" + std::to_string(i) + " - " + stored[i - 1] + "%");
    }
}

TEST_F(GenPrefsGeneral, TheCustomZoomTakesTheNumberAtTheStartOfItsText) {
    const struct {
        const char* typed;
        const char* stored;
    } cases[] = {{"250%", "250"}, {"0", "100"}, {"abc", "100"}, {"601", "100"}, {"10", "10"}};
    for (const auto& c : cases) {
        // Settings are loaded afresh in each pass, so the level stored by the case before cannot
        // be mistaken for this one's.
        loadSettings();
        std::string shown;
        // Custom has to be chosen first, since its text box is disabled until then.
        runDialog({[] { clickOn((*frmGenPrefs.opgZoomOpen)(4)); },
                   [&] {
                       typeInto(*frmGenPrefs.txtZoomOpen, c.typed);
                       shown = frmGenPrefs.txtZoomOpen->Text();
                   },
                   [] { clickOn(*frmGenPrefs.cmdOK); }});
        // The box keeps what was typed while the dialog is open; a value is replaced only when OK
        // reads it.
        EXPECT_EQ(shown, c.typed);
        EXPECT_EQ(valueOf(win::HKEY_CURRENT_USER, kSettingsKey, "FitToCustom"), c.stored)
            << c.typed;
        EXPECT_EQ(valueOf(win::HKEY_CURRENT_USER, kSettingsKey, "FitTo"), "4");
    }
}

TEST_F(GenPrefsGeneral, CustomEnablesItsBoxAndTheLocationCaptionsTheRowsLabel) {
    loadSettings({{"ThumbLocation", "5"}});
    struct Seen {
        bool enabled, tabStop;
        std::string rowsLabel;
    };
    std::vector<Seen> seen;
    // Notes the box and the label as they are now. It runs once at the start and after each of the
    // four clicks, which gives the five records checked below.
    auto look = [&] {
        seen.push_back({frmGenPrefs.txtZoomOpen->Enabled(), frmGenPrefs.txtZoomOpen->TabStop(),
                        frmGenPrefs.lblRowsColumns->Caption()});
    };
    runDialog({look, [] { clickOn((*frmGenPrefs.opgZoomOpen)(4)); }, look,
               [] { clickOn((*frmGenPrefs.opgZoomOpen)(1)); }, look,
               [] { clickOn((*frmGenPrefs.opgLocation)(4)); }, look,
               [] { clickOn((*frmGenPrefs.opgLocation)(5)); }, look,
               [] { clickOn(*frmGenPrefs.cmdCancel); }});
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_FALSE(seen[0].enabled);
    // Location 5 lays the thumbnails out in rows and location 4 in columns, and the label follows
    // the click at once.
    EXPECT_EQ(seen[0].rowsLabel, "Thumbnail rows");
    EXPECT_TRUE(seen[1].enabled);
    EXPECT_TRUE(seen[1].tabStop);
    EXPECT_FALSE(seen[2].enabled);
    EXPECT_FALSE(seen[2].tabStop);
    EXPECT_EQ(seen[3].rowsLabel, "Thumbnail columns");
    EXPECT_EQ(seen[4].rowsLabel, "Thumbnail rows");
    // The dialog was cancelled, yet the choice of button 1 is still in memory.
    EXPECT_EQ(Settings.FitTo, 1) << "option buttons take effect at once";
}

TEST_F(GenPrefsGeneral, CancelKeepsOptionChoicesInMemoryButWritesNothing) {
    loadSettings({{"ThumbLocation", "4"}, {"Zoom1", "20"}});
    // A copy of all stored values, compared after Cancel to show that not one was written, added
    // or removed.
    const auto before = valuesOf(kSettingsKey);
    int16_t locationAtResize = 0;
    bool unloadedAtResize = false;
    // Cancel lays the main window out again. The watcher notes that by then the dialog is unloaded
    // and the new thumbnail location is already in Settings, so the layout uses it.
    onResize([&] {
        locationAtResize = Settings.ThumbLocation;
        unloadedAtResize = !frmGenPrefs.IsLoaded();
    });
    // One change of each kind is made: the option button acts at once, whereas the zoom text would
    // be read only by OK.
    runDialog({[] { clickOn((*frmGenPrefs.opgLocation)(5)); },
               [] { typeInto((*frmGenPrefs.txtZoom)(1), "30"); }, [] { press(Qt::Key_Escape); }});
    EXPECT_EQ(Settings.ThumbLocation, 5);
    EXPECT_EQ(locationAtResize, 5);
    EXPECT_TRUE(unloadedAtResize);
    EXPECT_EQ(Settings.ZoomLevels[1], 20) << "the text boxes are dropped";
    EXPECT_EQ(valuesOf(kSettingsKey), before);
    EXPECT_EQ(valuesOf(qvimage::kSettingsKey).at("ThumbLocation"), "4");
}

TEST_F(GenPrefsGeneral, RestoreSettingsThenOkStoresTheDefaultsButNotTheOtherPages) {
    // Every value loaded here differs from its default or belongs to another page, so one that was
    // left alone can be told from one that was restored.
    loadSettings({{"ThumbLocation", "5"},
                  {"Zoom3", "33"},
                  {"FitTo", "2"},
                  {"ShowToolBar", "False"},
                  {"AutoAssociate", "True"},
                  {"FaxPrinter", "Office Fax"},
                  {"ScanMode", "1"}});
    runDialog({[] { clickOn(*frmGenPrefs.cmdDefaults); }, [] { clickOn(*frmGenPrefs.cmdOK); }});
    const auto stored = valuesOf(kSettingsKey);
    // The thumbnail, zoom and tool bar values return to their defaults, for example Zoom3 from 33
    // to 50. AutoAssociate, FaxPrinter and ScanMode belong to other pages and keep what was
    // loaded.
    const std::map<std::string, std::string> expected = {{"ThumbLocation", "4"},
                                                         {"FitTo", "0"},
                                                         {"ShowToolBar", "True"},
                                                         {"Zoom1", "10"},
                                                         {"Zoom3", "50"},
                                                         {"Zoom7", "200"},
                                                         {"FitToCustom", "100"},
                                                         {"ThumbRows", "1"},
                                                         {"ThumbHeight", "110"},
                                                         {"ThumbWidth", "85"},
                                                         {"DisplayFormat", "1"},
                                                         {"AutoAssociate", "True"},
                                                         {"FaxPrinter", "Office Fax"},
                                                         {"ScanMode", "1"}};
    for (const auto& [name, text] : expected) EXPECT_EQ(stored.at(name), text) << name;
}

TEST_F(GenPrefsGeneral, OkRunsItsStepsInOrderThenTheMainWindowIsLaidOut) {
    loadSettings();
    std::vector<std::string> steps;
    // The observer and the Resize watcher add to the same list, so their order relative to each
    // other is checked too.
    SetGenPrefsStepObserver([&](const std::string& s) { steps.push_back(s); });
    // The text differs when the dialog is still loaded, so a layout that came before the unload
    // would fail the comparison.
    onResize([&] { steps.push_back(frmGenPrefs.IsLoaded() ? "Resize while loaded" : "Resize"); });
    runDialog({[] { press(Qt::Key_Return); }});
    // The observer refers to the local list and is taken away before that list goes out of scope.
    SetGenPrefsStepObserver(nullptr);
    const std::vector<std::string> expected = {"ApplyGeneralOptions",
                                               "SaveAnnotationDefaults",
                                               "SetFileTypeDefaults",
                                               "SetScannerDefaults",
                                               "SetFaxDefaults",
                                               "SaveSettings",
                                               "Unload",
                                               "Resize"};
    EXPECT_EQ(steps, expected);
    EXPECT_TRUE(ui_.boxes().empty());
}

TEST_F(GenPrefsGeneral, OkWithoutTheSettingsKeyReportsItAndStillCloses) {
    loadSettings();
    // The key is deleted while the dialog is open, since loadSettings and the opening need it. OK
    // then finds nowhere to write.
    runDialog({[] {
        win::RegDeleteKeyA(win::HKEY_CURRENT_USER, kSettingsKey);
        clickOn(*frmGenPrefs.cmdOK);
    }});
    // One box for the whole save, not one for each value. That runDialog came back at all shows
    // that the dialog closed in spite of the error.
    ASSERT_EQ(ui_.boxes().size(), 1u);
    EXPECT_EQ(ui_.boxes()[0].request.text, "Could not write to the system registry.");
    EXPECT_EQ(ui_.boxes()[0].request.caption, "Save Defaults");
}

TEST_F(GenPrefsGeneral, FitToWithoutAButtonChoosesNoneAndKeepsTheValue) {
    // The page has buttons for 0, 1, 2 and 4 only. A stored 3 leaves them all clear and the custom
    // box disabled, and OK writes the 3 back instead of choosing another value.
    loadSettings({{"FitTo", "3"}});
    std::vector<bool> chosen;
    bool customEnabled = true;
    runDialog({[&] {
                   for (int i : {0, 1, 2, 4})
                       chosen.push_back((*frmGenPrefs.opgZoomOpen)(i).Value());
                   customEnabled = frmGenPrefs.txtZoomOpen->Enabled();
               },
               [] { clickOn(*frmGenPrefs.cmdOK); }});
    EXPECT_EQ(chosen, std::vector<bool>(4, false));
    EXPECT_FALSE(customEnabled);
    EXPECT_EQ(Settings.FitTo, 3);
    EXPECT_EQ(valueOf(win::HKEY_CURRENT_USER, kSettingsKey, "FitTo"), "3");
}

// The controls each page's tab order may visit, besides OK and Cancel.
std::set<std::string> pageControls(int page) {
    // Goes from each control up through its containers until it meets the picOptions panel of this
    // page. Controls outside the panels, such as OK and Cancel, are left out. The index is part of
    // the name because elements of a control array share theirs.
    FrmGenPrefs& d = frmGenPrefs;
    std::set<std::string> names;
    for (win::forms::Control* c : d.Controls()) {
        for (win::forms::Control* up = c; up; up = up->Container())
            if (up->Name() == "picOptions" && up->Index() == page) {
                names.insert(c->Name() + "(" + std::to_string(c->Index()) + ")");
                break;
            }
    }
    return names;
}

TEST_F(GenPrefsGeneral, EachTabBringsItsPageToTheFrontAndTabVisitsOnlyIt) {
    loadSettings();
    struct Seen {
        bool front;
        std::set<std::string> visited, allowed;
    };
    // Indexed by the page number, 1 to 5; element 0 stays unused.
    std::vector<Seen> seen(6);
    qvimagetest::Steps steps;
    // Page 1 comes last, after the others have been in front, so that it too has to be brought
    // forward by its own tab.
    for (int page : {3, 2, 5, 4, 1}) {
        steps.push_back([page] { clickTab(page); });
        steps.push_back([page, &seen] {
            win::forms::PictureBox& p = (*frmGenPrefs.picOptions)(page);
            // Looks up the widget on top at the centre of the page, in the parent's coordinates.
            // It is the page or something on it when the page is in front; with another page
            // above, it is neither of these.
            QWidget* shown = p.Widget()->parentWidget()->childAt(p.Widget()->geometry().center());
            seen[size_t(page)].front =
                shown && (shown == p.Widget() || p.Widget()->isAncestorOf(shown));
            seen[size_t(page)].allowed = pageControls(page);
            // Starts the walk at a control that belongs to every page. The set drops repeats, so
            // going round more than once in the 40 steps does no harm.
            frmGenPrefs.cmdOK->SetFocus();
            for (int k = 0; k < 40; ++k) {
                press(Qt::Key_Tab);
                if (win::forms::Control* c = frmGenPrefs.ActiveControl())
                    seen[size_t(page)].visited.insert(c->Name() + "(" + std::to_string(c->Index()) +
                                                      ")");
            }
        });
    }
    steps.push_back([] { clickOn(*frmGenPrefs.cmdCancel); });
    runDialog(steps);
    for (int page = 1; page <= 5; ++page) {
        EXPECT_TRUE(seen[size_t(page)].front) << "page " << page;
        std::set<std::string> allowed = seen[size_t(page)].allowed;
        // Index -1 marks a control that is not part of an array. These two may be visited on every
        // page.
        allowed.insert({"cmdOK(-1)", "cmdCancel(-1)"});
        // More than two names means that the walk reached at least one control besides OK and
        // Cancel; without this, a page that Tab skips completely would pass.
        EXPECT_GT(seen[size_t(page)].visited.size(), 2u) << "page " << page;
        for (const std::string& name : seen[size_t(page)].visited)
            EXPECT_TRUE(allowed.count(name)) << name << " visited on page " << page;
    }
}

}  // namespace
