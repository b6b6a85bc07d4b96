// Property pages of controls: a page is a child dialog on a template of its
// module, made by its own factory, that edits properties of the objects a
// frame gives it. Its DoDataExchange pairs each DDP_ call (a control of the
// dialog and a property, by name) with the DDX_ call of the same member and
// ends with DDP_PostProcessing: opening the page reads the properties of
// the first object into the members, then into the controls; applying reads
// the controls back and writes to every object the properties whose values
// differ from the ones read.
//
// OleCreatePropertyFrame shows pages in a plain modal dialog with OK, Cancel
// and Apply: OK and Apply apply every page, Cancel leaves the objects as
// they are.
#ifndef AFX_PROPERTYPAGE_H
#define AFX_PROPERTYPAGE_H

#include <afx/controlmodule.h>
#include <afx/dialog.h>
#include <win/ocidl.h>

#include <string>
#include <vector>

namespace afx {

class PropertyPage : public Dialog, public ComObject, public win::IPropertyPage {
  public:
    // The page on dialog template templateId with the caption of string
    // captionId, both of the module that made it.
    PropertyPage(UINT templateId, UINT captionId) noexcept;

    // The objects the page edits, as their IDispatch.
    const std::vector<win::IDispatch*>& GetObjectArray() const { return objects_; }
    // Tells the frame that the page holds changes (or none).
    void SetModifiedFlag(BOOL modified = TRUE);

    // ---- IUnknown and IPropertyPage ---------------------------------------------
    win::HRESULT QueryInterface(win::REFIID iid, void** object) override;
    win::ULONG AddRef() override { return addRef(); }
    win::ULONG Release() override { return release(); }
    win::HRESULT queryInterface(win::REFIID iid, void** object) override;
    win::HRESULT SetPageSite(win::IPropertyPageSite* site) override;
    win::HRESULT Activate(win::HWND parent, const win::RECT* rect, BOOL modal) override;
    win::HRESULT Deactivate() override;
    win::HRESULT GetPageInfo(win::PROPPAGEINFO* info) override;
    win::HRESULT SetObjects(win::ULONG count, win::IUnknown** objects) override;
    win::HRESULT Show(UINT command) override;
    win::HRESULT Move(const win::RECT* rect) override;
    win::HRESULT IsPageDirty() override;
    win::HRESULT Apply() override;

  protected:
    ~PropertyPage() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    friend struct PageBindings;
    // A value read when the page opened, in the member's automation type.
    struct Loaded {
        std::string property;
        win::VARIANT value;
    };
    // A member that an exchange which saves writes in DDP_PostProcessing.
    struct Binding {
        std::string property;
        win::VARTYPE vt;
        void* member;
    };
    void releaseObjects();
    void clearLoaded();

    UINT templateId_;
    UINT captionId_;
    win::IPropertyPageSite* site_ = nullptr;
    std::vector<win::IDispatch*> objects_;
    std::vector<Loaded> loaded_;  // the values read when the page opened
    std::vector<Binding> pending_;
    Wnd frame_;  // the frame's window, as the dialog's parent
    bool dirty_ = false;
    bool exchanging_ = false;
};

// The exchange of one control's value with a property of the page's
// objects (by name); the members as the DDX_ calls of the same control take
// them.
void DDP_Check(DataExchange* dx, int id, int& member, win::LPCSTR property);
void DDP_Text(DataExchange* dx, int id, int& member, win::LPCSTR property);
void DDP_Text(DataExchange* dx, int id, std::string& member, win::LPCSTR property);
void DDP_CBIndex(DataExchange* dx, int id, int& member, win::LPCSTR property);
// Ends an exchange: when saving, writes the changed values.
void DDP_PostProcessing(DataExchange* dx);

}  // namespace afx

namespace win {

// Shows the pages (by class) for the objects in a modal frame captioned
// caption at x, y of owner's client area; S_OK when it closes, whichever
// button closed it. E_INVALIDARG without objects or pages; a page that
// cannot be made answers its creation's error and shows nothing.
HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCOLESTR caption, ULONG objectCount,
                               IUnknown** objects, ULONG pageCount, const CLSID* pages, LCID lcid,
                               DWORD reserved, void* reserved2) noexcept;

}  // namespace win

#endif
