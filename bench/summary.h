// Results of the benchmark programs and the summary of a whole run: each
// benchmark's ratio to memcpy beside its goal (goals.h) and whether it is met.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// One measured run of a benchmark (one repetition).
struct Result {
    std::string name;
    double seconds = 0;           // real time per iteration
    std::optional<double> ratio;  // ratio_to_memcpy (or ratio_to_<library>), when reported
    std::optional<double> bytesPerSecond;
    std::string error;  // empty unless the benchmark failed
};

// What one program measured; rawOutput names the file with its own output.
struct ProgramResults {
    std::string program;
    std::string rawOutput;
    std::vector<Result> results;
};

// Results files: a line "#program<TAB>name", then one line per result:
// name, seconds, ratio, bytes per second (empty when not reported), error.
void writeResults(std::ostream& out, const std::string& program,
                  const std::vector<Result>& results);
// Reads a file written by writeResults; nullopt with *error set when the
// file cannot be read or a line is malformed.
std::optional<ProgramResults> readResults(std::istream& in, std::string* error);

enum class Verdict {
    met,
    metWithinNoise,
    notMetWithinNoise,
    notMet,
    noGoal,
    reference,
    noRatio,
    failed
};

// One benchmark of a program, its repetitions folded into their median.
struct Judged {
    std::string name;
    double seconds = 0;
    std::optional<double> ratio;
    std::optional<double> goal;
    std::optional<double> bytesPerSecond;
    Verdict verdict = Verdict::noGoal;
    std::string error;
};

// Benchmarks named memcpy/... copy the bytes that their neighbours are
// compared with, against the same reference: their distance from 1 is the
// noise of the run.
bool isReference(const std::string& name);

// Largest |ratio - 1| of the reference rows; nullopt when there are none.
std::optional<double> noiseOf(const std::vector<Result>& results);

// Folds repetitions and judges every benchmark against its goal: met when
// ratio <= goal, "within noise" when the ratio lies within a factor
// (1 + noise) of the goal.
std::vector<Judged> judge(const std::vector<Result>& results, double noise);

struct Totals {
    size_t benchmarks = 0, met = 0, notMet = 0, noGoal = 0, failed = 0;
    std::vector<std::string> missed;  // names whose goal is not met
};

// Prints the table of every program and the totals; returns the totals.
Totals printSummary(std::ostream& out, const std::vector<ProgramResults>& programs);

}  // namespace bench
