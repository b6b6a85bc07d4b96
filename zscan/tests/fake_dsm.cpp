// A source manager that answers as a test tells it, for the roads that our
// manager over SANE never takes: a cancelled choice, a source's request to
// be closed, failing triplets. Triplets succeed unless told otherwise; it
// keeps the triplets it was sent.
#include "fake_dsm.h"

#include <twain/protocol.h>
#include <win/memory.h>
#include <win/message.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

using namespace twain;

namespace {

// DSM_Entry records each triplet, looks up the answer a test has set for it and fills in the
// caller's data to match. The tests steer it through the FakeDsm exports, and all of them share
// the globals below. A rule's condition code is held back until the next status query.
// FakeDsmReset clears rules, calls and condition, but the image and the queued memory transfers
// stay.
struct Rule {
    TW_UINT16 dat, msg;
    FakeAnswer answer;
};

std::vector<Rule> g_rules;
std::vector<FakeTriplet> g_calls;
TW_UINT16 g_condition = TWCC_SUCCESS;
TW_IMAGEINFO g_info{};
std::vector<uint8_t> g_bitmap;
std::deque<FakeMemXfer> g_memXfers;

FakeAnswer answerFor(TW_UINT16 dat, TW_UINT16 msg) {
    // Searched from the newest rule back, so a test can override an earlier answer by adding
    // another for the same pair.
    for (auto it = g_rules.rbegin(); it != g_rules.rend(); ++it) {
        if (it->dat == dat && it->msg == msg) return it->answer;
    }
    // Without a rule an event is reported as not meant for the source, so the application goes on
    // handling its own messages.
    if (dat == DAT_EVENT) return {TWRC_NOTDSEVENT, TWCC_SUCCESS, MSG_NULL};
    return {};
}

}  // namespace

extern "C" FAKE_DSM_EXPORT void FakeDsmAnswer(TW_UINT16 dat, TW_UINT16 msg, FakeAnswer answer) {
    g_rules.push_back({dat, msg, answer});
}

extern "C" FAKE_DSM_EXPORT void FakeDsmImage(const TW_IMAGEINFO* info, const void* bitmap,
                                             size_t size) {
    g_info = *info;
    const auto* b = static_cast<const uint8_t*>(bitmap);
    g_bitmap.assign(b, b + size);
}

extern "C" FAKE_DSM_EXPORT void FakeDsmMemXfer(FakeMemXfer xfer) {
    g_memXfers.push_back(xfer);
}

extern "C" FAKE_DSM_EXPORT void FakeDsmReset() {
    g_rules.clear();
    g_calls.clear();
    g_condition = TWCC_SUCCESS;
}

extern "C" FAKE_DSM_EXPORT size_t FakeDsmCalls(FakeTriplet* out, size_t max) {
    // Copies no more than max but returns the full count, so a test can pass max 0 to learn the
    // size first.
    for (size_t i = 0; i < g_calls.size() && i < max; ++i) out[i] = g_calls[i];
    return g_calls.size();
}

extern "C" FAKE_DSM_EXPORT TW_UINT16 DSM_Entry(TW_IDENTITY* origin, TW_IDENTITY*, TW_UINT32,
                                               TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    g_calls.push_back({dat, msg});
    if (dat == DAT_STATUS) {
        // A condition code can be read once: after a failure the first status query gives its code
        // and a second one gives TWCC_SUCCESS. Status queries are recorded as calls too.
        static_cast<TW_STATUS*>(data)->ConditionCode = g_condition;
        g_condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    const FakeAnswer answer = answerFor(dat, msg);
    g_condition = answer.cc;
    // A failed triplet leaves the caller's data untouched. Events go on, because their usual
    // answers are not TWRC_SUCCESS and TWMessage must be filled in all the same.
    if (answer.rc != TWRC_SUCCESS && dat != DAT_EVENT) return answer.rc;
    if (dat == DAT_PARENT && msg == MSG_OPENDSM) origin->Id = 1;
    if (dat == DAT_IDENTITY &&
        (msg == MSG_OPENDS || msg == MSG_GETDEFAULT || msg == MSG_USERSELECT ||
         msg == MSG_GETFIRST || msg == MSG_GETNEXT)) {
        auto* identity = static_cast<TW_IDENTITY*>(data);
        identity->Id = 7;
        // Only an open keeps the name the caller passed in; the other messages replace it with
        // \"fake\", even when the record already had one.
        if (identity->ProductName[0] == '\0' || msg != MSG_OPENDS)
            std::strcpy(identity->ProductName, "fake");
    }
    if (dat == DAT_EVENT) static_cast<TW_EVENT*>(data)->TWMessage = answer.twMessage;
    if (dat == DAT_IMAGEINFO) *static_cast<TW_IMAGEINFO*>(data) = g_info;
    if (dat == DAT_IMAGENATIVEXFER) {
        win::HGLOBAL mem = win::GlobalAlloc(win::GHND, g_bitmap.size());
        std::memcpy(win::GlobalLock(mem), g_bitmap.data(), g_bitmap.size());
        win::GlobalUnlock(mem);
        *static_cast<TW_HANDLE*>(data) = mem.value;
        // A native transfer that works ends with this code, not with the rule's TWRC_SUCCESS.
        return TWRC_XFERDONE;
    }
    if (dat == DAT_IMAGEMEMXFER) {
        if (g_memXfers.empty()) return TWRC_FAILURE;
        const FakeMemXfer x = g_memXfers.front();
        g_memXfers.pop_front();
        auto* record = static_cast<TW_IMAGEMEMXFER*>(data);
        const TW_UINT32 length = record->Memory.Length;  // out of the packed record
        // Writing stops at the caller's buffer, while the record still claims the scripted number.
        // With bytesWritten 500 and a buffer of 300, 300 bytes are filled and 500 reported.
        std::memset(record->Memory.TheMem, x.fill, std::min(x.bytesWritten, length));
        record->BytesPerRow = x.bytesPerRow;
        record->Rows = x.rows;
        record->BytesWritten = x.bytesWritten;
        return x.rc;
    }
    // A count of 0 tells the application that no further image is waiting.
    if (dat == DAT_PENDINGXFERS) static_cast<TW_PENDINGXFERS*>(data)->Count = 0;
    return answer.rc;
}
