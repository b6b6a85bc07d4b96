// File associations over the desktop's MIME defaults with GIO.
#include "fileassoc.h"

#include <win/registry.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "helpers.h"

// After the program's headers: GLib's TRUE and FALSE are macros.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace qvimage {

using namespace win;

namespace {

// How long the desktop may take to notice an entry just written, and the
// step between looks.
constexpr int kEntryWaitMicroseconds = 5'000'000;
// Steps of 2,000 microseconds up to 5,000,000 make at most 2,500 sleeps, about five seconds,
// before desktopEntry gives up.
constexpr int kEntryWaitStep = 2'000;
constexpr DWORD kEnumBuffer = 64;
constexpr const char* kPackageName = "qvimage.xml";

// The types for which ensureMimePackage writes a definition. A type added to the table that needs
// its own definition must be listed here as well. The string_view makes the comparisons go by
// content, not by pointer.
bool ownType(const char* mimeType) {
    const std::string_view t = mimeType;
    return t == "image/x-dcx" || t == "image/x-awd" || t == "application/x-zwf" ||
           t == "application/x-dsq";
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::filesystem::path userDataFolder() {
    return g_get_user_data_dir();
}

// The user's applications folder exists before GIO first looks at it, so
// that an entry written there later is noticed at once.
void prepareDesktopFolders() {
    // The initialiser of the static runs once per process, so later calls cost nothing. A failure
    // to create the folder is not reported here; it shows when the entry cannot be written.
    static const bool ready = [] {
        std::error_code e;
        std::filesystem::create_directories(userDataFolder() / "applications", e);
        return true;
    }();
    (void)ready;
}

// The running program's path as one quoted argument of an Exec line, or
// empty text when it cannot be given there.
std::string quotedProgramPath() {
    std::error_code e;
    const std::string path = std::filesystem::read_symlink("/proc/self/exe", e).string();
    if (e || path.empty()) return {};
    std::string out = "\"";
    for (char c : path) {
        // A control character cannot be carried in the Exec line, so the whole path is given up
        // and writeDesktopEntry then fails.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return {};
        // Inside a quoted Exec argument these four characters need a backslash. A percent sign
        // would start a field code such as %f, so it is doubled: /opt/50%/qv becomes
        // "/opt/50%%/qv".
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

// Writes the program's desktop entry into the user's applications folder.
bool writeDesktopEntry() {
    const std::string program = quotedProgramPath();
    if (program.empty()) return false;
    std::string types;
    // JPE, JPEG and JPG share image/jpeg, which is listed once. Searching with the closing
    // semicolon keeps a type from being taken for a longer one that begins with it.
    for (const FileType& t : kFileTypes)
        if (types.find(std::string(t.mimeType) + ";") == std::string::npos)
            types += std::string(t.mimeType) + ";";
    GKeyFile* entry = g_key_file_new();
    const char* group = G_KEY_FILE_DESKTOP_GROUP;
    g_key_file_set_string(entry, group, G_KEY_FILE_DESKTOP_KEY_TYPE, "Application");
    g_key_file_set_string(entry, group, G_KEY_FILE_DESKTOP_KEY_NAME, kProgramDescription);
    g_key_file_set_string(entry, group, G_KEY_FILE_DESKTOP_KEY_EXEC, (program + " %f").c_str());
    g_key_file_set_string(entry, group, G_KEY_FILE_DESKTOP_KEY_MIME_TYPE, types.c_str());
    gsize length = 0;
    gchar* text = g_key_file_to_data(entry, &length, nullptr);
    const std::string file = (userDataFolder() / "applications" / kProgramClass).string();
    // The error argument is null, so only the result tells of a failure. The text and the key file
    // are released below on both outcomes.
    const bool written = text && g_file_set_contents(file.c_str(), text, gssize(length), nullptr);
    g_free(text);
    g_key_file_free(entry);
    return written;
}

// The desktop entry of a class, waiting a little for one just written.
GDesktopAppInfo* desktopEntry(const std::string& className, bool wait) {
    // The caller owns the returned reference and has to unref it. Without wait the loop is never
    // entered and a single look decides.
    GDesktopAppInfo* info = g_desktop_app_info_new(className.c_str());
    for (int waited = 0; !info && wait && waited < kEntryWaitMicroseconds;
         waited += kEntryWaitStep) {
        g_usleep(kEntryWaitStep);
        info = g_desktop_app_info_new(className.c_str());
    }
    return info;
}

// The program's entry, written first when the desktop knows none.
GDesktopAppInfo* programEntry() {
    if (GDesktopAppInfo* info = desktopEntry(kProgramClass, false)) return info;
    // The entry is written only after the first look fails, so one the desktop already knows is
    // left as it is. The second look waits, because GIO may notice the new file with a delay.
    if (!writeDesktopEntry()) return nullptr;
    return desktopEntry(kProgramClass, true);
}

// The MIME package of the types of our own, when it is missing; then the
// user's MIME database is rebuilt.
void ensureMimePackage() {
    const std::filesystem::path mime = userDataFolder() / "mime";
    const std::filesystem::path package = mime / "packages" / kPackageName;
    std::error_code e;
    // The presence of the file alone decides; its contents are not compared with the table.
    if (std::filesystem::exists(package, e)) return;
    std::filesystem::create_directories(package.parent_path(), e);
    if (e) return;
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    // Table extensions are upper case while the patterns are written in lower case: AWD gives the
    // pattern "*.awd" for image/x-awd.
    for (const FileType& t : kFileTypes)
        if (ownType(t.mimeType)) {
            std::string glob = t.extension;
            for (char& c : glob) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            xml += std::string("  <mime-type type=\"") + t.mimeType +
                   "\">\n    <glob pattern=\"*." + glob + "\"/>\n  </mime-type>\n";
        }
    xml += "</mime-info>\n";
    if (!g_file_set_contents(package.c_str(), xml.data(), gssize(xml.size()), nullptr)) return;
    const std::string folder = mime.string();
    // The folder is passed as an argument of its own and no shell is involved, so blanks in the
    // path need no quoting. The list must end with a null pointer.
    gchar* argv[] = {const_cast<gchar*>("update-mime-database"), const_cast<gchar*>(folder.c_str()),
                     nullptr};
    // The call waits for the tool to end, so the rebuild is over before SetExtensionClass sets the
    // default. Its result is ignored: without the tool the package file simply stays in place.
    g_spawn_sync(
        nullptr, argv, nullptr,
        GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

// The table is in upper case, so only the wanted text is converted: "tif" matches, ".tif" with its
// dot does not. The result points to a literal and must not be freed.
const char* MimeTypeOfExtension(const std::string& extension) {
    const std::string wanted = upper(extension);
    for (const FileType& t : kFileTypes)
        if (wanted == t.extension) return t.mimeType;
    return nullptr;
}

bool IsProgramDescription(const std::string& description) {
    return upper(description).find("QUORVANE") != std::string::npos;
}

void SetExtensionClass(const std::string& extension, const std::string& className) {
    const char* type = MimeTypeOfExtension(extension);
    if (!type) return;
    prepareDesktopFolders();
    // The reset acts on the MIME type, so clearing JPG also clears JPE and JPEG.
    if (className.empty()) {
        g_app_info_reset_type_associations(type);
        return;
    }
    const bool program = className == kProgramClass;
    // Only the program's own class may be written and waited for; another class must already be
    // known to the desktop, else nothing changes.
    GDesktopAppInfo* info = program ? programEntry() : desktopEntry(className, false);
    if (!info) return;
    // The definition comes before the default, so that the type is described by the time it is
    // tied to the program.
    if (program && ownType(type)) ensureMimePackage();
    g_app_info_set_as_default_for_type(G_APP_INFO(info), type, nullptr);
    g_object_unref(info);
}

std::string GetExtensionDescription(const std::string& extension) {
    const char* type = MimeTypeOfExtension(extension);
    if (!type) return {};
    prepareDesktopFolders();
    GAppInfo* app = g_app_info_get_default_for_type(type, FALSE);
    if (!app) return {};
    const char* name = g_app_info_get_display_name(app);
    // The name belongs to the app object, so it is copied before the reference is released.
    std::string description = name ? name : "";
    g_object_unref(app);
    return description;
}

void ReassertAssociations() {
    HKEY key{};
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kFileAssociationsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    // Twelve matches the size of the extension table. A value that cannot be read is skipped and
    // does not end the loop, so the remaining positions are still tried.
    for (DWORD index = 0; index < 12; ++index) {
        char name[kEnumBuffer] = {};
        BYTE data[kEnumBuffer] = {};
        DWORD nameSize = kEnumBuffer;
        DWORD dataSize = kEnumBuffer;
        if (RegEnumValueA(key, index, name, &nameSize, nullptr, nullptr, data, &dataSize) !=
            ERROR_SUCCESS)
            continue;
        // The sizes are capped at the buffer length, so the text is never built from bytes beyond
        // it.
        const std::string text(reinterpret_cast<const char*>(data),
                               std::min<DWORD>(dataSize, kEnumBuffer));
        // The comparison is exact: this is the spelling SetFileTypeDefaults writes, and "true"
        // would be skipped.
        if (TrimAtNul(text) != "True") continue;
        const std::string extension(name, std::min<DWORD>(nameSize, kEnumBuffer));
        if (!MimeTypeOfExtension(extension)) continue;
        // An association the program already holds is left alone. Extensions of one type share it,
        // so once TIF has been set again, TIFF normally needs no second call.
        if (!IsProgramDescription(GetExtensionDescription(extension)))
            SetExtensionClass(extension, kProgramClass);
    }
    RegCloseKey(key);
}

}  // namespace qvimage
