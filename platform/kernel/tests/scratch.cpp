// Points the environment of a test program at a scratch folder.
#include "scratch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kerneltest {

namespace {

// Makes one temporary folder for the test program, points the environment into it before the first
// test and deletes it after the last. The path lives in this function's static string: SetUp fills
// it and the helpers read it. Until then it is empty, and inScratch("x") gives "/x", so the
// helpers must not be used before the tests run.
std::string& folder() {
    static std::string f;
    return f;
}

class ScratchEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        std::string base = std::filesystem::temp_directory_path() / "qvkernel-XXXXXX";
        // mkdtemp overwrites the X characters in place, so base holds the real name afterwards. On
        // failure the assertion leaves SetUp with folder() still empty.
        ASSERT_NE(mkdtemp(base.data()), nullptr);
        folder() = base;
        for (const char* sub : {"home", "data", "runtime", "tmp"}) {
            ASSERT_EQ(mkdir(inScratch(sub).c_str(), 0700), 0);
        }
        setenv("HOME", inScratch("home").c_str(), 1);
        setenv("XDG_DATA_HOME", inScratch("data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", inScratch("runtime").c_str(), 1);
        setenv("TMPDIR", inScratch("tmp").c_str(), 1);
        setenv("QV_WINDOWS_DIR", inScratch("windows").c_str(), 1);
        setenv("QV_SYSTEM_DIR", inScratch("system").c_str(), 1);
        unsetenv("QV_DEBUG_OUTPUT");
    }
    void TearDown() override {
        if (folder().empty()) return;
        // Taking an error code keeps a failed removal from throwing out of the teardown.
        std::error_code ec;
        std::filesystem::remove_all(folder(), ec);
    }
};

// Registered during static initialisation, so before the tests start; gtest owns the object and
// deletes it.
const auto* environment = ::testing::AddGlobalTestEnvironment(new ScratchEnvironment);

}  // namespace

const std::string& scratch() {
    return folder();
}

std::string inScratch(const std::string& name) {
    return folder() + "/" + name;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string freshFolder(const std::string& name) {
    std::string path = inScratch(name);
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

std::string backslashed(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before the change, because setenv may invalidate the pointer getenv
    // gave. The name is kept only as a pointer and must outlive this object.
    if (const char* old = std::getenv(name)) {
        old_ = old;
        had_ = true;
    }
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (had_) {
        setenv(name_, old_.c_str(), 1);
    } else {
        unsetenv(name_);
    }
}

}  // namespace kerneltest
