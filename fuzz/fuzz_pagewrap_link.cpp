// Bytes of a dropped shortcut file: the wrapper's shortcut resolution over
// them, into a buffer whose size the input's first byte chooses. A success
// gives a whole target that fits the buffer; a failure leaves it empty;
// nothing is written beyond the buffer.
#include <fcntl.h>
#include <pagewrap/korvanta.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

const std::string& linkPath() {
    static const std::string path = [] {
        const char* folder = getenv("TMPDIR");
        return std::string(folder && *folder ? folder : "/tmp") + "/qv-fuzz-pagewrap-" +
               std::to_string(getpid()) + ".lnk";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int32_t room = size > 0 ? 1 + data[0] % 64 * 4 : 256;
    const int fd = ::open(linkPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    const bool written = size == 0 || ::write(fd, data, size) == ssize_t(size);
    ::close(fd);
    if (!written) return 0;

    std::vector<char> buffer(size_t(room) + 8, 'x');
    const int32_t result = GetLinkInfo({}, linkPath().c_str(), buffer.data(), room, 0, 3);
    for (size_t i = size_t(room); i < buffer.size(); ++i) check(buffer[i] == 'x');
    const size_t length = strnlen(buffer.data(), size_t(room));
    check(length < size_t(room));
    if (result < 0) check(length == 0);
    ::unlink(linkPath().c_str());
    return 0;
}
