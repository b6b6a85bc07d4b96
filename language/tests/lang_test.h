// Test support for the language library: a build of it loaded fresh by its
// path with its exports bound by name (as the program binds them), and a
// program folder and Windows folder of a test's own.
#ifndef LANGUAGE_TESTS_LANG_TEST_H
#define LANGUAGE_TESTS_LANG_TEST_H

#include <gtest/gtest.h>
#include <language/qvlang.h>
#include <win/types.h>

#include <string>
#include <vector>

namespace langtest {

// The builds and satellites the tests use (paths in the build tree).
inline constexpr const char* kEnglishBuild = QV_LANG_FILE;
inline constexpr const char* kDeutschBuild = QV_LANG_DEUTSCH_FILE;
inline constexpr const char* kTestSatellite = QV_TEST_SATELLITE;  // the data file QV_TEST.DLL
inline constexpr const char* kTestSatelliteModule = QV_TEST_SATELLITE_MODULE;  // its tables as code

class Library {
  public:
    Library() = default;
    ~Library() { unload(); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Loads the build (its state starts afresh) and binds the nine exports;
    // false when any is missing.
    bool load(const char* path);
    // Unloads it, as the program does at its end.
    void unload();

    // A text as GetLanguageString gives it, and its length.
    std::string text(int number, int size = 1024) const;
    int length(int number) const;

    win::HMODULE module;
    decltype(&::SetLanguagePath) SetLanguagePath = nullptr;
    decltype(&::LoadLanguageDLL) LoadLanguageDLL = nullptr;
    decltype(&::GetLanguageString) GetLanguageString = nullptr;
    decltype(&::GetDLLString) GetDLLString = nullptr;
    decltype(&::SetWindowString) SetWindowString = nullptr;
    decltype(&::LanguageMessageBox) LanguageMessageBox = nullptr;
    decltype(&::ModifyMenuItem) ModifyMenuItem = nullptr;
    decltype(&::ModifyMenuPopup) ModifyMenuPopup = nullptr;
    decltype(&::GetMenuHandle) GetMenuHandle = nullptr;
};

// A program folder and a Windows folder (QV_WINDOWS_DIR) of the test's own,
// the locale variables cleared and LANG set to en_US.UTF-8; the library
// (the English build) loaded fresh. Everything goes back at the end.
class LanguageTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The program folder, and the prefix the program gives ("<folder>/QV_").
    const std::string& program() const { return program_; }
    std::string prefix() const { return program_ + "/QV_"; }
    // Writes WIN.INI of the Windows folder.
    void writeProfile(const std::string& lines) const;
    void removeProfile() const;
    // Copies a file into the program folder under a name.
    void place(const char* from, const std::string& name) const;
    // Sets LANG for the rest of the test.
    static void setLanguage(const char* lang);
    // Reloads the library (another build, or the same one afresh).
    void reload(const char* build = kEnglishBuild);
    // SetLanguagePath(prefix()) then LoadLanguageDLL; the path it gives.
    std::string choose();

    Library lang;

  private:
    std::string root_, program_, windows_;
    std::vector<std::pair<std::string, std::string>> savedEnv_;
    std::vector<std::string> unsetEnv_;
};

// The data-file modules open now whose text 0 is `name`, found by trying
// every value a data-file handle can have in the first slots of its table
// (stale and forged values are refused).
std::vector<win::HMODULE> openTablesNamed(const char* name);

// The whole file, and a file written whole.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

}  // namespace langtest

#endif
