// A SANE backend for the tests ("qvtest", loaded by SANE's dll backend as
// libsane-qvtest.so.1): one flatbed device, "qvtest:0", that scans a page
// the test drew. qvtest.conf in the first folder of SANE_CONFIG_DIR names
// it:
//   page <path>          a binary PPM (P6) or PGM (P5), 8 bits a sample
//   dpi <n>              the page's resolution
//   resolutions <n>...   the resolutions offered
//   range <min> <max>    or a range of them (10 to 1200 when neither is
//                        given)
// It starts at the page's resolution when offered, else at the first listed.
// The device scans any part of the page ("tl-x" to "br-y" in millimetres)
// at the resolution asked, each pixel the mean of the page pixels it
// covers (white beyond the page), as "Lineart" (1 for black, below 128),
// "Gray" or "Color" (one RGB frame).
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// C linkage keeps the sane_qvtest_ names unmangled, so that the dll backend can look them up by
// name. Default visibility keeps them exported even in a build that hides symbols.
#define QVTEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The samples are held as RGB whatever the input was, so makeLine reads one layout only. dpi comes
// from the conf, not from the picture.
struct Page {
    int32_t width = 0, height = 0, dpi = 0;
    std::vector<uint8_t> rgb;  // width x height x 3
};

// The order counts: SANE wants the number of options at option 0, and the four edges must stay
// last and in a row, since edges is indexed by option - kTlX and area by that number modulo 2.
enum Option { kCount, kMode, kResolution, kSource, kTlX, kTlY, kBrX, kBrY, kOptions };

// The null at the end is what inList stops at, and it ends a SANE string list as well.
const SANE_String_Const kModes[] = {"Lineart", "Gray", "Color", nullptr};
const SANE_String_Const kSources[] = {"Flatbed", nullptr};

// The descriptors point into the Device itself (its ranges and its resolution list), so it must
// not be copied or moved once describe has run. sane_qvtest_open puts it on the heap, where it
// stays until close or exit.
struct Device {
    SANE_Option_Descriptor desc[kOptions]{};
    SANE_Range area[2]{};
    SANE_Range resolutionRange{};
    std::vector<SANE_Word> resolutionList;  // count first
    // The 16 bytes are also the size the descriptors announce, so a frontend's buffer of that size
    // holds either string.
    char mode[16] = "Gray";
    char source[16] = "Flatbed";
    SANE_Word resolution = 0;
    SANE_Word edges[4] = {};  // tl-x, tl-y, br-x, br-y: SANE_Fixed mm
    // The frame under way.
    bool scanning = false;
    SANE_Parameters params{};
    // x0 and y0 are counted in pixels at the scan resolution, not in page pixels. row is the
    // scanned row that line now holds.
    int32_t x0 = 0, y0 = 0, row = 0;
    std::vector<uint8_t> line;
    size_t served = 0;  // bytes of line already read
};

Page g_page;
bool g_loaded = false;
std::vector<SANE_Word> g_resolutions;
SANE_Range g_range{10, 1200, 1};
// One device can be open at a time, and the handle given out is this very pointer.
Device* g_open = nullptr;
SANE_Device g_device{"0", "Quorvane", "test page", "flatbed scanner"};
const SANE_Device* g_list[] = {&g_device, nullptr};
const SANE_Device* g_none[] = {nullptr};

std::string configFile() {
    const char* dirs = std::getenv("SANE_CONFIG_DIR");
    // Without the variable the path is empty, so loadConfig opens nothing, finds no page and
    // fails.
    if (dirs == nullptr) return {};
    std::string first(dirs);
    // With "/a:/b" this keeps "/a". Without a colon find gives npos and the whole string stays.
    first = first.substr(0, first.find(':'));
    return first.empty() ? std::string() : first + "/qvtest.conf";
}

// PPM or PGM, maxval 255, no comments.
bool readPage(const std::string& path, Page* page) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int32_t width = 0, height = 0, maxval = 0;
    // The limits are checked before the samples are allocated, so a broken header cannot ask for
    // more than 20000 x 20000 pixels.
    if (!(in >> magic >> width >> height >> maxval) || (magic != "P6" && magic != "P5") ||
        maxval != 255 || width <= 0 || height <= 0 || width > 20000 || height > 20000)
        return false;
    in.get();  // the one blank before the samples
    const size_t channels = magic == "P6" ? 3 : 1;
    std::vector<uint8_t> samples(size_t(width) * size_t(height) * channels);
    // A file that is too short fails here, before any field of the page has been set.
    if (!in.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size())))
        return false;
    page->width = width;
    page->height = height;
    if (channels == 3) {
        page->rgb = std::move(samples);
    } else {
        // Each grey sample is written three times: samples 10, 200 become 10 10 10 200 200 200.
        page->rgb.resize(samples.size() * 3);
        for (size_t i = 0; i < samples.size(); ++i)
            page->rgb[i * 3] = page->rgb[i * 3 + 1] = page->rgb[i * 3 + 2] = samples[i];
    }
    return true;
}

