// WinHelp over HTML help sets: the help window, What's This popups and the
// forms' WM_HELP.
#include <forms/control.h>
#include <forms/form.h>
#include <forms/help.h>
#include <forms/runtime.h>
#include <win/folders.h>
#include <win/msgbox.h>
#include <win/user_qt.h>
#include <win/window.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>

#include "forms_internal.h"

namespace win::forms {

namespace {

// Answers WinHelpA calls, What's This requests and WM_HELP from folders of HTML pages shown in Qt
// widgets. HelpSetFolder turns a help file name into such a folder, usableSet accepts it only when
// it holds contents.html, and a context number names one page in it. A form's WM_HELP goes through
// formHelp to WinHelpA, which drives one shared help window; ShowWhatsThis uses a separate popup.
// Both windows delete themselves on close, so the globals tracking them are QPointers, which then
// turn null. useSet must run before showPage, because pages resolve against the folder it stores.
constexpr qint64 kMaxPageBytes = 4 << 20;

// A page that can't be opened, or is larger than 4 MiB (4 << 20 = 4194304 bytes), reads as empty
// text, so callers parse an empty document instead of handling an error.
QString pageText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPageBytes) return {};
    return QString::fromUtf8(file.readAll());
}

// Context 1200 names the page "1200.html".
QString topicFile(ULONG_PTR context) {
    return QString::number(qulonglong(context)) + ".html";
}

// A page's title, else its file name.
QString pageTitle(const QString& folder, const QString& file) {
    QTextDocument doc;
    doc.setHtml(pageText(folder + file));
    const QString title = doc.metaInformation(QTextDocument::DocumentTitle).trimmed();
    return title.isEmpty() ? file : title;
}

// Two lists beside a browser. An item's text is only for show; the page it opens is the name or
// link kept in its Qt::UserRole data.
class HelpWindow final : public QWidget {
  public:
    HelpWindow() {
        setObjectName("HelpWindow");
        setAttribute(Qt::WA_DeleteOnClose);
        tabs_ = new QTabWidget;
        tabs_->setObjectName("HelpTabs");
        contents_ = new QListWidget;
        contents_->setObjectName("HelpContents");
        index_ = new QListWidget;
        index_->setObjectName("HelpIndex");
        tabs_->addTab(contents_, "Contents");
        tabs_->addTab(index_, "Index");
        browser_ = new QTextBrowser;
        browser_->setObjectName("HelpBrowser");
        browser_->setOpenLinks(true);
        auto* split = new QSplitter;
        split->addWidget(tabs_);
        split->addWidget(browser_);
        // Index 1 is the browser: it takes the extra width when the window grows.
        split->setStretchFactor(1, 1);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(split);
        resize(640, 480);
        auto open = [this](QListWidgetItem* item) {
            if (item) showPage(item->data(Qt::UserRole).toString());
        };
        connect(contents_, &QListWidget::itemActivated, this, open);
        connect(contents_, &QListWidget::itemClicked, this, open);
        connect(index_, &QListWidget::itemActivated, this, open);
        connect(index_, &QListWidget::itemClicked, this, open);
        // A link followed inside a page changes the source without showPage, so the title is
        // refreshed here too.
        connect(browser_, &QTextBrowser::sourceChanged, this,
                [this](const QUrl&) { setWindowTitle(browser_->documentTitle()); });
    }

    // Rebuilds both lists, but only when the folder changes: pages added to the same folder later
    // are not listed while the window stays on that set.
    void useSet(const QString& folder) {
        if (folder == folder_) return;
        folder_ = folder;
        contents_->clear();
        index_->clear();
        // The contents: the links of the contents page in order.
        QTextDocument doc;
        doc.setHtml(pageText(folder + "contents.html"));
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            QString href, text;
            // Ends the current link: it becomes an item unless its target or text is blank, and
            // both are cleared for the next one.
            auto flush = [&] {
                if (!href.isEmpty() && !text.trimmed().isEmpty()) addItem(contents_, text, href);
                href.clear();
                text.clear();
            };
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                const QString h =
                    f.charFormat().isAnchor() ? f.charFormat().anchorHref() : QString();
                // A link split into fragments, say by a bold word, keeps one href and so gathers
                // into one item: "Open " and "a file" give "Open a file". Another href, or none,
                // ends it.
                if (h != href) flush();
                href = h;
                if (!h.isEmpty()) text += f.text();
            }
            // A link at the end of the block has no later fragment to end it.
            flush();
        }
        // The index: every page by its title.
        QList<QPair<QString, QString>> pages;
        for (const QString& file :
             QDir(folder).entryList({"*.html", "*.htm"}, QDir::Files, QDir::Name))
            pages.append({pageTitle(folder, file), file});
        // Stable, so pages whose titles differ at most in case keep the file name order of
        // entryList.
        std::stable_sort(pages.begin(), pages.end(), [](const auto& a, const auto& b) {
            return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
        });
        for (const auto& [title, file] : pages) addItem(index_, title, file);
    }

    void showPage(const QString& file) {
        // The folder ends in a slash, so "12.html" resolves to a page inside it; without the slash
        // it would replace the folder's last name.
        const QUrl url = QUrl::fromLocalFile(folder_).resolved(QUrl(file));
        browser_->setSource(url);
        setWindowTitle(browser_->documentTitle());
    }

    void showContents() {
        tabs_->setCurrentWidget(contents_);
        showPage("contents.html");
    }

  private:
    // Line breaks and runs of blanks in the text become single spaces. Constructing the item with
    // the list adds it there and makes the list its owner.
    static void addItem(QListWidget* list, const QString& text, const QString& file) {
        auto* item = new QListWidgetItem(text.simplified(), list);
        item->setData(Qt::UserRole, file);
    }
    QTabWidget* tabs_;
    QListWidget* contents_;
    QListWidget* index_;
    QTextBrowser* browser_;
    QString folder_;
};

