// The document table and its globals, the slot rules and the tab texts.
#include "workspace/doctable.h"

#include "langtext.h"

namespace qvimage {

// Holds the slot records and builds the tab texts from them. A caller passes a slot number; the
// text functions read that slot's record with a range check, so an index outside 0 to 15 throws.
std::array<DocumentRecord, kMaxDocuments + 1> DocumentTable;
int16_t CurrentDocument = 0;
int32_t OdmaHandle = 0;
int16_t ClosingDocuments = 0;

std::string GetDocumentPath(int slot) {
    const DocumentRecord& d = DocumentTable.at(static_cast<size_t>(slot));
    return d.Directory + "/" + d.FileName;
}

int16_t NewDocumentSlot() {
    // While nothing is open, slot 1 is given out without a look at its InUse mark.
    if (CurrentDocument == 0) return 1;
    for (int16_t slot = 1; slot <= kMaxDocuments; ++slot)
        if (!DocumentTable[static_cast<size_t>(slot)].InUse) return slot;
    return 0;
}

namespace {
bool untitled(const DocumentRecord& d) {
    return !d.FileName.empty() && d.FileName[0] == '~';
}
}  // namespace

std::string DocumentTabCaption(int slot) {
    const DocumentRecord& d = DocumentTable.at(static_cast<size_t>(slot));
    // The identifier is tested before the "~" name, so a managed document keeps its file name in
    // the caption.
    if (!d.OdmaDocId.empty()) return "ODMA:" + d.FileName;
    if (untitled(d)) return LoadLangString(704) + std::to_string(slot);
    return d.FileName;
}

std::string DocumentTabToolTip(int slot) {
    const DocumentRecord& d = DocumentTable.at(static_cast<size_t>(slot));
    if (!d.OdmaDocId.empty()) return d.OdmaDocId;
    if (untitled(d)) return LoadLangString(704) + std::to_string(slot);
    return GetDocumentPath(slot);
}

std::string DocumentTabKey(int slot) {
    return "ImgInfo" + std::to_string(slot);
}

}  // namespace qvimage
