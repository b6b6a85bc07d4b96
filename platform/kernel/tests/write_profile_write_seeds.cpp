// Writes the seed corpus of the profile-write fuzz target into the folder
// named on the command line: each write of the tests as a one-write script
// on its text, and scripts on the profile files of the read tests.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ini_cases.h"
#include "profile_write_cases.h"
#include "seed_files.h"

namespace {

// A name given by its bytes (at most 31).
std::string literal(const char* name) {
    size_t n = std::strlen(name) & 0x1F;
    return std::string(1, static_cast<char>(n)) + std::string(name, n);
}

// A name picked from the text: its section (or key) number n.
std::string existing(int n) {
    return std::string(1, static_cast<char>(0x80 | n));
}

std::string valueOf(const char* value) {
    size_t n = std::strlen(value) & 0xFF;
    return std::string(1, static_cast<char>(n)) + std::string(value, n);
}

std::string write(const std::string& section, const std::string& key, const std::string& value) {
    return std::string(1, '\0') + section + key + value;
}
std::string removeKey(const std::string& section, const std::string& key) {
    return std::string(1, '\1') + section + key;
}
std::string removeSection(const std::string& section) {
    return std::string(1, '\2') + section;
}

std::string script(int writes, const std::string& ops, const std::string& text) {
    return std::string(1, static_cast<char>(writes - 1)) + ops + text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::vector<kerneltest::SeedFile> seeds;
    int n = 0;
    for (const kerneltest::ProfileWriteCase& c : kerneltest::kProfileWriteCases) {
        std::string op = c.key == nullptr ? removeSection(literal(c.section))
                         : c.value == nullptr
                             ? removeKey(literal(c.section), literal(c.key))
                             : write(literal(c.section), literal(c.key), valueOf(c.value));
        seeds.push_back({"case" + std::to_string(n++), script(1, op, c.text)});
    }
    seeds.push_back(
        {"main-edits", script(4,
                              write(existing(1), existing(0), valueOf("\"quoted\"")) +
                                  removeKey(existing(0), existing(1)) +
                                  write(literal("New"), literal("Key"), valueOf(" spaced ")) +
                                  removeSection(existing(3)),
                              kerneltest::kMainIni)});
    seeds.push_back({"odd-edits", script(3,
                                         write(existing(0), literal("e"), valueOf("5")) +
                                             removeSection(existing(1)) +
                                             write(existing(2), existing(0), valueOf("")),
                                         kerneltest::kOddIni)});
    return kerneltest::writeSeedFiles(argv[1], seeds) ? 0 : 1;
}
