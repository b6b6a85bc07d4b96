// The later parts' procedures: empty until their parts fill them in.
#include "later_calls.h"

namespace qvimage {

std::function<void(const std::string& call)> LaterCallWatch;

namespace {
template <class... A>
void watch(const char* name, A... args) {
    if (!LaterCallWatch) return;
    std::string text = std::string(name) + "(";
    [[maybe_unused]] const char* sep = "";
    ((text += sep + std::to_string(args), sep = ", "), ...);
    LaterCallWatch(text + ")");
}
}  // namespace

// clang-format off
void ArrangeDsqView(int16_t slot) { watch("ArrangeDsqView", slot); }
void CloseDocument(int16_t tab, int16_t unload, int16_t ask, int16_t release) { watch("CloseDocument", tab, unload, ask, release); }
void GoToPage(int16_t page) { watch("GoToPage", page); }
void HideAnnotationTools() { watch("HideAnnotationTools"); }
void LayoutDocumentView(int16_t slot) { watch("LayoutDocumentView", slot); }
int16_t ShowScanDialog(std::string& path, int16_t mode, int16_t browse, int16_t page) { return watch(("ShowScanDialog:" + path).c_str(), mode, browse, page), 0; }
void UnloadSplash() { watch("UnloadSplash"); }
// clang-format on

}  // namespace qvimage
