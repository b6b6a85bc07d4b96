// Releasing a string a record no longer names: only when no other record
// of the store and no copy in the undo buffer names it, so that an undo
// brings its object back with its text.
#include <cstring>

#include "engine/handle.h"
#include "engine/memory.h"
#include "engine/record.h"
#include "engine/resources.h"
#include "engine/store.h"
#include "engine/undo.h"
#include "objects/types.h"

namespace mkp {

namespace {

bool names(uint8_t* rec, uint32_t id) {
    uint8_t* f = MKP_record_string_id(rec);
    return f != nullptr && MKP_rec_get<uint32_t>(f, 0) == id;
}

}  // namespace

void MKP_string_release_unused(Annotation* ann, const uint8_t* rec, uint32_t id) noexcept {
    if (int32_t(id) < 0 || ann->resource_store == nullptr) return;
    MKP_list_iterator it{};
    uint32_t other = 0;
    for (int more = MKP_store_first(ann, &it, &other); more;
         more = MKP_store_next(ann, &it, &other)) {
        uint8_t* r = MKP_store_record(ann, other);
        if (r != nullptr && r != rec && names(r, id)) return;
    }
    if (MKP_undo_buffer* u = ann->undo_buffer) {
        for (MKP_list_cell* c = u->records->header->head; c != nullptr; c = c->next) {
            auto* r = static_cast<MKP_undo_record*>(c->data);
            if (r->copy != nullptr && names(r->copy, id)) return;
        }
    }
    MKP_res_string_release(ann, id);
}

bool MKP_record_text_replace(Annotation* ann, uint8_t* rec, const char* text) noexcept {
    uint8_t* field = MKP_record_string_id(rec);
    if (field == nullptr) return false;
    const uint32_t before = MKP_rec_get<uint32_t>(field, 0);
    const char* stored = int32_t(before) < 0 ? nullptr : MKP_res_string_get(ann, before);
    if (stored != nullptr && std::strcmp(stored, text) == 0) return true;
    const size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MKP_mem_alloc(n));
    if (copy == nullptr) return false;
    std::memcpy(copy, text, n);
    const MKP_error_code id = MKP_res_string_add(ann, copy);
    if (id < 0) return false;
    MKP_rec_put<uint32_t>(field, 0, uint32_t(id));
    MKP_string_release_unused(ann, rec, before);
    return true;
}

}  // namespace mkp
