// The text layer of paths: taking a path apart and the "file:///" form.
#include <win/codepage.h>
#include <win/folders.h>

#include <vector>

#include "core/filepath.h"

namespace dsq {

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

size_t lastSeparator(const std::string& text) {
    return text.find_last_of("\\/");
}

}  // namespace

bool FileNameC::IsDriveText() const {
    return text_.size() >= 2 && text_[1] == ':';
}

bool FileNameC::IsUncText() const {
    return !IsDriveText() && text_.size() >= 2 && text_[0] == '\\' && text_[1] == '\\';
}

bool FileNameC::IsAbsolute() const {
    if (text_.empty()) return false;
    if (text_[0] == '\\' || text_[0] == '/') return true;
    return text_.size() >= 3 && text_[1] == ':' && text_[2] == '\\';
}

void FileNameC::MakeAbsolute() {
    // Drive text is left alone even when IsAbsolute is false, as for "C:a.dsq": putting a folder
    // in front would leave the colon in the middle of the path.
    if (IsAbsolute() || IsDriveText()) return;
    std::vector<char> folder(4096);
    win::DWORD n = win::GetCurrentDirectoryA(static_cast<win::DWORD>(folder.size()), folder.data());
    // The call returns 0 on failure and the needed size when the buffer is too small. In either
    // case the text stays relative, and the caller gets no signal beyond IsAbsolute still being
    // false.
    if (n == 0 || n >= folder.size()) return;
    std::string absolute(folder.data(), n);
    // A current folder that is itself a root already ends in a separator, so "/" and "a.dsq" join
    // as "/a.dsq" without doubling it.
    if (absolute.empty() || !isSeparator(absolute.back())) absolute += '/';
    text_ = absolute + text_;
}

std::string FileNameC::GetFileName() const {
    size_t at = lastSeparator(text_);
    return at == std::string::npos ? text_ : text_.substr(at + 1);
}

void FileNameC::SetFileName(std::string_view name) {
    size_t at = lastSeparator(text_);
    // The separator itself is kept, so "C:\docs\a.dsq" given "b.dsq" becomes "C:\docs\b.dsq".
    // Without a separator the whole text is replaced.
    text_.resize(at == std::string::npos ? 0 : at + 1);
    text_ += name;
}

std::string FileNameC::GetDirectory() const {
    size_t at = lastSeparator(text_);
    return at == std::string::npos ? std::string() : text_.substr(0, at + 1);
}

std::string FileNameC::GetParent() const {
    size_t at = lastSeparator(text_);
    return at == std::string::npos ? std::string() : text_.substr(0, at);
}

std::string FileNameC::GetBaseName() const {
    std::string name = GetFileName();
    // Without a dot, find gives npos and substr returns the whole name. A name that starts with a
    // dot has an empty base.
    return name.substr(0, name.find('.'));
}

std::string FileNameC::GetExtension() const {
    std::string name = GetFileName();
    // The split is at the first dot, matching GetBaseName: "a.b.dsq" has base "a" and extension
    // "b.dsq", so IsDocumentFile is false for it.
    size_t dot = name.find('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string FileNameC::GetServer() const {
    if (!IsUncText()) return {};
    size_t end = text_.find('\\', 2);
    // A server counts only when a backslash closes it; "\\srv" alone gives "".
    if (end == std::string::npos) return {};
    return text_.substr(2, end - 2);
}

std::string FileNameC::GetVolume() const {
    if (IsDriveText()) return text_.substr(0, 1);
    if (!IsUncText()) return {};
    // Skips the two leading backslashes, the server and the backslash after it. For
    // "\\srv\share\docs\a.dsq" that is 2 + 3 + 1 = 6, and the next backslash is at 11, so the
    // share is the five characters "share".
    size_t shareStart = 2 + GetServer().size() + 1;
    // GetServer also returns "" for an unfinished text such as "\\srv". The start is then 3, the
    // character before it is "s" rather than a backslash, and no volume is reported.
    if (shareStart > text_.size() || text_[shareStart - 1] != '\\') return {};
    size_t end = text_.find('\\', shareStart);
    if (end == std::string::npos) return {};
    return text_.substr(shareStart, end - shareStart);
}

std::string FileNameC::GetFolderSpec() const {
    std::string folders = GetDirectory();
    if (IsDriveText()) {
        folders.erase(0, 2);
    } else if (IsUncText()) {
        // The 3 counts the two leading backslashes and the one between server and share. For
        // "\\srv\share\docs\" 3 + 3 + 5 = 11 characters go, leaving "\docs\", which the trimming
        // below turns into "docs".
        folders.erase(0, std::min(folders.size(), 3 + GetServer().size() + GetVolume().size()));
    }
    // The front is trimmed before the back, with emptiness tested again in between, because for
    // "C:\a.dsq" only a single "\" is left here and the first erase already empties it.
    if (!folders.empty() && isSeparator(folders.front())) folders.erase(0, 1);
    if (!folders.empty() && isSeparator(folders.back())) folders.pop_back();
    for (char& c : folders) {
        if (isSeparator(c)) c = ':';
    }
    return folders;
}

bool FileNameC::IsExecutable() const {
    return win::_mbsicmp(GetExtension().c_str(), "EXE") == 0;
}

bool FileNameC::IsDocumentFile() const {
    return win::_mbsicmp(GetExtension().c_str(), "dsq") == 0;
}

void FileNameC::GetUrl(std::string& out) const {
    out = "file:///" + GetVolume() + "|/" + ReplaceChar(GetFolderSpec(), ':', '/') + "/" +
          GetFileName();
}

std::string FileNameC::ReplaceChar(std::string_view text, char from, char to) {
    std::string out(text);
    for (char& c : out) {
        if (c == from) c = to;
    }
    return out;
}

}  // namespace dsq
