// The document workspace's fixture: the main window loaded again with the
// imaging controls and the doubles of the annotation and viewer controls
// registered, the later parts' calls recorded, a folder of fixture files
// written through the page API, and helpers that drive the controls.
#ifndef APP_TESTS_WORKSPACE_TEST_H
#define APP_TESTS_WORKSPACE_TEST_H

#include <forms/hosted.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qvimage_test.h"

namespace qvimagetest {

class WorkspaceTest : public QvimageTest {
  protected:
    // doubles: the annotation and viewer doubles are registered as well.
    explicit WorkspaceTest(bool doubles = true);
    ~WorkspaceTest() override;

    // A file in the fixture folder.
    std::string path(const std::string& name) const { return folder_ + "/" + name; }
    // Writes a document of `pages` pages through the page API in a file
    // type of the page API (0 ZWF, 1 TIFF, 5 PCX, 6 DCX, 7 BMP, 8 JPEG,
    // 9 GIF); its path.
    std::string writeDocument(const std::string& name, int fileType, int pages = 1);
    // Writes bytes into the fixture folder; its path.
    std::string writeBytes(const std::string& name, const std::string& bytes);
    // Opens a path as a new document (page 1, after the last tab).
    void open(std::string p, int16_t page = 1, int16_t keepSelection = 0);
    // The message boxes shown so far: text and title.
    std::string boxText(size_t i) const;
    std::string boxTitle(size_t i) const;

    // Members of the slot's annotation control.
    win::forms::Variant mkpGet(int slot, win::DISPID id);
    win::forms::Variant mkpCall(int slot, win::DISPID id,
                                std::initializer_list<win::forms::Variant> args);

    // Names the scriptable fake provider as the document manager (its
    // state fresh); the registration is let go at the end of the test.
    void useFakeDocumentManager();

    // The recorded calls of the later parts' procedures of these names.
    std::vector<std::string> callsOf(std::initializer_list<const char*> names) const;

    std::vector<std::string> later_;  // calls of the later parts' procedures
    std::string folder_;
};

}  // namespace qvimagetest

#endif
