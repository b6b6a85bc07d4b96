// The scanner hints file: finding the source's section, reading its hint
// lines, and looking hints up.
#include "zshints.h"

#include <win/files.h>

#include <cstring>

#include "zslog.h"

namespace {

bool isBlank(int c) {
    return c == ' ' || c == '\t';
}

int lower(int c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

class CFileHintsReader : public CHintsReader {
  public:
    explicit CFileHintsReader(FILE* file) : file_(file) {}

  protected:
    int Read() override { return std::getc(file_); }

  private:
    FILE* file_;
};

// Moves past the "]" of the first header whose text the section name begins
// with (letter case counts); false at the end of the file.
bool findSection(const char* name, CHintsReader& reader) {
    int c = reader.Next();
    while (c != EOF) {
        if (c != '[') {
            c = reader.Next();
            continue;
        }
        for (size_t i = 0;; ++i) {
            c = reader.Next();
            if (c == EOF) return false;
            if (c == ']') return true;
            if (name[i] == '\0' || c != static_cast<unsigned char>(name[i])) break;
        }
        // The mismatching byte may open the next header.
    }
    return false;
}

// The next line that is not blank into line, leading blanks dropped; its
// length, which may exceed what line keeps (kMaxLine + 1 bytes). false at
// the end of the file.
bool nextLine(CHintsReader& reader, std::string* line, size_t* length) {
    int c;
    for (;;) {
        do c = reader.Next();
        while (isBlank(c));
        if (c == EOF) return false;
        if (c == '\r') {
            int after = reader.Next();
            if (after != '\n') reader.Back(after);
            continue;
        }
        if (c != '\n') break;
    }
    line->clear();
    *length = 0;
    while (c != EOF && c != '\r' && c != '\n') {
        if (*length <= CScanHints::kMaxLine) line->push_back(static_cast<char>(c));
        ++*length;
        c = reader.Next();
    }
    if (c == '\r') {
        int after = reader.Next();
        if (after != '\n') reader.Back(after);
    }
    return true;
}

}  // namespace

void CScanHints::Parse(const char* sectionName, CHintsReader& reader) {
    present_ = false;
    lines_.clear();
    if (!findSection(sectionName, reader)) return;
    ZsLog(kLogDetail, "hints section found!!");
    present_ = true;
    std::string line;
    size_t length = 0;
    while (nextLine(reader, &line, &length)) {
        if (length > kMaxLine) {
            ZsLog(kLogError, "hints line of more than 79 characters skipped");
            continue;
        }
        if (line[0] == ';' || line[0] == '[') continue;
        if (line == "<END>") break;
        if (line.find('=') == std::string::npos) continue;
        ZsLog(kLogDetail, line.c_str());
        lines_.push_back(line);
    }
}

void CScanHints::Read(const char* sectionName, const char* path) {
    present_ = false;
    lines_.clear();
    ZsLogNamed(kLogError, "Looking up hints for ", sectionName);
    FILE* file = win::fsopen(path, "rb", win::SH_DENYRW);
    if (file == nullptr) {
        ZsLogNamed(kLogError, "Failed to open ", path);
        return;
    }
    CFileHintsReader reader(file);
    Parse(sectionName, reader);
    std::fclose(file);
}

std::string CScanHints::Lookup(const char* key) const {
    if (!present_) return {};
    const size_t n = std::strlen(key);
    for (const std::string& line : lines_) {
        if (line.size() < n) continue;
        bool same = true;
        for (size_t i = 0; i < n && same; ++i) {
            same = lower(static_cast<unsigned char>(line[i])) ==
                   lower(static_cast<unsigned char>(key[i]));
        }
        if (!same) continue;
        size_t eq = line.find('=', n);
        if (eq == std::string::npos) return {};
        size_t value = eq + 1;
        while (value < line.size() && isBlank(static_cast<unsigned char>(line[value]))) ++value;
        return line.substr(value);
    }
    return {};
}
