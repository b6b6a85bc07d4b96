/*
 * Carries a page item between memory and the driver's nested groups. The items have sizes but no
 * names, so a reader finds a field by its position alone: every writer here has a reader that
 * visits the same items in the same order, and the two must change together. A number sent early
 * in a group (kind, form or flag) decides which items follow it. Writers put out the open and
 * close words themselves; readers enter a group and end it with SkipRest, which also passes over
 * items they do not know. What the readers allocate is released by FreePageItemReply.
 */
#include "render/print/pageitemrecords.h"

#include <algorithm>
#include <cstring>

#include "core/model/object.h"
#include "core/streams.h"

namespace dsq {

namespace {

void open(OutputStreamI& s) {
    WriteU16(s, kDriverGroupOpen);
}
void close(OutputStreamI& s) {
    WriteU16(s, kDriverGroupClose);
}

// Takes the four words in the order left, top, right, bottom and reads them as signed, so
// 0xFFFFFFFF becomes -1.
DriverRect rectOf(const uint32_t (&v)[4]) {
    return {static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]),
            static_cast<int32_t>(v[3])};
}

void readRectInto(DriverItemReader& r, uint32_t (&v)[4]) {
    // Starting from the present values lets a rectangle that does not arrive leave the field as it
    // was.
    DriverRect rect = rectOf(v);
    r.Rect(rect);
    v[0] = static_cast<uint32_t>(rect.left);
    v[1] = static_cast<uint32_t>(rect.top);
    v[2] = static_cast<uint32_t>(rect.right);
    v[3] = static_cast<uint32_t>(rect.bottom);
}

// A u16 item into a wider unsigned field.
void readU16Into(DriverItemReader& r, uint32_t& field) {
    // The reader works on a 16-bit copy seeded from the field, so a missing item keeps a value
    // that fits 16 bits.
    uint16_t v = static_cast<uint16_t>(field);
    r.U16(v);
    field = v;
}

void readI32(DriverItemReader& r, int32_t& field) {
    uint32_t v = static_cast<uint32_t>(field);
    r.U32(v);
    field = static_cast<int32_t>(v);
}

// Reads the group's opening word; its contents go to the caller.
void enter(DriverItemReader& r) {
    uint16_t word;
    r.Word(word);
}

// Consumes a whole group unread, so that the items after it are still found in their places.
void passOver(DriverItemReader& r) {
    enter(r);
    r.SkipRest();
}

// A decoded string copied with its terminator into a fixed field, cut to it.
void intoField(char* field, size_t fieldSize, const char* text) {
    // One byte is kept for the terminator: a 70-character string put into a 64-byte field keeps
    // its first 63 characters.
    const size_t n = std::min(std::strlen(text), fieldSize - 1);
    std::memcpy(field, text, n);
    field[n] = '\0';
}

void freeString(char*& s) {
    delete[] s;
    s = nullptr;
}

}  // namespace

// Shared by bookmarks and by link actions of kinds 0 and 1. The size member stays in memory and is
// not sent.
void WriteViewGroup(OutputStreamI& s, const DriverView& view) {
    open(s);
    WriteU16Item(s, view.horizontalMode);
    WriteU16Item(s, view.verticalMode);
    WriteU16Item(s, view.c);
    WriteU16Item(s, view.d);
    WriteRectItem(s, view.rectangle);
    WritePairItem(s, view.point.x, view.point.y);
    WriteU32Item(s, static_cast<uint32_t>(view.zoom));
    close(s);
}

// The first item tells whether a file follows: a null file gives a group holding just 0, a present
// one gives 1 and then the six strings.
void WriteFileGroup(OutputStreamI& s, const DriverFileBlock* file) {
    open(s);
    if (file == nullptr) {
        WriteU16Item(s, 0);
    } else {
        WriteU16Item(s, 1);
        // This order is repeated by the table of fields in ReadFileGroup.
        for (const char* field :
             {file->name, file->part1, file->part2, file->part3, file->part4, file->part5})
            WriteStringItem(s, field);
    }
    close(s);
}

