// The recording program stub: a shell script that writes its arguments,
// each ended by a NUL, to a file of its own in the records folder (written
// aside, then renamed, so a record is never seen half written).
#include <dirent.h>
#include <qvtest/stub_on_path.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace qvtest {
namespace {

// Empties a folder depth first, because rmdir removes only empty ones. Failures are ignored.
void removeTree(const std::string& path) {
    if (DIR* dir = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            const std::string child = path + "/" + name;
            struct stat st {};
            // lstat does not follow links, so a link to a folder is unlinked and the folder it
            // leads to is left alone.
            if (::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                removeTree(child);
            else
                ::unlink(child.c_str());
        }
        ::closedir(dir);
    }
    ::rmdir(path.c_str());
}

// Takes only finished records: a file still being written is named ".part-" and does not count.
// Folder order is arbitrary, so the names are sorted to give the order of the calls.
std::vector<std::string> recordNames(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.starts_with("call-")) names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Builds a root with bin for the stub and calls for the records; only bin goes on PATH. The script
// names date and mv by full path, so it works whatever PATH it is started with.
StubOnPath::StubOnPath(const std::string& program, int exitCode) {
    char pattern[] = "/tmp/qv-stub-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("StubOnPath: mkdtemp failed");
    const std::string root = pattern;
    folder_ = root + "/bin";
    records_ = root + "/calls";
    program_ = folder_ + "/" + program;
    if (::mkdir(folder_.c_str(), 0700) != 0 || ::mkdir(records_.c_str(), 0700) != 0)
        throw std::runtime_error("StubOnPath: mkdir failed");
    // The record's name sorts by start time: seconds and nanoseconds, then
    // the process id.
    const std::string script =
        "#!/bin/sh\n"
        "r='" +
        records_ +
        "'\n"
        "n=$(/bin/date +%s%N)-$$\n"
        "for a in \"$@\"; do printf '%s\\000' \"$a\"; done > \"$r/.part-$n\"\n"
        "/bin/mv \"$r/.part-$n\" \"$r/call-$n\"\n"
        "exit " +
        std::to_string(exitCode) + "\n";
    FILE* f = std::fopen(program_.c_str(), "w");
    if (f == nullptr) throw std::runtime_error("StubOnPath: cannot write the stub");
    std::fwrite(script.data(), 1, script.size(), f);
    std::fclose(f);
    ::chmod(program_.c_str(), 0700);
    // An unset PATH is remembered apart from an empty one, so the destructor can unset it again.
    if (const char* path = ::getenv("PATH")) {
        hadPath_ = true;
        oldPath_ = path;
    }
    // The stub's folder comes first and so wins over a real program of the same name. With no old
    // PATH no colon is added, since an empty entry would mean the current folder.
    const std::string path = hadPath_ ? folder_ + ":" + oldPath_ : folder_;
    ::setenv("PATH", path.c_str(), 1);
}

StubOnPath::~StubOnPath() {
    if (hadPath_)
        ::setenv("PATH", oldPath_.c_str(), 1);
    else
        ::unsetenv("PATH");
    // Cutting "/bin" off folder_ gives the root, so the records go too.
    removeTree(folder_.substr(0, folder_.rfind('/')));
}

// Each NUL ends one argument, so an empty argument survives: the bytes a, NUL, NUL read as "a" and
// "". A call without arguments is an empty list.
std::vector<std::vector<std::string>> StubOnPath::calls() const {
    std::vector<std::vector<std::string>> out;
    for (const std::string& name : recordNames(records_)) {
        FILE* f = std::fopen((records_ + "/" + name).c_str(), "rb");
        if (f == nullptr) continue;
        std::vector<std::string> args;
        std::string arg;
        // c is an int so that a 0xFF byte is not taken for EOF.
        for (int c; (c = std::fgetc(f)) != EOF;) {
            if (c == 0) {
                args.push_back(arg);
                arg.clear();
            } else {
                arg += char(c);
            }
        }
        std::fclose(f);
        out.push_back(std::move(args));
    }
    return out;
}

// Looks before it checks the time, so a timeout of 0 still looks once, and 20 looks three times,
// at 0, 10 and 20. Only the pauses are counted, so the real wait can be longer.
bool StubOnPath::waitForCalls(size_t count, int timeoutMs) const {
    for (int waited = 0;; waited += 10) {
        if (recordNames(records_).size() >= count) return true;
        if (waited >= timeoutMs) return false;
        const timespec pause{0, 10'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

// PATH becomes the emptied folder alone, so a real program of that name is not found either. The
// records stay readable, and the destructor still restores the old PATH.
void StubOnPath::hide() {
    ::unlink(program_.c_str());
    ::setenv("PATH", folder_.c_str(), 1);
}

}  // namespace qvtest
