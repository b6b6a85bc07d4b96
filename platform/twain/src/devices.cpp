// The SANE devices that stand as sources, copied out of the peer's list.
#include <sane/sane.h>

#include <cstring>

#include "manager.h"

namespace twain::detail {

namespace {

// A text of the peer: "" for none; false when it is longer than we accept.
bool copyText(const char* text, std::string* out) {
    out->clear();
    if (text == nullptr) return true;
    size_t n = strnlen(text, kMaxDeviceText + 1);
    if (n > kMaxDeviceText) return false;
    out->assign(text, n);
    return true;
}

}  // namespace

std::vector<Device> copyDevices(const SANE_Device* const* list) {
    std::vector<Device> devices;
    for (size_t i = 0; list != nullptr && list[i] != nullptr; ++i) {
        const SANE_Device& d = *list[i];
        Device copy;
        if (d.name == nullptr || d.name[0] == '\0') continue;
        if (!copyText(d.name, &copy.name) || !copyText(d.vendor, &copy.vendor) ||
            !copyText(d.model, &copy.model) || !copyText(d.type, &copy.type)) {
            continue;
        }
        devices.push_back(std::move(copy));
    }
    return devices;
}

std::vector<Device> listDevices() {
    const SANE_Device** list = nullptr;
    if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD) return {};
    return copyDevices(list);
}

}  // namespace twain::detail
