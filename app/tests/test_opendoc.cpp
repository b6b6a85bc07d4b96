// Opening documents: slots and tabs, pages, read-only documents, the
// refusals and the failure road, the record of a new document and the
// document manager's roads.
#include <fcntl.h>
#include <forms/controlarray.h>
#include <forms/runtime.h>
#include <linux/fs.h>
#include <pagewrap/korvanta.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "doubles/doubles.h"
#include "fake_state.h"
#include "frmImaging.h"
#include "frmImaging_menus.h"
#include "frmImaging_tabs.h"
#include "frmMKP.h"
#include "langtext.h"
#include "later_calls.h"
#include "settings.h"
#include "workspace/doctable.h"
#include "workspace/odmareg.h"
#include "workspace/opendoc.h"
#include "workspace_test.h"

namespace {

using namespace qvimage;
using namespace win::forms;

// Format numbers for writeDocument, which makes the test files.
constexpr int kZwf = 0, kTiff = 1, kPcx = 5, kDcx = 6, kBmp = 7, kJpeg = 8, kGif = 9;

// Keeps apart the two ways to reach a document: tabs() goes by position in the tab strip, doc() by
// slot in DocumentTable. The two drift apart once a document is closed.
class OpenDocumentTest : public qvimagetest::WorkspaceTest {
  protected:
    Tabs& tabs() { return frmImaging.TabStrip->Tabs(); }
    Tab& tabs(int i) { return frmImaging.TabStrip->Tabs(i); }
    // at() throws on a slot outside the table, so a wrong number fails the test and does not read
    // stray memory.
    DocumentRecord& doc(int slot) { return DocumentTable.at(size_t(slot)); }
};

TEST_F(OpenDocumentTest, SlotsAndTabs) {
    const std::string a = writeDocument("a.bmp", kBmp), b = writeDocument("b.bmp", kBmp),
                      c = writeDocument("c.bmp", kBmp), d = writeDocument("d.bmp", kBmp);
    open(a);
    ASSERT_EQ(tabs().Count(), 1) << "the empty tab is reused";
    EXPECT_EQ(tabs(1).Tag(), "1");
    EXPECT_EQ(tabs(1).Key(), "ImgInfo1");
    EXPECT_EQ(tabs(1).Caption(), "a.bmp");
    EXPECT_EQ(tabs(1).ToolTipText(), a);
    EXPECT_EQ(CurrentDocument, 1);
    open(b);
    open(c);
    ASSERT_EQ(tabs().Count(), 3);
    EXPECT_EQ(CurrentDocument, 3);
    // Frees slot 1 and moves the other two tabs to positions 1 and 2. The next document must take
    // the lowest free slot but the last position.
    RemoveDocumentTab(1, 1);
    open(d);
    ASSERT_EQ(tabs().Count(), 3);
    // The tag carries the slot: the tab at position 3 belongs to slot 1.
    EXPECT_EQ(tabs(3).Tag(), "1");
    EXPECT_EQ(tabs(3).Key(), "ImgInfo1");
    EXPECT_EQ(tabs(3).Caption(), "d.bmp");
    EXPECT_TRUE(tabs(3).Selected());
    // CurrentDocument is a slot number, so it is 1 although the third tab is selected.
    EXPECT_EQ(CurrentDocument, 1);
    EXPECT_EQ(GetDocumentPath(1), d);
    EXPECT_EQ(Screen.MousePointer(), 0);
}

TEST_F(OpenDocumentTest, FifteenTabsRefuseANewDocumentButNotAReplacement) {
    // Brings the strip to its limit. No box may have appeared so far, so the refusal below belongs
    // to the extra file alone.
    for (int i = 1; i <= kMaxDocuments; ++i)
        open(writeDocument("p" + std::to_string(i) + ".pcx", kPcx));
    ASSERT_EQ(tabs().Count(), kMaxDocuments);
    ASSERT_TRUE(ui_.boxes().empty());
    open(writeDocument("one-more.pcx", kPcx));
    ASSERT_EQ(ui_.boxes().size(), 1u);
    EXPECT_EQ(boxText(0), "Cannot create any more tabs.  Please close a tab first.");
    EXPECT_EQ(boxTitle(0), LoadLangString(904));
    EXPECT_EQ(ui_.boxes()[0].request.icon, 0x40u);
    EXPECT_EQ(tabs().Count(), kMaxDocuments);
    EXPECT_EQ(Screen.MousePointer(), 0);

    // The handles of the page on show are released by hand first, because opening in place puts
    // new ones into the same record.
    DocumentRecord& current = CurrentRecord();
    CloseZPFile(current.FileHandle);
    DeletePage(&current.PageHandle);
    // A copy is needed because OpenDocument takes a string it may change.
    std::string again = GetDocumentPath(CurrentDocument);
    // The -1 in fourth place asks for a replacement in the current tab. No new tab is needed, so
    // the limit does not apply.
    OpenDocument(again, 1, 0, -1, 0, 0);
    // This is still the one box from the refusal above.
    EXPECT_EQ(ui_.boxes().size(), 1u);
    EXPECT_NE(current.PageHandle, 0);
    EXPECT_EQ(tabs().Count(), kMaxDocuments);
}

TEST_F(OpenDocumentTest, TheAskedPageOfATiff) {
    const std::string tif = writeDocument("five.tif", kTiff, 5);
    // Pairs of the page asked for and the page shown. 0 and 9 lie outside 1 to 5 and lead to the
    // last page, while 2 is taken as it is.
    const std::pair<int16_t, int16_t> rows[] = {{0, 5}, {9, 5}, {2, 2}};
    int slot = 0;
    for (auto [asked, shown] : rows) {
        // Opening the same file again does not return to its tab. Each round takes a new slot,
        // which is why slot counts up with the rows.
        open(tif, asked);
        ++slot;
        ASSERT_EQ(CurrentDocument, slot) << asked;
        EXPECT_EQ(doc(slot).PageCount, 5);
        EXPECT_EQ(doc(slot).CurrentPage, shown) << asked;
        // The page is read from the control as well, so the record and the view cannot disagree
        // unnoticed.
        EXPECT_EQ(CallByDispId((*frmImaging.ImgEdit)(slot), kImgEditPage, vbGet).ToLong(), shown);
        EXPECT_EQ(doc(slot).DisplayMode, Settings.DisplayFormat);
    }
    EXPECT_TRUE(ui_.boxes().empty());
}

TEST_F(OpenDocumentTest, ReadOnlyDocuments) {
    const std::string zwf = writeDocument("locked.zwf", kZwf, 2);
    // The write bits go before the open, since the record's ReadOnly is set while the document
    // opens. The flags here use -1 for true and 0 for false.
    ASSERT_EQ(chmod(zwf.c_str(), 0444), 0);
    open(zwf);
    ASSERT_EQ(CurrentDocument, 1);
    EXPECT_EQ(doc(1).ReadOnly, -1);
    EXPECT_FALSE(frmImaging.Menu("mnuSave").Enabled());

    const std::string gif = writeDocument("pic.gif", kGif);
    open(gif);
    EXPECT_EQ(doc(2).ReadOnly, -1) << "a GIF is always read-only";
    const std::string dsq = writeBytes("book.dsq", "DSQTEST 4 612 792\n");
    open(dsq, 0);
    ASSERT_EQ(CurrentDocument, 3);
    EXPECT_EQ(doc(3).ReadOnly, -1) << "a DSQ is always read-only";
    EXPECT_EQ(doc(3).PageCount, 4);
    EXPECT_EQ(doc(3).CurrentPage, 4);
    // The viewer counts pages from 0 and the record from 1, so page 4 of the record is 3 here.
    EXPECT_EQ(CallByDispId((*frmImaging.DsqEdit)(3), kDsqCurrentPage, vbGet).ToLong(), 3);
    // The DSQ views are placed as they are made: the page viewer fills the
    // edit area, the other shows thumbnails.
    const PictureBox& area = *frmImaging.EditContainer;
    EXPECT_EQ((*frmImaging.DsqEdit)(3).Width(), area.ScaleWidth());
    EXPECT_EQ((*frmImaging.DsqEdit)(3).Height(), area.ScaleHeight());
    EXPECT_EQ(CallByDispId((*frmImaging.DsqThumb)(3), kDsqViewStyle, vbGet).ToLong(), 1);

    const std::string bmp = writeDocument("plain.bmp", kBmp);
    open(bmp);
    // The writable file comes last, to show that the Save command is enabled again after the
    // read-only documents.
    EXPECT_EQ(doc(4).ReadOnly, 0);
    EXPECT_TRUE(frmImaging.Menu("mnuSave").Enabled());
}

TEST_F(OpenDocumentTest, TheEditMenuOfAnOpenDsqAsksTheViewer) {
    open(writeBytes("find.dsq", "DSQTEST 2 612 792\n"));
    ASSERT_EQ(CurrentDocument, 1);
    // The double is told which commands to report as enabled. This has to happen before the click,
    // because the menu items are set as the Edit menu opens.
    CallByDispId((*frmImaging.DsqEdit)(1), qvdoubles::kDsqEnabled, vbLet, {"19 13"});
    frmImaging.Menu("mnuEdit").Click(-1);
    EXPECT_TRUE(frmImaging.Menu("mnuCopy").Enabled());
    EXPECT_TRUE(frmImaging.Menu("mnuFindPrev").Enabled());
    EXPECT_FALSE(frmImaging.Menu("mnuFindNext").Enabled());
    EXPECT_FALSE(frmImaging.Menu("mnuGotoBook").Enabled());
}

// Sets or clears the immutable mark of a file (the superuser only).
void setImmutable(const std::string& file, bool on) {
    // Reading is enough to change the flags, and an immutable file could not be opened for writing
    // when the mark has to come off.
    const int fd = ::open(file.c_str(), O_RDONLY);
    // Failures are passed over here and in the calls below. The caller finds out by trying a
    // read/write open itself.
    if (fd < 0) return;
    int flags = 0;
    // The flags are read first so that only the immutable bit changes and the others are written
    // back as they were.
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd);
}

