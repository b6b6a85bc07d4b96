// The clipboard calls: who has it open, what the process put on it (and
// holds until it lets go), offering that to other programs through
// QClipboard, reading theirs, and the registered formats.
#include <win/clipconvert.h>
#include <win/codepage.h>
#include <win/error.h>
#include <win/handles.h>
#include <win/memory.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QThread>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "clipboard_internal.h"
#include "window_internal.h"

namespace win {
namespace user {
namespace {

// Keeps a process-wide clipboard of handles and mirrors it to the desktop's. A caller opens it,
// empties it or sets data, and closes it; SetClipboardData stores each handle with an Offer made
// from it, and CloseClipboard publishes the offers together as one OwnData. GetClipboardData
// answers from the entries while the process owns the clipboard; otherwise it reads the desktop's
// data into blocks that last at most until the close. The exported calls lock the mutex of the
// single Clipboard record before touching it, and the helpers that take a Clipboard expect it to
// be held.
constexpr UINT kFirstRegistered = 0xC000;

// What one format of ours offers other programs.
struct Offer {
    UINT format = 0;
    QString text;                                       // CF_TEXT
    QByteArray dib;                                     // CF_DIB: the block's bytes
    std::vector<std::pair<QString, QByteArray>> forms;  // registered, converters
};

// Our data as QClipboard hands it out; the DIB's PNG and BMP forms are made
// when asked for.
class OwnData final : public QMimeData {
  public:
    explicit OwnData(const std::vector<std::shared_ptr<const Offer>>& offers) {
        for (const auto& o : offers) {
            if (o->format == CF_TEXT) setText(o->text);
            for (const auto& [type, bytes] : o->forms) setData(type, bytes);
            if (o->format == CF_DIB) {
                // Kept only if the block decodes to an image, so that formats() does not offer a
                // picture that cannot be delivered.
                image_ = dibImage(o->dib.constData(), size_t(o->dib.size()));
                if (!image_.isNull()) dib_ = o->dib;
            }
        }
    }

    QStringList formats() const override {
        QStringList all = QMimeData::formats();
        if (!dib_.isEmpty()) {
            all << QStringLiteral("application/x-qt-image") << QStringLiteral("image/png")
                << QStringLiteral("image/bmp");
        }
        return all;
    }
    bool hasFormat(const QString& type) const override { return formats().contains(type); }

  protected:
    // Each request for PNG encodes the image again; the BMP form is built from the original block,
    // not from the decoded image.
    QVariant retrieveData(const QString& type, QMetaType want) const override {
        if (dib_.isEmpty()) return QMimeData::retrieveData(type, want);
        if (type == QLatin1String("image/bmp"))
            return bmpFile(dib_.constData(), size_t(dib_.size()));
        if (type == QLatin1String("application/x-qt-image")) return image();
        if (type == QLatin1String("image/png")) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image().save(&buffer, "PNG");
            return png;
        }
        return QMimeData::retrieveData(type, want);
    }

