// Prints the summary of a benchmark run from the results files of its
// programs (written with --results_out, see main.cpp); each program's raw
// output is taken to be beside its results file, FILE.tsv -> FILE.txt.
//
//   bench_summary RESULTS.tsv...       the table; exit 1 when a benchmark
//                                      failed, 2 when nothing was measured
//   bench_summary --check-goals NAMES  exit 1 unless every goal names one
//                                      of the benchmarks listed in NAMES
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "goals.h"
#include "summary.h"

namespace {

int checkGoals(const char* namesFile) {
    std::ifstream in(namesFile);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", namesFile);
        return 1;
    }
    std::set<std::string, std::less<>> names;
    for (std::string line; std::getline(in, line);) names.insert(line);
    int missing = 0;
    for (const bench::Goal& g : bench::goals()) {
        if (names.count(g.benchmark)) continue;
        std::fprintf(stderr, "goal for a benchmark that no program has: %.*s\n",
                     (int)g.benchmark.size(), g.benchmark.data());
        ++missing;
    }
    return missing ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--check-goals") == 0) return checkGoals(argv[2]);
    std::vector<bench::ProgramResults> programs;
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i]);
        std::string error;
        auto p = in ? bench::readResults(in, &error) : std::nullopt;
        if (!p) {
            std::fprintf(stderr, "%s: %s\n", argv[i], in ? error.c_str() : "cannot read");
            return 1;
        }
        if (p->results.empty()) continue;
        std::string raw = argv[i];
        if (raw.size() > 4 && raw.compare(raw.size() - 4, 4, ".tsv") == 0)
            raw.resize(raw.size() - 4);
        p->rawOutput = raw + ".txt";
        programs.push_back(std::move(*p));
    }
    if (programs.empty()) return 2;
    const bench::Totals t = bench::printSummary(std::cout, programs);
    return t.failed ? 1 : 0;
}