TEST_F(OpenDocumentTest, AReadWriteOpenRefusedFallsBackToReadOnly) {
    const std::string zwf = writeDocument("refusing.zwf", kZwf);
    // Writable by its mode bits, yet refused: a group write bit alone keeps
    // out its owner, and for the superuser the file is made immutable.
    ASSERT_EQ(chmod(zwf.c_str(), 0464), 0);
    // Takes the mark off on every way out, including a failed ASSERT or the skip below. An
    // immutable file cannot be deleted, so a mark left behind would keep the test folder from
    // being removed.
    struct Unmark {
        std::string file;
        ~Unmark() { setImmutable(file, false); }
    } unmark{zwf};
    // Mode bits do not stop the superuser, so only the immutable mark can refuse the open there.
    // On a file system without such flags nothing happens, and the probe notices.
    if (geteuid() == 0) setImmutable(zwf, true);
    // Tries the very open that must fail. If it succeeds, the test would prove nothing, so it is
    // skipped.
    const int probe = ::open(zwf.c_str(), O_RDWR);
    if (probe >= 0) {
        ::close(probe);
        GTEST_SKIP() << "no way to refuse a read/write open here";
    }
    open(zwf);
    ASSERT_EQ(CurrentDocument, 1);
    EXPECT_EQ(doc(1).ReadOnly, -1);
    // The page is loaded all the same: the second, read-only open happens without a message.
    EXPECT_NE(doc(1).PageHandle, 0);
    EXPECT_FALSE(frmImaging.Menu("mnuSave").Enabled());
    EXPECT_TRUE(ui_.boxes().empty());
}

