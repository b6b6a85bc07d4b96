// Control arrays: elements of one name with indexes (gaps allowed). Element
// 0 of the form's definition (the lowest index when there is no 0) is the
// template: Load(array, i) makes element i as a copy of it (properties and
// event handlers, invisible until shown), Unload(array, i) removes element i
// and its window. Asking for an index that has no element is run-time error
// 340.
#ifndef FORMS_CONTROLARRAY_H
#define FORMS_CONTROLARRAY_H

#include <forms/control.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace win::forms {

class ControlArrayBase {
  public:
    ControlArrayBase(Form& form, std::string name) : form_(&form), name_(std::move(name)) {}
    virtual ~ControlArrayBase() = default;
    ControlArrayBase(const ControlArrayBase&) = delete;
    ControlArrayBase& operator=(const ControlArrayBase&) = delete;

    const std::string& Name() const noexcept { return name_; }
    Form& Parent() const noexcept { return *form_; }
    // The indexes that have elements, ascending.
    std::vector<int> Indexes() const;
    int Count() const noexcept { return static_cast<int>(elements_.size()); }
    // Lowest and highest index (error 340 for an empty array).
    int LBound() const;
    int UBound() const;
    bool Exists(int index) const noexcept { return elements_.count(index) != 0; }
    // The element (error 340 when there is none).
    Control& Element(int index) const;
    // The element, or null.
    Control* Find(int index) const noexcept;

    // Design-time and run-time elements (Load and Unload below).
    Control& AddElement(int index, Control* container);
    void LoadElement(int index);
    void UnloadElement(int index);

  protected:
    virtual std::unique_ptr<Control> make(int index, Control* container) = 0;

  private:
    Form* form_;
    std::string name_;
    std::map<int, Control*> elements_;
    std::map<int, bool> designTime_;
};

template <class T>
class ControlArray final : public ControlArrayBase {
  public:
    using ControlArrayBase::ControlArrayBase;
    T& operator()(int index) const { return static_cast<T&>(Element(index)); }
    T& operator[](int index) const { return static_cast<T&>(Element(index)); }
    // A design-time element (error 360 when the index has one); creation
    // settings (see Form::Add) of the first element serve every element.
    template <class... Extra>
    T& Add(int index, Control* container = nullptr, Extra... extra) {
        if (!maker_)
            maker_ = [this, extra...](int i, Control* c) {
                return std::make_unique<T>(Parent(), Name(), i, c, extra...);
            };
        return static_cast<T&>(AddElement(index, container));
    }

  protected:
    std::unique_ptr<Control> make(int index, Control* container) override {
        if (maker_) return maker_(index, container);
        return std::make_unique<T>(Parent(), Name(), index, container);
    }

  private:
    std::function<std::unique_ptr<T>(int, Control*)> maker_;
};

// Load and Unload of an element: errors 360 (index taken) and 340 (no
// template) for Load; 340 (no element) and 362 (an element of the form's
// definition) for Unload.
void Load(ControlArrayBase& array, int index);
void Unload(ControlArrayBase& array, int index);

}  // namespace win::forms

#endif
