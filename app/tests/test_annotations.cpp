// The annotation layer of pages the program draws: the sidecar read at
// open, the button objects and the events of the layer's controls.
#include <forms/controlarray.h>
#include <forms/runtime.h>

#include <fstream>

#include "doubles/doubles.h"
#include "frmImaging.h"
#include "frmImaging_tabs.h"
#include "frmMKP.h"
#include "later_calls.h"
#include "workspace/doctable.h"
#include "workspace_test.h"

namespace {

using namespace qvimage;
using namespace win::forms;

constexpr int kZwf = 0, kJpeg = 8, kBmp = 7;

// Tests that put a sidecar beside a document, open the document and look at the layer through the
// control double. Slots are filled in the order of opening, so the first document is in slot 1.
class AnnotationTest : public qvimagetest::WorkspaceTest {
  protected:
    // A sidecar of the double's test form.
    void writeLayer(const std::string& file, const std::string& objects) {
        // Each line of objects holds an object code, an id, a lock, a number and a text: "14 2 0 7
        // Info" is code 14, id 2, lock 0, number 7 and the text Info. The stream is a temporary,
        // so the file is written and closed before the document is opened.
        std::ofstream(file) << "MKPTEST\n" << objects;
    }
    void click(int slot, long id) { mkpCall(slot, qvdoubles::kMkpClick, {id}); }
    // Raises an event of the layer in the given slot, whichever document is current, with the
    // object's code and id.
    void fire(int slot, long event, short code, long id) {
        mkpCall(slot, qvdoubles::kMkpFire, {event, code, id});
    }
};

// The count takes in hidden objects and the drawn count does not: of the four, object 4 with lock
// 99 is left out, which gives 4 and 3.
TEST_F(AnnotationTest, TheSidecarIsReadWithItsHiddenObjects) {
    const std::string zwf = writeDocument("scan.zwf", kZwf);
    writeLayer(path("scan.mkp"),
               "2 1 0 0 first note\n5 2 0 0 \n14 3 0 0 Get\n2 4 99 0 /somewhere/else.zwf\n");
    open(zwf);
    ASSERT_EQ(CurrentDocument, 1);
    EXPECT_EQ(DocumentTable[1].AnnotationCount, 4);
    EXPECT_EQ(mkpGet(1, qvdoubles::kMkpDrawnCount).ToLong(), 3);
    EXPECT_FALSE(mkpCall(1, qvdoubles::kMkpDrawn, {4L}).ToBool()) << "the lock-99 text is hidden";
    EXPECT_TRUE(mkpCall(1, qvdoubles::kMkpDrawn, {1L}).ToBool());
    EXPECT_EQ(DocumentTable[1].Modified, 0) << "enumerating changes nothing";
    // The hidden monitor form keeps the name of the last event, which shows that reading the layer
    // raised events even though the document stays unmodified.
    EXPECT_EQ(frmMKP.lblEvent->Caption(), "Enumerate");
    EXPECT_FALSE(frmMKP.Visible());
}

// The four-letter type jpeg leads to the ending jmkp in place of mkp. Both files are there with
// different numbers of objects, so a count of 1 tells which was read.
TEST_F(AnnotationTest, TheSidecarsNameFollowsTheTypesLength) {
    const std::string jpeg = writeDocument("Pic.jpeg", kJpeg);
    writeLayer(path("Pic.jmkp"), "2 1 0 0 on the jpeg\n");
    writeLayer(path("Pic.mkp"), "2 1 0 0 a\n2 2 0 0 b\n");
    open(jpeg);
    EXPECT_EQ(DocumentTable[1].AnnotationCount, 1);
}

// The sidecar lacks the heading line of the test form, so it cannot be read. The document must
// still open without a message box, with an empty layer tied to the picture control of its own
// slot and the error code back at 0.
TEST_F(AnnotationTest, AnUnreadableSidecarGivesAFreshLayer) {
    const std::string bmp = writeDocument("broken.bmp", kBmp);
    std::ofstream(path("broken.mkp")) << "\x01\x02 not a layer";
    open(bmp);
    ASSERT_EQ(CurrentDocument, 1);
    EXPECT_TRUE(ui_.boxes().empty());
    EXPECT_EQ(DocumentTable[1].AnnotationCount, 0);
    EXPECT_EQ(mkpGet(1, kMkpHwndRedline).ToLong(), long((*frmImaging.picEdit)(1).hWnd().value));
    EXPECT_EQ(mkpGet(1, kMkpMode).ToLong(), 2);
    EXPECT_EQ(mkpGet(1, kMkpErrCode).ToLong(), 0) << "a layer exists again";
}

// Both pictures would share Pic.mkp by their base name. The one with a sidecar under its full file
// name, Pic.jpg.mkp, uses that; the other falls back to the shared one. The counts 2 and 1 tell
// them apart.
TEST_F(AnnotationTest, SiblingsDoNotShareALayer) {
    const std::string bmp = writeDocument("Pic.bmp", kBmp);
    const std::string jpg = writeDocument("Pic.jpg", kJpeg);
    writeLayer(path("Pic.mkp"), "2 1 0 0 shared\n");
    writeLayer(path("Pic.jpg.mkp"), "2 1 0 0 own\n2 2 0 0 own too\n");
    open(bmp);
    open(jpg);
    EXPECT_EQ(DocumentTable[1].AnnotationCount, 1) << "no own layer yet: the shared one";
    EXPECT_EQ(DocumentTable[2].AnnotationCount, 2);
}

// The first click on the Get button adds a hidden text, so the count goes from 2 to 3 while 2 stay
// drawn, and the button's own text changes. Only the second click shows a box, with the document's
// path. The order of the clicks therefore matters.
TEST_F(AnnotationTest, ButtonObjects) {
    const std::string zwf = writeDocument("form.zwf", kZwf);
    writeLayer(path("form.mkp"), "14 1 0 0 Get\n14 2 0 7 Info\n");
    open(zwf);
    ASSERT_EQ(DocumentTable[1].AnnotationCount, 2);
    click(1, 1);
    EXPECT_EQ(DocumentTable[1].Modified, -1);
    EXPECT_EQ(DocumentTable[1].AnnotationCount, 3) << "the hidden text was created";
    EXPECT_EQ(mkpGet(1, qvdoubles::kMkpDrawnCount).ToLong(), 2);
    // Setting the object id chooses the object whose text the next line reads.
    CallByDispId(Mkp(1), kMkpObjectID, vbLet, {1L});
    EXPECT_EQ(mkpGet(1, kMkpText).ToString(), "Show Filename");
    EXPECT_TRUE(ui_.boxes().empty());
    click(1, 1);
    ASSERT_EQ(ui_.boxes().size(), 1u);
    EXPECT_EQ(boxText(0), zwf);
    EXPECT_EQ(boxTitle(0), App.Title());
    click(1, 2);
    ASSERT_EQ(ui_.boxes().size(), 2u);
    // The box joins the object's text and the number from its sidecar line.
    EXPECT_EQ(boxText(1), "Info / 7");
    EXPECT_EQ(frmMKP.lblEvent->Caption(), "Activate");
    EXPECT_EQ(frmMKP.lblObjCode->Caption(), "14");
    EXPECT_EQ(frmMKP.lblObjID->Caption(), "2");
}

// The events are fired on slot 2 while document 1 is current. Create and Delete must change the
// count of slot 2 alone, whereas Modify is expected to mark the current document.
TEST_F(AnnotationTest, EventsCountOnTheirOwnSlot) {
    open(writeDocument("one.bmp", kBmp));
    open(writeDocument("two.bmp", kBmp));
    // Opening the second document made it current, so the first has to be chosen again for the two
    // slots to differ.
    frmImaging.TabStrip->Tabs(1).SetSelected(true);
    ActivateTab();
    ASSERT_EQ(CurrentDocument, 1);
    fire(2, 1, 5, 10);  // Create
    EXPECT_EQ(DocumentTable[2].AnnotationCount, 1);
    EXPECT_EQ(DocumentTable[2].Modified, -1);
    EXPECT_EQ(DocumentTable[1].Modified, 0);
    fire(2, 2, 5, 10);  // Delete
    EXPECT_EQ(DocumentTable[2].AnnotationCount, 0);
    EXPECT_EQ(DocumentTable[1].AnnotationCount, 0);
    struct Row {
        long event;
        const char* monitor;
        bool modifiesCurrent;
    };
    const Row rows[] = {{5, "Enter", false},     {6, "Leave", false},  {7, "Button Down", false},
                        {9, "Button Up", false}, {25, "Modify", true}, {28, "Pre Create", false}};
    for (const Row& r : rows) {
        // Cleared for each row, or the mark left by Modify would still be there when Pre Create is
        // checked.
        DocumentTable[1].Modified = 0;
        fire(2, r.event, 3, 11);
        EXPECT_EQ(frmMKP.lblEvent->Caption(), r.monitor);
        EXPECT_EQ(frmMKP.lblObjCode->Caption(), "3");
        EXPECT_EQ(DocumentTable[1].Modified, r.modifiesCurrent ? -1 : 0) << r.monitor;
    }
    fire(2, 13, 0, 0);  // ToolbarClose
    // Closing the toolbar is seen only through the recorded call, the last one in the list.
    EXPECT_EQ(later_.back(), "HideAnnotationTools()");
}

}  // namespace
