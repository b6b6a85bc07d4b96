// The source manager behind DSM_Entry: application sessions, the SANE
// devices that stand as sources, and the sources applications open.
#ifndef TWAIN_SRC_MANAGER_H
#define TWAIN_SRC_MANAGER_H

#include <sane/sane.h>
#include <sane/saneopts.h>
#include <twain/protocol.h>
#include <win/types.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace twain::detail {

// A SANE device as the manager keeps it: copies of the peer's texts.
struct Device {
    std::string name;  // what sane_open takes
    std::string vendor;
    std::string model;
    std::string type;
};

// The devices SANE lists now, or none when SANE has none (or fails).
std::vector<Device> listDevices();
// Copies of the peer's device records; entries without a name, or with a
// text longer than kMaxDeviceText, are left out.
std::vector<Device> copyDevices(const SANE_Device* const* list);
inline constexpr size_t kMaxDeviceText = 4096;

// The identity of a device as a source: its name as the product name, its
// vendor, model and type as manufacturer, family and version info, each cut
// to the field. Id 0.
TW_IDENTITY sourceIdentity(const Device& device);
// Copies text into a text field: at most 33 characters, terminated, the
// rest of the field zero.
void copyField(TW_STR32& field, const std::string& text);
// The text of a field from outside: up to its terminator; false when the
// field holds none.
bool readField(const TW_STR32& field, std::string* text);

// The configured default source ("" when none): key "Default" of section
// "Sources" in twain.ini of our per-user settings folder
// ($XDG_CONFIG_HOME/quorvane, else ~/.config/quorvane).
std::string configuredDefaultSource();
// The device a source name picks: the one whose name, or whose name cut to
// the product-name field, equals it; null when none does.
const Device* findDevice(const std::vector<Device>& devices, const std::string& name);

// The message a source posts to its application's window for an event, and
// the parameters that mark it as that source's for this enabling.
inline constexpr win::UINT kSourceEventMessage = 0xBF00;  // in the application range
enum class SourceEvent : uint32_t { TransferReady = 1, CloseRequest = 2 };
win::LPARAM eventCookie(uint32_t generation, SourceEvent event);
// The event a cookie carries for that generation; false for a cookie that is
// not ours, true with *current false for one of an earlier enabling.
bool readCookie(win::LPARAM cookie, uint32_t generation, SourceEvent* event, bool* current);

// A SANE option of a device, found by name: its number and descriptor
// (null when the device has no such active option).
struct Option {
    SANE_Int index = -1;
    const SANE_Option_Descriptor* desc = nullptr;
    explicit operator bool() const { return desc != nullptr; }
};
Option findOption(SANE_Handle handle, const char* name);
// The option's number (an integer or fixed-point option, its first value).
bool getNumber(SANE_Handle handle, const Option& option, double* value);
// Sets the option's number: within a range it is held to the range (and
// *clamped is set), in a word list the nearest entry is taken.
bool setNumber(SANE_Handle handle, const Option& option, double value, bool* clamped = nullptr);
bool getString(SANE_Handle handle, const Option& option, std::string* value);
bool setString(SANE_Handle handle, const Option& option, const std::string& value);
// The choices of a string-list option (at most kMaxChoices).
std::vector<std::string> stringChoices(const Option& option);
// The numbers of a word-list option (at most kMaxChoices).
std::vector<double> wordChoices(const Option& option);
// The range of a numeric range option; false for another constraint.
bool numberRange(const Option& option, double* min, double* max, double* quant);
inline constexpr size_t kMaxChoices = 256;
// The condition code that stands for a SANE status.
TW_UINT16 conditionOf(SANE_Status status);

// An image of a source being read: the parameters of its frame under way
// and how far it has come.
struct Image {
    bool started = false;      // sane_start answered good for the frame
    SANE_Parameters params{};  // of the frame under way
    SANE_Frame first = SANE_FRAME_GRAY;
    double dpi = 0;   // the resolution it is scanned at
    int32_t row = 0;  // rows read of the frame
    bool frameEnded = false;
    bool done = false;  // every frame read
};