TEST_F(OpenDocumentTest, TheRecordOfANewDcx) {
    // Both settings are changed before the open because the new record takes its values from them:
    // FitTo becomes FitMode 2 and DisplayFormat becomes DisplayMode 3.
    Settings.FitTo = 2;
    Settings.DisplayFormat = 3;
    const std::string dcx = writeDocument("three.dcx", kDcx, 3);
    open(dcx, 2);
    const DocumentRecord& d = doc(1);
    EXPECT_EQ(d.InUse, -1);
    EXPECT_EQ(d.Directory, folder_);
    EXPECT_EQ(d.FileName, "three.dcx");
    EXPECT_EQ(d.FileType, "DCX");
    EXPECT_EQ(d.OdmaDocId, "");
    EXPECT_EQ(d.FitMode, 2);
    EXPECT_EQ(d.ToolState, 100);
    EXPECT_EQ(d.HasSelection, 0);
    EXPECT_EQ(d.Modified, 0);
    EXPECT_EQ(d.SegmentNumber, 1);
    EXPECT_EQ(d.UndoPageHandle, 0);
    EXPECT_EQ(d.RedoPageHandle, 0);
    EXPECT_GT(d.Zoom, 0.0f) << "the tab's first layout fits the page";
    EXPECT_EQ(d.PageCount, 3);
    EXPECT_EQ(d.DisplayMode, 3);
    EXPECT_EQ(d.CurrentPage, 2);
    EXPECT_EQ(d.ReadOnly, 0);
    EXPECT_NE(d.FileHandle, 0);
    ASSERT_NE(d.PageHandle, 0);
    TyPageInfo info{};
    info.size = sizeof info;
    // Asks the page itself for its size; the copy in the record must then give the same width.
    ASSERT_EQ(GetPageInfo(d.PageHandle, &info), 0);
    EXPECT_EQ(info.width, 130) << "page 2 is shown";
    EXPECT_EQ(d.PageInfo.width, 130);
    EXPECT_EQ(d.PageInfo.height, 90);
    EXPECT_TRUE(frmImaging.ImgThumb->Exists(1));
    EXPECT_TRUE(frmImaging.picEdit->Exists(1));
    // The annotation control of the slot draws on the picture box of the same slot, tied to it by
    // window handle.
    EXPECT_EQ(mkpGet(1, kMkpHwndRedline).ToLong(), long((*frmImaging.picEdit)(1).hWnd().value));
    EXPECT_EQ(mkpGet(1, kMkpMode).ToLong(), 2);
}

