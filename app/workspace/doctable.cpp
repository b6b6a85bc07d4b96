// The document table and its globals.
#include "workspace/doctable.h"

namespace qvimage {

std::array<DocumentRecord, kMaxDocuments + 1> DocumentTable;
int16_t CurrentDocument = 0;
int32_t OdmaHandle = 0;
int16_t ClosingDocuments = 0;

std::string GetDocumentPath(int slot) {
    const DocumentRecord& d = DocumentTable.at(static_cast<size_t>(slot));
    return d.Directory + "\\" + d.FileName;
}

}  // namespace qvimage
