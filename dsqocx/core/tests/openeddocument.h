// A page list read from a document of the test writer, held in memory, with
// the ANSI converter current and counts of the chunks its tables opened.
#ifndef DSQ_CORE_TESTS_OPENEDDOCUMENT_H
#define DSQ_CORE_TESTS_OPENEDDOCUMENT_H

#include <string>

#include "core/chunkcontainer.h"
#include "core/model/object.h"
#include "core/model/pagelist.h"
#include "core/objects/graphicstate/graphicstate.h"
#include "core/testsupport/documentwriter.h"
#include "core/testsupport/memoryfile.h"
#include "fonts/docfontlist.h"

namespace dsq {

struct OpenedDocument {
    explicit OpenedDocument(const testsupport::TestDocument& d)
        : file(testsupport::DocumentBytes(d)) {
        static constexpr uint32_t kSignatures[] = {kDocumentSignature, kDocumentSignature2};
        container.Open(&file, kSignatures, 2);
        list.ReadFromContainer(container);
    }
    // The page's text, loaded.
    std::string text(int32_t page) {
        PageTextBufferC& t = list.GetPage(page)->text;
        const char* p = t.GetText();
        return t.length == 0 ? std::string() : std::string(p, t.length);
    }
    int32_t textOpens() { return list.GetReadTable(0)->chunkOpens; }
    int32_t contentOpens() { return list.GetReadTable(1)->chunkOpens; }
    GraphicStateI* resource(uint16_t i) {
        return dynamic_cast<GraphicStateI*>(list.GetFonts().GetEntry(i));
    }

    AnsiTextConverterC converter;
    testsupport::MemoryFileC file;
    ChunkContainerC container;
    DocPageListC list;
};

}  // namespace dsq

#endif
