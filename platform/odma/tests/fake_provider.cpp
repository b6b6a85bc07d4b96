// A document-management provider whose answers the test scripts through
// the shared state; it records each call it receives.
#include <cstring>

#include "fake_state.h"

using namespace win;

namespace {

FakeOdmaState& state() {
    return fakeOdmaState();
}

// The scripted answer of this call.
ODMSTATUS answerStatus() {
    // With next holding 6 and 0 and status at 3, the calls answer 6, 0, 3 and then 3 from there
    // on.
    if (state().next.empty()) return state().status;
    const ODMSTATUS s = state().next.front();
    state().next.pop_front();
    return s;
}

// Shared by the calls that take a handle. It overwrites what the previous call left and takes one
// scripted answer. A null document id is stored as an empty string.
ODMSTATUS record(const char* call, ODMHANDLE handle, LPSTR docId) {
    state().call = call;
    state().gotHandle = handle;
    state().docId = docId ? docId : "";
    return answerStatus();
}

// Writes the scripted text, whatever its length (the dispatcher's buffer is
// far larger than the calls allow).
void answer(LPSTR buffer) {
    // A null buffer is skipped. The text is written whatever status the call answers, so a test
    // can see both pass through together.
    if (buffer) std::strcpy(buffer, state().text.c_str());
}

// Runs when the module is loaded, before any of its calls, so the test can count loads without a
// registration having succeeded.
__attribute__((constructor)) void loaded() {
    ++state().loads;
}
// Runs when the module is really unloaded. The count shows that the dispatcher released its last
// hold on it.
__attribute__((destructor)) void unloaded() {
    ++state().unloads;
}

}  // namespace

extern "C" {

// Exported by name, since the dispatcher looks up each call in the loaded module. This one does
// not go through record(), so gotHandle and docId keep their earlier values.
__attribute__((visibility("default"))) ODMSTATUS ODMRegisterApp(ODMHANDLE* handle, WORD version,
                                                                LPSTR appId, DWORD envData,
                                                                LPVOID reserved) {
    state().call = "ODMRegisterApp";
    state().version = version;
    state().appId = appId ? appId : "";
    state().envData = envData;
    state().reserved = reserved;
    // The handle is handed out even when the scripted status refuses the registration.
    if (handle) *handle = state().handle;
    return answerStatus();
}
__attribute__((visibility("default"))) void ODMUnRegisterApp(ODMHANDLE handle) {
    // The status has nowhere to go, but one entry of next is still used up if there is any.
    record("ODMUnRegisterApp", handle, nullptr);
}
__attribute__((visibility("default"))) ODMSTATUS ODMSelectDoc(ODMHANDLE handle, LPSTR docId,
                                                              LPDWORD flags) {
    // All bits set marks a null flags pointer, which a test can then tell from flags of 0.
    state().flags = flags ? *flags : 0xFFFFFFFFu;
    // The id is an answer here, so null is recorded and state().docId becomes empty.
    const ODMSTATUS status = record("ODMSelectDoc", handle, nullptr);
    answer(docId);
    return status;
}
__attribute__((visibility("default"))) ODMSTATUS ODMOpenDoc(ODMHANDLE handle, DWORD flags,
                                                            LPSTR docId, LPSTR docLocation) {
    state().flags = flags;
    // The id is recorded as the provider received it, which lets the test compare it with what the
    // application passed.
    const ODMSTATUS status = record("ODMOpenDoc", handle, docId);
    answer(docLocation);
    return status;
}
__attribute__((visibility("default"))) ODMSTATUS ODMSaveDoc(ODMHANDLE handle, LPSTR docId,
                                                            LPSTR newDocId) {
    const ODMSTATUS status = record("ODMSaveDoc", handle, docId);
    answer(newDocId);
    return status;
}
__attribute__((visibility("default"))) ODMSTATUS ODMCloseDoc(ODMHANDLE handle, LPSTR docId, DWORD,
                                                             DWORD, LPVOID, WORD) {
    return record("ODMCloseDoc", handle, docId);
}
__attribute__((visibility("default"))) ODMSTATUS ODMNewDoc(ODMHANDLE handle, LPSTR docId,
                                                           DWORD flags, LPSTR, LPSTR) {
    state().flags = flags;
    // As in ODMSelectDoc, the id is output. Format and location are not recorded.
    const ODMSTATUS status = record("ODMNewDoc", handle, nullptr);
    answer(docId);
    return status;
}
__attribute__((visibility("default"))) ODMSTATUS ODMSaveAs(ODMHANDLE handle, LPSTR docId,
                                                           LPSTR newDocId, LPSTR, ODMSAVEASCALLBACK,
                                                           LPVOID) {
    const ODMSTATUS status = record("ODMSaveAs", handle, docId);
    answer(newDocId);
    return status;
}
__attribute__((visibility("default"))) ODMSTATUS ODMActivate(ODMHANDLE handle, WORD action,
                                                             LPSTR docId) {
    // The action shares the flags field, so a test reads it from there.
    state().flags = action;
    return record("ODMActivate", handle, docId);
}

}  // extern "C"
