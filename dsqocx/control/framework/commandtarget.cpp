// Command lookup through the chain of maps and next targets.
#include "control/framework/commandtarget.h"

namespace dsq {

namespace {
// The only entry is the end mark (first id 0), so a search that reaches the root map matches
// nothing there.
const CommandMapEntry kRootEntries[] = {{0, 0, nullptr, nullptr, nullptr, nullptr}};
}  // namespace

const CommandMap kRootCommandMap = {nullptr, kRootEntries};

CommandTargetC* CommandTargetC::GetHandlerObject(CommandTargetC*) {
    return this;
}

// Each target's maps are searched from the most derived class down to its base before the next
// target is asked, and the first matching range wins. A derived class's entry therefore hides a
// base entry for the same id. The chain of next targets must end in null, or an unknown id would
// loop forever.
const CommandMapEntry* CommandTargetC::find(uint16_t id, CommandTargetC** owner) {
    // Id 0 marks the end of an entry list, so it can't name a command.
    if (id == 0) return nullptr;
    for (CommandTargetC* target = this; target != nullptr; target = target->GetNextTarget()) {
        for (const CommandMap* map = target->GetCommandMap(); map != nullptr; map = map->baseMap) {
            for (const CommandMapEntry* e = map->entries; e != nullptr && e->firstId != 0; ++e) {
                if (e->firstId <= id && id <= e->lastId) {
                    *owner = target;
                    return e;
                }
            }
        }
    }
    return nullptr;
}

int32_t CommandTargetC::Execute(uint16_t id) {
    CommandTargetC* owner = nullptr;
    const CommandMapEntry* e = find(id, &owner);
    if (e == nullptr || e->execute == nullptr) return 0;
    // Set before the handler runs, so that one handler serving a range such as 100 to 109 can read
    // which id, say 103, was asked for.
    owner->currentCommand = id;
    (owner->GetHandlerObject(owner)->*e->execute)();
    return 1;
}

int32_t CommandTargetC::queryState(uint16_t id,
                                   CommandMapEntry::StateHandler CommandMapEntry::*which,
                                   int32_t absent) {
    CommandTargetC* owner = nullptr;
    const CommandMapEntry* e = find(id, &owner);
    // Only an id without an entry ends here; an entry whose handler is null answers `absent`
    // below.
    if (e == nullptr) return 0;
    owner->currentCommand = id;
    const CommandMapEntry::StateHandler handler = e->*which;
    return handler != nullptr ? (owner->GetHandlerObject(owner)->*handler)() : absent;
}

int32_t CommandTargetC::QueryEnabled(uint16_t id) {
    return queryState(id, &CommandMapEntry::enabled, 1);
}

int32_t CommandTargetC::QueryChecked(uint16_t id) {
    return queryState(id, &CommandMapEntry::checked, 0);
}

int32_t CommandTargetC::QueryText(uint16_t id, std::string& text) {
    CommandTargetC* owner = nullptr;
    const CommandMapEntry* e = find(id, &owner);
    if (e == nullptr || e->text == nullptr) return 0;
    owner->currentCommand = id;
    (owner->GetHandlerObject(owner)->*e->text)(text);
    return text.empty() ? 0 : 1;
}

}  // namespace dsq
