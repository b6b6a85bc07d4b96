// The payload of driver records of types 4 and 7: a page item (note, marked
// area, link or bookmark) as one descriptor group of its kind, and for
// type 7 its placement on the page.
#ifndef DSQ_RENDER_PRINT_PAGEITEMRECORDS_H
#define DSQ_RENDER_PRINT_PAGEITEMRECORDS_H

#include <cstdint>

#include "fonts/textstyle.h"
#include "render/print/driveritems.h"

namespace dsq {

// Start and end offsets into the page's text, and a rectangle in 16.16
// page units.
struct DriverPlacement {
    uint16_t start = 0;
    uint16_t end = 0;
    DriverRect rectangle;
};

struct DriverView {
    uint32_t size = sizeof(DriverView);
    uint16_t horizontalMode = 0;
    uint16_t verticalMode = 0;
    uint16_t c = 0;
    uint16_t d = 0;
    DriverRect rectangle;
    DriverPoint point;
    int32_t zoom = 0;  // 16.16
};

// Kind 1. Form 0: geometry is the rectangle; forms 1 and 2: left is the
// document text position of the start, top the length.
struct DriverMarkItem {
    uint32_t size = sizeof(DriverMarkItem);
    uint32_t form = 0;
    uint32_t colour = 0;
    char* text = nullptr;
    DriverRect geometry;
};

// Kind 3.
struct DriverBookmarkItem {
    uint32_t size = sizeof(DriverBookmarkItem);
    uint32_t form = 0;  // 1: marks a text range
    DriverView view;
    int32_t start = 0;
    int32_t length = 0;
    char* title = nullptr;
    char* secondString = nullptr;
    uint16_t x = 0;
    uint16_t y = 0;
};

// The file a link's destination names: six zero-terminated strings in
// fixed fields.
struct DriverFileBlock {
    char name[64] = {};
    char part1[128] = {};
    char part2[128] = {};
    char part3[256] = {};
    char part4[256] = {};
    char part5[256] = {};
};

struct DriverLinkArea {
    uint32_t size = sizeof(DriverLinkArea);
    uint32_t form = 0;
    DriverRect rectangle;  // forms 0 to 2
    int32_t w = 0;         // form 1
    uint32_t colour = 0;   // forms 1 and 3
    uint16_t style = 0;    // form 2
    int32_t start = 0;     // form 3
    int32_t length = 0;
    uint16_t flag1 = 0;
    uint16_t flag2 = 0;
};

// Kinds: 0 page by index, 1 page by label, 2 bookmark by name, 3 command.
struct DriverLinkAction {
    uint32_t size = sizeof(DriverLinkAction);
    uint32_t kind = 0;
    uint32_t payloadSize = 0;
    uint16_t pageIndex = 0;
    char* pageLabel = nullptr;
    char* bookmarkName = nullptr;
    char* processor = nullptr;
    char* command = nullptr;
    DriverView view;                  // kinds 0 and 1
    DriverFileBlock* file = nullptr;  // kinds 0 to 2; null: no file
};

// Kind 2.
struct DriverLinkItem {
    DriverLinkArea area;
    DriverLinkAction action;
};

// Kinds: 0 note (its descriptor is a TextAttributes record: itemValues the
// open rectangle, name the second face name, laterValues the icon
// rectangle), 1 marked area, 2 link, 3 bookmark.
struct DriverPageItem {
    uint32_t itemSize = sizeof(DriverPageItem);
    uint32_t itemKind = 0;
    TextAttributes note;
    DriverMarkItem mark;
    DriverLinkItem link;
    DriverBookmarkItem bookmark;
    uint16_t extraValue = 0;
    char* extraText = nullptr;
    DriverPlacement* placement = nullptr;  // type 7; null sends zeros
};

void WritePageItemRecord(OutputStreamI& stream, const DriverPageItem& item, bool withPlacement);
void WriteNoteItem(OutputStreamI& stream, const TextAttributes& note);
void WriteMarkItem(OutputStreamI& stream, const DriverMarkItem& mark);
void WriteBookmarkItem(OutputStreamI& stream, const DriverBookmarkItem& bookmark);
void WriteLinkItem(OutputStreamI& stream, const DriverLinkItem& link);
void WriteViewGroup(OutputStreamI& stream, const DriverView& view);
void WriteFileGroup(OutputStreamI& stream, const DriverFileBlock* file);

// Readers: strings are new heap copies; the placement of type 7 and a
// delivered file block are new blocks (type 4 and a flag of 0 set null).
void ReadPageItemRecord(DriverItemReader& reader, DriverPageItem& item, bool withPlacement);
void ReadNoteItem(DriverItemReader& reader, TextAttributes& note);
void ReadMarkItem(DriverItemReader& reader, DriverMarkItem& mark);
void ReadBookmarkItem(DriverItemReader& reader, DriverBookmarkItem& bookmark);
void ReadLinkItem(DriverItemReader& reader, DriverLinkItem& link);
void ReadViewGroup(DriverItemReader& reader, DriverView& view);
void ReadFileGroup(DriverItemReader& reader, DriverFileBlock*& file);

// Frees what the readers allocated in the item and nulls the pointers.
void FreePageItemReply(DriverPageItem& item);

}  // namespace dsq

#endif
