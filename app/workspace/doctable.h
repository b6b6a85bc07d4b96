// The document table: one record per tab slot, slots 1 to 15 for documents,
// slot 0 the record read while no document is open. Booleans are 16-bit,
// -1 true and 0 false.
#ifndef APP_WORKSPACE_DOCTABLE_H
#define APP_WORKSPACE_DOCTABLE_H

#include <pagewrap/korvanta.h>

#include <array>
#include <cstdint>
#include <string>

namespace qvimage {

struct Rect32 {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct DocumentRecord {
    int16_t InUse = 0;
    std::string Directory;
    std::string FileName;
    std::string FileType;
    int16_t ReadOnly = 0;
    float Zoom = 0;
    std::string OdmaDocId;
    int16_t CurrentPage = 0;
    int16_t PageCount = 0;
    int16_t DisplayMode = 1;
    int16_t FitMode = 0;
    int16_t ToolState = 100;
    int16_t HasSelection = 0;
    int16_t AnnotationSelected = 0;
    int32_t FileHandle = 0;
    TyPageInfo PageInfo{};
    int32_t PageHandle = 0;
    int32_t UndoPageHandle = 0;
    int32_t RedoPageHandle = 0;
    Rect32 SelectionRegion;
    Rect32 RenderRect;
    int16_t PageFitsView = 0;
    int16_t Modified = 0;
    Rect32 SelectionRect;
    int32_t ScaledWidth = 0;
    int32_t ScaledHeight = 0;
    int32_t SegmentNumber = 1;
    int16_t AnnotationsShown = 0;
    int32_t AnnotationCount = 0;
};

inline constexpr int kMaxDocuments = 15;

extern std::array<DocumentRecord, kMaxDocuments + 1> DocumentTable;
// The slot of the document in the selected tab; 0 when none is open.
extern int16_t CurrentDocument;
extern int32_t OdmaHandle;
extern int16_t ClosingDocuments;

// The record of the current document (slot 0 when none is open).
inline DocumentRecord& CurrentRecord() {
    return DocumentTable[static_cast<size_t>(CurrentDocument)];
}

// Directory + "/" + FileName of the slot.
std::string GetDocumentPath(int slot);

// The slot a new document takes: 1 while no document is open, else the
// lowest slot from 1 whose InUse is False; 0 when every slot is taken.
int16_t NewDocumentSlot();
// The tab texts of an open slot: caption and tooltip ("ODMA:" + name with
// the identifier; "Untitled" + slot for a "~" name; else the name and the
// full path), and the key "ImgInfo" + slot.
std::string DocumentTabCaption(int slot);
std::string DocumentTabToolTip(int slot);
std::string DocumentTabKey(int slot);

}  // namespace qvimage

#endif