QPointer<HelpWindow> helpWindow;

// The set's folder as Qt names it, with a trailing separator.
QString setFolder(LPCSTR helpFile) {
    return QFile::decodeName(QByteArray::fromStdString(HelpSetFolder(helpFile)));
}

void reportMissing(HWND owner, const std::string& what) {
    const std::string text = "Cannot find " + what + ".";
    MessageBoxA(owner, text.c_str(), "Help", MB_OK | MB_ICONEXCLAMATION);
}

// The folder of a usable help set, or empty after reporting it missing.
QString usableSet(HWND owner, LPCSTR helpFile) {
    const QString folder = setFolder(helpFile);
    // contents.html marks a help set, as both the contents list and the opening page come from it.
    if (!QFileInfo(folder + "contents.html").isFile()) {
        reportMissing(owner, "the help file " + HelpSetFolder(helpFile));
        return {};
    }
    return folder;
}

// The help window on the set, made when needed and shown.
HelpWindow* openWindow(const QString& folder) {
    if (!helpWindow) helpWindow = new HelpWindow;
    helpWindow->useSet(folder);
    helpWindow->show();
    helpWindow->raise();
    return helpWindow;
}

QPointer<QTextBrowser> popup;

}  // namespace

// Swaps the extension for ".help/": the native path "docs/app.hlp" gives "docs/app.help/". A dot
// counts only after the last slash, so "v1.2/app" keeps its folder name and gives
// "v1.2/app.help/".
std::string HelpSetFolder(std::string_view helpFile) {
    std::string path = ToNativePath(std::string(helpFile).c_str());
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
    return path + ".help/";
}

}  // namespace win::forms

namespace win {

BOOL WinHelpA(HWND owner, LPCSTR helpFile, UINT command, ULONG_PTR data) noexcept {
    using namespace win::forms;
    // Widgets need a QApplication; without one the call fails before any is made.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return FALSE;
    // Handled before the helpFile check, since quitting needs no file. It succeeds even when no
    // help window is open.
    if (command == HELP_QUIT) {
        if (helpWindow) helpWindow->close();
        return TRUE;
    }
    if (!helpFile || (command != HELP_FINDER && command != HELP_CONTEXT)) return FALSE;
    const QString folder = usableSet(owner, helpFile);
    if (folder.isEmpty()) return FALSE;
    if (command == HELP_FINDER) {
        openWindow(folder)->showContents();
        return TRUE;
    }
    // Checked before openWindow, so a missing topic neither opens the help window nor changes the
    // page it shows.
    if (!QFileInfo(folder + topicFile(data)).isFile()) {
        reportMissing(owner, "help topic " + std::to_string(data));
        return FALSE;
    }
    openWindow(folder)->showPage(topicFile(data));
    return TRUE;
}

}  // namespace win

namespace win::forms {

void ShowWhatsThis(const Control& control) {
    const HWND owner = control.Parent().hWnd();
    const std::string& file = App.HelpFile();
    if (file.empty() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    const QString folder = usableSet(owner, file.c_str());
    if (folder.isEmpty()) return;
    const ULONG_PTR id = ULONG_PTR(control.WhatsThisHelpID());
    // Zero stands for no topic: nothing pops up and no topic is reported missing.
    if (id == 0) return;
    const QString page = folder + topicFile(id);
    if (!QFileInfo(page).isFile()) {
        reportMissing(owner, "help topic " + std::to_string(id));
        return;
    }
    if (popup) popup->close();
    popup = new QTextBrowser;
    popup->setObjectName("WhatsThisPopup");
    // A Qt::Popup window closes on a click outside it, and WA_DeleteOnClose then frees it.
    popup->setWindowFlags(Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setSource(QUrl::fromLocalFile(page));
    // The text is laid out 320 pixels wide first, which gives the height to size the popup by.
    // Each side gets 12 more, and the height stops at 400: a text 150 high gives 162, one 600 high
    // gives 400 and scrolls.
    popup->document()->setTextWidth(320);
    const QSizeF size = popup->document()->size();
    popup->resize(int(size.width()) + 12, std::min(int(size.height()) + 12, 400));
    popup->move(QCursor::pos());
    popup->show();
}

namespace {

// Takes each WM_HELP of a form, even when no help file is set; other messages return false and
// pass on.
bool formHelp(Form& form, UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
    if (message != WM_HELP) return false;
    result = TRUE;
    const std::string& file = App.HelpFile();
    if (file.empty()) return true;
    const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
    long context = 0;
    if (info && info->cbSize >= sizeof(HELPINFO) && info->iContextType == HELPINFO_WINDOW) {
        // Walks up from the window that asked to the first control of this form with a nonzero
        // HelpContextID, so a text box without one uses its frame's. Failing that, the form's own
        // id is used, and then the contents page.
        for (HWND h(info->hItemHandle.value); h && context == 0; h = GetParent(h)) {
            Control* c = ControlOfWindow(h);
            if (c && &c->Parent() == &form) context = c->HelpContextID();
        }
    }
    if (context == 0) context = form.HelpContextID();
    if (context == 0)
        WinHelpA(form.hWnd(), file.c_str(), HELP_FINDER, 0);
    else
        WinHelpA(form.hWnd(), file.c_str(), HELP_CONTEXT, ULONG_PTR(context));
    return true;
}

// Adds the hook during static initialization; the comma expression makes the call an initializer,
// and the constant's value is not used.
[[maybe_unused]] const bool formHelpHooked = (AddFormMessageHook(&formHelp), true);

}  // namespace

}  // namespace win::forms
