// Help: the help set of a help file, WinHelp's contents, topics and quit in
// the help window, the message box of a missing set or topic, What's This
// popups and WM_HELP sent to a form.
#include <forms/controls.h>
#include <forms/help.h>
#include <forms/runtime.h>
#include <win/message.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include "forms_test.h"

using namespace win;
using namespace win::forms;

namespace {

// Hidden widgets are passed over, so a null result means that no such window is on the screen,
// even if a closed one still exists.
QWidget* topLevel(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return w;
    return nullptr;
}

TEST(HelpSet, FolderBesideTheHelpFile) {
    struct Case {
        const char* file;
        const char* folder;
    };
    // The last extension gives way to ".help/", or that is appended when the file name has none:
    // the dot in the folder "qv.v2" does not count as one. Backslashes become slashes, the drive
    // letter goes, and a relative name stays relative.
    const Case cases[] = {
        {"/opt/qv/QVIMAGE.HLP", "/opt/qv/QVIMAGE.help/"},
        {"C:\\Program\\QVIMAGE.HLP", "/Program/QVIMAGE.help/"},
        {"/opt/qv.v2/MANUAL", "/opt/qv.v2/MANUAL.help/"},
        {"qvimage.hlp", "qvimage.help/"},
    };
    for (const Case& c : cases) EXPECT_EQ(HelpSetFolder(c.file), c.folder) << c.file;
}

class HelpForm : public Form {
  public:
    HelpForm() : Form("frmImaging") {}
    Label* lblPage = nullptr;

  protected:
    void Design() override {
        lblPage = &Add<Label>("lblPage");
        // The two IDs differ so that a test can tell which one was used: WM_HELP on the label
        // leads to 1002.html, What's This to the text of 1001.html.
        lblPage->SetHelpContextID(1002);
        lblPage->SetWhatsThisHelpID(1001);
    }
};

// Each test gets its own help set in a temporary folder. QVIMAGE.HLP itself is never written; its
// path serves to find the QVIMAGE.help folder beside it.
class Help : public formstest::FormsTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const QString set = dir.path() + "/QVIMAGE.help/";
        // The folder has to exist before the first write, because QFile creates the file but not
        // its directories.
        QDir().mkpath(set);
        // For topic 1002 the link text, "The page number", differs from the page's title, "Page
        // number", so the tests can see that the contents list takes link texts and the index
        // takes titles.
        write(set + "contents.html",
              "<html><head><title>Quorvane Imaging Help</title></head><body>"
              "<p><a href=\"1001.html\">Opening files</a></p>"
              "<p><a href=\"1002.html\">The page number</a></p></body></html>");
        write(set + "1001.html",
              "<html><head><title>Opening files</title></head><body>Choose Open.</body></html>");
        write(set + "1002.html",
              "<html><head><title>Page number</title></head><body>The page shown.</body></html>");
        helpFile = dir.path().toStdString() + "/QVIMAGE.HLP";
        App.SetHelpFile(helpFile);
        form.Show();
    }
    void TearDown() override {
        // The help window is a top-level window of the application, not a part of the form. It has
        // to be gone before the next test, which may expect topLevel to find none.
        WinHelpA(HWND(), helpFile.c_str(), HELP_QUIT, 0);
        pump();
        // App outlives the fixture, so the path into this test's temporary folder must not stay in
        // it.
        App.SetHelpFile({});
    }
    // ASSERT_TRUE needs a function returning void. A failed open ends this function and marks the
    // test as failed, but SetUp goes on. The file is closed when f leaves scope.
    static void write(const QString& path, const char* text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    static QTextBrowser* browser() {
        QWidget* w = topLevel("HelpWindow");
        return w ? w->findChild<QTextBrowser*>("HelpBrowser") : nullptr;
    }
    // Gives the bare file name without its folder, or an empty string when no help window is
    // shown, so a comparison fails instead of crashing.
    static std::string shownPage() {
        QTextBrowser* b = browser();
        return b ? b->source().fileName().toStdString() : "";
    }
    static QStringList items(const char* list) {
        QStringList out;
        QWidget* w = topLevel("HelpWindow");
        auto* l = w ? w->findChild<QListWidget*>(list) : nullptr;
        // A missing window or list leaves l null and the result empty.
        for (int i = 0; l && i < l->count(); ++i) out << l->item(i)->text();
        return out;
    }

    QTemporaryDir dir;
    std::string helpFile;
    HelpForm form;
};