struct Source {
    TW_IDENTITY identity{};
    std::string device;
    SANE_Handle handle = nullptr;
    int state = 4;  // 4 open, 5 enabled, 6 transfer ready, 7 transferring
    TW_UINT16 condition = TWCC_SUCCESS;
    uint32_t generation = 0;  // counts enablings and disablings
    win::HWND parent;
    TW_UINT16 pending = 0;  // transfers pending
    // Negotiated capabilities that SANE does not hold.
    TW_UINT16 units = TWUN_INCHES;
    TW_UINT16 mechanism = TWSX_NATIVE;
    TW_INT16 xferCount = -1;  // -1: as many as there are
    TW_BOOL indicators = 1;
    // Option values when the source opened, for MSG_GETDEFAULT and MSG_RESET.
    double defaultResolution = 0, defaultBrightness = 0, defaultContrast = 0;
    TW_BOOL defaultFeeder = 0;
    // Whether the device's feeder is known to have run out of documents
    // (kept by the manager per device), and whether the image under way
    // comes from the feeder (options cannot be read while the device scans).
    bool feederEmpty = false;
    bool feederOn = false;
    TW_INT16 remaining = 0;  // transfers left of this enabling (-1: no limit)
    Image image;
};

struct Application {
    TW_UINT32 id = 0;
    TW_HANDLE parent = 0;
    TW_UINT16 condition = TWCC_SUCCESS;
    std::vector<TW_IDENTITY> listing;  // what MSG_GETFIRST found
    size_t next = 0;                   // index of MSG_GETNEXT's answer in listing
    std::vector<std::unique_ptr<Source>> sources;
};

class Manager {
  public:
    Manager() = default;
    ~Manager();
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    TW_UINT16 entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat,
                    TW_UINT16 msg, TW_MEMREF data);

  private:
    // Results of the handlers: the return code, and the condition code the
    // session or source keeps.
    struct Answer {
        TW_UINT16 rc;
        TW_UINT16 cc;
    };
    static Answer ok() { return {TWRC_SUCCESS, TWCC_SUCCESS}; }
    static Answer fail(TW_UINT16 cc) { return {TWRC_FAILURE, cc}; }

    Answer openManager(TW_IDENTITY* origin, TW_MEMREF data);
    Answer closeManager(Application& app);
    Answer status(Application* app, TW_IDENTITY* dest, TW_MEMREF data);
    Answer managerTriplet(Application& app, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                          TW_MEMREF data);
    Answer sourceTriplet(Source& source, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                         TW_MEMREF data);

    // Source identities (identity.cpp).
    const std::vector<Device>& devices(bool refresh);
    const Device* defaultDevice();
    Answer getFirst(Application& app, TW_IDENTITY* out);
    Answer getNext(Application& app, TW_IDENTITY* out);
    Answer getDefault(TW_IDENTITY* out);
    Answer openSource(Application& app, TW_IDENTITY* identity);
    Answer closeSource(Application& app, TW_IDENTITY* identity);

    // Enabled sources and their events (session.cpp).
    Answer enable(Source& source, TW_USERINTERFACE* ui);
    Answer disable(Source& source);
    Answer processEvent(Source& source, TW_EVENT* event);
    Answer pendingTransfers(Source& source, TW_UINT16 msg, TW_PENDINGXFERS* pending);

    // Capabilities over the device's options (capability.cpp).
    Answer capability(Source& source, TW_UINT16 msg, TW_CAPABILITY* cap);
    static void recordDefaults(Source& source);

    // Image information, layout and transfers (transfer.cpp).
    Answer imageTriplet(Source& source, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    static SANE_Status startImage(Source& source);
    static void stopImage(Source& source);
    static bool feederInUse(Source& source);

    bool startSane();
    void stopSaneWhenIdle();
    void closeAll();

    Application* findApplication(TW_UINT32 id);
    static Source* findSource(Application& app, TW_UINT32 id);

    std::mutex mutex_;
    std::vector<std::unique_ptr<Application>> apps_;
    TW_UINT16 condition_ = TWCC_SUCCESS;  // for origins without a session
    bool saneStarted_ = false;
    bool devicesListed_ = false;
    std::vector<Device> devices_;
    // Devices whose feeder answered that it has no documents, since it last
    // started an image.
    std::set<std::string> emptyFeeders_;
    TW_UINT32 lastAppId_ = 0;
    TW_UINT32 lastSourceId_ = 0;
};

}  // namespace twain::detail

#endif
