/* ImgCtl: the imaging controls (administration, thumbnails; image edit and
   scan to come) as a control module of the component layer. Each control
   is created through the module's class factories, by its class identifier
   or by "<type library>Ctl.<class>" once DllRegisterServer has registered
   the module, and is driven by the dispatch numbers below. A member that
   cannot do its work raises a dispatch exception (DISP_E_EXCEPTION) whose
   code is 0x800A0000 + the page API's result (16 bits) and whose text says
   what failed.

   A C++ header (the identifiers are win:: types). One module per process: the controls share one
   print choice and the page API's instance (ZP_InitInstance and ZP_EndInstance are called by each
   control for its lifetime). One thread: the user-interface thread. */
#ifndef IMGCTL_IMGCTL_H
#define IMGCTL_IMGCTL_H

#include <win/comtypes.h>

extern "C" {

/* Registers the type libraries and control classes of the module under the
   class root (the module's own path as the server). S_OK,
   SELFREG_E_TYPELIB or SELFREG_E_CLASS. */
win::HRESULT DllRegisterServer(void);
/* Removes what DllRegisterServer wrote. */
win::HRESULT DllUnregisterServer(void);

}  // extern "C"

namespace imgctl {

// ---- Identifiers ------------------------------------------------------------

inline constexpr win::GUID kImgeditLibId = {
    0x78d3b045, 0x3f00, 0x4710, {0xb4, 0xb9, 0x5f, 0x84, 0x45, 0xfb, 0xe9, 0x21}};
inline constexpr win::GUID kThumbnailLibId = {
    0x705ad45a, 0x55a8, 0x41a0, {0x8e, 0x7e, 0xa0, 0x0f, 0x92, 0x66, 0x3b, 0xcf}};
inline constexpr win::GUID kAdminLibId = {
    0xe36984db, 0xa50b, 0x4a2a, {0xbe, 0x68, 0x92, 0xb5, 0x8c, 0xc1, 0x05, 0x20}};
inline constexpr win::GUID kScanLibId = {
    0x442cfaeb, 0x9649, 0x4067, {0x86, 0x57, 0xf9, 0x55, 0xf7, 0x89, 0xda, 0x9a}};

inline constexpr win::CLSID kImgThumbnailClsid = {
    0x48fc8eae, 0x283a, 0x4c74, {0xaf, 0x94, 0x59, 0xc0, 0x9b, 0xad, 0x06, 0x6d}};
inline constexpr win::IID kImgThumbnailDispatchIid = {
    0x460d2685, 0x68bc, 0x4a6a, {0xb8, 0x65, 0xab, 0xbd, 0xea, 0x23, 0xe5, 0x8e}};
inline constexpr win::IID kImgThumbnailEventIid = {
    0x11340ac4, 0xd6f2, 0x44bd, {0x9c, 0x26, 0x97, 0x47, 0x79, 0xe7, 0x79, 0xbb}};

inline constexpr win::CLSID kImgAdminClsid = {
    0xfe533f60, 0x5c2e, 0x4bc2, {0xa0, 0xde, 0x4b, 0x58, 0x2c, 0x8a, 0x5d, 0x72}};
inline constexpr win::IID kImgAdminDispatchIid = {
    0x9f2bf910, 0x8188, 0x4d47, {0xa1, 0x06, 0x71, 0xd1, 0x44, 0xa9, 0xb9, 0xe9}};
inline constexpr win::IID kImgAdminEventIid = {
    0xd6748418, 0x6703, 0x4268, {0xa5, 0xbb, 0x24, 0x74, 0xf7, 0x88, 0xbf, 0x2b}};

inline constexpr win::CLSID kImgEditClsid = {
    0xd1a4cb49, 0x4eb7, 0x4e72, {0xb3, 0x5a, 0x08, 0x83, 0x0f, 0xa6, 0x2b, 0xc1}};
inline constexpr win::IID kImgEditDispatchIid = {
    0x5c0e7a31, 0x9d42, 0x4b6e, {0x8f, 0x13, 0x2a, 0x64, 0xc7, 0x19, 0xe0, 0x5b}};
inline constexpr win::IID kImgEditEventIid = {
    0x3b8f21d6, 0x47ac, 0x4e09, {0xa2, 0x7d, 0x91, 0x0c, 0x5e, 0x38, 0xb4, 0x6f}};

// Reserved for the scan control.
inline constexpr win::CLSID kImgScanClsid = {
    0x72132935, 0xa3c4, 0x49f9, {0xa8, 0xa7, 0x31, 0x72, 0x08, 0xcf, 0x87, 0x1b}};

inline constexpr char kImgThumbnailName[] = "ThumbnailLibCtl.ImgThumbnail";
inline constexpr char kImgAdminName[] = "AdminLibCtl.ImgAdmin";
inline constexpr char kImgEditName[] = "ImgeditLibCtl.ImgEdit";
inline constexpr char kImgEditProgId[] = "ImgCtl.ImgEdit.1";
inline constexpr char kImgThumbnailProgId[] = "ImgCtl.ImgThumbnail.1";
inline constexpr char kImgAdminProgId[] = "ImgCtl.ImgAdmin.1";

// The error number of a dispatch exception: 0x800A0000 + (result & 0xFFFF).
inline constexpr win::SCODE errorScode(int result) {
    return win::SCODE(0x800A0000u + (static_cast<unsigned>(result) & 0xFFFFu));
}

// ---- ImgAdmin ---------------------------------------------------------------

enum : win::DISPID {
    kAdminPrintFlags = 3,         // long: print dialog flags (PD_...)
    kAdminImage = 4,              // string: the file addressed
    kAdminStatus = 5,             // long: 0, 32755 (cancelled) or the failure after 104
    kAdminPageCount = 12,         // long, read-only: the page count of file 4
    kAdminPrintCopies = 13,       // long
    kAdminPrintRange = 15,        // long: 0 all pages, 1 selection, 2 a page range
    kAdminPrintOption16 = 16,     // long, passed on to the image-edit control's print
    kAdminPrintOption26 = 26,     // long, passed on
    kAdminPrintOption27 = 27,     // BOOL, passed on
    kAdminPrintEndPage = 28,      // long
    kAdminPrintStartPage = 29,    // long
    kAdminTempName = 101,         // string (folder, template, extension)
    kAdminShowPrintDialog = 104,  // void (owner window)
    kAdminDeletePages = 109,      // void (first, count)
    kAdminInsertPages = 110,      // void (source, first, position, count)
};
inline constexpr int kAdminCancelled = 32755;

// ---- ImgThumbnail -----------------------------------------------------------

enum : win::DISPID {
    kThumbWidth = 2,          // long: pixels of one thumbnail's box
    kThumbHeight = 3,         // long
    kThumbLayout = 4,         // long: 1 columns scrolling vertically, 0 rows
    kThumbLastClicked = 10,   // long: the page of the last clicked thumbnail
    kThumbImage = 16,         // string: the file shown ("" lets go of it)
    kThumbSelected = 200,     // BOOL, indexed by the page (from 1)
    kThumbDeselectAll = 102,  // void ()
    kThumbExtent = 103,       // long (count, with scroll bar)
    kThumbScrollTo = 108,     // void (page, option)
    kThumbRefresh = 109,      // void (option, page)
    kThumbSizeDialog = 111,   // BOOL ([file], [page])
};
// Events.
enum : win::DISPID {
    kThumbEventClick = 1,     // (long page): 0 outside every thumbnail
    kThumbEventDblClick = 2,  // (long page)
    kThumbEventMouse = 3,     // (short button, short shift, long x, long y)
};

// ---- ImgEdit ------------------------------------------------------------------

enum : win::DISPID {
    kEditImage = 1,              // string: the file (shown by 301)
    kEditZoom = 5,               // single: percent
    kEditPage = 6,               // long: the page (from 1) 301 shows
    kEditDisplayScale = 17,      // long: 4 shows bilevel pages in grey
    kEditHeight = 19,            // long, read-only: pixels
    kEditModified = 20,          // BOOL, read-only: the page shown has changed
    kEditXDpi = 22,              // long, read-only
    kEditYDpi = 23,              // long, read-only
    kEditPointer = 24,           // long: 1 arrow, 23 hand, 24 crosshair, 99 property 37
    kEditCompression = 30,       // long, read-only: as stored, 0 unknown
    kEditSelectionAllowed = 33,  // BOOL: a left drag draws a selection
    kEditPageType = 34,          // long, read-only: 1 bilevel ... 6 24-bit
    kEditStatus = 36,            // long, read-only: 0 after a print that ended well
    kEditCustomPointer = 37,     // long: the cursor of pointer 99
    kEditAutoRefresh = 38,       // BOOL: False holds repaints
    kEditWidth = 39,             // long, read-only: pixels
    kEditAnnotationCount = 331,  // long, read-only
    kEditDisplay = 301,          // void ()
    kEditClearDisplay = 305,     // void (): lets go of the file
    kEditDeleteSelected = 307,   // void (): the selection white
    kEditCopy = 308,             // void (): the selection to the clipboard (CF_DIB)
    kEditCut = 309,              // void ()
    kEditDeleteMarks = 310,      // void ()
    kEditHidePalette = 317,      // void ()
    kEditCanPaste = 318,         // BOOL ()
    kEditRefresh = 319,          // void ()
    kEditRotateLeft = 320,       // void ()
    kEditRotateRight = 321,      // void ()
    kEditSave = 322,             // void (): the page into the control's file
    kEditScroll = 323,           // void (direction 0 up 1 down 2 left 3 right, pixels)
    kEditZoomToSelection = 330,  // void ()
    kEditSaveMarks = 336,        // void ([option], [mark option])
    kEditHideMarks = 340,        // void ()
    kEditShowMarks = 341,        // void ()
    kEditSaveAs = 343,           // void (name, file type, [page type], [compression], [setting])
    kEditSetSelection = 346,     // void (left, top, width, height): page pixels, zeros remove
    kEditShowPalette = 347,      // void ([shown], [left], [top])
    kEditSelectTool = 348,       // void (tool)
    kEditPaste = 350,            // void ()
    kEditPrint = 351,            // void (first, last, format, marks, [device], [driver], [port])
    kEditFitTo = 352,            // void (mode 0 page, 1 width, 2 height, 3 physical, [repaint])
    kEditMarkProperties = 353,   // void ()
    kEditStamp = 354,            // void ()
    kEditMarkText = 357,         // void ([left], [top])
};
// Events.
enum : win::DISPID {
    kEditEventKeyDown = 1,         // (short key code, short shift)
    kEditEventMouseDown = 4,       // (short button, short shift, long x, long y): twips
    kEditEventMouseMove = 5,       // as 4
    kEditEventMouseUp = 6,         // as 4
    kEditEventToolSelected = 12,   // (short tool)
    kEditEventSelection = 13,      // (long left, top, width, height): page pixels
    kEditEventPaletteHidden = 15,  // ()
    kEditEventPageDisplayed = 19,  // ()
};

}  // namespace imgctl

#endif
