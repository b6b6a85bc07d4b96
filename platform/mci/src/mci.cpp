// The MCI commands over a table of wave-audio devices, each played by Qt's
// sound effect or by the null device on the timer clock.
#include <strings.h>
#include <win/error.h>
#include <win/folders.h>
#include <win/mci.h>
#include <win/message.h>
#include <win/timer.h>
#include <win/window.h>

#include <QAudioDevice>
#include <QCoreApplication>
#include <QFile>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "wave.h"

namespace win {
namespace mci {
namespace {

// Carries out the sound commands. mciSendCommandA passes an open to open, and other commands to
// play or stopOrClose once deviceOf has found the caller's device. Each device owns a Player,
// either a timer that plays nothing or a Qt sound effect. A play ends through finished or through
// stopPlaying; whichever clears the playing flag first posts the notification, so a play is
// reported at most once. One mutex guards the table, the id counter and the playing and notify
// fields, and it is released before players are called or messages posted.
class Player {
  public:
    virtual ~Player() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

// Held by shared_ptr, so a command in progress keeps its device alive after the table lets go of
// it. The thread is the one that opened it, and deviceOf refuses others.
struct Device {
    MCIDEVICEID id = 0;
    DWORD thread = 0;
    std::string path;
    WaveInfo wave;
    std::unique_ptr<Player> player;
    // True from play until the end is reported or the sound is stopped. It changes together with
    // notify, under the mutex.
    bool playing = false;
    HWND notify;  // the window of the play still to be told
};

struct Devices {
    std::mutex mutex;
    std::map<MCIDEVICEID, std::shared_ptr<Device>> open;
    // Only ever counts up, so closing a device does not make its id available again.
    MCIDEVICEID next = 1;
};

Devices& devices() {
    static auto* d = new Devices;  // lives as long as the process
    return *d;
}

// Read once per open; devices already open keep the player they have.
std::atomic<bool> alwaysNull{false};

void post(HWND hwnd, UINT code, MCIDEVICEID id) {
    // An empty window means nobody asked to be told, so callers can pass notify on without
    // checking it.
    if (hwnd) PostMessageA(hwnd, MM_MCINOTIFY, code, LPARAM(id));
}

HWND callbackOf(DWORD_PTR callback) {
    // Keeps the low 32 bits of the pointer-sized field as the window handle.
    return HWND(static_cast<uint32_t>(callback));
}

// The sound ended: the play's notification, if one is owed.
void finished(MCIDEVICEID id, UINT code) {
    HWND notify;
    {
        Devices& d = devices();
        std::lock_guard<std::mutex> lock(d.mutex);
        auto it = d.open.find(id);
        // An end that arrives after a stop or close finds no device or a cleared flag and is
        // dropped, which keeps a play from being reported twice.
        if (it == d.open.end() || !it->second->playing) return;
        it->second->playing = false;
        notify = it->second->notify;
        it->second->notify = HWND();
    }
    post(notify, code, id);
}

// The null device: a timer of the device's thread, due when the sound would
// end, on a message-only window of this library.
LRESULT timerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_TIMER) return DefWindowProcA(hwnd, message, wParam, lParam);
    // Window timers repeat until killed, while a sound ends once. The timer id is the device id,
    // so one window serves all null devices of a thread.
    KillTimer(hwnd, wParam);
    finished(MCIDEVICEID(wParam), MCI_NOTIFY_SUCCESSFUL);
    return 0;
}

HWND timerWindow() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = timerWindowProc;
        wc.lpszClassName = "QvMciNullDevice";
        RegisterClassA(&wc);
    });
    // Each thread needs its own window, because timer messages go to the thread that created it.
    // The check below makes a new one on first use or if the old one was destroyed.
    thread_local HWND window;
    if (!IsWindow(window)) {
        window = CreateWindowExA(0, "QvMciNullDevice", "", 0, 0, 0, 0, 0, HWND_MESSAGE, HMENU(),
                                 HINSTANCE(), nullptr);
    }
    return window;
}

