// A font configuration of its own for a test.
#include <fontconfig/fontconfig.h>
#include <qvtest/private_font_config.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace qvtest {

namespace fs = std::filesystem;

namespace {

// One selectable family: its flag in the constructor's mask, the system folder it comes from and
// the file extension to pick there.
struct FontSet {
    unsigned bit;
    const char* folder;
    const char* extension;
};
constexpr FontSet kSets[] = {
    {PrivateFontConfig::Liberation, "/usr/share/fonts/truetype/liberation2", ".ttf"},
    {PrivateFontConfig::DejaVu, "/usr/share/fonts/truetype/dejavu", ".ttf"},
    {PrivateFontConfig::UrwCff, "/usr/share/fonts/opentype/urw-base35", ".otf"},
    {PrivateFontConfig::UrwType1, "/usr/share/fonts/type1/urw-base35", ".t1"},
};

}  // namespace

// The order matters: the folder is filled and the configuration written before the variable names
// it, and fontconfig is reloaded last so that it reads the new file.
PrivateFontConfig::PrivateFontConfig(unsigned fonts) {
    std::string base = fs::temp_directory_path() / "qvfonts-XXXXXX";
    // mkdtemp replaces the X's in place, so base holds the real folder name afterwards.
    if (mkdtemp(base.data()) == nullptr) throw std::runtime_error("cannot make " + base);
    folder_ = base;
    fs::create_directory(folder_ + "/fonts");
    fs::create_directory(folder_ + "/cache");
    for (const FontSet& set : kSets) {
        if ((fonts & set.bit) == 0) continue;
        int linked = 0;
        std::error_code ec;
        // With the error code overload a folder that is not there gives an empty loop instead of
        // an exception, and linked stays 0.
        for (const fs::directory_entry& e : fs::directory_iterator(set.folder, ec)) {
            if (e.path().extension() != set.extension) continue;
            fs::create_symlink(e.path(), folder_ + "/fonts/" + e.path().filename().string(), ec);
            if (!ec) ++linked;
        }
        // One linked file is enough for a family. A requested family without any clears ok_ but
        // does not throw, so the test can decide what to do.
        if (linked == 0) ok_ = false;
    }
    const std::string conf = folder_ + "/fonts.conf";
    {
        // The inner block closes the stream, so the file is complete before fontconfig loads it.
        std::ofstream out(conf, std::ios::trunc);
        out << "<?xml version=\"1.0\"?>\n"
            << "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
            << "<fontconfig>\n"
            << "  <dir>" << folder_ << "/fonts</dir>\n"
            << "  <cachedir>" << folder_ << "/cache</cachedir>\n"
            << "</fontconfig>\n";
    }
    if (const char* old = std::getenv("FONTCONFIG_FILE")) {
        oldValue_ = old;
        hadValue_ = true;
    }
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    if (!FcInitReinitialize()) ok_ = false;
}

// The variable goes back first, so the reload picks up the earlier configuration; the folder is
// deleted only after fontconfig has let go of it.
PrivateFontConfig::~PrivateFontConfig() {
    if (hadValue_)
        setenv("FONTCONFIG_FILE", oldValue_.c_str(), 1);
    else
        unsetenv("FONTCONFIG_FILE");
    FcInitReinitialize();
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

// The name is the plain file name, with its extension. The result is empty when there is no such
// link or its target is gone.
std::string PrivateFontConfig::fontFile(const std::string& name) const {
    const std::string path = folder_ + "/fonts/" + name;
    std::error_code ec;
    return fs::exists(path, ec) ? path : std::string();
}

}  // namespace qvtest
