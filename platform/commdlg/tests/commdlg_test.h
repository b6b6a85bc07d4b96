// Helpers of the common-dialog tests: a temporary folder with files in it.
#pragma once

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

}  // namespace commdlgtest
