// The fixture of the main window's shell tests: the window shown with an
// inner size of 640 x 480 pixels after its first activation, every handler
// of the shell connected, the help set of the source tree as the program's
// help file, and a record of the calls that reach the later procedures and
// the menu Click handlers.
#ifndef APP_TESTS_SHELL_TEST_H
#define APP_TESTS_SHELL_TEST_H

#include <forms/comctl.h>
#include <forms/menu.h>

#include <QPoint>
#include <QWidget>
#include <string>
#include <vector>

#include "frmImaging.h"
#include "qvimage_test.h"
#include "workspace/doctable.h"

namespace qvimagetest {

class ShellTest : public QvimageTest {
  protected:
    ShellTest();
    ~ShellTest() override;

    // Handles every message waiting.
    static void pump();
    // Gives the window this inner size (twips) and lets it lay out.
    static void innerSize(float width, float height);
    // A document in a slot, in a tab of its own (the first document takes
    // the first tab), made current through a tab click.
    qvimage::DocumentRecord& open(int slot, const char* type, int16_t pages, bool readOnly = false);
    // The record of the later procedures and menu handlers run since the
    // last call, which clears it.
    std::vector<std::string> taken();
    // Records the menu's Click as "<name>_Click".
    void recordMenu(const char* name);

    static win::forms::Menu& M(const char* name, int index = -1) {
        return qvimage::frmImaging.Menu(name, index);
    }
    static win::forms::Button& B(const char* key) {
        return qvimage::frmImaging.Toolbar->Buttons(key);
    }
    // The top-level widget of that object name that is shown, or null.
    static QWidget* shownTopLevel(const char* name);
    // Closes the help window.
    static void closeHelp();
    // A control's place in pixels of its window's client area.
    static QPoint pixelsOf(float x, float y);

    std::vector<std::string> record_;
};

}  // namespace qvimagetest

#endif