class NullPlayer final : public Player {
  public:
    NullPlayer(MCIDEVICEID id, uint64_t durationMs) : id_(id), duration_(durationMs) {}
    ~NullPlayer() override { stop(); }
    void start() override {
        window_ = timerWindow();
        // Limits the delay before narrowing it. A bare conversion to 32 bits would turn 4294967297
        // ms into 1 ms.
        const UINT elapse = UINT(std::min<uint64_t>(duration_, USER_TIMER_MAXIMUM));
        if (!window_ || !SetTimer(window_, id_, elapse, nullptr)) {
            // play has already answered success by its own rules, so a timer that cannot be set is
            // told through the notification.
            finished(id_, MCI_NOTIFY_FAILURE);
        }
    }
    void stop() override {
        // play stops the device before its first start too, when there is no window yet.
        if (window_) KillTimer(window_, id_);
    }

  private:
    const MCIDEVICEID id_;
    const uint64_t duration_;
    HWND window_;
};

// The machine's audio output, through Qt's sound effect.
class EffectPlayer final : public Player {
  public:
    EffectPlayer(MCIDEVICEID id, const std::string& path) {
        effect_.setSource(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path))));
        QObject::connect(&effect_, &QSoundEffect::playingChanged, &effect_, [this, id] {
            // started_ separates a sound that ran out from one that was stopped: stop clears it
            // first, so the signal caused by stopping is not reported as success.
            if (!effect_.isPlaying() && started_) {
                started_ = false;
                finished(id, MCI_NOTIFY_SUCCESSFUL);
            }
        });
        QObject::connect(&effect_, &QSoundEffect::statusChanged, &effect_, [this, id] {
            if (effect_.status() == QSoundEffect::Error && started_) {
                started_ = false;
                finished(id, MCI_NOTIFY_FAILURE);
            }
        });
    }
    void start() override {
        // Set before play, so that a signal sent from inside that call is already counted as
        // belonging to this sound.
        started_ = true;
        effect_.play();
    }
    void stop() override {
        started_ = false;
        effect_.stop();
    }

  private:
    QSoundEffect effect_;
    bool started_ = false;
};

bool haveAudioOutput() {
    QCoreApplication* app = QCoreApplication::instance();
    // The effect relies on the Qt application's thread. Without an application, or on another
    // thread, the null device is used even if the machine has an output.
    if (app == nullptr || app->thread() != QThread::currentThread()) return false;
    return !QMediaDevices::defaultAudioOutput().isNull();
}

MCIERROR checkFile(const std::string& path, WaveInfo* wave) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return MCIERR_FILE_NOT_FOUND;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    // A failed seek counts as zero bytes read, and a read past the end gives a short count, so the
    // header reader sees both as missing data.
    const WaveReader read = [f](uint64_t offset, void* buffer, size_t n) -> size_t {
        if (std::fseek(f, long(offset), SEEK_SET) != 0) return 0;
        return std::fread(buffer, 1, n, f);
    };
    const WaveCheck check =
        size < 0 ? WaveCheck::notWave : readWaveHeader(read, uint64_t(size), wave);
    std::fclose(f);
    switch (check) {
        case WaveCheck::ok:
            return 0;
        case WaveCheck::cutShort:
            return MCIERR_FILE_READ;
        default:
            return MCIERR_INVALID_FILE;
    }
}

