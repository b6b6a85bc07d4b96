// What the fake provider records and answers, shared with the test through
// a library that stays loaded while the provider comes and goes.
#ifndef ODMA_FAKE_STATE_H
#define ODMA_FAKE_STATE_H

#include <win/odma.h>

#include <deque>
#include <string>

struct FakeOdmaState {
    // Answers.
    win::ODMSTATUS status = 0;
    // Answers of the next calls, in order, before `status` serves again.
    std::deque<win::ODMSTATUS> next;
    std::string text;  // the identifier or file name the provider writes
    win::ODMHANDLE handle = reinterpret_cast<win::ODMHANDLE>(0x5157);
    // The last call.
    std::string call;
    win::ODMHANDLE gotHandle = nullptr;
    unsigned version = 0;
    std::string appId;
    unsigned envData = 0;
    void* reserved = nullptr;
    unsigned flags = 0;
    std::string docId;
    int loads = 0;
    int unloads = 0;
};

FakeOdmaState& fakeOdmaState();

#endif
