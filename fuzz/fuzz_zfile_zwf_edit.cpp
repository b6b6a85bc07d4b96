// An input-driven edit script on two layered page documents: pages of
// several images and masks appended, annotations added and deleted, author
// and reference page set, pages copied from the first document to the
// second, documents reopened, and edits whose writes fail after a budget
// the input picks. After the script (and at every reopen) each document
// reads back exactly as its model of committed states says.
#include <zfile/zfile.h>

#include <cstring>
#include <string>
#include <vector>

#include "zftest.h"

namespace {

using zftest::Image;

// One image as it was written, a mask included. When lossy is set, verify compares the size but
// not the pixels.
struct Layer {
    Image image;
    int32_t x = 0, y = 0;
    bool lossy = false;
    int32_t mask = 0;  // number of its mask, 0 none
    int32_t role = ZF_ROLE_FIRST;
};
// The length lives in data; info.wordB stays 0 here, and verify compares the stored wordB with
// data.size().
struct Annot {
    ZF_ANNOTINFO_S info{};
    std::string data;
};
// Order is the numbering: image n is layers[n - 1], masks counted, and annotation a is annots[a -
// 1].
struct PageModel {
    std::vector<Layer> layers;
    std::vector<Annot> annots;
};
// The defaults describe a newly created document: no pages, no author, reference page 0.
struct DocModel {
    std::vector<PageModel> pages;
    std::string author;
    int32_t reference = 0;
};

// Past the end byte() answers 0, so a step that has begun can always run to its end; more() is
// what stops the script.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
};

// The handle stays open for writing between steps, while the model holds just what has succeeded.
struct Doc {
    zftest::MemStream file;
    int32_t handle = 0;
    DocModel model;
};

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// Reopens the stream read-only and compares every page with the model.
void verify(int32_t inst, Doc& d) {
    // Callers close the document first, so what is read here is what reached the stream, not state
    // held by the writing handle.
    ZF_TOKEN_S token = d.file.token();
    int32_t doc = 0, format = 0;
    check(ZF_OpenDocumentRead(inst, &doc, &token, &format) == ZF_OK && format == ZF_FORMAT_ZWF);
    ZF_DOCINFO_S info{};
    info.size = sizeof info;
    check(ZF_GetDocInfo(inst, doc, &info) == ZF_OK);
    const DocModel& m = d.model;
    check(info.pages == static_cast<int32_t>(m.pages.size()));
    check(info.referencePage == m.reference);
    // A null author counts as an empty one, since std::string must not be built from a null
    // pointer.
    check(std::string(info.author ? info.author : "", info.authorBytes) == m.author);
    for (int32_t p = 1; p <= info.pages; ++p) {
        const PageModel& pm = m.pages[static_cast<size_t>(p - 1)];
        // The status itself is checked: a page without annotations must say so, and one with
        // annotations must answer ZF_OK.
        check(ZF_SetPage(inst, doc, p) == (pm.annots.empty() ? ZF_NO_ANNOTATIONS : ZF_OK));
        ZF_PAGEINFO_S pi{};
        pi.size = sizeof pi;
        check(ZF_GetPageInfo(inst, doc, &pi) == ZF_OK);
        check(pi.images == static_cast<int32_t>(pm.layers.size()));
        check(pi.annotations == static_cast<int32_t>(pm.annots.size()));
        for (int32_t n = 1; n <= pi.images; ++n) {
            const Layer& l = pm.layers[static_cast<size_t>(n - 1)];
            ZF_IMAGEINFO_S rec{};
            rec.size = sizeof rec;
            check(ZF_GetImageInfo(inst, doc, n, &rec) == ZF_OK);
            check(rec.x == l.x && rec.y == l.y && rec.maskImage == l.mask && rec.role == l.role);
            Image back;
            const int32_t flags = l.role == ZF_ROLE_MASK ? ZF_STREAM_MASK : 0;
            check(zftest::readImage(inst, doc, n, 3, flags, back) == ZF_OK);
            check(back.width == l.image.width && back.height == l.image.height);
            // Lossy coding may change pixels, so for such a layer the size above is all that can
            // be demanded.
            if (!l.lossy) check(back == l.image);
        }
        for (int32_t a = 1; a <= pi.annotations; ++a) {
            const Annot& am = pm.annots[static_cast<size_t>(a - 1)];
            ZF_ANNOTINFO_S ai{};
            ai.size = sizeof ai;
            check(ZF_GetAnnotInfo(inst, doc, a, &ai) == ZF_OK);
            check(ai.wordA == am.info.wordA && ai.x == am.info.x && ai.y == am.info.y &&
                  ai.width == am.info.width && ai.height == am.info.height);
            check(ai.wordB == static_cast<int32_t>(am.data.size()));
            std::vector<char> bytes(am.data.size() + 1);
            check(ZF_GetAnnotData(inst, doc, a, bytes.data()) == ZF_OK);
            check(std::string(bytes.data(), am.data.size()) == am.data);
        }
    }
    check(ZF_CloseDocument(inst, doc) == ZF_OK);
}

