// Command targets: objects of the control's window framework that answer
// four questions about a 16-bit command id (run it, is it enabled, is it
// checked, what is its text) through a chain of static command maps, one
// per class, and hand the question on to a next target when none of their
// maps knows the id.
#ifndef DSQ_CONTROL_FRAMEWORK_COMMANDTARGET_H
#define DSQ_CONTROL_FRAMEWORK_COMMANDTARGET_H

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/objectroot.h"

namespace dsq {

class CommandTargetC;

// One range of ids and its handlers, member functions of the handler object
// (a class derived from CommandTargetC converts its own members with
// static_cast). Every entry has an execute handler; the others may be null.
struct CommandMapEntry {
    using ExecuteHandler = void (CommandTargetC::*)();
    using StateHandler = int32_t (CommandTargetC::*)();
    using TextHandler = void (CommandTargetC::*)(std::string& text);

    uint16_t firstId;
    uint16_t lastId;  // inclusive
    ExecuteHandler execute;
    StateHandler enabled;
    StateHandler checked;
    TextHandler text;
};

// A class's map: its base class's map (or null) and its entries, ended by
// an entry whose first id is 0.
struct CommandMap {
    const CommandMap* baseMap;
    const CommandMapEntry* entries;
};

// The map of RootCommandTargetC: no base, no entries.
extern const CommandMap kRootCommandMap;

// A name and an array of strings.
class StringListC : public ObjectC {
  public:
    int32_t GetCount() const { return static_cast<int32_t>(strings.size()); }
    // String `index`; the caller keeps index below the count.
    std::string* ElementAt(int32_t index) { return &strings[static_cast<size_t>(index)]; }

    std::string name;
    std::vector<std::string> strings;
};

class CommandTargetC {
  public:
    CommandTargetC() = default;
    virtual ~CommandTargetC() = default;
    CommandTargetC(const CommandTargetC&) = delete;
    CommandTargetC& operator=(const CommandTargetC&) = delete;

    // The target asked when no map of this one knows an id (null: none).
    virtual CommandTargetC* GetNextTarget() { return nextTarget; }
    // The most derived class's map.
    virtual const CommandMap* GetCommandMap() const = 0;
    // The object the handlers run on (the argument is not used).
    virtual CommandTargetC* GetHandlerObject(CommandTargetC* target);

    // 1 when a handler was found and run, 0 when no target knows the id.
    int32_t Execute(uint16_t id);
    // The enabled handler's answer; 1 for an entry without one; 0 when no
    // target knows the id.
    int32_t QueryEnabled(uint16_t id);
    // The checked handler's answer; 0 without one or when no target knows it.
    int32_t QueryChecked(uint16_t id);
    // 1 when the entry has a text handler and the text is not empty after
    // it ran; 0 otherwise (the text is then left as it was).
    int32_t QueryText(uint16_t id, std::string& text);

    StringListC strings;          // not used by the routing
    uint16_t currentCommand = 0;  // the id of the handler running or last run
    CommandTargetC* nextTarget = nullptr;

  private:
    // The first entry of the chain that holds id, and the target whose map
    // holds it; null for id 0 or when no target knows it.
    const CommandMapEntry* find(uint16_t id, CommandTargetC** owner);
    // The state handler `which` of id's entry, `absent` for an entry without
    // one, 0 when no target knows the id.
    int32_t queryState(uint16_t id, CommandMapEntry::StateHandler CommandMapEntry::*which,
                       int32_t absent);
};

class RootCommandTargetC : public CommandTargetC {
  public:
    const CommandMap* GetCommandMap() const override { return &kRootCommandMap; }
};

}  // namespace dsq

#endif