// With a scanner present the type decides what a missing file leads to: a GIF or a JPG is
// reported, while a TIF leads to an offer to create it.
TEST_F(OpenDocumentTest, MissingEmptyAndUnknownFiles) {
    Settings.ScannerPresent = -1;
    Settings.ScanMode = 2;
    const std::string missingGif = path("gone.gif");
    open(missingGif);
    const std::string emptyGif = writeBytes("empty.gif", "");
    open(emptyGif);
    // This file does not exist either, yet the message is about its type, so the type is checked
    // before the file is looked for.
    open("a.xyz");
    const std::string missingJpg = path("gone.jpg");  // JPG needs the enhanced scan mode
    open(missingJpg);
    ASSERT_EQ(ui_.boxes().size(), 4u);
    EXPECT_EQ(boxText(0), "Could not find " + missingGif);
    EXPECT_EQ(boxTitle(0), LoadLangString(923));
    EXPECT_EQ(boxText(1), "Unrecognized image format in " + emptyGif);
    EXPECT_EQ(boxTitle(1), LoadLangString(924));
    EXPECT_EQ(boxText(2), "'a.xyz' is not a supported image file.");
    EXPECT_EQ(boxTitle(2), LoadLangString(907));
    EXPECT_EQ(boxText(3), "Could not find " + missingJpg);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(ui_.boxes()[i].request.icon, 0x30u) << i;

    const std::string missingTif = path("new.tif");
    // The answer must be queued before the open, which asks its question while it runs.
    ui_.pressButton(vbYes);
    open(missingTif);
    ASSERT_EQ(ui_.boxes().size(), 5u);
    EXPECT_EQ(boxText(4), missingTif + " could not be found.  Do you wish to create it?");
    EXPECT_EQ(boxTitle(4), LoadLangString(915));
    // later_ holds the calls as text, so the test sees that the scan dialog was asked for, and
    // with what, without any scanning.
    EXPECT_EQ(later_.back(), "ShowScanDialog(" + missingTif + ",1,-1,1)");
    EXPECT_EQ(tabs().Count(), 1);
    // Asking for a scan opens nothing yet: the single tab keeps the tag "0" of an empty one and no
    // document is current.
    EXPECT_EQ(tabs(1).Tag(), "0");
    EXPECT_EQ(CurrentDocument, 0);
    EXPECT_EQ(Screen.MousePointer(), 0);
}