// Fields that are wider in memory but cast here cross as their low 16 bits; the colours and the
// font size cross as full 32-bit items.
void WriteNoteItem(OutputStreamI& s, const TextAttributes& note) {
    open(s);
    WriteRectItem(s, rectOf(note.itemValues));
    WriteStringItem(s, note.text);
    WriteStringItem(s, note.name);
    WriteRectItem(s, rectOf(note.laterValues));
    WriteU16Item(s, static_cast<uint16_t>(note.styleValue));
    WriteU16Item(s, static_cast<uint16_t>(note.openFlag));
    WriteU32Item(s, note.textColour);
    WriteU32Item(s, note.backColour);
    WriteU16Item(s, static_cast<uint16_t>(note.flagBits));
    WriteStringItem(s, note.faceName);
    WriteU16Item(s, static_cast<uint16_t>(note.italic));
    WriteU16Item(s, static_cast<uint16_t>(note.bold));
    WriteU32Item(s, note.fontSize);
    close(s);
}

void WriteMarkItem(OutputStreamI& s, const DriverMarkItem& mark) {
    open(s);
    WriteU16Item(s, static_cast<uint16_t>(mark.form));
    WriteU32Item(s, mark.colour);
    WriteStringItem(s, mark.text);
    // Form 0 sends one rectangle item. Other forms send left and top as two separate 32-bit items,
    // and right and bottom do not cross at all.
    if (mark.form == 0) {
        WriteRectItem(s, mark.geometry);
    } else {
        WriteU32Item(s, static_cast<uint32_t>(mark.geometry.left));
        WriteU32Item(s, static_cast<uint32_t>(mark.geometry.top));
    }
    close(s);
}

void WriteBookmarkItem(OutputStreamI& s, const DriverBookmarkItem& b) {
    open(s);
    WriteU16Item(s, static_cast<uint16_t>(b.form));
    WriteViewGroup(s, b.view);
    // The range is present for form 1 alone, so the title's position depends on the form sent at
    // the start of the group.
    if (b.form == 1) {
        WriteU32Item(s, static_cast<uint32_t>(b.start));
        WriteU32Item(s, static_cast<uint32_t>(b.length));
    }
    WriteStringItem(s, b.title);
    WriteStringItem(s, b.secondString);
    WriteU16Item(s, b.x);
    WriteU16Item(s, b.y);
    close(s);
}

// The link group holds two groups, area and action. Both consist of a number and an inner group
// whose contents that number selects, which makes three levels open at the deepest point outside
// the view and file groups.
void WriteLinkItem(OutputStreamI& s, const DriverLinkItem& link) {
    const DriverLinkArea& area = link.area;
    const DriverLinkAction& action = link.action;
    open(s);
    open(s);
    WriteU16Item(s, static_cast<uint16_t>(area.form));
    open(s);
    switch (area.form) {
        case 0:
            WriteRectItem(s, area.rectangle);
            break;
        case 1:
            WriteRectItem(s, area.rectangle);
            WriteU32Item(s, static_cast<uint32_t>(area.w));
            WriteU32Item(s, area.colour);
            break;
        case 2:
            WriteRectItem(s, area.rectangle);
            WriteU16Item(s, area.style);
            break;
        case 3:
            WriteU32Item(s, static_cast<uint32_t>(area.start));
            WriteU32Item(s, static_cast<uint32_t>(area.length));
            WriteU32Item(s, area.colour);
            WriteU16Item(s, area.flag1);
            WriteU16Item(s, area.flag2);
            break;
        // An unknown form still gets its inner group, left empty, so the nesting is the same for
        // all forms.
        default:
            break;
    }
    // Ends the form group, then the area group; the link group stays open for the action.
    close(s);
    close(s);
    open(s);
    WriteU16Item(s, static_cast<uint16_t>(action.kind));
    open(s);
    switch (action.kind) {
        case 0:
            WriteU16Item(s, action.pageIndex);
            WriteViewGroup(s, action.view);
            WriteFileGroup(s, action.file);
            break;
        case 1:
            WriteStringItem(s, action.pageLabel);
            WriteViewGroup(s, action.view);
            WriteFileGroup(s, action.file);
            break;
        case 2:
            WriteStringItem(s, action.bookmarkName);
            WriteFileGroup(s, action.file);
            break;
        case 3:
            WriteStringItem(s, action.processor);
            WriteStringItem(s, action.command);
            break;
        default:
            break;
    }
    // Ends the kind group, the action group and the link group, in that order.
    close(s);
    close(s);
    close(s);
}

