// What a page-layer operation answers: 0, or the page API's result with a
// text that says what failed.
#ifndef IMGCTL_COMMON_STATUS_H
#define IMGCTL_COMMON_STATUS_H

#include <cstdint>
#include <string>

namespace imgctl {

struct Status {
    int32_t code = 0;
    std::string text;
    bool ok() const { return code == 0; }
};

// A failure of a page-API call that answered result: the text is what,
// ": ", and the reason the last error gives (read at once, before any other
// call of the page API).
Status pageFailure(int32_t result, const std::string& what);
// A failure of the page layer itself (a page-API code with its own text).
Status failure(int32_t code, std::string text);

}  // namespace imgctl

#endif
