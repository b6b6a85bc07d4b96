// Speed goals of the benchmarks: for each benchmark that has one, the
// largest ratio_to_memcpy (or, for a .../vs-<library> benchmark, its
// ratio_to_<library>; see ratio.h) at which the goal is met. Every
// program's goals are in the one table of goals.cpp, keyed by the name the
// benchmark is registered under; a benchmark without an entry has no goal.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace bench {

struct Goal {
    std::string_view benchmark;
    double ratio;
};

std::span<const Goal> goals();

// The goal of a benchmark, if it has one.
std::optional<double> goalFor(std::string_view benchmark);

}  // namespace bench
