// Test support of the framework tests: a fixture with its own registry, the
// apartment and the test control module registered, and variant helpers.
#ifndef AFX_TESTS_AFXTEST_H
#define AFX_TESTS_AFXTEST_H

#include <gtest/gtest.h>
#include <qvtest/temp_registry_root.h>
#include <win/combase.h>
#include <win/module.h>
#include <win/oleauto.h>

#include <string>
#include <vector>

#include "testcontrol.h"

namespace afxtest {

win::VARIANT i2(short v);
win::VARIANT i4(win::LONG v);
win::VARIANT r4(float v);
win::VARIANT boolean(bool v);
// A new BSTR in a variant (free with VariantClear).
win::VARIANT text(const char* v);
win::VARIANT missing();  // VT_ERROR, DISP_E_PARAMNOTFOUND
std::string textOf(const win::VARIANT& v);

// Calls a member; args in declaration order (a put's value separate).
win::HRESULT invoke(win::IDispatch* d, win::DISPID id, win::WORD flags,
                    std::vector<win::VARIANT> args, win::VARIANT* result = nullptr,
                    win::EXCEPINFO* excep = nullptr, win::UINT* argErr = nullptr,
                    const win::VARIANT* putValue = nullptr);
win::HRESULT get(win::IDispatch* d, win::DISPID id, win::VARIANT* result,
                 win::EXCEPINFO* excep = nullptr);
// A property read as a long (a failed read fails the test).
win::LONG getLong(win::IDispatch* d, win::DISPID id);
// The value is cleared afterwards.
win::HRESULT put(win::IDispatch* d, win::DISPID id, win::VARIANT value,
                 win::EXCEPINFO* excep = nullptr);

class ControlTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // A new test control through CoCreateInstance by its ProgID.
    win::IDispatch* create();
    win::HRESULT callExport(const char* name);

    qvtest::TempRegistryRoot registry_;
    win::HMODULE module_;
};

}  // namespace afxtest

#endif
