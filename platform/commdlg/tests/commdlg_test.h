// Helpers of the common-dialog tests: a temporary folder with files in it,
// a print sandbox.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace commdlgtest {

// A fresh folder, removed with everything in it when the object goes.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    // Makes a subfolder (and those above it) and answers its path.
    std::string folder(const std::string& relative) const;
    // Writes a small file and answers its path.
    std::string file(const std::string& relative) const;

  private:
    std::string path_;
};

// A test environment for printing without a print server: HOME, the
// configuration and the Windows folder in a fresh folder, no server reached.
// Register it once per program with ::testing::AddGlobalTestEnvironment.
class PrintSandbox : public ::testing::Environment {
  public:
    void SetUp() override;
    void TearDown() override;
    // The sandbox's folder (HOME is its "home").
    static const std::string& folder();
};

}  // namespace commdlgtest