bool loadConfig() {
    std::ifstream conf(configFile());
    std::string line, path;
    Page page;
    // A second init after an exit starts from the defaults again, not from the lists of the last
    // conf.
    g_resolutions.clear();
    g_range = SANE_Range{10, 1200, 1};
    while (std::getline(conf, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "page") {
            words >> path;
        } else if (key == "dpi") {
            // A word that is no number leaves 0 here, which the check after the loop refuses.
            words >> page.dpi;
        } else if (key == "resolutions") {
            // Reading stops at the first word that is no number. A second "resolutions" line adds
            // to the first.
            for (SANE_Word r = 0; words >> r;) g_resolutions.push_back(r);
        } else if (key == "range") {
            words >> g_range.min >> g_range.max;
        }
    }
    // readPage sets width, height and rgb only, so the dpi read from the conf survives it. g_page
    // is replaced only once everything has been read.
    if (path.empty() || page.dpi <= 0 || !readPage(path, &page)) return false;
    g_page = std::move(page);
    return true;
}

SANE_Fixed pageMm(int32_t pixels) {
    // 200 pixels at 100 dpi are 50.8 mm, held as SANE_Fixed. Needs g_page.dpi above 0, which
    // loadConfig made sure of.
    return SANE_FIX(double(pixels) * 25.4 / g_page.dpi);
}

void describe(Device& d) {
    auto set = [&](Option o, const char* name, const char* title, SANE_Value_Type type,
                   SANE_Unit unit, SANE_Int size) {
        SANE_Option_Descriptor& x = d.desc[o];
        x.name = name;
        x.title = title;
        x.desc = title;
        x.type = type;
        x.unit = unit;
        x.size = size;
        x.cap = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;
    };
    set(kCount, "", SANE_TITLE_NUM_OPTIONS, SANE_TYPE_INT, SANE_UNIT_NONE, sizeof(SANE_Word));
    // The count can be read but not set, and control_option refuses to set it too.
    d.desc[kCount].cap = SANE_CAP_SOFT_DETECT;
    set(kMode, SANE_NAME_SCAN_MODE, SANE_TITLE_SCAN_MODE, SANE_TYPE_STRING, SANE_UNIT_NONE,
        sizeof d.mode);
    d.desc[kMode].constraint_type = SANE_CONSTRAINT_STRING_LIST;
    d.desc[kMode].constraint.string_list = kModes;
    set(kResolution, SANE_NAME_SCAN_RESOLUTION, SANE_TITLE_SCAN_RESOLUTION, SANE_TYPE_INT,
        SANE_UNIT_DPI, sizeof(SANE_Word));
    if (g_resolutions.empty()) {
        d.resolutionRange = g_range;
        d.desc[kResolution].constraint_type = SANE_CONSTRAINT_RANGE;
        d.desc[kResolution].constraint.range = &d.resolutionRange;
    } else {
        // A SANE word list begins with its length: resolutions 100 200 300 are kept as 3 100 200
        // 300.
        d.resolutionList.assign(1, SANE_Word(g_resolutions.size()));
        d.resolutionList.insert(d.resolutionList.end(), g_resolutions.begin(), g_resolutions.end());
        d.desc[kResolution].constraint_type = SANE_CONSTRAINT_WORD_LIST;
        // The pointer is taken after the last insert, since growing the vector may move its data.
        // The list must not change while the device is open.
        d.desc[kResolution].constraint.word_list = d.resolutionList.data();
    }
    set(kSource, SANE_NAME_SCAN_SOURCE, SANE_TITLE_SCAN_SOURCE, SANE_TYPE_STRING, SANE_UNIT_NONE,
        sizeof d.source);
    d.desc[kSource].constraint_type = SANE_CONSTRAINT_STRING_LIST;
    d.desc[kSource].constraint.string_list = kSources;
    // A hair beyond the page, so that an edge on it given in other units
    // is not held back.
    d.area[0] = {0, pageMm(g_page.width) + 64, 0};
    d.area[1] = {0, pageMm(g_page.height) + 64, 0};
    set(kTlX, SANE_NAME_SCAN_TL_X, SANE_TITLE_SCAN_TL_X, SANE_TYPE_FIXED, SANE_UNIT_MM,
        sizeof(SANE_Word));
    set(kTlY, SANE_NAME_SCAN_TL_Y, SANE_TITLE_SCAN_TL_Y, SANE_TYPE_FIXED, SANE_UNIT_MM,
        sizeof(SANE_Word));
    set(kBrX, SANE_NAME_SCAN_BR_X, SANE_TITLE_SCAN_BR_X, SANE_TYPE_FIXED, SANE_UNIT_MM,
        sizeof(SANE_Word));
    set(kBrY, SANE_NAME_SCAN_BR_Y, SANE_TITLE_SCAN_BR_Y, SANE_TYPE_FIXED, SANE_UNIT_MM,
        sizeof(SANE_Word));
    for (int o = kTlX; o <= kBrY; ++o) {
        d.desc[o].constraint_type = SANE_CONSTRAINT_RANGE;
        // tl-x and br-x (0 and 2) share the range of the width, tl-y and br-y (1 and 3) that of
        // the height.
        d.desc[o].constraint.range = &d.area[(o - kTlX) % 2];
    }
    const bool listed =
        std::find(g_resolutions.begin(), g_resolutions.end(), g_page.dpi) != g_resolutions.end();
    d.resolution = g_resolutions.empty() || listed ? g_page.dpi : g_resolutions[0];
    d.edges[0] = d.edges[1] = 0;
    // The first scan covers the whole page unless the frontend moves an edge.
    d.edges[2] = pageMm(g_page.width);
    d.edges[3] = pageMm(g_page.height);
}

