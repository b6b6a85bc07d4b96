// The test control module's identifiers and members, shared by the module
// and the tests that host it.
#ifndef AFX_TESTS_TESTCONTROL_H
#define AFX_TESTS_TESTCONTROL_H

#include <win/comtypes.h>

namespace qvtestctrl {

inline constexpr win::CLSID kClsid = {
    0xcb127587, 0x467a, 0x4774, {0x92, 0x31, 0x28, 0xe3, 0x1c, 0xa7, 0xbe, 0x78}};
inline constexpr win::CLSID kPageClsid = {
    0x076a5e7b, 0x95bb, 0x4503, {0x83, 0x4e, 0x47, 0x39, 0xd5, 0x50, 0xc8, 0x83}};
inline constexpr win::GUID kLibId = {
    0x14dc6569, 0x8ed4, 0x4f59, {0xae, 0xdd, 0x1b, 0x1a, 0x0d, 0x8e, 0x66, 0xcd}};
inline constexpr win::IID kDispatchIid = {
    0xd25f81c9, 0x1c65, 0x4380, {0xae, 0xa6, 0xa9, 0xb7, 0x5a, 0xc6, 0xae, 0x00}};
inline constexpr win::IID kEventIid = {
    0x7d8b9f1e, 0x5ece, 0x4f8d, {0x8a, 0x45, 0x20, 0x84, 0xf3, 0x06, 0x6a, 0x90}};

inline constexpr char kProgId[] = "QVTest.Ctrl.1";
inline constexpr char kPageProgId[] = "QVTest.PropPage.1";
inline constexpr char kLibraryClassName[] = "QVTestLibCtl.QVTest";

// The property page's controls: check box Flag, edits Count, Level, Caption.
enum : int { kPageFlag = 3, kPageCount = 5, kPageLevel = 6, kPageCaption = 7 };

// Members.
enum : win::DISPID {
    kCount = 1,    // long, persisted
    kLevel = 2,    // short 0..100, persisted; outside: ThrowError(0x80000024, "Block too small.")
    kRatio = 3,    // float, persisted
    kFlag = 4,     // BOOL, persisted
    kCaption = 5,  // string, persisted; a put asks InquireModify (26) first
    kTint = 6,     // OLE_COLOR, persisted
    kStamp = 7,    // Picture, persisted
    kCut = 8,      // BOOL action: write-only at run time
    kErrCode = 9,  // long run-time result: read-only at run time
    kAdd = 10,     // long Add(long a, [optional] VARIANT b): a + b, b 10 when left out
    kTwice = 11,   // long Twice(long n)
    kTitle = 12,   // string Title(string): fires DialogTitle (24), answers the title handed back
    kNotify = 13,  // void Notify(): fires Create (1) with (3, 77)
    kSelected = 200,  // BOOL Selected(short n), indexed
};

// Events.
enum : win::DISPID {
    kEventCreate = 1,          // short* code, long* id
    kEventDialogTitle = 24,    // short* type, BSTR* title
    kEventInquireModify = 26,  // short* code, long* id, short* type, short* success
};

// The module's exports beyond the four of a component module.
using CountFn = int (*)();
inline constexpr char kInitCountExport[] = "qvTestInitCount";  // InitInstance calls so far
inline constexpr char kAboutCountExport[] = "qvTestAboutCount";

}  // namespace qvtestctrl

#endif
