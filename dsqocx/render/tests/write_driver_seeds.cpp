// Writes the seed corpus of the driver-reply fuzz target: each file is the
// type asked, then a record our writer gives.
#include <cstdio>
#include <string>

#include "core/streams.h"
#include "render/print/driverrecord.h"
#include "render/print/pageitemrecords.h"

using namespace dsq;

// Fills DriverRecord objects with small made-up values and turns each into a seed file. save
// writes the asked type as one byte, then the bytes DriverRequestWriter gave for the record. main
// builds the records in turn and keeps the texts, the placement and the file block they refer to
// as locals that outlive the save calls.
static bool save(const std::string& folder, const char* name, int8_t asked,
                 const DriverRecord& record) {
    MemoryOutputStreamC out;
    DriverRequestWriter(record, out);
    out.Flush();
    const std::string path = folder + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::fputc(static_cast<uint8_t>(asked), f);
    const bool ok = std::fwrite(out.Data(), 1, out.Size(), f) == out.Size();
    // The close stands first so that it runs even after a short write; its result counts because
    // buffered bytes may fail to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    DriverRecord query;
    query.queryValue = 7;
    query.answer = 1;
    // &= runs save whatever ok already holds, so one failed file does not stop the later ones and
    // shows only in the exit code.
    ok &= save(folder, "query", 0, query);
    DriverRecord list;
    list.recordType = 1;
    char a[] = "one", b[] = "two";
    list.list.count = 2;
    list.list.ids[0] = 1;
    list.list.ids[1] = 2;
    list.list.strings[0] = a;
    list.list.strings[1] = b;
    ok &= save(folder, "list", 1, list);
    DriverRecord label;
    label.recordType = 2;
    char text[] = "A-1";
    label.text = text;
    ok &= save(folder, "label", 2, label);
    // The asked byte is 0 while the record keeps type 2, so this seed's two types disagree.
    ok &= save(folder, "label_asked_as_query", 0, label);
    DriverRecord geometry;
    geometry.recordType = 3;
    geometry.geometry = {1, 2, {3, 4}, 5, 6, {7, 8}, 9, 10, 11, 12, {13, 14, 15, 16}};
    ok &= save(folder, "geometry", 3, geometry);
    DriverRecord numbered;
    numbered.recordType = 5;
    numbered.value = 5;
    numbered.text = text;
    ok &= save(folder, "numbered", 5, numbered);
    DriverRecord number;
    number.recordType = 6;
    number.value = -1;
    ok &= save(folder, "number", 6, number);
    char face[] = "Sans", pageLabel[] = "iv";
    DriverPlacement placement{2, 9, {1, 2, 3, 4}};
    DriverFileBlock file;
    file.name[0] = 'n';
    file.part5[0] = 'f';
    const char* names[] = {"note", "mark", "link", "bookmark"};
    // Each round fills the fields of all four kinds and changes only itemKind; kind 2 gives the
    // files link and link_without_placement.
    for (uint32_t kind = 0; kind < 4; ++kind) {
        DriverRecord item;
        item.recordType = 7;
        item.pageItem.itemKind = kind;
        item.pageItem.placement = &placement;
        item.pageItem.note.faceName = face;
        item.pageItem.mark.form = 1;
        item.pageItem.link.area.form = 3;
        item.pageItem.link.action.kind = 1;
        item.pageItem.link.action.pageLabel = pageLabel;
        item.pageItem.link.action.file = &file;
        item.pageItem.bookmark.form = 1;
        item.pageItem.bookmark.title = pageLabel;
        ok &= save(folder, names[kind], 7, item);
        // Only the type changes; placement stays set, so any difference in the record's bytes
        // comes from how the writer treats type 4.
        item.recordType = 4;
        ok &= save(folder, (std::string(names[kind]) + "_without_placement").c_str(), 4, item);
    }
    DriverRecord other;
    other.recordType = 9;
    ok &= save(folder, "other", 9, other);
    return ok ? 0 : 1;
}
