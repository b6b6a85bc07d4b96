// DAT_IDENTITY: the source list, the default source (the user's choice
// without a dialog) and opening and closing sources on their SANE devices.
#include <sane/sane.h>

#include <algorithm>
#include <cstring>

#include "manager.h"

namespace twain::detail {

namespace {

constexpr TW_UINT16 kSourceProtocolMajor = 1;
constexpr TW_UINT16 kSourceProtocolMinor = 5;

// Why a device did not open.
TW_UINT16 openCondition(SANE_Status status) {
    // Statuses without a case of their own end as the general failure TWCC_BUMMER.
    switch (status) {
        case SANE_STATUS_DEVICE_BUSY:
            return TWCC_MAXCONNECTIONS;
        case SANE_STATUS_NO_MEM:
            return TWCC_LOWMEMORY;
        case SANE_STATUS_INVAL:
            return TWCC_NODS;  // the device went away
        case SANE_STATUS_IO_ERROR:
        case SANE_STATUS_ACCESS_DENIED:
            return TWCC_OPERATIONERROR;
        default:
            return TWCC_BUMMER;
    }
}

}  // namespace

void copyField(TW_STR32& field, const std::string& text) {
    // Clearing the field and copying at most kStr32Size - 1 bytes keeps it terminated. Longer text
    // is cut, which findDevice allows for.
    std::memset(field, 0, kStr32Size);
    std::memcpy(field, text.data(), std::min<size_t>(text.size(), kStr32Size - 1));
}

bool readField(const TW_STR32& field, std::string* text) {
    // A field without a zero byte inside its bounds is refused, so nothing past its end is read.
    const void* end = std::memchr(field, '\0', kStr32Size);
    if (end == nullptr) return false;
    text->assign(field, static_cast<const char*>(end));
    return true;
}

TW_IDENTITY sourceIdentity(const Device& device) {
    // The Id stays 0 here; openSource gives one to the sources it opens.
    TW_IDENTITY id{};
    id.Version.MajorNum = 1;
    id.Version.MinorNum = 0;
    id.Version.Language = TWLG_USA;
    id.Version.Country = TWCY_USA;
    copyField(id.Version.Info, device.type);
    id.ProtocolMajor = kSourceProtocolMajor;
    id.ProtocolMinor = kSourceProtocolMinor;
    id.SupportedGroups = DG_CONTROL | DG_IMAGE;
    copyField(id.Manufacturer, device.vendor);
    copyField(id.ProductFamily, device.model);
    copyField(id.ProductName, device.name);
    return id;
}

// The pointer leads into the given vector and ends with its contents, so it must not be kept
// across a refresh of the device list.
const Device* findDevice(const std::vector<Device>& devices, const std::string& name) {
    for (const Device& d : devices) {
        if (d.name == name) return &d;
    }
    // An application knows a long name only as copyField cut it, so the second pass compares the
    // first kStr32Size - 1 characters. Exact names go first, and among names that are cut alike
    // the first device wins.
    for (const Device& d : devices) {
        if (d.name.compare(0, kStr32Size - 1, name) == 0) return &d;
    }
    return nullptr;
}

const std::vector<Device>& Manager::devices(bool refresh) {
    // A refresh replaces the vector's contents, so pointers from an earlier findDevice no longer
    // hold.
    if (refresh || !devicesListed_) {
        devices_ = listDevices();
        devicesListed_ = true;
    }
    return devices_;
}

const Device* Manager::defaultDevice() {
    const std::vector<Device>& all = devices(false);
    if (all.empty()) return nullptr;
    std::string configured = configuredDefaultSource();
    const Device* d = configured.empty() ? nullptr : findDevice(all, configured);
    // A configured source that is not in the list gives way to the first device.
    return d != nullptr ? d : &all.front();
}

Manager::Answer Manager::getFirst(Application& app, TW_IDENTITY* out) {
    // Each application walks its own copy of the list, so another one's refresh does not disturb
    // its MSG_GETNEXT.
    app.listing.clear();
    app.next = 0;
    for (const Device& d : devices(true)) app.listing.push_back(sourceIdentity(d));
    return getNext(app, out);
}

Manager::Answer Manager::getNext(Application& app, TW_IDENTITY* out) {
    // Without a MSG_GETFIRST before it the listing is empty, and this answers the end of the list
    // at once.
    if (app.next >= app.listing.size()) {
        app.listing.clear();
        app.next = 0;
        return {TWRC_ENDOFLIST, TWCC_SUCCESS};
    }
    *out = app.listing[app.next++];
    return ok();
}

Manager::Answer Manager::getDefault(TW_IDENTITY* out) {
    const Device* d = defaultDevice();
    if (d == nullptr) return fail(TWCC_NODS);
    *out = sourceIdentity(*d);
    return ok();
}

// MSG_OPENDS: the source of that product name, or the default source for an
// empty one. The identity gets the source's fields and its new Id.
Manager::Answer Manager::openSource(Application& app, TW_IDENTITY* identity) {
    std::string wanted;
    if (!readField(identity->ProductName, &wanted)) return fail(TWCC_BADVALUE);
    const Device* device = wanted.empty() ? defaultDevice() : findDevice(devices(false), wanted);
    // A name that is not found may belong to a device that appeared after the last listing, so the
    // list is read once more.
    if (device == nullptr && !wanted.empty()) device = findDevice(devices(true), wanted);
    if (device == nullptr) return fail(TWCC_NODS);

    auto source = std::make_unique<Source>();
    source->device = device->name;
    source->identity = sourceIdentity(*device);
    // The new Id counts as used only once the device is open; a failed open leaves the counter as
    // it was.
    source->identity.Id = lastSourceId_ + 1;
    // Room is made before sane_open, so the push_back at the end needs no allocation that could
    // fail with the device already open.
    app.sources.reserve(app.sources.size() + 1);
    SANE_Status status = sane_open(source->device.c_str(), &source->handle);
    if (status != SANE_STATUS_GOOD) return fail(openCondition(status));
    recordDefaults(*source);
    ++lastSourceId_;
    *identity = source->identity;
    app.sources.push_back(std::move(source));
    return ok();
}

// MSG_CLOSEDS: only a source that is open and not enabled.
Manager::Answer Manager::closeSource(Application& app, TW_IDENTITY* identity) {
    // The Id alone decides, and only among this application's sources.
    auto it = std::find_if(app.sources.begin(), app.sources.end(),
                           [&](const auto& s) { return s->identity.Id == identity->Id; });
    if (it == app.sources.end()) return fail(TWCC_NODS);
    if ((*it)->state != 4) return fail(TWCC_SEQERROR);
    // The handle must be closed before the erase, which destroys the Source that holds it.
    sane_close((*it)->handle);
    app.sources.erase(it);
    return ok();
}

}  // namespace twain::detail