// Pixels at the resolution of an edge in millimetres.
int32_t edgePixels(SANE_Word mm, SANE_Word dpi) {
    // Rounding makes up for what the fixed-point value lost: 50.8 mm is stored slightly too small
    // and gives 199.99995 at 100 dpi, which must become 200 and not 199.
    return int32_t(std::lround(SANE_UNFIX(mm) * dpi / 25.4));
}

SANE_Parameters parametersOf(const Device& d, int32_t* x0, int32_t* y0) {
    SANE_Parameters p{};
    *x0 = edgePixels(d.edges[0], d.resolution);
    *y0 = edgePixels(d.edges[1], d.resolution);
    // Edges that meet or are reversed still give one pixel and one line. That keeps bytes_per_line
    // above 0, without which the loop in sane_qvtest_read would never advance.
    p.pixels_per_line = std::max(1, edgePixels(d.edges[2], d.resolution) - *x0);
    p.lines = std::max(1, edgePixels(d.edges[3], d.resolution) - *y0);
    p.last_frame = SANE_TRUE;
    const std::string mode = d.mode;
    if (mode == "Lineart") {
        p.format = SANE_FRAME_GRAY;
        p.depth = 1;
        // A last byte that is only partly used still counts: 10 pixels take (10 + 7) / 8 = 2
        // bytes.
        p.bytes_per_line = (p.pixels_per_line + 7) / 8;
    } else if (mode == "Gray") {
        p.format = SANE_FRAME_GRAY;
        p.depth = 8;
        p.bytes_per_line = p.pixels_per_line;
    } else {
        p.format = SANE_FRAME_RGB;
        p.depth = 8;
        p.bytes_per_line = p.pixels_per_line * 3;
    }
    return p;
}

// The page pixels [first, last) that scanned pixel i at dpi covers.
void span(int64_t i, int32_t dpi, int32_t limit, int64_t* first, int64_t* last) {
    *first = i * g_page.dpi / dpi;
    *last = std::max(*first + 1, (i + 1) * g_page.dpi / dpi);
    *first = std::min<int64_t>(*first, limit);
    *last = std::min<int64_t>(*last, limit);
}