TEST_F(OpenDocumentTest, CreatingMissingFilesByScanning) {
    Settings.ScannerPresent = -1;
    Settings.ScanMode = 1;
    // An empty file, or creating without asking, goes straight to scanning.
    const std::string empty = writeBytes("empty.zwf", "");
    // An empty file of a type that scanning can make counts as one still to be filled. The empty
    // GIF in the test above was reported as unrecognised.
    open(empty);
    EXPECT_TRUE(ui_.boxes().empty());
    EXPECT_EQ(later_.back(), "ShowScanDialog(" + empty + ",1,-1,1)");
    std::string missing = path("new.pcx");
    // The -1 in last place means create without asking, so no question comes before the scan
    // dialog.
    OpenDocument(missing, 1, 0, 0, 0, -1);
    EXPECT_TRUE(ui_.boxes().empty());
    EXPECT_EQ(later_.back(), "ShowScanDialog(" + missing + ",1,-1,1)");
    // A type that scanning cannot make, without asking: text 1008.
    std::string gif = path("new.gif");
    // The same argument does not help a GIF: no file is made, and the refusal is said once.
    OpenDocument(gif, 1, 0, 0, 0, -1);
    ASSERT_EQ(ui_.boxes().size(), 1u);
    EXPECT_EQ(boxText(0), LoadLangString(1008));
    EXPECT_EQ(boxTitle(0), LoadLangString(906));
    // Declined while replacing: the tab's document is closed.
    open(writeDocument("kept.bmp", kBmp));
    // Drops the calls recorded so far, so that the list below holds only what the replacement
    // caused.
    later_.clear();
    std::string gone = path("gone.tif");
    ui_.pressButton(vbNo);
    OpenDocument(gone, 1, 1, -1, 0, 0);
    // Both names are filtered for, so the single entry also shows that no scan was asked for after
    // No.
    EXPECT_EQ(callsOf({"CloseDocument", "ShowScanDialog"}),
              (std::vector<std::string>{"CloseDocument(1,-1,0,-1)"}));
}

TEST_F(OpenDocumentTest, ReopeningInPlace) {
    const std::string tif = writeDocument("grow.tif", kTiff, 2);
    open(tif, 2);
    const std::string bmp = writeDocument("same.bmp", kBmp);
    open(bmp);
    ASSERT_EQ(CurrentDocument, 2);
    DocumentRecord& d = doc(2);
    // Releases the old file and page, since an open in place fills in new handles.
    CloseZPFile(d.FileHandle);
    DeletePage(&d.PageHandle);
    // Planted as a marker: a record set up afresh would have 0 here, as the new DCX record shows.
    d.Modified = -1;
    later_.clear();
    (*frmImaging.picEdit)(2).SetMousePointer(vbDefault);
    std::string again = bmp;
    OpenDocument(again, 1, 0, -1, 0, 0);
    EXPECT_EQ(tabs().Count(), 2);
    EXPECT_EQ(d.Modified, -1) << "the record is not set up again";
    EXPECT_NE(d.PageHandle, 0);
    EXPECT_TRUE(callsOf({"GoToPage"}).empty()) << "a BMP is shown again through the tab";
    EXPECT_EQ((*frmImaging.picEdit)(2).MousePointer(), vbCrosshair) << "its tool is set again";

    // An open in place works on the current document, so slot 1 has to be made current before its
    // file is opened again.
    frmImaging.TabStrip->Tabs(1).SetSelected(true);
    ActivateTab();
    ASSERT_EQ(CurrentDocument, 1);
    later_.clear();
    // The file grows from two pages to four under the same name. Page 3 exists only in the new
    // version, so the old page count would not allow it.
    writeDocument("grow.tif", kTiff, 4);
    std::string tifAgain = tif;
    OpenDocument(tifAgain, 3, 0, -1, 0, 0);
    EXPECT_EQ(doc(1).PageCount, 4) << "counted again";
    EXPECT_EQ(doc(1).CurrentPage, 3);
    // The whole list is compared: a TIF is shown again by going to the page, unlike the BMP above,
    // and nothing else is called.
    EXPECT_EQ(later_, (std::vector<std::string>{"GoToPage(3)"}));
}

