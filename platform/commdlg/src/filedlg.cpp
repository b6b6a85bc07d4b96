// GetOpenFileNameA and GetSaveFileNameA over Qt's non-native file dialog.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/folders.h>
#include <win/msgbox.h>

#include <QFileDialog>
#include <algorithm>
#include <cstring>

#include "dlgcommon.h"
#include "filefilter.h"

namespace win {
namespace {

using namespace cdlg;

// Turns a caller's OPENFILENAMEA into a working job, lets the user or an installed script choose
// files, and writes the result back into the same record. runFileDialog checks the record, fills
// the job from it and opens the dialog window. Both ways of answering pass through acceptChoice,
// which applies the flags and completes the paths: FileDialog::accept calls it for a live dialog,
// the script loop calls it directly. A refused choice keeps the dialog open or asks the script
// again, and only accepted paths reach writeResult.
struct FileJob {
    OPENFILENAMEA* ofn;
    bool save;
    FilterList filters;
    int filterIndex;  // 0-based
    std::string folder;
    std::string initialName;
    std::string title;
    std::string defExt;
};

// Whatever exists and is no folder counts, devices and pipes included. stat follows symbolic
// links, so a link to a missing target is no file.
bool isFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool isFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A bare name gives an empty string, which callers read as "no folder given"; "/a.txt" gives "/"
// rather than an empty string, so the two cases stay apart.
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// An absolute name wins over the folder. FileDialog::accept relies on this: it passes an empty
// folder together with full paths.
std::string joinPath(const std::string& folder, const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string currentFolder() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("/");
}

// A caller's folder: backslashes become slashes, "C:\" alone is the home
// folder and "C:" before a separator the root.
std::string callerFolder(const char* text) {
    std::string path = ToNativePath(text);
    // The drive letter itself does not matter: "D:\data" becomes "/data". "C:data" has no
    // separator after the colon and stays as it is.
    if (path.size() >= 2 && path[1] == ':' && (path.size() == 2 || path[2] == '/')) {
        // At most three characters means "C:" or "C:/", with nothing after the drive.
        if (path.size() <= 3) {
            const char* home = getenv("HOME");
            return home && *home ? home : "/";
        }
        path.erase(0, 2);
    }
    return path;
}

// Used for the script's request alone, as the live dialog lists files itself. A folder that can't
// be opened gives an empty list, not an error.
std::vector<std::string> listedFiles(const std::string& folder, const std::string& patterns) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (isFile(joinPath(folder, name)) && matchesPatterns(name, patterns))
            names.push_back(name);
    }
    closedir(dir);
    // readdir promises no order; sorting gives the script the same list on each run.
    std::sort(names.begin(), names.end());
    return names;
}

void warn(HWND dialog, const FileJob& job, const std::string& text) {
    MessageBoxA(dialog, text.c_str(),
                job.title.empty() ? (job.save ? "Save As" : "Open") : job.title.c_str(),
                MB_OK | MB_ICONEXCLAMATION);
}

