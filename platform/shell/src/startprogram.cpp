// Program start through posix_spawn: an argument vector, no shell, no wait.
#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>
#include <win/error.h>
#include <win/shell.h>

#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace win {

DWORD StartProgram(LPCSTR program, const LPCSTR* arguments, int count, int show) noexcept {
    (void)show;
    if (!program || !*program || count < 0 || (count > 0 && !arguments))
        return ERROR_INVALID_PARAMETER;
    try {
        std::vector<char*> argv;
        // Two more than count: the program's name in front and the null pointer that ends the
        // vector.
        argv.reserve(size_t(count) + 2);
        argv.push_back(const_cast<char*>(program));
        for (int i = 0; i < count; ++i) {
            if (!arguments[i]) return ERROR_INVALID_PARAMETER;
            argv.push_back(const_cast<char*>(arguments[i]));
        }
        argv.push_back(nullptr);
        pid_t pid = -1;
        // With a slash the name is used as a path; without one posix_spawnp searches PATH. The
        // const_casts above are only for the parameter type, as neither call changes the strings.
        const int err = std::strchr(program, '/')
                            ? posix_spawn(&pid, program, nullptr, nullptr, argv.data(), environ)
                            : posix_spawnp(&pid, program, nullptr, nullptr, argv.data(), environ);
        // Both calls return the error number itself, so errno is not consulted.
        if (err == ENOENT || err == ENOTDIR) return ERROR_FILE_NOT_FOUND;
        if (err == EACCES || err == EPERM) return ERROR_ACCESS_DENIED;
        if (err != 0) return SetLastErrorFromErrno(err);
        // Reap the program when it ends, so it leaves no zombie behind.
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
        return ERROR_SUCCESS;
    } catch (...) {
        // The function is noexcept, so an exception that got past this point would end the
        // process.
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

}  // namespace win
