// What a test tells the scripted PixTran library (fake_pixtran.cpp).
#ifndef ZSCAN_TESTS_FAKE_PIXTRAN_H
#define ZSCAN_TESTS_FAKE_PIXTRAN_H

#include <pixtran/pixtran.h>

#include <cstddef>
#include <cstdint>

// The answer to every later driver message (message, parameter): its status
// and, for a non-negative status, the value (a fraction's numerator) and a
// fraction's denominator. Unscripted messages answer "not supported"; a set
// message is answered 0 unless scripted, and its value becomes what the get
// message of the parameter answers.
using FakePixAnswerFn = void (*)(uint32_t message, uint32_t parameter, PIXSTATUS status,
                                 int32_t value, int32_t denominator);
// Forgets everything scripted and set.
using FakePixResetFn = void (*)();
// The model text, and the rows a run delivers (rowBytes apart); claimRows
// above 0 makes every step answer that many rows whatever it delivered.
using FakePixImageFn = void (*)(const char* model, const uint8_t* bytes, size_t size,
                                uint32_t rowBytes, int32_t claimRows);
// The last value set for a parameter (INT32_MIN when none was).
using FakePixLastSetFn = int32_t (*)(uint32_t parameter);

#endif