// The order is fixed: close, so that the stream is complete; verify, which opens and closes a
// document of its own; then open again for writing, which replaces the old handle.
void reopen(int32_t inst, Doc& d) {
    check(ZF_CloseDocument(inst, d.handle) == ZF_OK);
    verify(inst, d);
    ZF_TOKEN_S token = d.file.token();
    int32_t format = ZF_FORMAT_ZWF;
    check(ZF_OpenDocumentWrite(inst, &d.handle, &token, &format) == ZF_OK);
}

// Takes three bytes: width 1 to 24, height 1 to 12, and the seed of the pixels.
Image smallImage(Input& in, int32_t type) {
    const int32_t w = 1 + in.byte() % 24, h = 1 + in.byte() % 12;
    return zftest::randomImage(type, w, h, in.byte());
}

// Appends a page of one to three images, some masked. Answers the result.
int32_t appendPage(int32_t inst, Doc& d, Input& in, PageModel& page) {
    static const int32_t kOptions[] = {0, 1, 2, 4, 8, 32, 64};
    // Any early return leaves the page unfinished and the page model incomplete; step then drops
    // that model and reopens the document.
    if (int32_t r = ZF_AddPageStart(inst, d.handle, in.byte() & 1)) return r;
    const int32_t images = 1 + in.byte() % 3;
    for (int32_t i = 0; i < images; ++i) {
        Layer l;
        const int32_t type = 1 + in.byte() % 6;
        l.image = smallImage(in, type);
        l.x = static_cast<int8_t>(in.byte());
        l.y = static_cast<int8_t>(in.byte());
        int32_t option = kOptions[in.byte() % 7], quality = 50 + in.byte() % 51;
        // Option 64 excuses changed pixels for grey and RGB images alone. With the other types it
        // may be passed too, but the pixels must still come back exactly.
        l.lossy = option == 64 && (type == ZF_TYPE_GREY8 || type == ZF_TYPE_RGB);
        l.role = page.layers.empty() ? ZF_ROLE_FIRST : ZF_ROLE_LAYER;
        const int32_t strip = in.byte() % 5;
        int32_t n = 0;
        if (int32_t r = zftest::writeLayer(inst, d.handle, l.image, 0, l.x, l.y, option, quality,
                                           strip, &n)) {
            return r;
        }
        // Added once the write has succeeded, so the place in the list keeps matching the image
        // number n.
        page.layers.push_back(l);
        if (in.byte() & 1) {
            Layer m;
            m.image =
                zftest::randomImage(ZF_TYPE_BILEVEL, l.image.width, l.image.height, in.byte());
            m.role = ZF_ROLE_MASK;
            int32_t mo = kOptions[in.byte() % 7], mq = 0, k = 0;
            if (int32_t r =
                    zftest::writeLayer(inst, d.handle, m.image, n, 0, 0, mo, mq, strip, &k)) {
                return r;
            }
            // The stored copy is changed, as l was already copied into the list. For a first layer
            // with a mask, n is 1 and k is 2, so layers[0].mask becomes 2 and the next layer is
            // image 3.
            page.layers[static_cast<size_t>(n - 1)].mask = k;
            page.layers.push_back(m);
        }
    }
    return ZF_AddPageFinish(inst, d.handle);
}

