// Hosted components: a control of a form that is a component of the
// component layer, made by ProgID or by the type name a form gives it
// ("<type library>Ctl.<class>", found among the registered type libraries),
// inside a site window that carries the extender properties (Name, Index,
// Left, Top, Width, Height, Visible, Tag, Move, ZOrder). Its events reach
// ControlEvent synchronously, inside the call that fires them, with the
// element's Index. Members are reached late-bound by dispatch number through
// CallByDispId; a failing call raises the run-time error of its HRESULT (an
// SCODE 0x800A0000 + n in the control's EXCEPINFO is error n).
#ifndef FORMS_HOSTED_H
#define FORMS_HOSTED_H

// clang-format off
// The site's header needs the connection-point interfaces first.
#include <win/ocidl.h>
#include <afx/controlsite.h>
// clang-format on
#include <forms/control.h>
#include <forms/error.h>
#include <win/oleauto.h>

#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace win::forms {

// An automation value that owns what it holds.
class Variant {
  public:
    Variant() noexcept { VariantInit(&v_); }
    Variant(int value) noexcept : Variant(long(value)) {}
    Variant(long value) noexcept;
    Variant(short value) noexcept;
    Variant(bool value) noexcept;
    Variant(float value) noexcept;
    Variant(double value) noexcept;
    Variant(const char* value);
    Variant(const std::string& value) : Variant(value.c_str()) {}
    // Adds a reference (null: an empty object reference).
    Variant(IDispatch* object) noexcept;
    explicit Variant(const VARIANT& value);
    Variant(const Variant& other) : Variant(other.v_) {}
    Variant(Variant&& other) noexcept : v_(other.v_) { VariantInit(&other.v_); }
    Variant& operator=(Variant other) noexcept;
    ~Variant();
    // An optional argument left out.
    static Variant Missing() noexcept;

    VARTYPE vt() const noexcept { return v_.vt; }
    const VARIANT& get() const noexcept { return v_; }
    // Clears the value and answers it for a callee to fill.
    VARIANT* put() noexcept;
    // Coerced values (error 13 when the value does not convert).
    long ToLong() const;
    double ToDouble() const;
    bool ToBool() const;
    std::string ToString() const;

  private:
    VARIANT v_;
};

// Kinds of CallByDispId.
inline constexpr int vbMethod = 1;
inline constexpr int vbGet = 2;
inline constexpr int vbLet = 4;
inline constexpr int vbSet = 8;

inline constexpr long vbErrCantCreateObject = 429;
inline constexpr long vbErrNoSuchMember = 438;

// The run-time error of a failed dispatch call (what Err gets): the
// EXCEPINFO's (filled in already) 0x800A0000 + n or wCode first, then the
// HRESULT's own number.
Error DispatchError(HRESULT hr, const EXCEPINFO* excepInfo);

class HostedControl : public Control {
  public:
    HostedControl(Form& form, std::string name, int index = -1, Control* container = nullptr);
    ~HostedControl() override;

    // Makes the component (error 429 when the name names no class that can
    // be made; error 360 when made already).
    void Create(const std::string& className);
    const std::string& ClassName() const noexcept { return className_; }
    // The component's dispatch interface (no reference added), null before
    // Create.
    IDispatch* Object() const noexcept;
    // The component's own window, null while it has none.
    HWND ControlWindow() const noexcept;

    // Every event of the component: its DISPID and its arguments.
    Event<int /*Index*/, DISPID /*Event*/, afx::EventArgs /*Args*/> ControlEvent;

    // An element loaded from the template makes a component of the same
    // class and takes the template's handler.
    void CopyFrom(const Control& from) override;

  protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  private:
    std::unique_ptr<afx::ControlSite> site_;
    std::string className_;
};

// A late-bound call of a member by dispatch number: vbMethod with the
// arguments, vbGet (arguments: an indexed property's index), vbLet and vbSet
// (the value last). Answers the member's value (empty for none).
Variant CallByDispId(IDispatch* object, DISPID id, int kind, std::span<const Variant> args = {});
Variant CallByDispId(const HostedControl& control, DISPID id, int kind,
                     std::initializer_list<Variant> args = {});
Variant CallByDispId(IDispatch* object, DISPID id, int kind, std::initializer_list<Variant> args);

}  // namespace win::forms

#endif