// Writes the kind, one group for the item, the extra value and text, and for type 7 the placement.
// These items are not wrapped in a group here, so the caller must have the record's own group
// open.
void WritePageItemRecord(OutputStreamI& s, const DriverPageItem& item, bool withPlacement) {
    WriteU16Item(s, static_cast<uint16_t>(item.itemKind));
    switch (item.itemKind) {
        case 0:
            WriteNoteItem(s, item.note);
            break;
        case 1:
            WriteMarkItem(s, item.mark);
            break;
        case 2:
            WriteLinkItem(s, item.link);
            break;
        case 3:
            WriteBookmarkItem(s, item.bookmark);
            break;
        default:
            // The empty group holds the place of the descriptor, which ReadPageItemRecord passes
            // over for an unknown kind.
            open(s);
            close(s);
            break;
    }
    WriteU16Item(s, item.extraValue);
    WriteStringItem(s, item.extraText);
    if (withPlacement) {
        // A default placement stands in for a null one, so type 7 has the same number of items
        // either way.
        const DriverPlacement none;
        const DriverPlacement& p = item.placement != nullptr ? *item.placement : none;
        WriteU16Item(s, p.start);
        WriteU16Item(s, p.end);
        WriteRectItem(s, p.rectangle);
    }
}

void ReadViewGroup(DriverItemReader& r, DriverView& view) {
    enter(r);
    r.U16(view.horizontalMode);
    r.U16(view.verticalMode);
    r.U16(view.c);
    r.U16(view.d);
    r.Rect(view.rectangle);
    r.Pair(view.point.x, view.point.y);
    readI32(r, view.zoom);
    r.SkipRest();
}

// Overwrites the pointer without freeing what it held, so it must not be the last one to a block.
// A flag of 0, or one that does not arrive, gives null.
void ReadFileGroup(DriverItemReader& r, DriverFileBlock*& file) {
    enter(r);
    uint16_t flag = 0;
    r.U16(flag);
    if (flag == 0) {
        file = nullptr;
    } else {
        // The member initialisers zero the block, so fields that receive no string are empty
        // strings.
        file = new DriverFileBlock;
        const struct {
            char* field;
            size_t size;
        } fields[] = {{file->name, sizeof file->name},   {file->part1, sizeof file->part1},
                      {file->part2, sizeof file->part2}, {file->part3, sizeof file->part3},
                      {file->part4, sizeof file->part4}, {file->part5, sizeof file->part5}};
        for (const auto& f : fields) {
            char* text = nullptr;
            r.String(text);
            // A string still null was not delivered; the loop stops and the remaining fields stay
            // empty.
            if (text == nullptr) break;
            intoField(f.field, f.size, text);
            // The heap copy was needed only until its text was in the fixed field.
            delete[] text;
        }
    }
    r.SkipRest();
}

// The three strings become heap copies that replace the pointers in the note without freeing the
// old ones.
void ReadNoteItem(DriverItemReader& r, TextAttributes& note) {
    enter(r);
    readRectInto(r, note.itemValues);
    r.String(note.text);
    r.String(note.name);
    readRectInto(r, note.laterValues);
    readU16Into(r, note.styleValue);
    readU16Into(r, note.openFlag);
    r.U32(note.textColour);
    r.U32(note.backColour);
    readU16Into(r, note.flagBits);
    r.String(note.faceName);
    readU16Into(r, note.italic);
    readU16Into(r, note.bold);
    r.U32(note.fontSize);
    r.SkipRest();
}

void ReadMarkItem(DriverItemReader& r, DriverMarkItem& mark) {
    enter(r);
    readU16Into(r, mark.form);
    r.U32(mark.colour);
    r.String(mark.text);
    // The form just read picks the layout. If it did not arrive, the form already in the record
    // decides.
    if (mark.form == 0) {
        r.Rect(mark.geometry);
    } else {
        // Only left and top are filled here; right and bottom keep their earlier values.
        readI32(r, mark.geometry.left);
        readI32(r, mark.geometry.top);
    }
    r.SkipRest();
}