  private:
    const QImage& image() const { return image_; }
    QByteArray dib_;
    QImage image_;
};

// `data` belongs to the clipboard from SetClipboardData until releaseData. `offer` holds a copy of
// what it offers, so publishing does not read the handle again.
struct Entry {
    UINT format;
    HANDLE data;
    std::shared_ptr<const Offer> offer;
};

struct Clipboard {
    std::mutex mutex;
    bool open = false;
    DWORD openThread = 0;
    HWND openWindow;
    bool owned = false;    // the process put the clipboard's data there
    bool changed = false;  // emptied or set since opened
    std::vector<Entry> entries;
    std::vector<std::pair<UINT, HGLOBAL>> intake;  // other programs' data, read while open
    // Qt owns the published object and deletes it when it is replaced, so this can go null by
    // itself; wasPublished tells that case from never having published.
    QPointer<QMimeData> published;
    bool wasPublished = false;       // published is ours on the desktop, or was
    std::vector<std::string> names;  // registered formats from kFirstRegistered
};

Clipboard& clipboard() {
    static auto* c = new Clipboard;  // lives as long as the process
    return *c;
}

// The desktop's clipboard, when the calling thread may use it.
QClipboard* desktop() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // QClipboard belongs to the GUI thread. On other threads callers get null, and the clipboard
    // then works within the process only.
    if (app == nullptr || app->thread() != QThread::currentThread()) return nullptr;
    return QGuiApplication::clipboard();
}

bool isGlobalBlock(HANDLE h) {
    return HandleTableCore::kindOf(h.value) == HandleKind::GlobalMemory;
}

// A converter frees the formats it handles; other global blocks go to GlobalFree, and a handle
// that is neither is left alone.
void releaseData(UINT format, HANDLE data) {
    if (isGlobalBlock(data)) SetGlobalBlockHeld(HGLOBAL(data.value), FALSE);
    if (const ClipboardConverter* conv = GetClipboardConverter(format)) {
        conv->release(format, data);
    } else if (isGlobalBlock(data)) {
        GlobalFree(HGLOBAL(data.value));
    }
}

void releaseIntake(Clipboard& c) {
    for (auto& [format, mem] : c.intake) {
        SetGlobalBlockHeld(mem, FALSE);
        GlobalFree(mem);
    }
    c.intake.clear();
}

void releaseEntries(Clipboard& c) {
    for (const Entry& e : c.entries) releaseData(e.format, e.data);
    c.entries.clear();
}

// Another program's data replaced what we published: ours is let go.
void syncOwnership(Clipboard& c) {
    // Before the first publish there is nothing to compare, and while `changed` is set the entries
    // are newer than the desktop's data, so both cases keep ownership.
    if (!c.owned || c.changed || !c.wasPublished) return;
    QClipboard* qt = desktop();
    if (qt == nullptr) return;
    if (!c.published.isNull() && qt->mimeData() == c.published.data()) return;
    releaseEntries(c);
    c.owned = false;
    c.wasPublished = false;
}

bool openedHere(Clipboard& c) {
    if (c.open && c.openThread == GetCurrentThreadId()) return true;
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return false;
}

std::string registeredName(Clipboard& c, UINT format) {
    // Testing the lower bound first keeps the unsigned subtraction from wrapping. With three names
    // registered, 0xC002 gives index 2 and 0xC003 is unknown.
    if (format < kFirstRegistered || format - kFirstRegistered >= c.names.size()) return {};
    return c.names[format - kFirstRegistered];
}

// What a format offers other programs; null when the data cannot be set.
std::shared_ptr<Offer> offerOf(Clipboard& c, UINT format, HANDLE data) {
    auto offer = std::make_shared<Offer>();
    offer->format = format;
    const std::string name = registeredName(c, format);
    if (format == CF_TEXT || format == CF_DIB || !name.empty()) {
        if (!isGlobalBlock(data)) return nullptr;
        HGLOBAL mem(data.value);
        const auto* bytes = static_cast<const char*>(GlobalLock(mem));
        if (bytes == nullptr) return nullptr;
        const size_t size = GlobalSize(mem);
        if (format == CF_TEXT) {
            // Text ends at the first null; a block without one is taken to its full size instead
            // of being read past its end.
            const void* nul = std::memchr(bytes, 0, size);
            const size_t n = nul != nullptr ? size_t(static_cast<const char*>(nul) - bytes) : size;
            offer->text = QString::fromStdString(AnsiToUtf8(std::string_view(bytes, n)));
        } else if (format == CF_DIB) {
            offer->dib = QByteArray(bytes, qsizetype(size));
        } else {
            offer->forms.emplace_back(registeredMimeType(name), QByteArray(bytes, qsizetype(size)));
        }
        GlobalUnlock(mem);
        return offer;
    }
    const ClipboardConverter* conv = GetClipboardConverter(format);
    // A format that is neither text, DIB nor registered needs a converter that accepts the handle.
    // Each callback from render then adds one form to the offer.
    if (conv == nullptr || !conv->accept(format, data)) return nullptr;
    conv->render(
        format, data,
        [](void* context, const char* type, const void* bytes, SIZE_T size) {
            static_cast<Offer*>(context)->forms.emplace_back(
                QString::fromUtf8(type),
                QByteArray(static_cast<const char*>(bytes), qsizetype(size)));
        },
        offer.get());
    return offer;
}

void publish(Clipboard& c) {
    QClipboard* qt = desktop();
    if (qt == nullptr) return;
    std::vector<std::shared_ptr<const Offer>> offers;
    for (const Entry& e : c.entries) offers.push_back(e.offer);
    auto* data = new OwnData(offers);
    qt->setMimeData(data);
    c.published = data;
    c.wasPublished = true;
}

}  // namespace
}  // namespace user

using user::Clipboard;

// Opening again from the same thread with the same window succeeds and keeps the pending changes.
// Any other open is refused with ERROR_ACCESS_DENIED, unless the window that holds it has been
// destroyed; an opener without a window holds it until it closes.
BOOL OpenClipboard(HWND owner) noexcept {
    if (owner && !IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Clipboard& c = user::clipboard();
    std::lock_guard<std::mutex> lock(c.mutex);
    const DWORD thread = GetCurrentThreadId();
    if (c.open) {
        if (c.openThread == thread && c.openWindow == owner) return TRUE;
        // A window that had it open and is gone no longer holds it.
        if (!c.openWindow || IsWindow(c.openWindow)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        user::releaseIntake(c);
    }
    c.open = true;
    c.openThread = thread;
    c.openWindow = owner;
    c.changed = false;
    return TRUE;
}

BOOL CloseClipboard() noexcept {
    Clipboard& c = user::clipboard();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!user::openedHere(c)) return FALSE;
    // Publishing waits for the close, so that several formats set in one session reach other
    // programs together. If it fails, the clipboard still closes and the entries remain usable in
    // this process.
    if (c.changed && c.owned) {
        try {
            user::publish(c);
        } catch (...) {
        }
    }
    user::releaseIntake(c);
    c.open = false;
    c.changed = false;
    c.openWindow = HWND();
    return TRUE;
}

BOOL EmptyClipboard() noexcept {
    Clipboard& c = user::clipboard();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!user::openedHere(c)) return FALSE;
    user::releaseEntries(c);
    user::releaseIntake(c);
    // Ownership starts even with no entries: from here on lookups report an empty clipboard
    // instead of the desktop's old data.
    c.owned = true;
    c.changed = true;
    return TRUE;
}