TEST_F(OpenDocumentTest, AnUnreadableFileLeavesNothingBehind) {
    // A good document comes first, so that the failures below have a tab and a current document to
    // return to.
    open(writeDocument("good.jpg", kJpeg));
    const std::string bad = writeBytes("bad.bmp", "\x42\x4d\x13\x99\x07\xfe\x00\x21\x5a\xc3");
    open(bad);
    ASSERT_EQ(ui_.boxes().size(), 1u);
    EXPECT_EQ(boxText(0), "Unrecognized image format in " + bad);
    EXPECT_EQ(boxTitle(0), LoadLangString(931));
    EXPECT_EQ(ui_.boxes()[0].request.icon, 0u);
    // The failed document had been given slot 2. The slot must be free again, with its tab and its
    // controls gone.
    EXPECT_EQ(doc(2).InUse, 0);
    EXPECT_EQ(tabs().Count(), 1);
    // These controls are loaded per slot, and one left behind would still be there when the slot
    // is used next.
    for (ControlArrayBase* a : std::initializer_list<ControlArrayBase*>{
             frmImaging.picEdit, frmImaging.picHScroll, frmImaging.picVScroll})
        EXPECT_FALSE(a->Exists(2)) << a->Name();
    // The annotation control must let go of the window handle of the picture box that was
    // unloaded.
    EXPECT_EQ(mkpGet(2, kMkpHwndRedline).ToLong(), 0);
    EXPECT_EQ(Screen.MousePointer(), 0);

    // A file that opens but whose page cannot be read is closed again.
    const std::string cut = writeDocument("cut.pcx", kPcx);
    // A PCX header is 128 bytes long, so 140 leaves the header whole and only 12 bytes of image
    // data. The file opens and the page fails.
    ASSERT_EQ(truncate(cut.c_str(), 140), 0);
    open(cut);
    ASSERT_EQ(ui_.boxes().size(), 2u);
    EXPECT_EQ(boxText(1), "Unrecognized image format in " + cut);
    ASSERT_NE(doc(2).FileHandle, 0) << "the file opened";
    // The record still holds the old handle number. Closing it once more gives error 9, which
    // shows that the failed open had already closed it.
    EXPECT_EQ(CloseZPFile(doc(2).FileHandle), 9) << "closed already";
    EXPECT_EQ(doc(2).PageHandle, 0);
    EXPECT_EQ(doc(2).InUse, 0);

    // A TIF that the imaging controls cannot read takes the same road.
    const std::string badTif = writeBytes("bad.tif", "II*\x00garbage!");
    open(badTif);
    ASSERT_EQ(ui_.boxes().size(), 3u);
    EXPECT_EQ(boxText(2), "Unrecognized image format in " + badTif);
    EXPECT_FALSE(frmImaging.ImgEdit->Exists(2));
    EXPECT_FALSE(frmImaging.ImgThumb->Exists(2));
    EXPECT_EQ(tabs().Count(), 1);
    // After three failures in slot 2 the first document is still the current one.
    EXPECT_EQ(CurrentDocument, 1);
}

TEST_F(OpenDocumentTest, CaptionsOfUntitledDocuments) {
    // A name of this form is treated as a temporary file, so both the caption and the tool tip
    // show "Untitled1" and hide the real name.
    open(writeDocument("~A1B2C3D4.bmp", kBmp));
    EXPECT_EQ(tabs(1).Caption(), "Untitled1");
    EXPECT_EQ(tabs(1).ToolTipText(), "Untitled1");
}

// Until the annotation and viewer controls exist, a page the program draws
// opens without a layer and a DSQ document fails to open.
class WithoutControlsTest : public qvimagetest::WorkspaceTest {
  protected:
    // The false leaves out the annotation and viewer controls that the other tests in these files
    // work with.
    WithoutControlsTest() : WorkspaceTest(false) {}
};

