// The print queues: the server's or a list set in their place, the "PDF"
// queue, and the printer lists of the Windows profile made from them.
#include "queues.h"

#include <strings.h>
#include <win/error.h>
#include <win/printqueue.h>
#include <win/profile.h>

#include <QLocale>
#include <mutex>
#include <optional>

namespace win::gdi {

namespace {

std::mutex& setMutex() {
    static auto* m = new std::mutex;
    return *m;
}

// The list set in place of the server's, when there is one.
std::optional<std::vector<Queue>>& setQueues() {
    static auto* q = new std::optional<std::vector<Queue>>;
    return *q;
}

bool sameName(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// The queue that is always there: its jobs become PDF files, in colour, on
// the paper of the user's country.
Queue pdfQueue() {
    Queue q;
    q.name = "PDF";
    q.driver = "Quorvane PDF";
    q.dataFile = "PDF.PPD";
    q.colour = true;
    if (QLocale::system().measurementSystem() != QLocale::ImperialUSSystem) {
        q.paperWidth = 2100;
        q.paperLength = 2970;
    }
    return q;
}

// Names a profile line can carry as a key and as the first of the
// comma-separated fields.
bool listable(const Queue& q) {
    return q.name.find_first_of("=,") == std::string::npos && q.name[0] != ';' && q.name[0] != '[';
}

template <class F>
bool lines(std::string* entries, F&& line) {
    for (const Queue& q : printerQueues()) {
        if (listable(q)) *entries += line(q);
    }
    return true;
}

bool printerPorts(std::string* entries) {
    return lines(entries, [](const Queue& q) {
        return q.name + "=" + q.profileDriver() + "," + q.port() + ",15,45\n";
    });
}

bool devices(std::string* entries) {
    return lines(entries, [](const Queue& q) {
        return q.name + "=" + q.profileDriver() + "," + q.port() + "\n";
    });
}

bool windowsDevice(std::string* entries) {
    return lines(entries, [](const Queue& q) {
        return q.isDefault ? "device=" + q.name + "," + q.profileDriver() + "," + q.port() + "\n"
                           : std::string();
    });
}

// The profile's printer lists are the queues', from the moment this library
// is loaded.
[[maybe_unused]] const bool kProvided = [] {
    SetProfileSectionProvider("PrinterPorts", printerPorts, TRUE);
    SetProfileSectionProvider("devices", devices, TRUE);
    SetProfileSectionProvider("windows", windowsDevice, FALSE);
    return true;
}();

}  // namespace

std::string Queue::profileDriver() const {
    return dataFile.substr(0, dataFile.find('.'));
}

std::vector<Queue> printerQueues() {
    std::vector<Queue> queues;
    bool set;
    {
        std::lock_guard<std::mutex> lock(setMutex());
        set = setQueues().has_value();
        if (set) queues = *setQueues();
    }
    if (!set) queues = serverQueues();
    bool pdf = false, anyDefault = false;
    for (const Queue& q : queues) {
        pdf = pdf || sameName(q.name, "PDF");
        anyDefault = anyDefault || q.isDefault;
    }
    if (!pdf) queues.push_back(pdfQueue());
    if (!anyDefault) queues.front().isDefault = true;
    return queues;
}

bool findQueue(const char* name, Queue* queue) {
    for (Queue& q : printerQueues()) {
        if (sameName(q.name, name)) {
            *queue = std::move(q);
            return true;
        }
    }
    return false;
}

}  // namespace win::gdi

namespace win {

using namespace gdi;

BOOL SetPrinterQueues(const PrinterQueue* records, size_t count) noexcept {
    try {
        if (records == nullptr) {
            std::lock_guard<std::mutex> lock(setMutex());
            setQueues().reset();
            return TRUE;
        }
        std::vector<Queue> queues;
        for (size_t i = 0; i < count; ++i) {
            const PrinterQueue& r = records[i];
            const auto within = [](int v, int low, int high) { return v >= low && v <= high; };
            if (r.name == nullptr || !validQueueName(r.name) || !within(r.dpiX, 10, 600) ||
                !within(r.dpiY, 10, 600) || !within(r.paperWidth, 100, 20000) ||
                !within(r.paperLength, 100, 20000)) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            Queue q;
            q.name = r.name;
            q.driver = r.makeAndModel != nullptr ? r.makeAndModel : "";
            q.dataFile = dataFileOf(r.ppdName != nullptr ? r.ppdName : "", q.name);
            q.server = r.deviceUri != nullptr && r.deviceUri[0] != '\0';
            q.colour = r.colour != FALSE;
            q.dpiX = r.dpiX;
            q.dpiY = r.dpiY;
            q.paperWidth = r.paperWidth;
            q.paperLength = r.paperLength;
            q.isDefault = r.isDefault != FALSE;
            queues.push_back(std::move(q));
        }
        std::lock_guard<std::mutex> lock(setMutex());
        setQueues() = std::move(queues);
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

}  // namespace win
