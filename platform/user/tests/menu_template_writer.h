// Writes menu templates (the RT_MENU layout) for the tests and the fuzz
// seeds.
#ifndef USER_TESTS_MENU_TEMPLATE_WRITER_H
#define USER_TESTS_MENU_TEMPLATE_WRITER_H

#include <win/menu.h>

#include <string>

namespace usertest {

// A menu template: items of a level, MF_END on the last.
class Template {
  public:
    Template() { bytes_.assign(4, '\0'); }
    Template& item(win::UINT flags, win::UINT id, const char* text) {
        word(flags);
        word(id);
        bytes_ += text;
        bytes_ += '\0';
        return *this;
    }
    Template& popup(win::UINT flags, const char* text) {
        word(flags | win::MF_POPUP);
        bytes_ += text;
        bytes_ += '\0';
        return *this;
    }
    const std::string& bytes() const { return bytes_; }

  private:
    void word(win::UINT w) {
        bytes_ += char(w & 0xFF);
        bytes_ += char(w >> 8);
    }
    std::string bytes_;
};

// A right-click menu of the viewer's shape: one popup of 11 items.
inline std::string viewerMenu() {
    Template t;
    t.popup(win::MF_END, "Popup")
        .item(0, 1010, "&Find...")
        .item(0, 0, "")
        .item(0, 1096, "&Copy")
        .item(0, 0, "")
        .popup(0, "&Tool")
        .item(0, 6201, "&Select")
        .item(0, 6202, "&Hand")
        .item(0, 6203, "Zoom &In")
        .item(win::MF_END, 6204, "Zoom &Out")
        .popup(0, "&Zoom")
        .item(0, 1081, "5%")
        .item(win::MF_END, 1089, "400%")
        .popup(0, "&View")
        .item(0, 1050, "Fit &Width")
        .item(win::MF_END, 1051, "Fit &Height")
        .item(0, 0, "")
        .item(0, 1020, "Goto &Bookmark")
        .item(0, 0, "")
        .item(win::MF_END, 1060, "&About...");
    return t.bytes();
}

}  // namespace usertest

#endif
