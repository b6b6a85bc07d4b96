// Debugger output: silent unless a sink is installed or stderr is asked for.
#include <win/system.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace win {

namespace {

// Passes debug text to the installed sink, or to stderr when QV_DEBUG_OUTPUT is neither empty nor
// "0". One mutex guards sink and context, so they are always used as a pair.
struct SinkState {
    std::mutex mutex;
    DebugOutputSink sink = nullptr;
    void* context = nullptr;
};

SinkState& state() {
    static auto* s = new SinkState;
    return *s;
}

bool stderrWanted() {
    const char* v = std::getenv("QV_DEBUG_OUTPUT");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

}  // namespace

void OutputDebugStringA(LPCSTR text) noexcept {
    if (text == nullptr) return;
    SinkState& s = state();
    // Held during the sink call as well, so a sink must not call OutputDebugStringA or
    // SetDebugOutputSink itself.
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.sink != nullptr) {
        s.sink(s.context, text);
    } else if (stderrWanted()) {
        std::fputs(text, stderr);
    }
}

void SetDebugOutputSink(DebugOutputSink sink, void* context) noexcept {
    SinkState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sink = sink;
    s.context = context;
}

}  // namespace win
