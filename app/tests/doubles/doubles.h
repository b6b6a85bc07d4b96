// The test doubles of the controls the main program hosts but that are not
// built yet: the annotation control (class "MkpLibCtl.MKP") and the
// portable-document viewer (ProgID "DSQOCX.DsqocxCtrl"), one component
// module each. Both keep the members the program uses; a few members of
// their own (numbers from 1000) let tests act as the user would.
//
// Test file form of the annotation double: a first line "MKPTEST", then one
// object a line: "code id lock tag text" (the text is the rest of the
// line). Of the viewer double: one line "DSQTEST pages width height".
#ifndef APP_TESTS_DOUBLES_H
#define APP_TESTS_DOUBLES_H

#include <win/comtypes.h>

namespace qvdoubles {

inline constexpr win::CLSID kMkpClsid = {
    0x3e3dfec7, 0x8194, 0x41a1, {0x88, 0x9e, 0x5f, 0xba, 0x37, 0xf1, 0x6c, 0x32}};
inline constexpr win::GUID kMkpLibId = {
    0xfaa62219, 0xe557, 0x4fdf, {0xb6, 0x3f, 0xc4, 0xff, 0xa6, 0xd2, 0xa8, 0xe7}};
inline constexpr win::IID kMkpDispatchIid = {
    0xe915aa62, 0x434e, 0x4d1d, {0xaf, 0x45, 0x78, 0x41, 0x01, 0x48, 0xb6, 0x76}};
inline constexpr win::IID kMkpEventIid = {
    0xd7a6240f, 0xd90f, 0x43ae, {0xab, 0xf6, 0x3a, 0x17, 0xf7, 0xb1, 0x4d, 0x0c}};

inline constexpr win::CLSID kDsqClsid = {
    0x9b60fbf2, 0xb738, 0x4568, {0x9a, 0xc6, 0x50, 0xec, 0xeb, 0x73, 0x8d, 0x5d}};
inline constexpr win::GUID kDsqLibId = {
    0x356abe4d, 0x6ce7, 0x4658, {0xa2, 0x8b, 0x5f, 0x7e, 0x30, 0xb7, 0x8b, 0xcd}};
inline constexpr win::IID kDsqDispatchIid = {
    0x2206c89d, 0x4ce9, 0x4fc2, {0xaa, 0xb5, 0x32, 0xa4, 0x8c, 0x24, 0x77, 0xb0}};
inline constexpr win::IID kDsqEventIid = {
    0x29659b4f, 0x317a, 0x42e3, {0xaf, 0x98, 0x49, 0xe0, 0x3c, 0xa6, 0x23, 0x8e}};

inline constexpr char kMkpProgId[] = "MkpLib.MKP.1";
inline constexpr char kDsqProgId[] = "DSQOCX.DsqocxCtrl";

// The annotation double's own members.
enum : win::DISPID {
    kMkpClick = 1000,        // Click(id): the user clicks object id (Activate in mode 2)
    kMkpFire = 1001,         // Fire(event, code, id): raises an event with those arguments
    kMkpDrawnCount = 1002,   // long: objects drawn (not hidden), read only
    kMkpObjectCount = 1003,  // long: objects of the annotation, read only
    kMkpDrawn = 1004,        // Drawn(id) -> BOOL: the object is drawn
};

// The viewer double's own members.
enum : win::DISPID {
    kDsqLastCommand = 1000,  // long: the last CommandExecute id (0 none)
    kDsqEnabled = 1001,      // text: ids, blank separated, that IsCommandEnabled adds
};

}  // namespace qvdoubles

#endif