TEST_F(WithoutControlsTest, PagesOpenAndDsqFails) {
    const std::string zwf = writeDocument("plain.zwf", kZwf, 2);
    // The annotation file lies beside the page and holds a note, so a count of 0 below comes from
    // the absent control and not from an absent file. The temporary stream is closed at the end of
    // the statement, before the open.
    std::ofstream(path("plain.mkp")) << "MKPTEST\n2 1 0 0 note\n";
    open(zwf);
    ASSERT_EQ(CurrentDocument, 1);
    EXPECT_EQ(DocumentTable[1].PageCount, 2);
    EXPECT_EQ(DocumentTable[1].AnnotationCount, 0);
    EXPECT_NE(DocumentTable[1].PageHandle, 0);
    EXPECT_TRUE(ui_.boxes().empty());
    const std::string dsq = writeBytes("book.dsq", "DSQTEST 4 612 792\n");
    open(dsq);
    ASSERT_EQ(ui_.boxes().size(), 1u);
    EXPECT_EQ(boxText(0), "Unrecognized image format in " + dsq);
    EXPECT_EQ(boxTitle(0), LoadLangString(931));
    // Slot 2 was tried for the DSQ, and neither of its two views may be left loaded.
    EXPECT_FALSE(frmImaging.DsqEdit->Exists(2));
    EXPECT_FALSE(frmImaging.DsqThumb->Exists(2));
    EXPECT_EQ(frmImaging.TabStrip->Tabs().Count(), 1);
    EXPECT_EQ(CurrentDocument, 1);
}

// ---- the document manager --------------------------------------------------

class OdmaOpenTest : public OpenDocumentTest {
  protected:
    // The fake manager is set up here, but registering with it is left to each test or to the open
    // itself.
    OdmaOpenTest() { useFakeDocumentManager(); }
};

TEST_F(OdmaOpenTest, APathWithAnIdentifierKeepsIt) {
    const std::string bmp = writeDocument("lib.bmp", kBmp);
    // The path and the identifier are split at the space: the file is read from the path, and the
    // caption and tool tip show that the document is managed.
    open(bmp + " ::ODMA\\DMS\\42");
    ASSERT_EQ(CurrentDocument, 1);
    EXPECT_EQ(doc(1).OdmaDocId, "::ODMA\\DMS\\42");
    EXPECT_EQ(GetDocumentPath(1), bmp);
    EXPECT_EQ(tabs(1).Caption(), "ODMA:lib.bmp");
    EXPECT_EQ(tabs(1).ToolTipText(), "::ODMA\\DMS\\42");
    // The test does not register, so the open did it. As this is the last call recorded, the
    // manager was not asked to hand out a document whose path was known already.
    EXPECT_EQ(fakeOdmaState().call, "ODMRegisterApp") << "no document is asked for";
    EXPECT_EQ(fakeOdmaState().appId, "VI Verediv");
    EXPECT_EQ(fakeOdmaState().version, 100u);
}

