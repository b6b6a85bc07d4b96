// PrintDlgA: the print and print-setup dialogs of this layer over the
// spooler's printers (Qt's print dialog lists the print server's queues
// itself, not the platform's list).
#include <strings.h>
#include <win/memory.h>
#include <win/msgbox.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <cstring>

#include "devblocks.h"
#include "dlgcommon.h"
#include "printers.h"

namespace win {
namespace {

using namespace cdlg;

// Loads a caller's PRINTDLGA into one PrintState, lets a dialog or the installed script change it,
// and writes it back as new global blocks, flags and an optional DC. PrintDlgA picks the starting
// printer and fills the state, then goes to runPrint or runSetup; the print dialog can open the
// setup dialog on the way. Changes are built in a copy or made once the checks have passed, so a
// cancelled or refused step leaves the state as it was. The caller's record is not written before
// writeResult.
constexpr DWORD kDmCollate = 0x8000;

// What the dialogs show and change.
struct PrintState {
    std::vector<Printer> printers;
    std::string defaultName;
    // An index into printers, used without a bounds check, so a failed lookup (-1) must never be
    // stored here and then used.
    int printer = 0;
    DEVMODEA mode{};
    // Holds exactly one of PD_ALLPAGES, PD_SELECTION and PD_PAGENUMS. PD_ALLPAGES is 0, so it can
    // be or-ed into the flags without setting a bit.
    DWORD range = PD_ALLPAGES;
    WORD from = 0, to = 0;
    WORD copies = 1;
    bool collate = false;
    bool toFile = false;
};

// The printer's defaults with the caller's properties (when it handed some
// in) laid over them.
bool modeFor(PrintState& s, const DEVMODEA* caller) {
    // Built in a local so that a printer whose defaults can't be read leaves the state unchanged.
    DEVMODEA mode;
    if (!printerDefaults(s.printers[size_t(s.printer)].name, &mode)) return false;
    // Just orientation, copies and collation carry over, each only if dmFields marks it as set.
    // The rest, such as the paper size, stays with the printer, since another printer may not have
    // it.
    if (caller) {
        if ((caller->dmFields & DM_ORIENTATION) && (caller->dmOrientation == DMORIENT_PORTRAIT ||
                                                    caller->dmOrientation == DMORIENT_LANDSCAPE))
            mode.dmOrientation = caller->dmOrientation;
        if ((caller->dmFields & DM_COPIES) && caller->dmCopies > 0)
            mode.dmCopies = caller->dmCopies;
        if (caller->dmFields & kDmCollate) {
            mode.dmCollate = caller->dmCollate ? 1 : 0;
            mode.dmFields |= kDmCollate;
        }
    }
    // The old mode is replaced as a whole, so anything set on it since is lost unless the caller
    // passed it in.
    s.mode = mode;
    return true;
}

// ---- the dialogs' widgets ----

class SetupDialog final : public QDialog {
  public:
    explicit SetupDialog(const PrintState& s) {
        setWindowTitle("Print Setup");
        auto* grid = new QGridLayout(this);
        grid->addWidget(new QLabel("&Name:"), 0, 0);
        printer = new QComboBox;
        printer->setObjectName("printer");
        for (const Printer& p : s.printers) printer->addItem(fromAnsi(p.name));
        printer->setCurrentIndex(s.printer);
        grid->addWidget(printer, 0, 1, 1, 2);
        portrait = new QRadioButton("P&ortrait");
        portrait->setObjectName("portrait");
        landscape = new QRadioButton("L&andscape");
        landscape->setObjectName("landscape");
        (s.mode.dmOrientation == DMORIENT_LANDSCAPE ? landscape : portrait)->setChecked(true);
        grid->addWidget(new QLabel("Orientation:"), 1, 0);
        grid->addWidget(portrait, 1, 1);
        grid->addWidget(landscape, 1, 2);
        grid->addWidget(new QLabel("Paper:"), 2, 0);
        paper = new QLabel;
        grid->addWidget(paper, 2, 1, 1, 2);
        showPaper(s.mode);
        QWidget* buttons = okCancelButtons(this);
        grid->addWidget(buttons, 3, 0, 1, 3);
    }
    // Called again when another printer is picked, to show that printer's paper.
    void showPaper(const DEVMODEA& mode) {
        // The sizes are in tenths of a millimetre: 2100 by 2970 shows as "210 x 297 mm". Zero or
        // less means the printer gave no size.
        if (mode.dmPaperWidth > 0 && mode.dmPaperLength > 0)
            paper->setText(
                QString("%1 x %2 mm").arg(mode.dmPaperWidth / 10.0).arg(mode.dmPaperLength / 10.0));
        else
            paper->setText("The printer's own");
    }
    QComboBox* printer;
    QRadioButton* portrait;
    QRadioButton* landscape;
    QLabel* paper;
};

class PrintDialog final : public QDialog {
  public:
    PrintDialog(const PrintState& s, const PRINTDLGA& pd) {
        setWindowTitle("Print");
        const DWORD flags = pd.Flags;
        auto* grid = new QGridLayout(this);
        grid->addWidget(new QLabel("&Name:"), 0, 0);
        printer = new QComboBox;
        printer->setObjectName("printer");
        for (const Printer& p : s.printers) printer->addItem(fromAnsi(p.name));
        printer->setCurrentIndex(s.printer);
        grid->addWidget(printer, 0, 1, 1, 3);
        setupButton = new QPushButton("&Setup...");
        setupButton->setObjectName("setup");
        grid->addWidget(setupButton, 0, 4);
        all = new QRadioButton("&All");
        all->setObjectName("all");
        selection = new QRadioButton("S&election");
        selection->setObjectName("selection");
        // Choices the flags rule out are greyed rather than left out; takeAnswer refuses them
        // again, because a script does not go through the widgets.
        selection->setEnabled(!(flags & PD_NOSELECTION));
        pages = new QRadioButton("&Pages");
        pages->setObjectName("pages");
        pages->setEnabled(!(flags & PD_NOPAGENUMS));
        (s.range == PD_SELECTION  ? selection
         : s.range == PD_PAGENUMS ? pages
                                  : all)
            ->setChecked(true);
        from = new QSpinBox;
        from->setObjectName("from");
        to = new QSpinBox;
        to->setObjectName("to");
        for (QSpinBox* box : {from, to}) {
            // The full range of a WORD, so the casts in answer() lose nothing. The caller's own
            // page limits are checked in takeAnswer, which can explain them to the user.
            box->setRange(0, 0xFFFF);
            box->setEnabled(!(flags & PD_NOPAGENUMS));
        }
        from->setValue(s.from);
        to->setValue(s.to);
        grid->addWidget(all, 1, 0);
        grid->addWidget(selection, 2, 0);
        grid->addWidget(pages, 3, 0);
        grid->addWidget(new QLabel("&from:"), 3, 1);
        grid->addWidget(from, 3, 2);
        grid->addWidget(new QLabel("&to:"), 3, 3);
        grid->addWidget(to, 3, 4);
        copies = new QSpinBox;
        copies->setObjectName("copies");
        // The same limits as in takeAnswer; keep the two in step.
        copies->setRange(1, 9999);
        copies->setValue(s.copies);
        collate = new QCheckBox("C&ollate copies");
        collate->setObjectName("collate");
        collate->setChecked(s.collate);
        toFile = new QCheckBox("Print to fi&le");
        toFile->setObjectName("toFile");
        toFile->setChecked(s.toFile);
        toFile->setVisible(!(flags & PD_HIDEPRINTTOFILE));
        grid->addWidget(new QLabel("&Copies:"), 4, 0);
        grid->addWidget(copies, 4, 1);
        grid->addWidget(collate, 4, 2, 1, 2);
        grid->addWidget(toFile, 5, 0, 1, 2);
        QWidget* buttons = okCancelButtons(this);
        grid->addWidget(buttons, 6, 0, 1, 5);
    }
    HWND hwnd{};
    // Set by runPrint just before the dialog runs. While it is empty, OK closes the dialog
    // unchecked.
    std::function<bool(const PrintDialogAnswer&)> check;  // true when the answer closes it
    // Puts the widgets into the form a script answers with, so that takeAnswer judges both alike.
    PrintDialogAnswer answer() const {
        PrintDialogAnswer a;
        a.printer = toAnsi(printer->currentText());
        // The 0 is PD_ALLPAGES, the case left when neither of the other buttons is checked.
        a.range = selection->isChecked() ? PD_SELECTION : pages->isChecked() ? PD_PAGENUMS : 0;
        a.fromPage = WORD(from->value());
        a.toPage = WORD(to->value());
        a.copies = WORD(copies->value());
        a.collate = collate->isChecked();
        a.printToFile = toFile->isChecked();
        return a;
    }
    void accept() override {
        // A refused answer leaves the dialog open; an accepted one has already been applied to the
        // state by the check.
        if (!check || check(answer())) QDialog::accept();
    }
    QComboBox* printer;
    QPushButton* setupButton;
    QRadioButton* all;
    QRadioButton* selection;
    QRadioButton* pages;
    QSpinBox* from;
    QSpinBox* to;
    QSpinBox* copies;
    QCheckBox* collate;
    QCheckBox* toFile;
};

// ---- the steps ----

// The setup dialog over the state: true when confirmed (the state changed).
bool runSetup(PRINTDLGA* pd, PrintState& s, const DEVMODEA* caller) {
    // `s` is only read until the end: the choice is collected in locals and put into a copy, so
    // each early return leaves the state alone.
    SetupDialog dialog(s);
    dialog.setWindowModality(Qt::ApplicationModal);
    HWND hwnd =
        openDialogWindow(&dialog, (pd->Flags & PD_ENABLESETUPHOOK) ? pd->lpfnSetupHook : nullptr,
                         reinterpret_cast<LPARAM>(pd));
    if (!hwnd) return false;
    int printer = s.printer;
    SHORT orientation = s.mode.dmOrientation;
    if (CommonDialogScript* script = GetCommonDialogScript()) {
        for (;;) {
            PrintDialogRequest request;
            request.dialog = hwnd;
            request.setup = true;
            request.flags = pd->Flags;
            for (const Printer& p : s.printers) request.printers.push_back(p.name);
            request.printer = s.printers[size_t(s.printer)].name;
            request.orientation = s.mode.dmOrientation;
            PrintDialogAnswer a = script->printDialogAnswer(request);
            // An answer of another kind than Ok counts as cancelling, as the setup dialog has no
            // further setup to open.
            if (a.kind != PrintDialogAnswer::Ok) return false;
            if (!a.printer.empty()) printer = findPrinter(s.printers, a.printer);
            if (printer < 0) continue;
            // Orientation 0 means no change. A value that is neither portrait nor landscape is
            // refused and the script is asked again.
            if (a.orientation == DMORIENT_PORTRAIT || a.orientation == DMORIENT_LANDSCAPE)
                orientation = a.orientation;
            else if (a.orientation != 0)
                continue;
            break;
        }
    } else {
        // Previews the paper of the printer under the cursor on a copy of the state. The caller's
        // properties can be left out, because modeFor takes no paper size from them.
        QObject::connect(dialog.printer, &QComboBox::currentIndexChanged, &dialog, [&](int index) {
            PrintState other = s;
            other.printer = index;
            if (index >= 0 && modeFor(other, nullptr)) dialog.showPaper(other.mode);
        });
        if (!execDialog(&dialog)) return false;
        printer = dialog.printer->currentIndex();
        orientation = dialog.landscape->isChecked() ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        if (printer < 0) return false;
    }
    PrintState next = s;
    // The mode is read anew only for another printer, so that confirming the same one keeps the
    // properties already in the state.
    if (printer != s.printer) {
        next.printer = printer;
        if (!modeFor(next, caller)) return false;
    }
    // Set after modeFor, which may have put the caller's orientation into the mode; the choice
    // made in the dialog has to win.
    next.mode.dmOrientation = orientation;
    // Marks the orientation as set, so that a later modeFor with this mode carries it over to
    // another printer.
    next.mode.dmFields |= DM_ORIENTATION;
    s = std::move(next);
    return true;
}

// Whether an answer of the print dialog may close it; applies it when so.
bool takeAnswer(HWND dialog, const PRINTDLGA* pd, PrintState& s, const PrintDialogAnswer& a) {
    // An empty name keeps the current printer; an unknown one refuses the answer.
    int printer = a.printer.empty() ? s.printer : findPrinter(s.printers, a.printer);
    if (printer < 0) return false;
    if (a.range == PD_SELECTION && (pd->Flags & PD_NOSELECTION)) return false;
    if (a.range == PD_PAGENUMS) {
        if (pd->Flags & PD_NOPAGENUMS) return false;
        // With pages 1 to 10 allowed, 3 to 12 and 5 to 4 are both refused. This is the one refusal
        // with a message, since the user can type such a range.
        if (a.fromPage > a.toPage || a.fromPage < pd->nMinPage || a.toPage > pd->nMaxPage) {
            std::string text = "The page range must lie between " + std::to_string(pd->nMinPage) +
                               " and " + std::to_string(pd->nMaxPage) + ".";
            MessageBoxA(dialog, text.c_str(), "Print", MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
    } else if (a.range != PD_ALLPAGES && a.range != PD_SELECTION) {
        return false;
    }
    if (a.copies < 1 || a.copies > 9999) return false;
    // Comes after the checks on range and copies, so that a refused answer can't leave the printer
    // switched.
    if (printer != s.printer) {
        PrintState next = s;
        next.printer = printer;
        // The current mode is laid over the new printer's defaults, not the caller's original one,
        // so an orientation confirmed in the setup dialog survives the change of printer.
        if (!modeFor(next, &s.mode)) return false;
        s = std::move(next);
    }
    s.range = a.range;
    // For other ranges the earlier page numbers stay and are handed back to the caller unchanged.
    if (a.range == PD_PAGENUMS) {
        s.from = a.fromPage;
        s.to = a.toPage;
    }
    s.copies = a.copies;
    s.collate = a.collate;
    // A hidden box can't be seen by the user, so its value is dropped whatever the answer says.
    s.toFile = a.printToFile && !(pd->Flags & PD_HIDEPRINTTOFILE);
    return true;
}

// The print dialog; true when confirmed.
bool runPrint(PRINTDLGA* pd, PrintState& s, const DEVMODEA* caller) {
    PrintDialog dialog(s, *pd);
    dialog.setWindowModality(Qt::ApplicationModal);
    HWND hwnd =
        openDialogWindow(&dialog, (pd->Flags & PD_ENABLEPRINTHOOK) ? pd->lpfnPrintHook : nullptr,
                         reinterpret_cast<LPARAM>(pd));
    if (!hwnd) return false;
    if (CommonDialogScript* script = GetCommonDialogScript()) {
        for (;;) {
            // Built anew on each round, because a setup answer may have changed the printer and
            // the orientation.
            PrintDialogRequest request;
            request.dialog = hwnd;
            request.flags = pd->Flags;
            for (const Printer& p : s.printers) request.printers.push_back(p.name);
            request.printer = s.printers[size_t(s.printer)].name;
            request.fromPage = s.from;
            request.toPage = s.to;
            request.minPage = pd->nMinPage;
            request.maxPage = pd->nMaxPage;
            request.copies = s.copies;
            request.collate = s.collate;
            request.orientation = s.mode.dmOrientation;
            request.printToFileShown = !(pd->Flags & PD_HIDEPRINTTOFILE);
            request.selectionShown = !(pd->Flags & PD_NOSELECTION);
            request.pageRangeShown = !(pd->Flags & PD_NOPAGENUMS);
            PrintDialogAnswer a = script->printDialogAnswer(request);
            if (a.kind == PrintDialogAnswer::Cancel) return false;
            if (a.kind == PrintDialogAnswer::Setup) {
                // The result can be ignored: a cancelled setup left the state alone, and a
                // confirmed one shows in the next request.
                runSetup(pd, s, caller);
                continue;
            }
            if (takeAnswer(hwnd, pd, s, a)) return true;
        }
    }
    // The lambdas here capture locals by reference. That holds because execDialog returns before
    // those locals go out of scope.
    dialog.check = [&](const PrintDialogAnswer& a) { return takeAnswer(hwnd, pd, s, a); };
    QObject::connect(dialog.setupButton, &QPushButton::clicked, &dialog, [&] {
        // The user may have picked another printer in the list without confirming it yet. Setup
        // has to start from that one, but in a copy, so that cancelling it changes nothing in `s`.
        PrintState now = s;
        // A combo box without a selection reports -1, which can't be used as an index.
        now.printer = std::max(0, dialog.printer->currentIndex());
        if (now.printer != s.printer && !modeFor(now, &s.mode)) return;
        if (runSetup(pd, now, caller)) {
            s = now;
            // Without this the list would still show the old printer, and OK would switch back to
            // it through takeAnswer.
            dialog.printer->setCurrentIndex(s.printer);
        }
    });
    return execDialog(&dialog);
}

// Writes the state into the caller's record: new blocks (the old ones
// freed), the flags, pages, copies and the DC asked for.
BOOL writeResult(PRINTDLGA* pd, PrintState& s, bool setupOnly) {
    const Printer& printer = s.printers[size_t(s.printer)];
    // A copy, because the copies written into the caller's block need not be those held in the
    // state.
    DEVMODEA mode = s.mode;
    if (!setupOnly) {
        // The copies are reported in one place only. With the flag, 3 copies go into the DEVMODE
        // and nCopies becomes 1; without it nCopies is 3 and the DEVMODE says 1. Giving 3 in both
        // could print 9.
        if (pd->Flags & PD_USEDEVMODECOPIES) {
            mode.dmCopies = SHORT(s.copies);
            mode.dmCollate = s.collate ? 1 : 0;
            mode.dmFields |= DM_COPIES | kDmCollate;
        } else {
            mode.dmCopies = 1;
        }
    }
    // Everything that can fail comes before the first write to the record, so on an error the
    // caller still has its old blocks.
    HGLOBAL devMode = makeDevMode(mode, {});
    HGLOBAL devNames =
        makeDevNames(DevNamesText{printer.driver, printer.name, printer.port,
                                  strcasecmp(printer.name.c_str(), s.defaultName.c_str()) == 0});
    if (!devMode || !devNames) {
        // Either block may have been made without the other; the one that was is freed here, as
        // nobody else knows its handle.
        if (devMode) GlobalFree(devMode);
        if (devNames) GlobalFree(devNames);
        return fail(CDERR_MEMALLOCFAILURE);
    }
    HDC dc{};
    if (pd->Flags & (PD_RETURNDC | PD_RETURNIC)) {
        // PD_RETURNDC wins when both flags are set. The DC is made from the same mode the caller
        // receives.
        dc = (pd->Flags & PD_RETURNDC)
                 ? CreateDCA(printer.driver.c_str(), printer.name.c_str(), nullptr, &mode)
                 : CreateICA(printer.driver.c_str(), printer.name.c_str(), nullptr, &mode);
        if (!dc) {
            GlobalFree(devMode);
            GlobalFree(devNames);
            return fail(PDERR_CREATEICFAILURE);
        }
    }
    // The old blocks are freed only now, with their replacements ready. Handles the caller kept
    // copies of are no longer valid after this.
    if (pd->hDevMode) GlobalFree(pd->hDevMode);
    if (pd->hDevNames) GlobalFree(pd->hDevNames);
    pd->hDevMode = devMode;
    pd->hDevNames = devNames;
    if (dc) pd->hDC = dc;
    // Setup and PD_RETURNDEFAULT leave the pages, the copies and the flags as the caller set them.
    if (!setupOnly) {
        // Old answers are cleared first. For PD_ALLPAGES no bit is set afterwards, so a leftover
        // PD_SELECTION would be read as the new choice.
        pd->Flags &= ~(PD_SELECTION | PD_PAGENUMS | PD_COLLATE | PD_PRINTTOFILE);
        pd->Flags |= s.range;
        if (s.collate) pd->Flags |= PD_COLLATE;
        if (s.toFile) pd->Flags |= PD_PRINTTOFILE;
        pd->nFromPage = s.from;
        pd->nToPage = s.to;
        pd->nCopies = (pd->Flags & PD_USEDEVMODECOPIES) ? 1 : s.copies;
    }
    return succeed();
}

}  // namespace

BOOL PrintDlgA(PRINTDLGA* pd) noexcept {
    if (!pd) return fail(CDERR_INITIALIZATION);
    if (DWORD e = checkRecord(pd->lStructSize, sizeof(PRINTDLGA), pd->hwndOwner)) return fail(e);
    if (DWORD e =
            checkHook(pd->Flags, PD_ENABLEPRINTHOOK, reinterpret_cast<void*>(pd->lpfnPrintHook)))
        return fail(e);
    if (DWORD e =
            checkHook(pd->Flags, PD_ENABLESETUPHOOK, reinterpret_cast<void*>(pd->lpfnSetupHook)))
        return fail(e);
    try {
        DevNamesText names;
        const bool haveNames = bool(pd->hDevNames);
        // A missing handle is fine, but one that can't be read is an error and is not treated as
        // missing.
        if (haveNames && !readDevNamesHandle(pd->hDevNames, &names))
            return fail(CDERR_INITIALIZATION);
        DEVMODEA callerMode{};
        std::vector<BYTE> extra;
        const bool haveMode = bool(pd->hDevMode);
        if (haveMode && !readDevModeHandle(pd->hDevMode, &callerMode, &extra))
            return fail(CDERR_INITIALIZATION);
        // With PD_RETURNDEFAULT both handles must be null: the call is there to create them.
        if ((pd->Flags & PD_RETURNDEFAULT) && (haveNames || haveMode))
            return fail(PDERR_RETDEFFAILURE);

        PrintState s;
        s.printers = listPrinters(&s.defaultName);
        if (s.printers.empty()) return fail(PDERR_NODEFAULTPRN);
        // The default printer must be in the list even when the caller names another one, as it is
        // the fallback below.
        int defaultAt = findPrinter(s.printers, s.defaultName);
        if (defaultAt < 0) return fail(PDERR_NODEFAULTPRN);
        // The caller's block claims to describe the default printer, but the default is a
        // different one now; this is reported instead of quietly choosing either.
        if (haveNames && names.isDefault &&
            strcasecmp(names.device.c_str(), s.defaultName.c_str()) != 0)
            return fail(PDERR_DEFAULTDIFFERENT);
        s.printer = defaultAt;
        // A DEVNAMES block binds: an unknown printer in it is an error. The device name in a
        // DEVMODE is used only without DEVNAMES, and an unknown one falls back to the default
        // printer.
        if (haveNames) {
            s.printer = findPrinter(s.printers, names.device);
            if (s.printer < 0) return fail(PDERR_PRINTERNOTFOUND);
        } else if (haveMode) {
            int named =
                findPrinter(s.printers, reinterpret_cast<const char*>(callerMode.dmDeviceName));
            if (named >= 0) s.printer = named;
        }
        const DEVMODEA* caller = haveMode ? &callerMode : nullptr;
        if (!modeFor(s, caller)) return fail(PDERR_PRINTERNOTFOUND);

        // Returns ahead of the application check, because no dialog is shown: the defaults can be
        // had without a running application. Passing true keeps pages and copies untouched.
        if (pd->Flags & PD_RETURNDEFAULT) return writeResult(pd, s, true);
        if (!haveApplication()) return fail(CDERR_INITIALIZATION);

        const bool setupOnly = (pd->Flags & PD_PRINTSETUP) != 0;
        // PD_SELECTION is tested first and wins if the caller set both bits.
        s.range = pd->Flags & PD_SELECTION  ? PD_SELECTION
                  : pd->Flags & PD_PAGENUMS ? PD_PAGENUMS
                                            : PD_ALLPAGES;
        s.from = pd->nFromPage;
        s.to = pd->nToPage;
        s.collate = (pd->Flags & PD_COLLATE) != 0;
        s.toFile = (pd->Flags & PD_PRINTTOFILE) && !(pd->Flags & PD_HIDEPRINTTOFILE);
        // At least one copy, whichever field it comes from: a caller's zero would be refused by
        // takeAnswer.
        s.copies = (pd->Flags & PD_USEDEVMODECOPIES) ? WORD(std::max<SHORT>(1, s.mode.dmCopies))
                                                     : std::max<WORD>(1, pd->nCopies);
        bool confirmed = setupOnly ? runSetup(pd, s, caller) : runPrint(pd, s, caller);
        // Cancelling skips writeResult, so the caller's blocks are neither freed nor replaced.
        if (!confirmed) return cancelled();
        return writeResult(pd, s, setupOnly);
    } catch (...) {
        return fail(CDERR_MEMALLOCFAILURE);
    }
}

}  // namespace win
