// What a test tells the scripted source manager (fake_dsm.cpp), and what it
// learns back.
#ifndef ZSCAN_TESTS_FAKE_DSM_H
#define ZSCAN_TESTS_FAKE_DSM_H

#include <twain/protocol.h>

#include <cstddef>
#include <cstdint>

#define FAKE_DSM_EXPORT __attribute__((visibility("default")))

struct FakeAnswer {
    twain::TW_UINT16 rc = twain::TWRC_SUCCESS;
    twain::TW_UINT16 cc = twain::TWCC_SUCCESS;     // kept for the status query
    twain::TW_UINT16 twMessage = twain::MSG_NULL;  // what MSG_PROCESSEVENT makes of a message
};

struct FakeTriplet {
    twain::TW_UINT16 dat, msg;
};

// The answer to every later (dat, msg); the last one given counts.
using FakeDsmAnswerFn = void (*)(twain::TW_UINT16 dat, twain::TW_UINT16 msg, FakeAnswer answer);
// Forgets the answers and the triplets sent.
using FakeDsmResetFn = void (*)();
// Copies up to max of the triplets sent so far; answers how many there are.
using FakeDsmCallsFn = size_t (*)(FakeTriplet* out, size_t max);

// The image the source has: its information, and the bytes of the bitmap a
// native transfer hands over (a new global block each time).
using FakeDsmImageFn = void (*)(const twain::TW_IMAGEINFO* info, const void* bitmap, size_t size);

// One memory transfer: its answer, the record's rows, bytes per row and
// bytes written as the source claims them; it writes fill into the
// buffer, as much of bytesWritten as the buffer holds.
struct FakeMemXfer {
    twain::TW_UINT16 rc;
    twain::TW_UINT32 bytesPerRow, rows, bytesWritten;
    uint8_t fill;
};
// Queues the next memory transfer; without one queued, a transfer fails.
using FakeDsmMemXferFn = void (*)(FakeMemXfer xfer);

#endif
