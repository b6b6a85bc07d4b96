// The File Types page and the associations over GIO, in the run's own
// desktop folders (set by the tests' main): the test's qvimage.desktop is
// the default for image/tiff and other.desktop ("Other Viewer") for
// image/gif; mimeapps.list is read back as the file manager reads it.
#include <win/registry.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fileassoc.h"
#include "frmGenPrefs.h"
#include "genprefs_test.h"
#include "settings.h"

// After the program's headers: GLib's TRUE and FALSE are macros, and Qt's
// "signals" is one GIO uses as a name.
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace {

using namespace qvimage;
using qvimagetest::clickOn;
namespace fs = std::filesystem;

// The folders are made first because the fixture removes them. An existing file is replaced, which
// lets a test rewrite an entry that the fixture wrote.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that does not exist reads as "", so a comparison of before and after also notices one
// that was newly created.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Exec names a program that exists, since GIO does not load an entry whose program it cannot find.
std::string entryText(const char* name, const char* types) {
    return std::string("[Desktop Entry]\nType=Application\nName=") + name +
           "\nExec=/bin/true %f\nMimeType=" + types + "\n";
}

// The entry as GIO finds it; it notices files written from outside a
// moment later.
GDesktopAppInfo* findEntry(const char* id) {
    // Waits up to 2500 times 2 ms, about five seconds, then gives null. The caller owns the entry
    // returned and has to unref it.
    for (int i = 0; i < 2500; ++i) {
        if (GDesktopAppInfo* info = g_desktop_app_info_new(id)) return info;
        g_usleep(2000);
    }
    return nullptr;
}

class FileTypes : public qvimagetest::GenPrefsTest {
  protected:
    // Defaults, the MIME database and the entries of an earlier test are removed first. The
    // entries have to be written before makeDefault, which looks them up by id. Every test then
    // starts with TIFF belonging to the program, GIF to the other viewer, and no default for the
    // rest.
    FileTypes()
        : data_(g_get_user_data_dir()),
          mimeapps_(fs::path(g_get_user_config_dir()) / "mimeapps.list") {
        fs::remove(mimeapps_);
        fs::remove_all(data_ / "mime");
        fs::remove_all(data_ / "applications");
        writeEntry("qvimage.desktop", "Quorvane Imaging", "image/tiff;");
        writeEntry("other.desktop", "Other Viewer", "image/gif;");
        makeDefault("qvimage.desktop", "image/tiff");
        makeDefault("other.desktop", "image/gif");
    }

    void writeEntry(const char* id, const char* name, const char* types) {
        writeFile(data_ / "applications" / id, entryText(name, types));
    }
    static void makeDefault(const char* id, const char* type) {
        // The entry is looked up only once GIO knows it, since its file may have been written just
        // before.
        GDesktopAppInfo* info = findEntry(id);
        ASSERT_NE(info, nullptr) << id;
        EXPECT_TRUE(g_app_info_set_as_default_for_type(G_APP_INFO(info), type, nullptr));
        g_object_unref(info);
    }
    // The user's default for a type as mimeapps.list holds it ("" for none).
    std::string defaultFor(const char* type) const {
        // The file is parsed anew on each call, past anything GIO holds in memory. A missing file,
        // group or key gives "", so a default that was taken away looks the same as one never set.
        GKeyFile* list = g_key_file_new();
        std::string id;
        if (g_key_file_load_from_file(list, mimeapps_.c_str(), G_KEY_FILE_NONE, nullptr)) {
            gchar* v = g_key_file_get_string(list, "Default Applications", type, nullptr);
            if (v) id = v;
            g_free(v);
        }
        g_key_file_free(list);
        return id;
    }
    static std::string stored(const char* extension) {
        return valueOf(win::HKEY_CURRENT_USER, kFileAssociationsKey, extension);
    }
    // Creates the key when it is not there, so a test can store choices without running the
    // dialog.
    void storeChoices(const std::map<std::string, std::string>& values) {
        win::HKEY key{};
        ASSERT_EQ(win::RegCreateKeyExA(win::HKEY_CURRENT_USER, kFileAssociationsKey, 0, nullptr, 0,
                                       win::KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  win::ERROR_SUCCESS);
        for (const auto& [name, text] : values) WriteRegString(key, name, text);
        win::RegCloseKey(key);
    }

    fs::path data_;
    fs::path mimeapps_;
};

// What the page shows for one extension: its check box and the name beside it. The defaulted
// comparison lets a test check both at once.
struct Shown {
    int value;
    std::string label;
    bool operator==(const Shown&) const = default;
};

Shown shown(int i) {
    return {(*frmGenPrefs.chkFileType)(i).Value(), (*frmGenPrefs.lblAssociation)(i).Caption()};
}

// Positions of the extensions in chkFileType and lblAssociation. JPE, JPEG and JPG share one MIME
// type, as do TIF and TIFF, so the boxes in each of these groups change together.
constexpr int kGif = 5, kJpe = 6, kJpeg = 7, kJpg = 8, kDcx = 3, kTif = 10, kTiff = 11;

TEST_F(FileTypes, ThePageShowsWhatOpensEachType) {
    loadSettings();
    std::map<int, Shown> seen;
    std::string caption;
    // The first step copies what is needed while the dialog is open and the second closes it; the
    // checks run after the modal loop has ended.
    runDialog({[&] {
                   for (int i : {kGif, kJpg, kTif, kTiff}) seen[i] = shown(i);
                   caption = (*frmGenPrefs.chkFileType)(kJpeg).Caption();
               },
               [] { clickOn(*frmGenPrefs.cmdCancel); }});
    EXPECT_EQ(seen[kTif], (Shown{1, "Quorvane Imaging"}));
    EXPECT_EQ(seen[kTiff], (Shown{1, "Quorvane Imaging"}));
    // A type that belongs to another program shows that program's name with the box clear. JPG has
    // no default here, so its label is empty.
    EXPECT_EQ(seen[kGif], (Shown{0, "Other Viewer"}));
    EXPECT_EQ(seen[kJpg], (Shown{0, ""}));
    EXPECT_EQ(caption, " JPEG");
}

TEST_F(FileTypes, AnotherProgramWithTheProductWordCountsAsTheProgram) {
    // The entry is still other.desktop, but its name now contains the product word in lower case.
    // The match ignores case, and the label shows the program's own name instead of the entry's.
    writeEntry("other.desktop", "quorvane viewer", "image/gif;");
    loadSettings();
    Shown gif{};
    runDialog({[&] { gif = shown(kGif); }, [] { clickOn(*frmGenPrefs.cmdCancel); }});
    EXPECT_EQ(gif, (Shown{1, "Quorvane Imaging"}));
}

TEST_F(FileTypes, CheckingGifAndOkMakesTheProgramItsDefault) {
    loadSettings();
    // The File Types page is brought to the front first, as the click needs the box on show.
    runDialog({[] { qvimagetest::clickTab(3); }, [] { clickOn((*frmGenPrefs.chkFileType)(kGif)); },
               [] { clickOn(*frmGenPrefs.cmdOK); }});
    EXPECT_EQ(defaultFor("image/gif"), "qvimage.desktop");
    EXPECT_EQ(defaultFor("image/tiff"), "qvimage.desktop");
    EXPECT_EQ(stored("GIF"), "True");
    // TIF was never clicked: OK stores a choice for every extension, not only for the one that
    // changed.
    EXPECT_EQ(stored("TIF"), "True");
    EXPECT_EQ(stored("JPG"), "False");
    EXPECT_EQ(GetExtensionDescription("gif"), "Quorvane Imaging");
}

TEST_F(FileTypes, OkWithoutChangesStoresEveryChoiceAndLeavesTheDesktopAlone) {
    loadSettings();
    // The whole file is compared, so even rewriting the same defaults in another form would be
    // noticed.
    const std::string before = readFile(mimeapps_);
    runDialog({[] { clickOn(*frmGenPrefs.cmdOK); }});
    EXPECT_EQ(readFile(mimeapps_), before);
    const auto values = valuesOf(kFileAssociationsKey);
    ASSERT_EQ(values.size(), 12u);
    for (const FileType& t : kFileTypes) {
        // Only TIF and TIFF map to image/tiff, so two of the twelve stored values are "True".
        const bool ours = std::string(t.mimeType) == "image/tiff";
        EXPECT_EQ(values.at(t.extension), ours ? "True" : "False") << t.extension;
    }
}

TEST_F(FileTypes, TheExtensionsOfOneTypeAreOneAssociation) {
    loadSettings();
    std::vector<int> tif, jpg;
    // Clearing TIFF clears TIF with it, and checking JPE checks all three JPEG boxes. The later
    // click on JPEG clears those three again, so at OK none of the five is chosen and image/jpeg
    // gets no default.
    runDialog({[] { qvimagetest::clickTab(3); }, [] { clickOn((*frmGenPrefs.chkFileType)(kTiff)); },
               [&] {
                   tif = {shown(kTif).value, shown(kTiff).value};
               },
               [] { clickOn((*frmGenPrefs.chkFileType)(kJpe)); },
               [&] {
                   jpg = {shown(kJpe).value, shown(kJpeg).value, shown(kJpg).value};
               },
               [] { clickOn((*frmGenPrefs.chkFileType)(kJpeg)); },
               [] { clickOn(*frmGenPrefs.cmdOK); }});
    EXPECT_EQ(tif, (std::vector<int>{0, 0}));
    EXPECT_EQ(jpg, (std::vector<int>{1, 1, 1}));
    // Giving up a type removes the user's default and puts no other program in its place.
    EXPECT_EQ(defaultFor("image/tiff"), "") << "the type's association is reset";
    EXPECT_EQ(defaultFor("image/gif"), "other.desktop");
    EXPECT_EQ(defaultFor("image/jpeg"), "");
    for (const char* e : {"TIF", "TIFF", "JPE", "JPEG", "JPG"}) EXPECT_EQ(stored(e), "False") << e;
}

TEST_F(FileTypes, AlwaysAssociateTakesEffectAtOnceAndSurvivesCancel) {
    loadSettings({{"AutoAssociate", "False"}});
    int16_t during = 0;
    runDialog({[] { qvimagetest::clickTab(3); }, [] { clickOn(*frmGenPrefs.chkAssociate); },
               [&] { during = Settings.AutoAssociate; }, [] { clickOn(*frmGenPrefs.cmdCancel); }});
    // The click changes Settings at once, and Cancel does not undo it. Only the stored value stays
    // "False", because nothing is written to the registry without OK; for the same reason no
    // choice is stored for GIF.
    EXPECT_EQ(during, -1);
    EXPECT_EQ(Settings.AutoAssociate, -1);
    EXPECT_EQ(valueOf(win::HKEY_CURRENT_USER, kSettingsKey, "AutoAssociate"), "False");
    EXPECT_EQ(stored("GIF"), "<missing>");
}

TEST_F(FileTypes, ReassertingTakesBackOnlyTypesStoredExactlyTrue) {
    // JPEG is first given to another program, so that there is something to take back.
    writeEntry("another.desktop", "Another Viewer", "image/jpeg;");
    makeDefault("another.desktop", "image/jpeg");
    // Only the exact text "True" counts: GIF with "true" stays with the other viewer and BMP with
    // "False" gets no default. XYZ is no known extension and is passed over. JPG brings back
    // image/jpeg, which covers JPE as well, as the last check shows.
    storeChoices(
        {{"XYZ", "True"}, {"GIF", "true"}, {"JPG", "True"}, {"TIFF", "True"}, {"BMP", "False"}});
    ReassertAssociations();
    EXPECT_EQ(defaultFor("image/jpeg"), "qvimage.desktop");
    EXPECT_EQ(defaultFor("image/gif"), "other.desktop");
    EXPECT_EQ(defaultFor("image/tiff"), "qvimage.desktop");
    EXPECT_EQ(defaultFor("image/bmp"), "");
    EXPECT_EQ(GetExtensionDescription("JPE"), "Quorvane Imaging");
}

TEST_F(FileTypes, ReassertingWithoutTheKeyDoesNothing) {
    // No choices were stored here, so there is nothing to take back, and the desktop's file must
    // stay the same byte for byte.
    const std::string before = readFile(mimeapps_);
    ReassertAssociations();
    EXPECT_EQ(readFile(mimeapps_), before);
}

TEST_F(FileTypes, AMissingEntryIsWrittenWithTheMimePackageOfOurTypes) {
    // With its entry gone, the program cannot be made a default until a new one is written, which
    // OK has to do before it sets DCX.
    fs::remove(data_ / "applications" / "qvimage.desktop");
    loadSettings();
    runDialog({[] { qvimagetest::clickTab(3); }, [] { clickOn((*frmGenPrefs.chkFileType)(kDcx)); },
               [] { clickOn(*frmGenPrefs.cmdOK); }});
    EXPECT_EQ(defaultFor("image/x-dcx"), "qvimage.desktop");
    GKeyFile* entry = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(
        entry, (data_ / "applications" / "qvimage.desktop").c_str(), G_KEY_FILE_NONE, nullptr));
    auto field = [&](const char* key) {
        gchar* v = g_key_file_get_string(entry, "Desktop Entry", key, nullptr);
        std::string s = v ? v : "";
        g_free(v);
        return s;
    };
    EXPECT_EQ(field("Name"), "Quorvane Imaging");
    // The new entry starts the running executable, here the test program itself. The quotes keep a
    // path with spaces in one piece, and %f stands for the file to open.
    EXPECT_EQ(field("Exec"), "\"" + fs::read_symlink("/proc/self/exe").string() + "\" %f");
    // Twelve extensions give nine types, since JPE, JPEG and JPG count once and so do TIF and
    // TIFF. The entry lists them all, whichever boxes are checked.
    EXPECT_EQ(field("MimeType"),
              "image/x-awd;image/bmp;image/x-dcx;application/x-dsq;image/gif;image/jpeg;"
              "image/vnd.zbrush.pcx;image/tiff;application/x-zwf;");
    g_key_file_free(entry);
    // The package file is the source, and x-dcx.xml is generated from it when the MIME database is
    // updated. Finding both shows that the update ran after the package was written.
    EXPECT_TRUE(fs::exists(data_ / "mime" / "packages" / "qvimage.xml"));
    EXPECT_TRUE(fs::exists(data_ / "mime" / "image" / "x-dcx.xml")) << "the database is rebuilt";
    EXPECT_EQ(stored("DCX"), "True");
}

}  // namespace