// Checks a choice as the flags ask; true when the dialog closes with it.
// `paths` receives the full paths, the default extension added.
bool acceptChoice(const FileJob& job, HWND dialog, const std::string& folder,
                  const std::vector<std::string>& names, std::vector<std::string>* paths) {
    const DWORD flags = job.ofn->Flags;
    // FileDialog passes the same vector on each attempt, so paths of a refused attempt must go
    // first.
    paths->clear();
    for (const std::string& name : names) {
        if (name.empty()) continue;
        std::string path = joinPath(folder, name);
        std::string base = baseName(path);
        // With the default extension "txt", "report" becomes "report.txt" and "report.doc" stays.
        // Under OFN_FILEMUSTEXIST a bare "report" that exists is also kept, or the check below
        // would look for the wrong file.
        if (!job.defExt.empty() && base.find('.') == std::string::npos &&
            !(flags & OFN_FILEMUSTEXIST && isFile(path)))
            path += "." + job.defExt;
        paths->push_back(std::move(path));
    }
    if (paths->empty()) return false;
    if (paths->size() > 1 && !(flags & OFN_ALLOWMULTISELECT)) return false;
    // The first path that fails refuses the whole choice. The folder is checked before the file so
    // that the message names the real cause, and the overwrite question comes last, when nothing
    // else can refuse that path.
    for (const std::string& path : *paths) {
        std::string where = folderOf(path);
        if ((flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !where.empty() &&
            !isFolder(where)) {
            warn(dialog, job, path + "\nPath does not exist.\nCheck the path and try again.");
            return false;
        }
        if ((flags & OFN_FILEMUSTEXIST) && !isFile(path)) {
            warn(dialog, job,
                 baseName(path) + "\nFile not found.\nCheck the file name and try again.");
            return false;
        }
        if (job.save && (flags & OFN_OVERWRITEPROMPT) && isFile(path)) {
            std::string text = baseName(path) + " already exists.\nDo you want to replace it?";
            if (MessageBoxA(dialog, text.c_str(), job.title.empty() ? "Save As" : job.title.c_str(),
                            MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
                return false;
        }
    }
    return true;
}

// Writes the chosen files into the caller's record.
BOOL writeResult(const FileJob& job, const std::vector<std::string>& paths, int filterIndex) {
    OPENFILENAMEA* ofn = job.ofn;
    std::string out;
    WORD offset = 0, extension = 0;
    // For "/tmp/a.txt" the name starts at 5 and the extension at 7. Without a dot in the name the
    // extension offset points at the closing NUL; a dot in a folder name does not count, because
    // it lies before nameAt.
    if (paths.size() == 1) {
        out = paths[0];
        out.push_back('\0');
        size_t nameAt = out.rfind('/', out.size() - 2);
        nameAt = nameAt == std::string::npos ? 0 : nameAt + 1;
        size_t dot = out.rfind('.');
        size_t extAt = dot != std::string::npos && dot >= nameAt ? dot + 1 : out.size() - 1;
        offset = WORD(std::min<size_t>(nameAt, 0xFFFF));
        extension = WORD(std::min<size_t>(extAt, 0xFFFF));
    } else {
        // Several files are written as the folder, then the names, each closed by a NUL, with one
        // more NUL at the end: "/tmp", "a", "b". The file offset is that of the first name, here
        // 5.
        std::string folder = folderOf(paths[0]);
        out = folder;
        out.push_back('\0');
        offset = WORD(std::min<size_t>(out.size(), 0xFFFF));
        for (const std::string& p : paths) {
            // A file from another folder keeps its full path, since the shared folder in front
            // would not lead to it.
            out += folderOf(p) == folder ? baseName(p) : p;
            out.push_back('\0');
        }
        out.push_back('\0');
    }
    // The size includes the terminators. When the buffer is too small, its first two bytes receive
    // the size needed, capped at 0xFFFF, and the other fields stay unchanged; a one-byte buffer
    // has no room even for that.
    if (out.size() > ofn->nMaxFile) {
        if (ofn->nMaxFile >= 2) {
            WORD need = WORD(std::min<size_t>(out.size(), 0xFFFF));
            std::memcpy(ofn->lpstrFile, &need, 2);
        }
        return fail(FNERR_BUFFERTOOSMALL);
    }
    std::memcpy(ofn->lpstrFile, out.data(), out.size());
    ofn->nFileOffset = offset;
    ofn->nFileExtension = extension;
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
        // Several files have no single title, so the title buffer then gets an empty string. A
        // long title is cut to leave room for the NUL.
        std::string title = paths.size() == 1 ? baseName(paths[0]) : std::string();
        size_t n = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
        std::memcpy(ofn->lpstrFileTitle, title.data(), n);
        ofn->lpstrFileTitle[n] = '\0';
    }
    // The record counts filters from 1, the job from 0. Without filters the caller's index is left
    // alone.
    if (!job.filters.empty()) ofn->nFilterIndex = DWORD(filterIndex + 1);
    return succeed();
}

// Qt's file dialog, checking the user's choice before it closes.
class FileDialog final : public QFileDialog {
  public:
    explicit FileDialog(const FileJob& job) : job_(job) {}
    HWND hwnd{};
    std::vector<std::string> paths;

    void accept() override {
        QStringList files = selectedFiles();
        // A single chosen folder is a step of navigation, not an answer, so it skips the flag
        // checks.
        if (files.size() == 1 && isFolder(toFileName(files[0]))) {
            QFileDialog::accept();  // opens the folder
            return;
        }
        std::vector<std::string> names;
        for (const QString& f : files) names.push_back(toFileName(f));
        if (acceptChoice(job_, hwnd, std::string(), names, &paths)) QFileDialog::accept();
    }

  private:
    // A reference, not a copy: the job has to outlive the dialog, which is why runFileDialog
    // declares it first.
    const FileJob& job_;
};

// Qt reads the patterns from the closing parentheses, separated by blanks: "Text" with
// "*.txt;*.log" becomes "Text (*.txt *.log)".
QString qtFilter(const std::pair<std::string, std::string>& filter) {
    QStringList patterns;
    for (const std::string& p : splitPatterns(filter.second)) patterns << fromFileName(p);
    return fromAnsi(filter.first).trimmed() + " (" + patterns.join(' ') + ")";
}

void setUp(FileDialog& dialog, const FileJob& job) {
    const DWORD flags = job.ofn->Flags;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // acceptChoice asks about overwriting when the flags want it; Qt's own question would come on
    // top of that.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(job.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (job.save)
        dialog.setFileMode(QFileDialog::AnyFile);
    else if (flags & OFN_ALLOWMULTISELECT)
        dialog.setFileMode(QFileDialog::ExistingFiles);
    else
        dialog.setFileMode((flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    if (!job.title.empty()) dialog.setWindowTitle(fromAnsi(job.title));
    QStringList filters;
    for (const auto& f : job.filters) filters << qtFilter(f);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters[job.filterIndex]);
    }
    dialog.setDirectory(fromFileName(job.folder));
    if (!job.initialName.empty()) dialog.selectFile(fromFileName(job.initialName));
    dialog.setWindowModality(Qt::ApplicationModal);
}

BOOL runFileDialog(OPENFILENAMEA* ofn, bool save) noexcept {
    if (!ofn) return fail(CDERR_INITIALIZATION);
    if (DWORD e = checkRecord(ofn->lStructSize, sizeof(OPENFILENAMEA), ofn->hwndOwner))
        return fail(e);
    if (DWORD e = checkHook(ofn->Flags, OFN_ENABLEHOOK, reinterpret_cast<void*>(ofn->lpfnHook)))
        return fail(e);
    if (!ofn->lpstrFile || ofn->nMaxFile == 0 || !haveApplication())
        return fail(CDERR_INITIALIZATION);
    try {
        FileJob job{ofn, save, parseFilters(ofn->lpstrFilter), 0, {}, {}, {}, {}};
        // Index 0 and an index past the end both fall back to the first filter, so filterIndex is
        // valid whenever there are filters.
        if (ofn->nFilterIndex > 0 && ofn->nFilterIndex <= job.filters.size())
            job.filterIndex = int(ofn->nFilterIndex - 1);
        // The buffer may hold no NUL within nMaxFile, so the length is bounded before the text is
        // copied.
        std::string initial(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
        initial = ToNativePath(initial.c_str());
        // The caller's initial folder comes first, then the folder part of the initial file name,
        // then the current folder.
        if (ofn->lpstrInitialDir && *ofn->lpstrInitialDir)
            job.folder = callerFolder(ofn->lpstrInitialDir);
        else if (initial.find('/') != std::string::npos)
            job.folder = folderOf(initial);
        if (job.folder.empty()) job.folder = currentFolder();
        job.initialName = baseName(initial);
        if (ofn->lpstrTitle) job.title = ofn->lpstrTitle;
        if (ofn->lpstrDefExt) job.defExt = ofn->lpstrDefExt;

        FileDialog dialog(job);
        setUp(dialog, job);
        dialog.hwnd =
            openDialogWindow(&dialog, (ofn->Flags & OFN_ENABLEHOOK) ? ofn->lpfnHook : nullptr,
                             reinterpret_cast<LPARAM>(ofn));
        if (!dialog.hwnd) return fail(CDERR_INITIALIZATION);

        // The script answers in place of the event loop, with the dialog window already created so
        // that the request can carry its handle.
        if (CommonDialogScript* script = GetCommonDialogScript()) {
            FileDialogRequest request;
            request.dialog = dialog.hwnd;
            request.save = save;
            request.flags = ofn->Flags;
            request.filters = job.filters;
            request.filterIndex = job.filterIndex;
            request.folder = job.folder;
            request.initialName = job.initialName;
            request.title = job.title;
            request.defExt = job.defExt;
            if (!job.filters.empty())
                request.listed = listedFiles(job.folder, job.filters[job.filterIndex].second);
            for (;;) {
                FileDialogAnswer answer = script->fileDialogAnswer(request);
                if (answer.cancel) return cancelled();
                int index = answer.filterIndex;
                // An index outside the filter list means the script made no usable choice; the
                // starting filter then stays.
                if (index < 0 || size_t(index) >= job.filters.size()) index = job.filterIndex;
                std::string folder = answer.folder.empty() ? job.folder : answer.folder;
                std::vector<std::string> paths;
                if (acceptChoice(job, dialog.hwnd, folder, answer.names, &paths))
                    return writeResult(job, paths, index);
            }
        }
        // From here the paths come from FileDialog::accept, which filled them before it let the
        // dialog close.
        if (!execDialog(&dialog)) return cancelled();
        int index = int(dialog.nameFilters().indexOf(dialog.selectedNameFilter()));
        return writeResult(job, dialog.paths, index < 0 ? job.filterIndex : index);
    } catch (...) {
        return fail(CDERR_MEMALLOCFAILURE);
    }
}

}  // namespace

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) noexcept {
    return runFileDialog(ofn, false);
}

BOOL GetSaveFileNameA(OPENFILENAMEA* ofn) noexcept {
    return runFileDialog(ofn, true);
}

}  // namespace win
