// The dialog's window, its hook and the text conversions of the dialogs.
#include "dlgcommon.h"

#include <win/attach.h>
#include <win/codepage.h>
#include <win/dialog.h>
#include <win/message.h>
#include <win/window.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QStringDecoder>
#include <QThread>
#include <vector>

namespace win::cdlg {
namespace {

// Supplies the steps a common dialog goes through: checking the caller's record and the Qt
// application, attaching a window of this class to the widget, calling the hook, and running the
// dialog modally. openDialogWindow has to come before execDialog, so that the hook sees the dialog
// before it shows. The remaining functions convert texts and file names to and from QString.
constexpr char kDialogClass[] = "QvCommonDialog";

bool registerDialogClass() {
    // Registration runs once per process and its result is kept, so a failure is not retried.
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefAttachedProcA;
        wc.lpszClassName = kDialogClass;
        return RegisterClassA(&wc) != 0;
    }();
    return registered;
}

}  // namespace

DWORD checkRecord(DWORD size, DWORD expected, HWND owner) noexcept {
    if (size != expected) return CDERR_STRUCTSIZE;
    if (owner && !IsWindow(owner)) return CDERR_INITIALIZATION;
    return 0;
}

bool haveApplication() noexcept {
    QCoreApplication* app = QCoreApplication::instance();
    // The cast rejects a plain QCoreApplication or QGuiApplication, neither of which supports
    // widgets.
    return app && qobject_cast<QApplication*>(app) && app->thread() == QThread::currentThread();
}

HWND openDialogWindow(QWidget* dialog, UINT_PTR (*hook)(HWND, UINT, WPARAM, LPARAM),
                      LPARAM record) noexcept {
    if (!registerDialogClass()) return HWND{};
    HWND hwnd = AttachWidget(dialog, kDialogClass, 0);
    if (!hwnd) return hwnd;
    if (hook) hook(hwnd, WM_INITDIALOG, 0, record);
    return hwnd;
}

// The button box has no parent yet; the caller has to place it in the dialog, which then owns it.
QWidget* okCancelButtons(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

bool execDialog(QWidget* dialog) {
    auto* d = qobject_cast<QDialog*>(dialog);
    return d && d->exec() == QDialog::Accepted;
}

QString fromAnsi(const char* text) {
    return text ? fromAnsi(std::string(text)) : QString();
}

QString fromAnsi(const std::string& text) {
    // Stateless makes a sequence cut off at the end count as an error too, which leads to the code
    // page below.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(QByteArrayView(text.data(), qsizetype(text.size())));
    // The lone byte E9 is invalid UTF-8, so it is decoded again and gives "é" under code page
    // 1252. An overlong text keeps the first result, replacement characters included.
    if (!utf8.hasError() || text.size() > 0x7FFFFFF) return s;
    // The user's code page.
    int n = MultiByteToWideChar(GetACP(), 0, text.data(), int(text.size()), nullptr, 0);
    if (n <= 0) return s;
    std::vector<WCHAR> wide(static_cast<size_t>(n));
    MultiByteToWideChar(GetACP(), 0, text.data(), int(text.size()), wide.data(), n);
    return QString::fromUtf16(wide.data(), n);
}

// Writes UTF-8 even for text that came in through the code page: E9 goes out as C3 A9, so a text
// can grow.
std::string toAnsi(const QString& text) {
    return text.toUtf8().toStdString();
}

QString fromFileName(const std::string& name) {
    return QFile::decodeName(QByteArray(name.data(), qsizetype(name.size())));
}

std::string toFileName(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

}  // namespace win::cdlg
