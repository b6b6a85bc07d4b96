// qvtable: turns a language table file into the C++ source of a module's
// string table (a win::StringTable).
//
//   qvtable TABLE OUTPUT
//
// A table file holds one text per line: its number (0 to 65535, rising from
// line to line), a tab, and the text as bytes of the ANSI code page, blanks
// at either end kept; "\n" in a text stands for a line feed and "\\" for a
// backslash. Empty lines and lines beginning with "#" are skipped; a
// carriage return ending a line is dropped.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Text {
    unsigned number;
    std::string bytes;
};

bool fail(const std::string& where, const std::string& why) {
    std::fprintf(stderr, "qvtable: %s: %s\n", where.c_str(), why.c_str());
    return false;
}

// The text of a line after its tab, escapes resolved; false for a bad one.
bool unescape(const std::string& raw, std::string* out, std::string* why) {
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\0') {
            *why = "a zero byte in the text";
            return false;
        }
        if (c != '\\') {
            out->push_back(c);
            continue;
        }
        char next = i + 1 < raw.size() ? raw[i + 1] : '\0';
        if (next == 'n') {
            out->push_back('\n');
        } else if (next == '\\') {
            out->push_back('\\');
        } else {
            *why = "a backslash that is neither \\n nor \\\\";
            return false;
        }
        ++i;
    }
    return true;
}

bool parse(const std::string& file, const std::string& bytes, std::vector<Text>* texts) {
    std::istringstream in(bytes);
    std::string line;
    for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
        const std::string where = file + ":" + std::to_string(lineNumber);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        size_t tab = line.find('\t');
        if (tab == std::string::npos) return fail(where, "no tab after the number");
        if (tab == 0 || tab > 5) return fail(where, "the number must have 1 to 5 digits");
        unsigned number = 0;
        for (size_t i = 0; i < tab; ++i) {
            if (line[i] < '0' || line[i] > '9') return fail(where, "the number must be digits");
            number = number * 10 + static_cast<unsigned>(line[i] - '0');
        }
        if (number > 0xFFFF) return fail(where, "the number is above 65535");
        if (!texts->empty() && number <= texts->back().number) {
            return fail(where, "the numbers must rise from line to line");
        }
        Text text{number, {}};
        std::string why;
        if (!unescape(line.substr(tab + 1), &text.bytes, &why)) return fail(where, why);
        texts->push_back(std::move(text));
    }
    if (texts->empty()) return fail(file, "no texts");
    return true;
}

// The bytes as a C++ string literal: printable ASCII as it stands, every
// other byte as a three-digit octal escape.
std::string literal(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            out += escape;
        }
    }
    return out + "\"";
}

std::string source(const std::string& file, const std::vector<Text>& texts) {
    std::string name = file.substr(file.find_last_of('/') + 1);
    std::string out = "// The string table of " + name + ", written by qvtable.\n";
    out += "#include <win/strings.h>\n\nnamespace {\n";
    out += "const win::StringResource kStrings[] = {\n";
    for (const Text& t : texts) {
        out += "    {" + std::to_string(t.number) + ", " + literal(t.bytes) + "},\n";
    }
    out += "};\nconst win::StringTable kStringTable(kStrings);\n}  // namespace\n";
    return out;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out.flush()) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TABLE OUTPUT\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qvtable: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Text> texts;
    if (!parse(argv[1], bytes, &texts)) return 1;
    if (!writeFile(argv[2], source(argv[1], texts))) {
        std::fprintf(stderr, "qvtable: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
