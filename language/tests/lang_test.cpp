/*
 * Loads a build of the language library at run time and surrounds it with a temporary program
 * folder, a Windows folder and a known locale. SetUp prepares folders and environment before the
 * load; TearDown unloads first, then restores and removes them. Between the two a test writes
 * WIN.INI and places satellites, then calls choose(), which hands the prefix to the library and
 * has it pick a file. That choice lives in the loaded library, so a test that wants another one
 * goes through reload().
 */
#include "lang_test.h"

#include <win/handles.h>
#include <win/module.h>
#include <win/strings.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace langtest {

namespace {

template <class F>
bool bind(win::HMODULE module, const char* name, F* out) {
    *out = reinterpret_cast<F>(win::GetProcAddress(module, name));
    return *out != nullptr;
}

}  // namespace

bool Library::load(const char* path) {
    unload();
    module = win::LoadLibraryA(path);
    if (!module) return false;
    // The chain stops at the first missing export, and the pointers after it are not assigned.
    return bind(module, "SetLanguagePath", &SetLanguagePath) &&
           bind(module, "LoadLanguageDLL", &LoadLanguageDLL) &&
           bind(module, "GetLanguageString", &GetLanguageString) &&
           bind(module, "GetDLLString", &GetDLLString) &&
           bind(module, "SetWindowString", &SetWindowString) &&
           bind(module, "LanguageMessageBox", &LanguageMessageBox) &&
           bind(module, "ModifyMenuItem", &ModifyMenuItem) &&
           bind(module, "ModifyMenuPopup", &ModifyMenuPopup) &&
           bind(module, "GetMenuHandle", &GetMenuHandle);
}

void Library::unload() {
    if (module) win::FreeLibrary(module);
    // A null module makes a second call do nothing, as when the destructor runs after TearDown.
    module = nullptr;
}

std::string Library::text(int number, int size) const {
    // With each byte set to '#', the terminator that strlen finds must have been written by the
    // call.
    std::vector<char> buffer(static_cast<size_t>(size) + 1, '#');
    int n = GetLanguageString(number, buffer.data(), size);
    EXPECT_EQ(static_cast<size_t>(n), std::strlen(buffer.data())) << "text " << number;
    return std::string(buffer.data());
}

int Library::length(int number) const {
    char buffer[1024];
    return GetLanguageString(number, buffer, sizeof buffer);
}

void LanguageTest::SetUp() {
    // mkdtemp replaces the X's in place, so base holds the real folder name afterwards.
    std::string base = std::filesystem::temp_directory_path() / "qvlang-XXXXXX";
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    root_ = base;
    program_ = root_ + "/program";
    windows_ = root_ + "/windows";
    std::filesystem::create_directories(program_);
    std::filesystem::create_directories(windows_);
    // Set and unset variables are noted apart, since restoring an empty value would not be the
    // same as unsetting the name.
    for (const char* name : {"QV_WINDOWS_DIR", "LANG", "LC_ALL", "LC_MESSAGES"}) {
        if (const char* value = std::getenv(name))
            savedEnv_.emplace_back(name, value);
        else
            unsetEnv_.push_back(name);
    }
    setenv("QV_WINDOWS_DIR", windows_.c_str(), 1);
    setenv("LANG", "en_US.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    ASSERT_TRUE(lang.load(kEnglishBuild));
}

void LanguageTest::TearDown() {
    lang.unload();
    for (const auto& [name, value] : savedEnv_) setenv(name.c_str(), value.c_str(), 1);
    for (const std::string& name : unsetEnv_) unsetenv(name.c_str());
    std::error_code ec;
    // TearDown also runs when SetUp failed early; root_ may then be empty, with nothing to remove.
    // The error code keeps a failed removal from throwing.
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
}

void LanguageTest::writeProfile(const std::string& lines) const {
    writeFile(windows_ + "/WIN.INI", lines);
}

void LanguageTest::removeProfile() const {
    std::filesystem::remove(windows_ + "/WIN.INI");
}

void LanguageTest::place(const char* from, const std::string& name) const {
    writeFile(program_ + "/" + name, readFile(from));
}

void LanguageTest::setLanguage(const char* lang) {
    setenv("LANG", lang, 1);
}

void LanguageTest::reload(const char* build) {
    ASSERT_TRUE(lang.load(build));
}

std::string LanguageTest::choose() {
    lang.SetLanguagePath(prefix().c_str());
    char path[256];
    std::memset(path, '#', sizeof path);
    EXPECT_EQ(lang.LoadLanguageDLL(path), 1);
    return path;
}

std::vector<win::HMODULE> openTablesNamed(const char* name) {
    using Core = win::HandleTableCore;
    std::vector<win::HMODULE> found;
    const uint32_t kind = static_cast<uint32_t>(win::HandleKind::DataModule) << Core::kKindShift;
    for (uint32_t slot = 0; slot < 64; ++slot) {
        for (uint32_t generation = 1; generation <= Core::kMaxGeneration; ++generation) {
            // The candidate carries the slot in its low bits, the generation above it and the kind
            // shifted by kKindShift.
            win::HMODULE h(kind | generation << Core::kIndexBits | slot);
            char text[64];
            if (win::LoadStringA(h, 0, text, sizeof text) > 0 && std::strcmp(text, name) == 0) {
                found.push_back(h);
            }
        }
    }
    return found;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace langtest