// Scanned row d.row into d.line.
void makeLine(Device& d) {
    const SANE_Parameters& p = d.params;
    // Zero is white in Lineart, so only the black pixels need their bit set below.
    d.line.assign(size_t(p.bytes_per_line), 0);
    int64_t top = 0, bottom = 0;
    // On a 300 dpi page scanned at 100 dpi, row 2 covers page rows 6 to 8. On a 100 dpi page
    // scanned at 300 dpi, rows 0 to 2 all repeat page row 0, since a span is at least one pixel
    // long before it is cut at the page's edge.
    span(int64_t(d.y0) + d.row, d.resolution, g_page.height, &top, &bottom);
    for (int32_t i = 0; i < p.pixels_per_line; ++i) {
        int64_t left = 0, right = 0;
        span(int64_t(d.x0) + i, d.resolution, g_page.width, &left, &right);
        uint64_t sum[3] = {};
        // Beyond the page span returns first equal to last, so n is 0. The pixel then stays white
        // and the division by n is skipped.
        const uint64_t n = uint64_t(right - left) * uint64_t(bottom - top);
        for (int64_t y = top; y < bottom; ++y)
            for (int64_t x = left; x < right; ++x)
                for (int c = 0; c < 3; ++c)
                    sum[c] += g_page.rgb[(size_t(y) * size_t(g_page.width) + size_t(x)) * 3 + c];
        uint8_t rgb[3] = {255, 255, 255};
        if (n != 0)
            for (int c = 0; c < 3; ++c) rgb[c] = uint8_t((sum[c] + n / 2) / n);
        // The weights add up to 1000 and the 500 rounds, so white stays 255. Pure red gives 76,
        // which is black in Lineart.
        const uint8_t grey = uint8_t((rgb[0] * 299 + rgb[1] * 587 + rgb[2] * 114 + 500) / 1000);
        if (p.format == SANE_FRAME_RGB) {
            std::memcpy(&d.line[size_t(i) * 3], rgb, 3);
        } else if (p.depth == 8) {
            d.line[size_t(i)] = grey;
        } else if (grey < 128) {
            // The leftmost pixel is the highest bit: pixel 10 sets 0x20 in byte 1.
            d.line[size_t(i) / 8] |= uint8_t(0x80 >> (i % 8));
        }
    }
    d.served = 0;
}

bool inList(const SANE_String_Const* list, const char* s) {
    for (; *list != nullptr; ++list)
        if (std::strcmp(*list, s) == 0) return true;
    return false;
}

}  // namespace

QVTEST_EXPORT SANE_Status sane_qvtest_init(SANE_Int* version, SANE_Auth_Callback) {
    if (version != nullptr) *version = SANE_VERSION_CODE(SANE_CURRENT_MAJOR, 0, 0);
    // A conf or page that cannot be read does not fail init. It shows later as an empty device
    // list and a refused open.
    g_loaded = loadConfig();
    return SANE_STATUS_GOOD;
}

QVTEST_EXPORT void sane_qvtest_exit() {
    delete g_open;
    g_open = nullptr;
    g_page = Page{};
    g_resolutions.clear();
    g_resolutions.shrink_to_fit();
    g_loaded = false;
}

QVTEST_EXPORT SANE_Status sane_qvtest_get_devices(const SANE_Device*** list, SANE_Bool) {
    *list = g_loaded ? g_list : g_none;
    return SANE_STATUS_GOOD;
}

QVTEST_EXPORT SANE_Status sane_qvtest_open(SANE_String_Const name, SANE_Handle* handle) {
    if (!g_loaded || (name[0] != '\0' && std::strcmp(name, g_device.name) != 0))
        return SANE_STATUS_INVAL;
    if (g_open != nullptr) return SANE_STATUS_DEVICE_BUSY;
    g_open = new Device;
    describe(*g_open);
    *handle = g_open;
    return SANE_STATUS_GOOD;
}

QVTEST_EXPORT void sane_qvtest_close(SANE_Handle handle) {
    if (handle != g_open) return;
    delete g_open;
    g_open = nullptr;
}

QVTEST_EXPORT const SANE_Option_Descriptor* sane_qvtest_get_option_descriptor(SANE_Handle handle,
                                                                              SANE_Int option) {
    if (handle != g_open || option < 0 || option >= kOptions) return nullptr;
    return &g_open->desc[option];
}