MCIERROR open(DWORD flags, MCI_OPEN_PARMSA* parms) {
    if (parms == nullptr) return MCIERR_NULL_PARAMETER_BLOCK;
    // MCI_WAIT is accepted and changes nothing, as opening finishes before the call returns. An
    // alias flag is refused here.
    if (flags & ~(MCI_NOTIFY | MCI_WAIT | MCI_OPEN_SHAREABLE | MCI_OPEN_ELEMENT | MCI_OPEN_TYPE)) {
        return MCIERR_FLAGS_NOT_COMPATIBLE;
    }
    if ((flags & MCI_OPEN_TYPE) && (parms->lpstrDeviceType == nullptr ||
                                    strcasecmp(parms->lpstrDeviceType, "waveaudio") != 0)) {
        return MCIERR_INVALID_DEVICE_NAME;
    }
    if (!(flags & MCI_OPEN_ELEMENT) || parms->lpstrElementName == nullptr) {
        return MCIERR_MISSING_PARAMETER;
    }
    auto device = std::make_shared<Device>();
    device->path = ToNativePath(parms->lpstrElementName);
    // The file is checked before an id is drawn, so a failed check uses up no number.
    if (MCIERROR error = checkFile(device->path, &device->wave)) return error;
    device->thread = GetCurrentThreadId();
    Devices& d = devices();
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        // The id is taken under a first lock and the device entered under a second, because the
        // player needs the id and is built unlocked in between. Until it is entered, no command
        // can find the device.
        device->id = d.next++;
    }
    if (alwaysNull.load() || !haveAudioOutput()) {
        device->player = std::make_unique<NullPlayer>(device->id, device->wave.durationMs);
    } else {
        device->player = std::make_unique<EffectPlayer>(device->id, device->path);
    }
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        d.open.emplace(device->id, device);
    }
    parms->wDeviceID = device->id;
    if (flags & MCI_NOTIFY) post(callbackOf(parms->dwCallback), MCI_NOTIFY_SUCCESSFUL, device->id);
    return 0;
}

// The device of an id, if it is the calling thread's.
std::shared_ptr<Device> deviceOf(MCIDEVICEID id) {
    Devices& d = devices();
    std::lock_guard<std::mutex> lock(d.mutex);
    auto it = d.open.find(id);
    // A device of another thread gets the same answer as an unknown id.
    if (it == d.open.end() || it->second->thread != GetCurrentThreadId()) return nullptr;
    return it->second;
}

// Stops the sound; its notification, if one is owed, says it was aborted.
void stopPlaying(Device& device) {
    device.player->stop();
    HWND notify;
    {
        std::lock_guard<std::mutex> lock(devices().mutex);
        // Nothing is owed if the sound has already ended or was never started, so stopping an idle
        // device posts nothing.
        if (!device.playing) return;
        device.playing = false;
        notify = device.notify;
        device.notify = HWND();
    }
    post(notify, MCI_NOTIFY_ABORTED, device.id);
}

MCIERROR play(Device& device, DWORD flags, const MCI_PLAY_PARMS* parms) {
    if (flags & (MCI_FROM | MCI_TO | MCI_WAIT)) return MCIERR_UNSUPPORTED_FUNCTION;
    if (flags & ~MCI_NOTIFY) return MCIERR_FLAGS_NOT_COMPATIBLE;
    if ((flags & MCI_NOTIFY) && parms == nullptr) return MCIERR_NULL_PARAMETER_BLOCK;
    // Must precede storing the new window, or the old one would be overwritten untold. If window
    // A's sound is still playing when B starts one, A gets MCI_NOTIFY_ABORTED first.
    stopPlaying(device);
    {
        std::lock_guard<std::mutex> lock(devices().mutex);
        // Set before start, because a null player that fails to set its timer calls finished at
        // once, and that ignores a device not marked as playing.
        device.playing = true;
        device.notify = (flags & MCI_NOTIFY) ? callbackOf(parms->dwCallback) : HWND();
    }
    device.player->start();
    return 0;
}

