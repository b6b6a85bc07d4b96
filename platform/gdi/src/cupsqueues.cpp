// The print server's queues, read from its answer as a peer's data.
#include <cups/cups.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "queues.h"

namespace win::gdi {

namespace {

// The server waits this long to be reached for a list.
constexpr int kConnectMs = 3000;
// Bounds of what is taken from an answer.
constexpr size_t kMaxQueues = 1000;
constexpr size_t kMaxName = 127;
constexpr size_t kMaxText = 255;
constexpr size_t kMaxDataFile = 128;

bool isControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// Cuts a UTF-8 text to at most n bytes between characters.
void cutTo(std::string* s, size_t n) {
    if (s->size() <= n) return;
    while (n > 0 && (static_cast<unsigned char>((*s)[n]) & 0xC0) == 0x80) --n;
    s->resize(n);
}

// A text value without control characters, cut to n bytes.
std::string textOf(const char* value, size_t n) {
    std::string s;
    for (const char* c = value; *c != '\0' && s.size() <= n; ++c) {
        if (!isControl(*c)) s += *c;
    }
    cutTo(&s, n);
    return s;
}

// Millimetres of a media name in tenths, when it names a known size.
bool paperOf(const char* media, int* width, int* length) {
    const pwg_media_t* m = pwgMediaForPWG(media);
    if (m == nullptr) m = pwgMediaForLegacy(media);
    if (m == nullptr) m = pwgMediaForPPD(media);
    if (m == nullptr) return false;
    const int w = m->width / 10, l = m->length / 10;  // hundredths of a millimetre
    if (w < 100 || w > 20000 || l < 100 || l > 20000) return false;
    *width = w;
    *length = l;
    return true;
}

// The resolution of a value, capped at 600 dots per inch (the page raster
// is held whole); false for one below 72 or in unknown units.
bool resolutionOf(ipp_attribute_t* attr, int* x, int* y) {
    ipp_res_t given;
    int rx = ippGetResolution(attr, 0, y, &given);
    // The peer's byte, which may be no value of the enumeration.
    std::underlying_type_t<ipp_res_t> units;
    std::memcpy(&units, &given, sizeof units);
    if (units == IPP_RES_PER_CM) {
        rx = int(rx * 254L / 100);
        *y = int(*y * 254L / 100);
    } else if (units != IPP_RES_PER_INCH) {
        return false;
    }
    if (rx < 72 || *y < 72) return false;
    *x = std::min(rx, 600);
    *y = std::min(*y, 600);
    return true;
}

}  // namespace

bool validQueueName(const char* name) {
    const size_t n = std::strlen(name);
    return n > 0 && n <= kMaxName && std::none_of(name, name + n, isControl);
}

std::string dataFileOf(const std::string& ppdName, const std::string& queueName) {
    // A base name, never one that starts with a dot: the profile field is
    // what comes before the first.
    const auto base = [](const std::string& path) {
        const size_t folder = path.find_last_of("/\\:");
        const std::string b = folder == std::string::npos ? path : path.substr(folder + 1);
        const size_t start = b.find_first_not_of('.');
        return start == std::string::npos ? std::string() : b.substr(start);
    };
    std::string name = base(ppdName);
    if (name.empty()) name = base(queueName);
    if (name.empty()) name = "printer";
    for (char& c : name) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '+' || c == '-';
        if (!keep) c = '_';
    }
    cutTo(&name, kMaxDataFile - 4);
    if (name.find('.') == std::string::npos) name += ".ppd";
    return name;
}

std::vector<Queue> queuesFromIpp(ipp_t* response, const char* defaultName) {
    std::vector<Queue> queues;
    ipp_attribute_t* attr = ippFirstAttribute(response);
    while (attr != nullptr && queues.size() < kMaxQueues) {
        if (ippGetGroupTag(attr) != IPP_TAG_PRINTER) {
            attr = ippNextAttribute(response);
            continue;
        }
        // One printer: the attributes up to the next group.
        Queue q;
        q.server = true;
        std::string ppd;
        bool named = false, colourSaid = false;
        for (; attr != nullptr && ippGetGroupTag(attr) == IPP_TAG_PRINTER;
             attr = ippNextAttribute(response)) {
            const char* name = ippGetName(attr);
            const ipp_tag_t tag = ippGetValueTag(attr);
            const char* text = ippGetString(attr, 0, nullptr);
            if (name == nullptr) continue;
            if (std::strcmp(name, "printer-name") == 0 && tag == IPP_TAG_NAME && text != nullptr &&
                validQueueName(text)) {
                q.name = text;
                named = true;
            } else if (std::strcmp(name, "printer-make-and-model") == 0 && text != nullptr) {
                q.driver = textOf(text, kMaxText);
            } else if (std::strcmp(name, "ppd-name") == 0 && text != nullptr) {
                ppd = textOf(text, kMaxText);
            } else if (std::strcmp(name, "color-supported") == 0 && tag == IPP_TAG_BOOLEAN) {
                q.colour = ippGetBoolean(attr, 0) != 0;
                colourSaid = true;
            } else if (std::strcmp(name, "printer-type") == 0 && tag == IPP_TAG_ENUM &&
                       !colourSaid) {
                q.colour = (ippGetInteger(attr, 0) & CUPS_PRINTER_COLOR) != 0;
            } else if (std::strcmp(name, "printer-resolution-default") == 0 &&
                       tag == IPP_TAG_RESOLUTION) {
                int x, y;
                if (resolutionOf(attr, &x, &y)) {
                    q.dpiX = x;
                    q.dpiY = y;
                }
            } else if (std::strcmp(name, "media-default") == 0 && text != nullptr) {
                paperOf(text, &q.paperWidth, &q.paperLength);
            }
        }
        if (!named) continue;
        const bool known = std::any_of(queues.begin(), queues.end(),
                                       [&](const Queue& other) { return other.name == q.name; });
        if (known) continue;
        q.dataFile = dataFileOf(ppd, q.name);
        q.isDefault = defaultName != nullptr && q.name == defaultName;
        queues.push_back(std::move(q));
    }
    return queues;
}

std::vector<Queue> serverQueues() {
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                kConnectMs, nullptr);
    if (http == nullptr) return {};
    static const char* const kWanted[] = {
        "printer-name", "printer-make-and-model",     "ppd-name",      "color-supported",
        "printer-type", "printer-resolution-default", "media-default",
    };
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(std::size(kWanted)), nullptr, kWanted);
    ipp_t* response = cupsDoRequest(http, request, "/");
    std::vector<Queue> queues;
    if (response != nullptr) {
        const char* def = cupsGetDefault2(http);
        const std::string defaultName = def != nullptr ? def : "";
        queues = queuesFromIpp(response, defaultName.c_str());
        ippDelete(response);
    }
    httpClose(http);
    return queues;
}

}  // namespace win::gdi