TEST_F(OdmaOpenTest, ARefusedDocumentIsAskedForInViewMode) {
    ASSERT_TRUE(RegisterOdma());
    const std::string bmp = writeDocument("viewonly.bmp", kBmp);
    fakeOdmaState().text = bmp;
    // Refused in modify mode, handed out in view mode.
    fakeOdmaState().next = {win::ODM_E_ACCESS, win::ODM_SUCCESS};
    ui_.pressButton(vbYes);
    // A named variable, because OpenDocument replaces the identifier in it with the path of the
    // file.
    std::string asked = "::ODMA\\DMS\\7";
    OpenDocument(asked, 1, 0, 0, 0, 0);
    ASSERT_EQ(ui_.boxes().size(), 1u);
    EXPECT_EQ(boxText(0), LoadLangString(1007));
    EXPECT_EQ(boxTitle(0), LoadLangString(905));
    EXPECT_EQ(ui_.boxes()[0].request.icon, 0x20u);
    EXPECT_EQ(fakeOdmaState().call, "ODMOpenDoc");
    // The fake keeps the flags of its last call, so this is the second try. Modify mode is checked
    // at the end of the test.
    EXPECT_EQ(fakeOdmaState().flags, win::ODM_VIEWMODE);
    EXPECT_EQ(asked, bmp) << "the path names the file handed out";
    ASSERT_EQ(CurrentDocument, 1);
    EXPECT_EQ(doc(1).OdmaDocId, "::ODMA\\DMS\\7");
    EXPECT_EQ(tabs(1).Caption(), "ODMA:viewonly.bmp");

    // Refused twice, or No: nothing opens and nothing more is said.
    fakeOdmaState().next = {win::ODM_E_ACCESS, win::ODM_E_ACCESS};
    ui_.pressButton(vbYes);
    open("::ODMA\\DMS\\8");
    fakeOdmaState().next = {win::ODM_E_ACCESS};
    // Cleared so that the name found afterwards can only come from this last attempt.
    fakeOdmaState().call.clear();
    ui_.pressButton(vbNo);
    open("::ODMA\\DMS\\9");
    // One question for each of the three documents: a second refusal adds no box of its own.
    EXPECT_EQ(ui_.boxes().size(), 3u);
    EXPECT_EQ(fakeOdmaState().call, "ODMOpenDoc") << "no second call after No";
    // The flags are still those of the first try, so view mode was never asked for after No.
    EXPECT_EQ(fakeOdmaState().flags, win::ODM_MODIFYMODE);
    EXPECT_EQ(tabs().Count(), 1);
}

TEST_F(OdmaOpenTest, AnIdentifierWhoseFileCannotBeOpenedIsReleased) {
    ASSERT_TRUE(RegisterOdma());
    // The manager hands this file out without trouble; only reading it as an image fails.
    const std::string bad = writeBytes("checkedout.bmp", "not a bitmap at all");
    fakeOdmaState().text = bad;
    open("::ODMA\\DMS\\9");
    ASSERT_EQ(ui_.boxes().size(), 1u);
    EXPECT_EQ(boxText(0), "Unrecognized image format in " + bad);
    // A document handed out by the manager must be given back when it cannot be shown. The
    // identifier checked next is the one that was asked for.
    EXPECT_EQ(fakeOdmaState().call, "ODMCloseDoc");
    EXPECT_EQ(fakeOdmaState().docId, "::ODMA\\DMS\\9");
    EXPECT_EQ(CurrentDocument, 0);
}

TEST_F(OdmaOpenTest, AnotherApplicationsDocumentIsHandedBack) {
    ASSERT_TRUE(RegisterOdma());
    // The file name ends in a type the program does not open, and that alone decides: the file is
    // never written.
    fakeOdmaState().text = path("letter.doc");
    ui_.pressButton(vbOK);
    open("::ODMA\\DMS\\3");
    ASSERT_EQ(ui_.boxes().size(), 1u);
    EXPECT_EQ(boxText(0), "::ODMA\\DMS\\3" + LoadLangString(1014) + "\r\n" + LoadLangString(1015) +
                              "\r\n" + LoadLangString(1005));
    EXPECT_EQ(boxTitle(0), LoadLangString(903));
    // After OK the identifier goes back to the manager with ODMActivate, the same road as in the
    // Open command's dialog.
    EXPECT_EQ(fakeOdmaState().call, "ODMActivate");
    EXPECT_EQ(fakeOdmaState().flags, 5u);
}

TEST_F(OdmaOpenTest, WithoutAProviderRegistrationIsTriedOnce) {
    // The provider is looked up in the registry, so the key must go before the first registration.
    win::RegDeleteKeyA(win::HKEY_LOCAL_MACHINE, win::odmProviderKey);
    EXPECT_FALSE(RegisterOdma());
    // -1 records that registration was tried and failed, which keeps later calls from trying
    // again.
    EXPECT_EQ(OdmaHandle, -1);
    fakeOdmaState().call.clear();
    EXPECT_FALSE(RegisterOdma());
    // The name was cleared before the second try, so an empty one shows that the manager was not
    // called.
    EXPECT_EQ(fakeOdmaState().call, "");
    open(path("x.bmp ::ODMA\\DMS\\1"));
    EXPECT_TRUE(ui_.boxes().empty()) << "stops silently";
}

}  // namespace
