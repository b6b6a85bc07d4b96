// Command maps: the root map knows nothing, a range entry answers for its
// ids with the handlers it has, the most derived map wins, and a target
// that knows nothing hands the question to its next target.
#include <gtest/gtest.h>

#include <string>

#include "control/framework/commandtarget.h"

using namespace dsq;

namespace {

class Target : public RootCommandTargetC {
  public:
    const CommandMap* GetCommandMap() const override { return &kMap; }

    void Run() { ran.push_back(currentCommand); }
    void RunBase() { ranBase.push_back(currentCommand); }
    int32_t Enabled() { return 7; }
    int32_t Checked() { return 1; }
    void Text(std::string& text) { text = "Text of " + std::to_string(currentCommand); }
    void Empty(std::string& text) { text.clear(); }

    std::vector<uint16_t> ran, ranBase;
    static const CommandMap kMap;
};

using E = CommandMapEntry::ExecuteHandler;
using S = CommandMapEntry::StateHandler;
using T = CommandMapEntry::TextHandler;

const CommandMapEntry kTargetEntries[] = {
    {100, 110, static_cast<E>(&Target::Run), nullptr, nullptr, nullptr},
    {200, 200, static_cast<E>(&Target::Run), static_cast<S>(&Target::Enabled),
     static_cast<S>(&Target::Checked), static_cast<T>(&Target::Text)},
    {201, 201, static_cast<E>(&Target::Run), nullptr, nullptr, static_cast<T>(&Target::Empty)},
    {0xFFF0, 0xFFFF, static_cast<E>(&Target::Run), nullptr, nullptr, nullptr},
    {0, 0, nullptr, nullptr, nullptr, nullptr},
};
const CommandMap Target::kMap = {&kRootCommandMap, kTargetEntries};

// A derived class whose map overlaps its base's: 105 to 120 run RunBase.
class Derived : public Target {
  public:
    const CommandMap* GetCommandMap() const override { return &kDerivedMap; }
    static const CommandMap kDerivedMap;
};
const CommandMapEntry kDerivedEntries[] = {
    {105, 120, static_cast<E>(&Target::RunBase), nullptr, nullptr, nullptr},
    {0, 0, nullptr, nullptr, nullptr, nullptr},
};
const CommandMap Derived::kDerivedMap = {&Target::kMap, kDerivedEntries};

TEST(CommandTargets, TheRootMapKnowsNoIdAndLeavesTheTextAlone) {
    RootCommandTargetC root;
    for (unsigned id : {0u, 1u, 105u, 0xFFFFu}) {
        std::string text = "kept";
        EXPECT_EQ(root.Execute(uint16_t(id)), 0) << id;
        EXPECT_EQ(root.QueryEnabled(uint16_t(id)), 0) << id;
        EXPECT_EQ(root.QueryChecked(uint16_t(id)), 0) << id;
        EXPECT_EQ(root.QueryText(uint16_t(id), text), 0) << id;
        EXPECT_EQ(text, "kept");
    }
    EXPECT_EQ(root.currentCommand, 0);
    EXPECT_EQ(root.GetNextTarget(), nullptr);
}

TEST(CommandTargets, IdZeroIsKnownToNoMap) {
    Target t;
    std::string text = "kept";
    EXPECT_EQ(t.Execute(0), 0);
    EXPECT_EQ(t.QueryEnabled(0), 0);
    EXPECT_EQ(t.QueryChecked(0), 0);
    EXPECT_EQ(t.QueryText(0, text), 0);
    EXPECT_TRUE(t.ran.empty());
}

TEST(CommandTargets, AnEntryWithOnlyAnExecuteHandlerAnswersForItsRange) {
    Target t;
    std::string text = "kept";
    EXPECT_EQ(t.QueryEnabled(105), 1);
    EXPECT_EQ(t.QueryChecked(105), 0);
    t.currentCommand = 0;
    EXPECT_EQ(t.QueryText(105, text), 0);
    EXPECT_EQ(t.currentCommand, 0);  // no text handler: the id is not stored
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(t.Execute(105), 1);
    EXPECT_EQ(t.ran, std::vector<uint16_t>{105});
    EXPECT_EQ(t.currentCommand, 105);
    // The range ends are inclusive and compared unsigned.
    EXPECT_EQ(t.Execute(100), 1);
    EXPECT_EQ(t.Execute(110), 1);
    EXPECT_EQ(t.Execute(111), 0);
    EXPECT_EQ(t.Execute(0xFFFF), 1);
    EXPECT_EQ(t.ran, (std::vector<uint16_t>{105, 100, 110, 0xFFFF}));
}

TEST(CommandTargets, StateAndTextHandlersAnswer) {
    Target t;
    std::string text;
    EXPECT_EQ(t.QueryEnabled(200), 7);
    EXPECT_EQ(t.QueryChecked(200), 1);
    EXPECT_EQ(t.QueryText(200, text), 1);
    EXPECT_EQ(text, "Text of 200");
    // A text handler that leaves the text empty answers 0.
    text = "something";
    EXPECT_EQ(t.QueryText(201, text), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(t.currentCommand, 201);
}

TEST(CommandTargets, TheMostDerivedMapWins) {
    Derived d;
    EXPECT_EQ(d.Execute(104), 1);  // only the base map knows it
    EXPECT_EQ(d.Execute(106), 1);  // both do: the derived entry runs
    EXPECT_EQ(d.Execute(115), 1);
    EXPECT_EQ(d.ran, std::vector<uint16_t>{104});
    EXPECT_EQ(d.ranBase, (std::vector<uint16_t>{106, 115}));
}

TEST(CommandTargets, AnUnknownIdGoesToTheNextTargetAndAKnownOneHidesIt) {
    RootCommandTargetC first;
    Target next;
    first.nextTarget = &next;
    EXPECT_EQ(first.GetNextTarget(), &next);
    EXPECT_EQ(first.Execute(107), 1);
    EXPECT_EQ(next.ran, std::vector<uint16_t>{107});
    EXPECT_EQ(next.currentCommand, 107);
    EXPECT_EQ(first.currentCommand, 0);
    EXPECT_EQ(first.QueryEnabled(200), 7);

    // A target that knows the id answers for it, even without the handler
    // asked for.
    Target knowing;
    Target behind;
    knowing.nextTarget = &behind;
    EXPECT_EQ(knowing.QueryEnabled(105), 1);
    EXPECT_EQ(knowing.Execute(105), 1);
    EXPECT_EQ(knowing.ran, std::vector<uint16_t>{105});
    EXPECT_TRUE(behind.ran.empty());
}

TEST(CommandTargets, StringListsCountAndAddressTheirStrings) {
    StringListC list;
    EXPECT_EQ(list.GetCount(), 0);
    list.strings = {"device", "driver", "port"};
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(*list.ElementAt(1), "driver");
}

}  // namespace