void ReadBookmarkItem(DriverItemReader& r, DriverBookmarkItem& b) {
    enter(r);
    readU16Into(r, b.form);
    ReadViewGroup(r, b.view);
    // Must test the same form value as WriteBookmarkItem, or the two numbers would be taken for
    // the strings that follow.
    if (b.form == 1) {
        readI32(r, b.start);
        readI32(r, b.length);
    }
    r.String(b.title);
    r.String(b.secondString);
    r.U16(b.x);
    r.U16(b.y);
    r.SkipRest();
}

void ReadLinkItem(DriverItemReader& r, DriverLinkItem& link) {
    DriverLinkArea& area = link.area;
    DriverLinkAction& action = link.action;
    // The first call enters the link group, the second the area group inside it.
    enter(r);
    enter(r);
    readU16Into(r, area.form);
    enter(r);
    switch (area.form) {
        case 0:
            r.Rect(area.rectangle);
            break;
        case 1:
            r.Rect(area.rectangle);
            readI32(r, area.w);
            r.U32(area.colour);
            break;
        case 2:
            r.Rect(area.rectangle);
            r.U16(area.style);
            break;
        case 3:
            readI32(r, area.start);
            readI32(r, area.length);
            r.U32(area.colour);
            r.U16(area.flag1);
            r.U16(area.flag2);
            break;
        default:
            break;
    }
    // Each call ends the innermost open group, so there must be one for each enter above. For an
    // unknown form the first call also passes over the unread contents.
    r.SkipRest();  // form group
    r.SkipRest();  // area
    // The action group follows the area group on the same level and has the same shape: a number,
    // then an inner group.
    enter(r);
    readU16Into(r, action.kind);
    enter(r);
    switch (action.kind) {
        case 0:
            r.U16(action.pageIndex);
            ReadViewGroup(r, action.view);
            ReadFileGroup(r, action.file);
            break;
        case 1:
            r.String(action.pageLabel);
            ReadViewGroup(r, action.view);
            ReadFileGroup(r, action.file);
            break;
        case 2:
            r.String(action.bookmarkName);
            ReadFileGroup(r, action.file);
            break;
        case 3:
            r.String(action.processor);
            r.String(action.command);
            break;
        default:
            break;
    }
    r.SkipRest();  // kind group
    r.SkipRest();  // action
    r.SkipRest();  // link
}

// Reads straight from the record's group, which the caller must have entered, and fills only the
// member that belongs to the kind received.
void ReadPageItemRecord(DriverItemReader& r, DriverPageItem& item, bool withPlacement) {
    readU16Into(r, item.itemKind);
    switch (item.itemKind) {
        case 0:
            ReadNoteItem(r, item.note);
            break;
        case 1:
            ReadMarkItem(r, item.mark);
            break;
        case 2:
            ReadLinkItem(r, item.link);
            break;
        case 3:
            ReadBookmarkItem(r, item.bookmark);
            break;
        default:
            // The descriptor of an unknown kind is dropped, yet the extra value and text after it
            // are still read.
            passOver(r);
            break;
    }
    r.U16(item.extraValue);
    r.String(item.extraText);
    if (!withPlacement) {
        item.placement = nullptr;
        return;
    }
    // Allocated before its items are read, so a type 7 reply that ends early still yields a
    // placement, with zeros for what did not come.
    item.placement = new DriverPlacement;
    r.U16(item.placement->start);
    r.U16(item.placement->end);
    r.Rect(item.placement->rectangle);
}

// Frees the strings of all kinds without looking at itemKind, which works because unused pointers
// are null and deleting null does nothing. Any non-null pointer must be a heap copy, never a
// literal or a borrowed string. Nulling them makes a second call harmless.
void FreePageItemReply(DriverPageItem& item) {
    for (char** s : {&item.note.text, &item.note.name, &item.note.faceName, &item.mark.text,
                     &item.bookmark.title, &item.bookmark.secondString, &item.link.action.pageLabel,
                     &item.link.action.bookmarkName, &item.link.action.processor,
                     &item.link.action.command, &item.extraText})
        freeString(*s);
    delete item.link.action.file;
    item.link.action.file = nullptr;
    delete item.placement;
    item.placement = nullptr;
}

}  // namespace dsq
