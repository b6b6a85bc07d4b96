// The page view of a document: drawing a wrapper page into its picture box
// picEdit(slot), the two scroll bars that move the box under the edit area,
// the view tools and their mouse handling, and the layout of the page and
// thumbnail views of a slot.
#ifndef APP_WORKSPACE_VIEW_H
#define APP_WORKSPACE_VIEW_H

#include <forms/hosted.h>
#include <win/types.h>

#include <cstdint>
#include <functional>
#include <string>

namespace qvimage {

// Flags of Render: the whole page into the persistent picture, the visible
// part of a page larger than the screen, a repaint of an exposed part.
inline constexpr int32_t kRenderWhole = 3;
inline constexpr int32_t kRenderVisible = 39;
inline constexpr int32_t kRenderRepaint = 35;

// One scroll step of a bar is this many pixels of the drawn page.
inline constexpr int kScrollUnit = 4;
// A rectangle is drawn once the mouse moved more than this from its corner.
inline constexpr int kSelectionThreshold = 10;

// Dispatch numbers of the image-edit control used by the view.
inline constexpr win::DISPID kImgEditZoom = 5;
inline constexpr win::DISPID kImgEditMousePointer = 24;
inline constexpr win::DISPID kImgEditSelectionEnabled = 33;
inline constexpr win::DISPID kImgEditMouseIcon = 37;
inline constexpr win::DISPID kImgEditAutoRefresh = 38;
inline constexpr win::DISPID kImgEditRedisplay = 319;
inline constexpr win::DISPID kImgEditScrollImage = 323;
inline constexpr win::DISPID kImgEditSelectionRect = 346;
inline constexpr win::DISPID kImgEditAnnotationTool = 348;
inline constexpr win::DISPID kImgEditFitTo = 352;
inline constexpr win::DISPID kImgEditAnnotationPalette = 354;
// The viewer control's members used by the view.
inline constexpr win::DISPID kDsqViewZoom = 5;
inline constexpr win::DISPID kDsqViewStyle = 6;
inline constexpr win::DISPID kDsqCurrentTool = 7;

// The view tools (ToolState).
inline constexpr int16_t kToolSelect = 100;
inline constexpr int16_t kToolZoomRegion = 101;
inline constexpr int16_t kToolDrag = 102;

// The types whose pages the view draws itself.
inline bool IsWrapperPageType(const std::string& type) {
    for (const char* t : {"BMP", "JPG", "GIF", "PCX", "DCX", "ZWF"})
        if (type == t) return true;
    return false;
}

// render.cpp
// Computes the zoom of the slot's wrapper page (zoom 0: by FitMode, -1: the
// zoom in force, else that zoom), lays out the box and its bars and draws
// the page. Result 0, or 1 after a failure that was reported.
int16_t RenderPage(int16_t slot, float& zoom, int16_t& scrollToSelection);
// Removes the current document's selection.
void EraseSelection();
// Draws the slot's selection outline once more (NOT-XOR: twice leaves the
// picture as it was).
void DrawSelectionOutline(int16_t slot);
// The Paint handler of picEdit(slot): draws the update rectangle.
void picEdit_Paint(int slot);
// The picture boxes' and bars' fixed settings and handlers, on element 0 of
// their arrays (the elements of each slot copy them).
void SetUpPageViews();

// What each Render call was given (tests listen here; null: nobody).
struct RenderCall {
    win::HDC dc{};
    int32_t page = 0;
    int32_t height = 0;
    int32_t width = 0;
    int32_t flags = 0;
    win::RECT clip{};
};
void SetRenderSpy(std::function<void(const RenderCall&)> spy);

// scroll.cpp
// The edit area's inner size in pixels, rounded.
int ViewWidthPixels();
int ViewHeightPixels();
// Shows, sizes and sets the slot's bars and the corner box for its scaled
// page size.
void LayoutScrollBars(int16_t slot);
// Sets the bar values that bring the first corner of the selection, drawn at
// oldZoom, to the view's top-left corner.
void ScrollToSelection(int16_t slot, float oldZoom);
// The box's left and top (twips) for the bars' values.
float BoxLeftFromBar(int16_t slot);
float BoxTopFromBar(int16_t slot);
void picHScroll_Change(int slot);
void picVScroll_Change(int slot);
void picHScroll_Scroll(int slot);
void picVScroll_Scroll(int slot);

// viewtools.cpp
void SetViewTool(int16_t& tool);
void picEdit_MouseDown(int slot, int button, int shift, float x, float y);
void picEdit_MouseMove(int slot, int button, int shift, float x, float y);
void picEdit_MouseUp(int slot, int button, int shift, float x, float y);
void picEdit_DblClick(int slot);
void ImgEdit_MouseMove(int slot, int button, int shift, float x, float y);
void ImgEdit_MouseUp(int slot, int button, int shift, float x, float y);
void ImgEdit_SelectionRectDrawn(int slot, long left, long top, long width, long height);
// The image-edit control's events that the view tools handle (5 mouse move,
// 6 mouse up, 13 selection rectangle drawn).
void ImgEdit_ViewEvent(int slot, win::DISPID event, afx::EventArgs args);
// The main window's gesture state.
extern int16_t MouseTracking;
extern int32_t LastMouseX;
extern int32_t LastMouseY;
extern int16_t AnnotationPopupPending;
// The cursor pictures of the tools: "ZoomRegion" and "HandFull".
void AddToolCursors();

// viewlayout.cpp
void SetDisplayFormat(int16_t format);
void LayoutDocumentView(int16_t slot);
void ArrangeDsqView(int16_t slot);

}  // namespace qvimage

#endif