// One step of the script on document a (copies go to b). A step whose
// writes were cut short changes no model.
void step(int32_t inst, Doc& a, Doc& b, Input& in) {
    // The top bit asks for a write budget and the remainder by 7 picks the action: 0x85 is 133,
    // which is 19 times 7, so it is an append with a budget.
    const uint8_t op = in.byte();
    const bool torn = (op & 0x80) != 0;
    a.file.writeBudget = b.file.writeBudget = -1;
    // The budget runs from 0 to 2040 in steps of 8; -1 stands for no budget.
    if (torn) a.file.writeBudget = in.byte() * 8;
    // The actions change these copies, which replace the models at the end if the call succeeded.
    DocModel next = a.model;
    DocModel nextB = b.model;
    const int32_t count = static_cast<int32_t>(next.pages.size());
    int32_t r = ZF_OK;
    switch (op % 7) {
        case 0: {
            PageModel page;
            r = appendPage(inst, a, in, page);
            next.pages.push_back(page);
            break;
        }
        case 1: {
            if (count == 0) return;
            const int32_t p = 1 + in.byte() % count;
            // The page number comes from the model, so the document must have that page. The
            // selection also tells ZF_AddAnnotation where to add.
            if (ZF_SetPage(inst, a.handle, p) < 0) check(false);
            Annot an;
            an.info.size = sizeof an.info;
            an.info.wordA = in.byte();
            an.info.x = static_cast<int8_t>(in.byte());
            an.info.y = in.byte();
            an.info.width = in.byte();
            an.info.height = in.byte();
            const size_t n = in.byte() % 40;
            for (size_t i = 0; i < n; ++i) an.data.push_back(static_cast<char>(in.byte()));
            r = ZF_AddAnnotation(inst, a.handle, &an.info, an.data.data(),
                                 static_cast<int32_t>(an.data.size()));
            next.pages[static_cast<size_t>(p - 1)].annots.push_back(an);
            break;
        }
        case 2: {
            if (count == 0) return;
            const int32_t p = 1 + in.byte() % count;
            if (ZF_SetPage(inst, a.handle, p) < 0) check(false);
            auto& annots = next.pages[static_cast<size_t>(p - 1)].annots;
            // The number may be one past the last: with two annotations n is 1 to 3, and 3 must be
            // refused with ZF_E_ANNOT.
            const int32_t n = 1 + in.byte() % (static_cast<int32_t>(annots.size()) + 1);
            r = ZF_DeleteAnnotation(inst, a.handle, n);
            if (n > static_cast<int32_t>(annots.size())) {
                check(r == ZF_E_ANNOT);
                return;
            }
            // Later annotations move down by one number, which verify then expects of the
            // document.
            annots.erase(annots.begin() + (n - 1));
            break;
        }
        case 3: {
            std::string author;
            const size_t n = in.byte() % 12;
            for (size_t i = 0; i < n; ++i)
                author.push_back(static_cast<char>('a' + in.byte() % 26));
            // Length 0 passes null, which must leave the document with an empty author.
            r = ZF_SetAuthor(inst, a.handle, n ? author.c_str() : nullptr);
            next.author = author;
            break;
        }
        case 4: {
            // With three pages p is 0 to 4: 0 stands for no reference page, and 4 must be refused
            // with ZF_E_PAGE.
            const int32_t p = in.byte() % (count + 2);
            r = ZF_SetReferencePage(inst, a.handle, p);
            if (p > count) {
                check(r == ZF_E_PAGE);
                return;
            }
            next.reference = p;
            break;
        }
        case 5: {
            if (count == 0) return;
            const int32_t p = 1 + in.byte() % count;
            // One past the last page of b, so the copy is appended.
            const int32_t target = static_cast<int32_t>(nextB.pages.size()) + 1;
            // A copy writes to b, so the budget moves to that stream.
            if (torn) b.file.writeBudget = a.file.writeBudget, a.file.writeBudget = -1;
            r = ZF_CopyPage(inst, a.handle, b.handle, p, target);
            nextB.pages.push_back(next.pages[static_cast<size_t>(p - 1)]);
            // A copy brings more than the page: b takes over the author if it has none, and the
            // new page becomes its reference page if p was that in a.
            if (nextB.author.empty()) nextB.author = next.author;
            if (next.reference == p) nextB.reference = target;
            break;
        }
        default:
            // Closing, verifying and opening must all succeed here, so the budget is lifted even
            // if the top bit was set.
            a.file.writeBudget = b.file.writeBudget = -1;
            reopen(inst, in.byte() & 1 ? b : a);
            return;
    }
    a.file.writeBudget = b.file.writeBudget = -1;
    // Both models are replaced together; after anything but a copy, nextB still equals the model
    // of b.
    if (r == ZF_OK) {
        a.model = next;
        b.model = nextB;
    } else {
        // Only a cut-short write may fail here; closing drops a half-written page.
        check(torn);
        // A failed append leaves a page begun, so the document is closed, checked against the
        // unchanged model and opened again. After other failures the handle is simply used on.
        if (op % 7 == 0) reopen(inst, a);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    zftest::Instance inst;
    Doc a, b;
    ZF_TOKEN_S ta = a.file.token(), tb = b.file.token();
    check(ZF_CreateDocument(inst, &a.handle, ZF_FORMAT_ZWF, &ta) == ZF_OK);
    check(ZF_CreateDocument(inst, &b.handle, ZF_FORMAT_ZWF, &tb) == ZF_OK);
    // At most 24 steps, which bounds the work however long the input is.
    for (int32_t steps = 0; in.more() && steps < 24; ++steps) step(inst, a, b, in);
    // Both documents are closed before either is verified, since verify reads the streams.
    check(ZF_CloseDocument(inst, a.handle) == ZF_OK);
    check(ZF_CloseDocument(inst, b.handle) == ZF_OK);
    verify(inst, a);
    verify(inst, b);
    return 0;
}
