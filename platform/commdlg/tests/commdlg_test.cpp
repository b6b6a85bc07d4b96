#include "commdlg_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace commdlgtest {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "commdlg.XXXXXX").string();
    if (char* made = mkdtemp(pattern.data())) path_ = made;
    EXPECT_FALSE(path_.empty());
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::folder(const std::string& relative) const {
    std::string p = path_ + "/" + relative;
    std::filesystem::create_directories(p);
    return p;
}

std::string TempFolder::file(const std::string& relative) const {
    std::string p = path_ + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    if (FILE* f = std::fopen(p.c_str(), "wb")) {
        std::fputs("x", f);
        std::fclose(f);
    }
    return p;
}

}  // namespace commdlgtest