QVTEST_EXPORT SANE_Status sane_qvtest_control_option(SANE_Handle handle, SANE_Int option,
                                                     SANE_Action action, void* value,
                                                     SANE_Int* info) {
    if (handle != g_open || option < 0 || option >= kOptions || value == nullptr)
        return SANE_STATUS_INVAL;
    Device& d = *g_open;
    // A call that fails after this point leaves info at 0, so the frontend reloads nothing.
    if (info != nullptr) *info = 0;
    auto* word = static_cast<SANE_Word*>(value);
    if (action == SANE_ACTION_GET_VALUE) {
        switch (option) {
            case kCount:
                *word = kOptions;
                break;
            case kMode:
                std::strcpy(static_cast<char*>(value), d.mode);
                break;
            case kSource:
                std::strcpy(static_cast<char*>(value), d.source);
                break;
            case kResolution:
                *word = d.resolution;
                break;
            default:
                *word = d.edges[option - kTlX];
        }
        return SANE_STATUS_GOOD;
    }
    if (action != SANE_ACTION_SET_VALUE || option == kCount) return SANE_STATUS_INVAL;
    // Options are frozen during a frame, since makeLine still reads the resolution for every row.
    if (d.scanning) return SANE_STATUS_DEVICE_BUSY;
    SANE_Int changed = SANE_INFO_RELOAD_PARAMS;
    switch (option) {
        case kMode:
        case kSource: {
            const char* s = static_cast<const char*>(value);
            if (!inList(d.desc[option].constraint.string_list, s) || std::strlen(s) >= 16)
                return SANE_STATUS_INVAL;
            std::strcpy(option == kMode ? d.mode : d.source, s);
            break;
        }
        case kResolution:
            if (g_resolutions.empty()) {
                if (*word < d.resolutionRange.min || *word > d.resolutionRange.max)
                    return SANE_STATUS_INVAL;
            } else if (std::find(g_resolutions.begin(), g_resolutions.end(), *word) ==
                       g_resolutions.end()) {
                return SANE_STATUS_INVAL;
            }
            d.resolution = *word;
            break;
        default: {
            const SANE_Range& r = *d.desc[option].constraint.range;
            // An edge out of range is moved to the nearest limit, not refused. The caller gets the
            // value used back in its own word, along with SANE_INFO_INEXACT.
            const SANE_Word v = std::clamp(*word, r.min, r.max);
            if (v != *word) {
                *word = v;
                changed |= SANE_INFO_INEXACT;
            }
            d.edges[option - kTlX] = v;
        }
    }
    if (info != nullptr) *info = changed;
    return SANE_STATUS_GOOD;
}

QVTEST_EXPORT SANE_Status sane_qvtest_get_parameters(SANE_Handle handle, SANE_Parameters* params) {
    if (handle != g_open || params == nullptr) return SANE_STATUS_INVAL;
    // The origin matters to sane_qvtest_start only; here it is dropped.
    int32_t x0 = 0, y0 = 0;
    *params = g_open->scanning ? g_open->params : parametersOf(*g_open, &x0, &y0);
    return SANE_STATUS_GOOD;
}

QVTEST_EXPORT SANE_Status sane_qvtest_start(SANE_Handle handle) {
    if (handle != g_open) return SANE_STATUS_INVAL;
    Device& d = *g_open;
    if (d.scanning) return SANE_STATUS_DEVICE_BUSY;
    // The conf may offer 0 as a resolution, and span divides by it.
    if (d.resolution <= 0) return SANE_STATUS_INVAL;
    d.params = parametersOf(d, &d.x0, &d.y0);
    d.row = 0;
    // The first row is made ready here, so that read always finds a line to copy from.
    makeLine(d);
    d.scanning = true;
    return SANE_STATUS_GOOD;
}

QVTEST_EXPORT SANE_Status sane_qvtest_read(SANE_Handle handle, SANE_Byte* data, SANE_Int max,
                                           SANE_Int* length) {
    if (length != nullptr) *length = 0;
    if (handle != g_open || data == nullptr || length == nullptr || max < 0)
        return SANE_STATUS_INVAL;
    Device& d = *g_open;
    if (!d.scanning) return SANE_STATUS_CANCELLED;
    // The end is reported by a read of its own, after the one that gave the last bytes. This also
    // ends the frame, so one more read answers SANE_STATUS_CANCELLED.
    if (d.row >= d.params.lines) {
        d.scanning = false;
        return SANE_STATUS_EOF;
    }
    SANE_Int n = 0;
    // One read may cross rows. With two lines of 10 bytes and max 16, the first read gives 10 + 6
    // bytes, the second the last 4, and the third SANE_STATUS_EOF.
    while (n < max && d.row < d.params.lines) {
        const size_t take = std::min(d.line.size() - d.served, size_t(max - n));
        std::memcpy(data + n, d.line.data() + d.served, take);
        n += SANE_Int(take);
        d.served += take;
        // The row moves on only when its line is used up. makeLine sets served back to 0, and it
        // is not called past the last row.
        if (d.served == d.line.size() && ++d.row < d.params.lines) makeLine(d);
    }
    *length = n;
    return SANE_STATUS_GOOD;
}

QVTEST_EXPORT void sane_qvtest_cancel(SANE_Handle handle) {
    if (handle == g_open) g_open->scanning = false;
}

QVTEST_EXPORT SANE_Status sane_qvtest_set_io_mode(SANE_Handle handle, SANE_Bool nonBlocking) {
    if (handle != g_open) return SANE_STATUS_INVAL;
    return nonBlocking ? SANE_STATUS_UNSUPPORTED : SANE_STATUS_GOOD;
}

QVTEST_EXPORT SANE_Status sane_qvtest_get_select_fd(SANE_Handle, SANE_Int*) {
    return SANE_STATUS_UNSUPPORTED;
}