// On success the handle belongs to the clipboard; on a null answer the caller still has it.
// Whatever can fail is done before the old entry of this format is released, so a failure does not
// lose that entry.
HANDLE SetClipboardData(UINT format, HANDLE data) noexcept {
    Clipboard& c = user::clipboard();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!user::openedHere(c)) return HANDLE();
    user::syncOwnership(c);
    std::shared_ptr<const user::Offer> offer;
    try {
        offer = user::offerOf(c, format, data);
        if (!offer) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return HANDLE();
        }
        if (!c.owned) {
            user::releaseIntake(c);
            c.owned = true;
        }
        // Makes room now, so that the push_back after the old entry is gone cannot throw out of
        // this noexcept function.
        c.entries.reserve(c.entries.size() + 1);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return HANDLE();
    }
    for (auto it = c.entries.begin(); it != c.entries.end(); ++it) {
        if (it->format != format) continue;
        // Setting the same handle again must not free it, as it is stored again just below.
        if (it->data != data) user::releaseData(it->format, it->data);
        c.entries.erase(it);
        break;
    }
    if (user::isGlobalBlock(data)) SetGlobalBlockHeld(HGLOBAL(data.value), TRUE);
    c.entries.push_back(user::Entry{format, data, std::move(offer)});
    c.changed = true;
    return data;
}

// The answer stays the clipboard's property: the caller must not free it, and a block read from
// another program is freed by the close at the latest. Asking twice for such a format while open
// gives the same handle.
HANDLE GetClipboardData(UINT format) noexcept {
    Clipboard& c = user::clipboard();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!user::openedHere(c)) return HANDLE();
    user::syncOwnership(c);
    if (c.owned) {
        for (const user::Entry& e : c.entries) {
            if (e.format == format) return e.data;
        }
        return HANDLE();
    }
    for (const auto& [f, mem] : c.intake) {
        if (f == format) return mem;
    }
    QClipboard* qt = user::desktop();
    const QMimeData* foreign = qt != nullptr ? qt->mimeData() : nullptr;
    if (foreign == nullptr) return HANDLE();
    HGLOBAL mem = user::intakeClipboardData(*foreign, format, user::registeredName(c, format));
    if (!mem) return HANDLE();
    try {
        c.intake.emplace_back(format, mem);
    } catch (...) {
        GlobalFree(mem);
        return HANDLE();
    }
    SetGlobalBlockHeld(mem, TRUE);
    return mem;
}

// Needs no open clipboard, so it calls syncOwnership itself to notice data that another program
// has put there since.
BOOL IsClipboardFormatAvailable(UINT format) noexcept {
    Clipboard& c = user::clipboard();
    std::lock_guard<std::mutex> lock(c.mutex);
    user::syncOwnership(c);
    if (c.owned) {
        for (const user::Entry& e : c.entries) {
            if (e.format == format) return TRUE;
        }
        return FALSE;
    }
    QClipboard* qt = user::desktop();
    const QMimeData* foreign = qt != nullptr ? qt->mimeData() : nullptr;
    try {
        return foreign != nullptr &&
               user::offersFormat(*foreign, format, user::registeredName(c, format));
    } catch (...) {
        return FALSE;
    }
}

UINT RegisterClipboardFormatA(LPCSTR name) noexcept {
    if (name == nullptr || IS_INTRESOURCE(name) || *name == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Clipboard& c = user::clipboard();
    std::lock_guard<std::mutex> lock(c.mutex);
    try {
        const std::string key = user::foldName(name);
        for (size_t i = 0; i < c.names.size(); ++i) {
            // Names that fold alike share one number, and names are not removed, so a number stays
            // valid as long as the process.
            if (user::foldName(c.names[i].c_str()) == key) return UINT(user::kFirstRegistered + i);
        }
        // Numbers end at 0xFFFF, so 0x10000 - 0xC000 = 16384 names fit; the first gets 0xC000.
        if (c.names.size() >= 0x10000 - user::kFirstRegistered) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        c.names.emplace_back(name);
        return UINT(user::kFirstRegistered + c.names.size() - 1);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

}  // namespace win
