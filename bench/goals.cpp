#include "goals.h"

namespace bench {

namespace {

// One file of goals per benchmark program, bench/goals/<family>.inc, all
// gathered here by the build.
constexpr Goal kGoals[] = {
#include "goals_all.inc"
};

}  // namespace

std::span<const Goal> goals() {
    return kGoals;
}

std::optional<double> goalFor(std::string_view benchmark) {
    for (const Goal& g : kGoals)
        if (g.benchmark == benchmark) return g.ratio;
    return std::nullopt;
}

}  // namespace bench
