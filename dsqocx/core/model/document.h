// A DSQ document: the page list read from a document file, with the file,
// its container, the path, the display name and the document's serial
// number.
#ifndef DSQ_CORE_MODEL_DOCUMENT_H
#define DSQ_CORE_MODEL_DOCUMENT_H

#include <cstdint>
#include <string>

#include "core/filepath.h"
#include "core/model/pagelist.h"

namespace dsq {

class ChunkContainerC;
class InputFileC;

class DocumentC : public DocPageListC {
  public:
    // No file, no container, the next serial number.
    DocumentC();
    // Releases the tables, then the container and the file.
    ~DocumentC() override;

    // Opens the file of the path for reading and reads the document from
    // its container. The name, when empty, becomes "Untitled n" for a new
    // document and the path's file name in capitals otherwise. False when
    // the file does not open or is not a readable document; the document
    // then holds neither file nor container.
    bool Open(const std::string& path, const char* name, bool readOnly, bool newDocument);

    // The page list's operations, the page extents recomputed after them.
    void InsertPage(DocPageC* page, int32_t index) override;
    DocPageC* RemovePage(int32_t index) override;
    void DeletePage(int32_t index) override;

    // "Untitled " and a process-wide counter raised before each use.
    static void MakeUntitledName(std::string& out);
    // The file name of the path in capitals.
    static std::string NameFromPath(const std::string& path);

    // Smallest and largest page width and height (16.16); without pages
    // (0x7FFFFFFF, 0x7FFFFFFF) and (0, 0).
    void GetPageExtents(int32_t smallest[2], int32_t largest[2]);
    void InvalidateExtents() { extentsValid_ = false; }

    // Document-wide text positions: the page texts laid end to end in page
    // order. Start and length of a page (0 for a missing one), and the
    // length of all text.
    uint32_t GetPageTextStart(int32_t pageIndex);
    uint32_t GetPageTextCount(int32_t pageIndex);
    uint32_t GetTextLength();
    // The page whose text holds the position: page 0 for a negative one,
    // the last page past the end. The scan starts at the page last found
    // when that lies at or before the position.
    int32_t FindPageOfTextPosition(int32_t position);

    const std::string& GetName() const { return name; }
    const std::string& GetPath() const { return path; }
    uint32_t GetSerialNumber() const { return serialNumber; }

    std::string path;
    std::string name;
    bool readOnly = false;
    bool newDocument = false;
    bool modified = false;
    InputFileC* file = nullptr;
    ChunkContainerC* containerOwned = nullptr;
    const uint32_t serialNumber;

  private:
    void closeFile();

    int32_t lastTextPage_ = -1;
    bool extentsValid_ = false;
    int32_t smallest_[2] = {};
    int32_t largest_[2] = {};
};

}  // namespace dsq

#endif
