/*
 * Keeps the single shared state, built at the first call.
 */
#include "fake_state.h"

FakeOdmaState& fakeOdmaState() {
    static FakeOdmaState state;
    return state;
}
