// Writes the seed corpus of the record fuzz target into a folder: records
// built by the core's own writers and by hand, alone and in a row.
#include <cstdio>
#include <string>
#include <vector>

#include "core/bitset.h"
#include "core/filepath.h"
#include "core/filespec.h"
#include "core/pagerecord.h"
#include "core/streams.h"
#include "core/testsupport/bytebuilder.h"

using namespace dsq;
using testsupport::ByteBuilder;
using testsupport::SaveSeed;
using testsupport::Written;

// Fills a few records with fixed values, turns them into bytes and saves each under its own name,
// then joins four of them into one more file. Written supplies the bytes of the core's classes,
// while ByteBuilder lays out the list record and the stamp by hand. The folder must already exist,
// as SaveSeed only opens files in it.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // 34 is no multiple of 8, so the last byte is only partly used. The bytes become 0x00, 0x11,
    // 0x22 and so on.
    BitSetC bits(34);
    for (int i = 0; i < bits.ByteCount(); ++i) bits.Bytes()[i] = static_cast<uint8_t>(0x11 * i);
    PageRecordC page;
    page.deviceUnitX = page.deviceUnitY = 0x00480000 / 300;
    FilePathC drive("C:\\docs\\sub\\a.dsq");
    FilePathC unc("\\\\srv\\share\\docs\\a.dsq");
    ByteBuilder listed;
    listed.u16(34).fill(40, 0).u16(2);
    // The count of 2 above must match these entries; a chunk of 0xFFFF makes the reference 2 bytes
    // long, the other one takes 12.
    listed.u16(1).u32(2).dataRef(0xFFFF).counted("");
    listed.u16(1).u32(2).dataRef(7, 4, 9, 5).counted("abcde");
    std::vector<uint8_t> row = Written(bits);
    // The records follow each other without a separator or count, so a reader has to find each end
    // from the record itself.
    for (ObjectC* o : std::initializer_list<ObjectC*>{&page, &drive, &unc}) {
        std::vector<uint8_t> w = Written(*o);
        row.insert(row.end(), w.begin(), w.end());
    }
    bool ok = SaveSeed(folder, "bitset-34", Written(bits)) &&
              SaveSeed(folder, "pagerecord-30", Written(page)) &&
              SaveSeed(folder, "pagerecord-34-list", listed.data()) &&
              SaveSeed(folder, "filespec-drive", Written(drive)) &&
              SaveSeed(folder, "filespec-unc", Written(unc)) &&
              SaveSeed(folder, "records-in-a-row", row) &&
              SaveSeed(folder, "stamp", ByteBuilder().text("19980101000000+05'30'").data());
    return ok ? 0 : 1;
}