TEST_F(Help, FinderOpensTheContentsPageWithContentsAndIndex) {
    EXPECT_EQ(topLevel("HelpWindow"), nullptr);
    EXPECT_TRUE(WinHelpA(form.hWnd(), helpFile.c_str(), HELP_FINDER, 0));
    ASSERT_TRUE(browser());
    EXPECT_EQ(shownPage(), "contents.html");
    EXPECT_EQ(topLevel("HelpWindow")->windowTitle(), "Quorvane Imaging Help");
    // The contents list keeps the order of the links on the contents page, while the index is in
    // order of title and holds the contents page too.
    EXPECT_EQ(items("HelpContents"), (QStringList{"Opening files", "The page number"}));
    EXPECT_EQ(items("HelpIndex"),
              (QStringList{"Opening files", "Page number", "Quorvane Imaging Help"}));
    // A click in the index shows that page.
    auto* index = topLevel("HelpWindow")->findChild<QListWidget*>("HelpIndex");
    auto* tabs = topLevel("HelpWindow")->findChild<QTabWidget*>("HelpTabs");
    // The index has to be the current tab, and laid out by the pump, before its item has a place
    // that can be clicked.
    tabs->setCurrentWidget(index);
    pump();
    // Row 1 of the index is "Page number", which is 1002.html. The rectangle is in viewport
    // coordinates, so the click goes to the viewport and not to the list.
    const QRect item = index->visualItemRect(index->item(1));
    QTest::mouseClick(index->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
    EXPECT_EQ(shownPage(), "1002.html");
    EXPECT_TRUE(ui_.boxes().empty());
}

TEST_F(Help, ContextTopicsAndQuit) {
    EXPECT_TRUE(WinHelpA(form.hWnd(), helpFile.c_str(), HELP_CONTEXT, 1001));
    EXPECT_EQ(shownPage(), "1001.html");
    // An unknown topic gives FALSE and a box naming its number, and the page shown before stays.
    EXPECT_FALSE(WinHelpA(form.hWnd(), helpFile.c_str(), HELP_CONTEXT, 4242));
    ASSERT_EQ(ui_.boxes().size(), 1u);
    EXPECT_NE(ui_.boxes()[0].request.text.find("4242"), std::string::npos);
    EXPECT_EQ(shownPage(), "1001.html");
    EXPECT_FALSE(WinHelpA(form.hWnd(), helpFile.c_str(), 0x0104, 0));
    EXPECT_TRUE(WinHelpA(form.hWnd(), helpFile.c_str(), HELP_QUIT, 0));
    pump();
    EXPECT_EQ(topLevel("HelpWindow"), nullptr);
}

TEST_F(Help, MissingSetIsReportedByItsOwnBox) {
    const std::string missing = dir.path().toStdString() + "/OTHER.HLP";
    EXPECT_FALSE(WinHelpA(form.hWnd(), missing.c_str(), HELP_FINDER, 0));
    ASSERT_EQ(ui_.boxes().size(), 1u);
    // The box names the folder that was looked for, not the help file: the search is
    // case-sensitive and would not match "OTHER.HLP".
    EXPECT_NE(ui_.boxes()[0].request.text.find("OTHER.help"), std::string::npos);
    EXPECT_EQ(topLevel("HelpWindow"), nullptr);
}

TEST_F(Help, WhatsThisShowsThePopupOfTheControlsTopic) {
    ShowWhatsThis(*form.lblPage);
    QWidget* popup = topLevel("WhatsThisPopup");
    ASSERT_TRUE(popup);
    // The popup is itself the text browser, not a window holding one.
    auto* text = qobject_cast<QTextBrowser*>(popup);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->toPlainText().contains("Choose Open."));
    EXPECT_EQ(topLevel("HelpWindow"), nullptr);
    popup->close();
}

TEST_F(Help, WmHelpToAFormOpensTheContextOfTheControlOrTheContents) {
    HELPINFO info{};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    info.hItemHandle = HANDLE(form.lblPage->hWnd().value);
    // SendMessageA returns after the form has handled the message, so the page can be checked
    // without a pump.
    EXPECT_EQ(SendMessageA(form.hWnd(), WM_HELP, 0, LPARAM(&info)), 1);
    EXPECT_EQ(shownPage(), "1002.html");
    // The form has no context ID of its own yet, so its handle leads to the contents page. Once it
    // is given 1001 below, the same message opens that topic.
    info.hItemHandle = HANDLE(form.hWnd().value);
    SendMessageA(form.hWnd(), WM_HELP, 0, LPARAM(&info));
    EXPECT_EQ(shownPage(), "contents.html");
    form.SetHelpContextID(1001);
    SendMessageA(form.hWnd(), WM_HELP, 0, LPARAM(&info));
    EXPECT_EQ(shownPage(), "1001.html");
}

}  // namespace
