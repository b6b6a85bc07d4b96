// The property frame: a modal dialog that shows property pages one below
// the other, with OK, Cancel and Apply under them.
#include <afx/propertypage.h>
#include <win/combase.h>
#include <win/controls.h>
#include <win/dlgtemplate.h>
#include <win/geometry.h>
#include <win/winstate.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace afx {

namespace {

using namespace win;

// Runs a modal dialog that is laid out around the pages it hosts. OleCreatePropertyFrame puts the
// frame on the stack and runs it; OnInitDialog then creates the pages, gives them the site and the
// objects, activates them and stacks them by their reported sizes. A page reports a change through
// OnStatusChange, which enables Apply, and OK or Apply asks the pages in turn to write their
// values back. An error during setup is kept in the frame and becomes the result of the whole
// call.
constexpr int kApply = 0x3021;
// These sizes are pixels, not dialog units: OnInitDialog passes them straight to MoveWindow.
constexpr int kMargin = 7;
constexpr int kButtonWidth = 75, kButtonHeight = 23;

// Built once, on first use. The positions and sizes in it are provisional, since OnInitDialog
// moves the buttons and resizes the window; Apply starts disabled until a page reports a change.
const DialogTemplate& frameTemplate() {
    static const DialogTemplate t(
        {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 200, 100, "", "MS Sans Serif",
         8},
        {{"Button", IDOK, "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 50,
          14},
         {"Button", IDCANCEL, "Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0,
          50, 14},
         {"Button", kApply, "&Apply",
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | WS_DISABLED, 0, 0, 50, 14}});
    return t;
}

class PropertyFrame final : public Dialog, public IPropertyPageSite {
  public:
    PropertyFrame(std::string caption, POINT at, std::vector<IUnknown*> objects,
                  std::vector<CLSID> pages, LCID lcid)
        : caption_(std::move(caption)),
          at_(at),
          objects_(std::move(objects)),
          classes_(std::move(pages)),
          lcid_(lcid) {}
    // The pages hold a pointer to this frame as their site and must let go of it before the frame
    // disappears.
    ~PropertyFrame() override { closePages(); }

    // Tells a failed setup from a user's Cancel, as both end the dialog with IDCANCEL.
    HRESULT failure() const { return failure_; }

