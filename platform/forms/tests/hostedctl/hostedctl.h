// The component module the hosted-control tests make controls of: one
// control whose Text put fires Create inside the put, a method that fails
// with a control error, and its type library.
#ifndef FORMS_TESTS_HOSTEDCTL_H
#define FORMS_TESTS_HOSTEDCTL_H

#include <win/comtypes.h>

namespace formstestctl {

inline constexpr win::CLSID kClsid = {
    0x5b0e61d2, 0x3c1f, 0x4a8e, {0x9d, 0x27, 0x61, 0x0c, 0x4f, 0xe3, 0x8a, 0x15}};
inline constexpr win::GUID kLibId = {
    0x5b0e61d3, 0x3c1f, 0x4a8e, {0x9d, 0x27, 0x61, 0x0c, 0x4f, 0xe3, 0x8a, 0x15}};
inline constexpr win::IID kDispatchIid = {
    0x5b0e61d4, 0x3c1f, 0x4a8e, {0x9d, 0x27, 0x61, 0x0c, 0x4f, 0xe3, 0x8a, 0x15}};
inline constexpr win::IID kEventIid = {
    0x5b0e61d5, 0x3c1f, 0x4a8e, {0x9d, 0x27, 0x61, 0x0c, 0x4f, 0xe3, 0x8a, 0x15}};

inline constexpr char kProgId[] = "FormsTest.Annot.1";
inline constexpr char kTypeName[] = "FormsTestLibCtl.Annot";

enum : win::DISPID {
    kText = 1,     // string; a put fires Create(2, serial) before it stores the text
    kCreated = 2,  // long: Create events fired so far (read-only)
    kFail = 3,     // void Fail(): fails with SCODE 0x800A7D01, "Cancelled by the user."
    kAdd = 4,      // long Add(long a, long b)
};
enum : win::DISPID {
    kEventCreate = 1,  // short* ObjectCode, long* ObjectID
};

}  // namespace formstestctl

#endif
