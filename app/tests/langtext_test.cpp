/*
 * Makes forms out of lists of control names, reads their captions back, and prepares the folders,
 * environment variables and language library that a test program needs. Making and reading share
 * one parser, so the string that made a control also names it when its text is wanted. The kind of
 * a control comes from its name's prefix alone. The environment's SetUp builds its folders and
 * variables before it loads the library, and leaves the results in two static strings that tests
 * can read. The main function sets Qt's variables before it creates the application.
 */
#include "langtext_test.h"

#include <forms/comctl.h>
#include <forms/controlarray.h>
#include <forms/controls.h>
#include <win/module.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace langtexttest {

namespace {

using namespace win::forms;

bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// A negative index makes a single control. Otherwise the array is created with its first element
// and found again for later ones. The cast has no check: it holds because AddControl picks T from
// the name's prefix, so one name always gets the same T.
template <class T>
void addAs(Form& form, const std::string& name, int index) {
    if (index < 0) {
        form.Add<T>(name);
        return;
    }
    ControlArrayBase* array = form.FindArray(name);
    auto& typed = array ? static_cast<ControlArray<T>&>(*array) : form.AddArray<T>(name);
    typed.Add(index);
}

// An index of -1 means not an array element, and tab 0 means no tab, since tabs count from 1.
struct Entry {
    std::string name;
    int index = -1;
    int tab = 0;
};

// "optInsert(1)" gives the name optInsert and index 1, as stoi stops at the closing parenthesis;
// "tbsOptions#3" gives tbsOptions and tab 3. The parenthesis is looked for first, so a # in the
// same entry is then ignored. Without digits after either mark, stoi throws.
Entry parse(const std::string& entry) {
    Entry e{entry};
    if (size_t at = entry.find('('); at != std::string::npos) {
        e.name = entry.substr(0, at);
        e.index = std::stoi(entry.substr(at + 1));
    } else if (size_t hash = entry.find('#'); hash != std::string::npos) {
        e.name = entry.substr(0, hash);
        e.tab = std::stoi(entry.substr(hash + 1));
    }
    return e;
}

}  // namespace

void AddControl(Form& form, const std::string& entry) {
    const Entry e = parse(entry);
    const std::string& n = e.name;
    if (n.empty()) return;
    if (startsWith(n, "tab") || startsWith(n, "tbs")) {
        // A strip already on the form is reused and only grows: "tbsOptions#3" after
        // "tbsOptions#1" adds two tabs, and a smaller number adds none.
        auto* strip = dynamic_cast<TabStrip*>(form.FindControl(n));
        if (!strip) strip = &form.Add<TabStrip>(n);
        while (strip->Tabs().Count() < e.tab) strip->Tabs().Add();
    } else if (startsWith(n, "cmd")) {
        addAs<CommandButton>(form, n, e.index);
    } else if (startsWith(n, "lbl") || startsWith(n, "Label")) {
        addAs<Label>(form, n, e.index);
    } else if (startsWith(n, "fra") || startsWith(n, "Frame")) {
        addAs<Frame>(form, n, e.index);
    } else if (startsWith(n, "chk")) {
        addAs<CheckBox>(form, n, e.index);
    } else if (startsWith(n, "opt") || startsWith(n, "opg")) {
        addAs<OptionButton>(form, n, e.index);
    } else {
        ADD_FAILURE() << "no kind for " << entry;
    }
}

std::unique_ptr<Form> MakeForm(const std::string& name,
                               std::initializer_list<std::string> entries) {
    auto form = std::make_unique<Form>(name);
    Load(*form);
    for (const std::string& entry : entries) AddControl(*form, entry);
    return form;
}

std::string TextOf(const Form& form, const std::string& entry) {
    const Entry e = parse(entry);
    if (e.name.empty()) return form.Caption();
    Control* control =
        e.index >= 0 ? form.FindArray(e.name)->Find(e.index) : form.FindControl(e.name);
    if (!control) {
        ADD_FAILURE() << "no control " << entry;
        return {};
    }
    // The casts are to references, so an entry that names a control of the wrong kind throws
    // std::bad_cast instead of giving an empty text.
    if (e.tab > 0) return dynamic_cast<TabStrip&>(*control).Tabs(e.tab).Caption();
    return dynamic_cast<CaptionControl&>(*control).Caption();
}

std::string SatelliteEnvironment::chosen;
std::string SatelliteEnvironment::program;

void SatelliteEnvironment::SetUp() {
    std::string base = std::filesystem::temp_directory_path() / "qvlangtext-XXXXXX";
    // mkdtemp writes the unique name over the X characters in place, so it needs the string's own
    // writable buffer.
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    root_ = base;
    program = root_ + "/program";
    const std::string windows = root_ + "/windows";
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(windows);
    std::filesystem::copy_file(QV_TEST_SATELLITE, program + "/QV_TEST.DLL");
    std::ofstream(windows + "/WIN.INI") << "[Preferences]\nLanguage=TEST.DLL\n";
    setenv("QV_WINDOWS_DIR", windows.c_str(), 1);
    setenv("LANG", "en_US.UTF-8", 1);
    // LC_ALL and LC_MESSAGES take precedence over LANG, so they must be gone for the value above
    // to count.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");

    win::HMODULE library = win::LoadLibraryA("QV_LANG");
    ASSERT_TRUE(library);
    auto setPath =
        reinterpret_cast<int32_t (*)(const char*)>(win::GetProcAddress(library, "SetLanguagePath"));
    auto choose =
        reinterpret_cast<int32_t (*)(char*)>(win::GetProcAddress(library, "LoadLanguageDLL"));
    ASSERT_TRUE(setPath && choose);
    setPath((program + "/QV_").c_str());
    char path[256] = "";
    ASSERT_EQ(choose(path), 1);
    chosen = path;
}

void SatelliteEnvironment::TearDown() {
    // With an error code, a folder that cannot be removed does not throw. The root is empty when
    // SetUp could not make it.
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
}

}  // namespace langtexttest

// One Qt application on the offscreen platform at 15 twips per pixel.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The last argument 0 keeps a value the caller has already set, so a run can choose another
    // platform.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QV_TWIPS_PER_PIXEL", "15", 0);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
