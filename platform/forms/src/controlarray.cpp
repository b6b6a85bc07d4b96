// Control arrays: design-time elements, Load and Unload of elements at run
// time as copies of the template.
#include <forms/controlarray.h>
#include <forms/form.h>

#include "forms_internal.h"

namespace win::forms {

// Keeps a sorted map from index to control; the form owns the controls and the map holds plain
// pointers. AddElement enters the controls of the design, LoadElement makes further ones by
// copying a template, and UnloadElement takes away only those that LoadElement made, told apart by
// the flags in designTime_. Both maps must change together, since the choice of template and the
// refusal to unload rest on that flag.
std::vector<int> ControlArrayBase::Indexes() const {
    std::vector<int> v;
    v.reserve(elements_.size());
    for (const auto& e : elements_) v.push_back(e.first);
    return v;
}

int ControlArrayBase::LBound() const {
    if (elements_.empty()) RaiseError(vbErrNoSuchElement);
    return elements_.begin()->first;
}

int ControlArrayBase::UBound() const {
    if (elements_.empty()) RaiseError(vbErrNoSuchElement);
    return elements_.rbegin()->first;
}

Control& ControlArrayBase::Element(int index) const {
    Control* c = Find(index);
    if (c == nullptr)
        RaiseError(vbErrNoSuchElement,
                   "Control array element '" + std::to_string(index) + "' doesn't exist");
    return *c;
}

Control* ControlArrayBase::Find(int index) const noexcept {
    auto it = elements_.find(index);
    return it == elements_.end() ? nullptr : it->second;
}

Control& ControlArrayBase::AddElement(int index, Control* container) {
    if (index < 0 || index > 32767) RaiseError(vbErrInvalidIndex);
    if (Exists(index)) RaiseError(vbErrAlreadyLoaded);
    // Nothing is registered until make has returned, so an error thrown there leaves both maps and
    // the form as they were.
    std::unique_ptr<Control> c = make(index, container);
    Control& ref = *c;
    form_->adopt(std::move(c));
    elements_[index] = &ref;
    designTime_[index] = true;
    return ref;
}

void ControlArrayBase::LoadElement(int index) {
    if (index < 0 || index > 32767) RaiseError(vbErrInvalidIndex);
    if (Exists(index)) RaiseError(vbErrAlreadyLoaded);
    if (elements_.empty()) RaiseError(vbErrNoSuchElement);
    // The template: element 0 of the definition, else the lowest one.
    Control* tmpl = nullptr;
    // Indexes are walked upwards and run-time elements skipped: with design elements 2 and 5 and a
    // loaded element 1, the template is 2.
    for (const auto& e : elements_)
        if (designTime_[e.first]) {
            tmpl = e.second;
            break;
        }
    if (tmpl == nullptr) tmpl = elements_.begin()->second;
    std::unique_ptr<Control> c = make(index, tmpl->Container());
    c->SetVisible(false);
    c->CopyFrom(*tmpl);
    Control& ref = *c;
    form_->adopt(std::move(c));
    elements_[index] = &ref;
    designTime_[index] = false;
}

void ControlArrayBase::UnloadElement(int index) {
    Control* c = Find(index);
    if (c == nullptr) RaiseError(vbErrNoSuchElement);
    if (designTime_[index]) RaiseError(vbErrDesignTimeControl);
    // The map entries go first, so the array can't hand out the control while removeControl
    // destroys its window.
    elements_.erase(index);
    designTime_.erase(index);
    form_->removeControl(c);
}

void Load(ControlArrayBase& array, int index) {
    array.LoadElement(index);
}

void Unload(ControlArrayBase& array, int index) {
    array.UnloadElement(index);
}

}  // namespace win::forms