MCIERROR stopOrClose(MCIDEVICEID id, Device& device, UINT message, DWORD flags,
                     const MCI_GENERIC_PARMS* parms) {
    if (flags & ~(MCI_NOTIFY | MCI_WAIT)) return MCIERR_FLAGS_NOT_COMPATIBLE;
    if ((flags & MCI_NOTIFY) && parms == nullptr) return MCIERR_NULL_PARAMETER_BLOCK;
    // Comes before the command's own notification, so the window sees the aborted play first and
    // then the successful stop or close.
    stopPlaying(device);
    if (message == MCI_CLOSE) {
        std::shared_ptr<Device> closing;
        {
            std::lock_guard<std::mutex> lock(devices().mutex);
            auto it = devices().open.find(id);
            // The entry must still be there: only the opening thread gets past deviceOf, and this
            // is the one place that erases.
            closing = it->second;
            devices().open.erase(it);
        }
        // Destroys the player on its own thread and outside the lock; a null player also kills its
        // timer here.
        closing->player.reset();
    }
    if (flags & MCI_NOTIFY) post(callbackOf(parms->dwCallback), MCI_NOTIFY_SUCCESSFUL, id);
    return 0;
}

struct ErrorText {
    MCIERROR code;
    const char* text;
};
constexpr ErrorText kErrorTexts[] = {
    {MCIERR_INVALID_DEVICE_ID, "The device is not open, or its identifier is not valid."},
    {MCIERR_UNRECOGNIZED_COMMAND, "The device does not know this command."},
    {MCIERR_HARDWARE, "The sound device cannot play now."},
    {MCIERR_INVALID_DEVICE_NAME, "There is no device of that type."},
    {MCIERR_OUT_OF_MEMORY, "There is not enough memory to open or play the sound."},
    {MCIERR_MISSING_PARAMETER, "The command needs a file name."},
    {MCIERR_UNSUPPORTED_FUNCTION, "The sound device cannot carry out this command."},
    {MCIERR_FILE_NOT_FOUND, "The sound file cannot be found. Check the file name and folder."},
    {MCIERR_FLAGS_NOT_COMPATIBLE, "The options given to the command do not go together."},
    {MCIERR_INVALID_FILE,
     "The file is not a sound file that can be played: only uncompressed PCM wave files are."},
    {MCIERR_NULL_PARAMETER_BLOCK, "The command was given no parameters."},
    {MCIERR_FILE_READ, "The sound file ends before its header does: it is damaged."},
};

}  // namespace
}  // namespace mci

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags,
                         DWORD_PTR param) noexcept {
    try {
        // Handled before the lookup, since there is no device yet; the device argument is ignored.
        if (message == MCI_OPEN) {
            return mci::open(DWORD(flags), reinterpret_cast<MCI_OPEN_PARMSA*>(param));
        }
        if (message != MCI_PLAY && message != MCI_STOP && message != MCI_CLOSE) {
            return MCIERR_UNRECOGNIZED_COMMAND;
        }
        // This reference keeps the device alive to the end of the call, even when a close removes
        // it from the table.
        std::shared_ptr<mci::Device> d = mci::deviceOf(device);
        if (!d) return MCIERR_INVALID_DEVICE_ID;
        if (message == MCI_PLAY) {
            return mci::play(*d, DWORD(flags), reinterpret_cast<const MCI_PLAY_PARMS*>(param));
        }
        return mci::stopOrClose(device, *d, message, DWORD(flags),
                                reinterpret_cast<const MCI_GENERIC_PARMS*>(param));
    } catch (...) {
        // An exception leaving a noexcept function would end the process.
        return MCIERR_OUT_OF_MEMORY;
    }
}

BOOL mciGetErrorStringA(MCIERROR error, LPSTR buffer, UINT size) noexcept {
    if (buffer == nullptr || size == 0) return FALSE;
    buffer[0] = '\0';
    for (const mci::ErrorText& e : mci::kErrorTexts) {
        if (e.code != error) continue;
        // Leaves room for the terminator: with size 5, "The command needs a file name." is cut to
        // "The " and a NUL.
        const size_t n = std::min<size_t>(std::strlen(e.text), size - 1);
        std::memcpy(buffer, e.text, n);
        buffer[n] = '\0';
        return TRUE;
    }
    return FALSE;
}

void SetNullSoundDevice(BOOL always) noexcept {
    mci::alwaysNull.store(always != FALSE);
}

}  // namespace win