    // A frame on the stack: no counting.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        const bool known = iid == IID_IUnknown || iid == IID_IPropertyPageSite;
        *object = known ? static_cast<IPropertyPageSite*>(this) : nullptr;
        return known ? S_OK : E_NOINTERFACE;
    }
    // The constant result means that a kept site pointer does not extend the frame's life;
    // closePages takes the pointer back from the pages.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT OnStatusChange(DWORD flags) override {
        // A page may report before the frame has a window or after it is gone. Apply is only
        // enabled here; a successful Apply disables it again.
        if ((flags & PROPPAGESTATUS_DIRTY) != 0 && m_hWnd) {
            ::win::EnableWindow(::win::GetDlgItem(m_hWnd, kApply), TRUE);
        }
        return S_OK;
    }
    HRESULT GetLocaleID(LCID* lcid) override {
        if (lcid == nullptr) return E_POINTER;
        *lcid = lcid_;
        return S_OK;
    }
    HRESULT GetPageContainer(IUnknown** container) override {
        if (container != nullptr) *container = nullptr;
        return E_NOTIMPL;
    }

  protected:
    BOOL OnInitDialog() override {
        ::win::SetWindowTextA(m_hWnd, caption_.c_str());
        // y is the top of the next page and width the widest page so far.
        int y = kMargin, width = 0;
        for (const CLSID& clsid : classes_) {
            IPropertyPage* page = nullptr;
            HRESULT made = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                            reinterpret_cast<void**>(&page));
            if (SUCCEEDED(made)) {
                // Stored at once, so that closePages also releases a page whose later setup steps
                // fail.
                pages_.push_back(page);
                page->SetPageSite(this);
                made = page->SetObjects(static_cast<ULONG>(objects_.size()), objects_.data());
            }
            // A rectangle without extent gives the page a position and leaves it its own size,
            // which GetPageInfo then reports.
            const RECT at = {kMargin, y, kMargin, y};
            if (SUCCEEDED(made)) made = page->Activate(m_hWnd, &at, TRUE);
            PROPPAGEINFO info{};
            if (SUCCEEDED(made)) made = page->GetPageInfo(&info);
            // One failing page ends the dialog before the remaining ones are created; the
            // destructor closes those already in the list.
            if (FAILED(made)) {
                failure_ = made;
                EndDialog(IDCANCEL);
                return TRUE;
            }
            // GetPageInfo allocates the title for its caller, and the frame does not show it.
            CoTaskMemFree(info.pszTitle);
            page->Show(SW_SHOW);
            // Pages of height 100 and 60 start at 7 and 114, and the buttons then come at 181.
            y += info.size.cy + kMargin;
            width = std::max(width, static_cast<int>(info.size.cx));
        }
        // The buttons at the bottom right, the frame around all.
        const int clientWidth = std::max(width + 2 * kMargin, 3 * kButtonWidth + 4 * kMargin);
        // At the smallest client width, 253, this gives 253 - 3 * 82 = 7, so the buttons start at
        // 7, 89 and 171 and a margin of 7 remains on the right.
        int x = clientWidth - 3 * (kButtonWidth + kMargin);
        for (int id : {static_cast<int>(IDOK), static_cast<int>(IDCANCEL), kApply}) {
            ::win::MoveWindow(::win::GetDlgItem(m_hWnd, id), x, y, kButtonWidth, kButtonHeight,
                              TRUE);
            x += kButtonWidth + kMargin;
        }
        const int clientHeight = y + kButtonHeight + kMargin;
        RECT window, client;
        ::win::GetWindowRect(m_hWnd, &window);
        ::win::GetClientRect(m_hWnd, &client);
        // SetWindowPos takes the outer size, so the border and caption are measured and added: a
        // window 206 wide with a client area of 200 adds 6.
        const int extraW = (window.right - window.left) - (client.right - client.left);
        const int extraH = (window.bottom - window.top) - (client.bottom - client.top);
        ::win::SetWindowPos(m_hWnd, HWND(), at_.x, at_.y, clientWidth + extraW,
                            clientHeight + extraH, SWP_NOZORDER | SWP_NOACTIVATE);
        return TRUE;
    }

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (HIWORD(wParam) == BN_CLICKED) {
            switch (LOWORD(wParam)) {
                case IDOK:
                    // The dialog stays open when a page refuses its values, so the user can
                    // correct them.
                    if (applyAll()) EndDialog(IDOK);
                    return TRUE;
                case IDCANCEL:
                    EndDialog(IDCANCEL);
                    return TRUE;
                case kApply:
                    // Stays enabled after a failure, because changes are still waiting.
                    if (applyAll()) ::win::EnableWindow(::win::GetDlgItem(m_hWnd, kApply), FALSE);
                    return TRUE;
                default:
                    break;
            }
        }
        return Dialog::OnCommand(wParam, lParam);
    }

  private:
    // Stops at the first page that fails; pages before it have already written their values.
    bool applyAll() {
        for (IPropertyPage* page : pages_) {
            if (FAILED(page->Apply())) return false;
        }
        return true;
    }
    void closePages() {
        // The page's window goes first, while its objects and site are still set; the reference is
        // given up last.
        for (IPropertyPage* page : pages_) {
            page->Deactivate();
            page->SetObjects(0, nullptr);
            page->SetPageSite(nullptr);
            page->Release();
        }
        pages_.clear();
    }

    std::string caption_;
    POINT at_;
    // Borrowed from the caller of OleCreatePropertyFrame, without a reference, for as long as the
    // dialog runs.
    std::vector<IUnknown*> objects_;
    std::vector<CLSID> classes_;
    LCID lcid_;
    // One reference is held for each page until closePages.
    std::vector<IPropertyPage*> pages_;
    HRESULT failure_ = S_OK;
};

}  // namespace

}  // namespace afx

namespace win {

HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCOLESTR caption, ULONG objectCount,
                               IUnknown** objects, ULONG pageCount, const CLSID* pages, LCID lcid,
                               DWORD, void*) noexcept {
    if (objectCount == 0 || objects == nullptr || pageCount == 0 || pages == nullptr) {
        return E_INVALIDARG;
    }
    try {
        size_t n = 0;
        while (caption != nullptr && caption[n] != 0) ++n;
        // The casts keep negative positions: 0xFFFFFFF6 becomes -10. With an owner the point is
        // relative to its client area, otherwise to the screen.
        POINT at = {static_cast<LONG>(x), static_cast<LONG>(y)};
        if (owner) ClientToScreen(owner, &at);
        afx::PropertyFrame frame(caption != nullptr ? ansiFromWide(caption, n) : std::string(), at,
                                 std::vector<IUnknown*>(objects, objects + objectCount),
                                 std::vector<CLSID>(pages, pages + pageCount), lcid);
        afx::Wnd ownerWnd;
        ownerWnd.m_hWnd = owner;
        frame.InitModalIndirect(afx::frameTemplate().get(), &ownerWnd);
        const INT_PTR ended = frame.DoModal();
        // ownerWnd merely borrows the handle for the modal run and gives it up before it goes out
        // of scope.
        ownerWnd.m_hWnd = HWND();
        // A setup error comes before the dialog's own result. Cancel is no error and gives S_OK.
        if (FAILED(frame.failure())) return frame.failure();
        return ended == -1 ? E_FAIL : S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace win
