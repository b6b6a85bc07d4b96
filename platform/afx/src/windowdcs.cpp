// Device contexts of windows and of enhanced metafiles.
#include <afx/dc.h>

namespace afx {

using namespace win;

ClientDc::ClientDc(HWND window) noexcept : window_(window) {
    Attach(win::GetDC(window));
}

ClientDc::~ClientDc() {
    if (m_hDC) win::ReleaseDC(window_, Detach());
}

PaintDc::PaintDc(HWND window) noexcept : window_(window) {
    Attach(win::BeginPaint(window, &m_ps));
}

PaintDc::~PaintDc() {
    if (m_hDC) {
        Detach();
        win::EndPaint(window_, &m_ps);
    }
}

MetaFileDc::MetaFileDc() noexcept : display_(CreateDCA("DISPLAY", nullptr, nullptr, nullptr)) {
    m_hAttribDC = display_;
}

MetaFileDc::~MetaFileDc() {
    // The metafile DC is closed by CloseEnhMetaFile, not deleted; the
    // display DC is the object's own.
    ReleaseOutputDC();
    ReleaseAttribDC();
    if (display_) win::DeleteDC(display_);
}

BOOL MetaFileDc::Attach(HDC metafileDc) noexcept {
    if (m_hDC || !metafileDc) return FALSE;
    m_hDC = metafileDc;
    return TRUE;
}

void MetaFileDc::SetAttribDC(HDC dc) noexcept {
    m_hAttribDC = dc ? dc : display_;
}

}  // namespace afx
