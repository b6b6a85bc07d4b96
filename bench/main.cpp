// Main of every benchmark program: Google Benchmark's own flags and output,
// plus --results_out=FILE, which writes what was measured for the summary
// (summary.h). Exits with 2 when the filter matches no benchmark of the
// program, 1 when a benchmark failed or FILE cannot be written.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "summary.h"

namespace {

constexpr int kNoMatch = 2;

// Passes every report on to the usual display and keeps the measurements.
class Collector : public benchmark::BenchmarkReporter {
  public:
    explicit Collector(benchmark::BenchmarkReporter* display) : display_(display) {}

    bool ReportContext(const Context& context) override { return display_->ReportContext(context); }

    void ReportRuns(const std::vector<Run>& runs) override {
        // Single runs when they are shown, else the median of the repetitions.
        bool single = false;
        for (const Run& r : runs) single = single || r.run_type == Run::RT_Iteration;
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration ? !single : single || r.aggregate_name != "median")
                continue;
            bench::Result res;
            res.name = r.run_name.str();
            res.seconds = r.GetAdjustedRealTime() / unitsPerSecond(r.time_unit);
            // A benchmark .../vs-<reference> is judged by ratio_to_<reference>
            // (it may report ratio_to_memcpy as well), any other by its ratio
            // to memcpy, else by the one ratio it reports.
            const size_t vs = res.name.rfind("/vs-");
            const std::string own = vs == std::string::npos ? std::string("ratio_to_memcpy")
                                                            : "ratio_to_" + res.name.substr(vs + 4);
            if (auto c = r.counters.find(own); c != r.counters.end()) {
                res.ratio = c->second.value;
            } else {
                for (const auto& [name, counter] : r.counters)
                    if (name.rfind("ratio_to_", 0) == 0) res.ratio = counter.value;
            }
            if (auto c = r.counters.find("bytes_per_second"); c != r.counters.end())
                res.bytesPerSecond = c->second.value;
            if (r.error_occurred) {
                res.error = r.error_message.empty() ? "failed" : r.error_message;
                failed_ = true;
            }
            results_.push_back(std::move(res));
        }
        display_->ReportRuns(runs);
    }

    void Finalize() override { display_->Finalize(); }

    const std::vector<bench::Result>& results() const { return results_; }
    bool failed() const { return failed_; }

  private:
    static double unitsPerSecond(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kNanosecond:
                return 1e9;
            case benchmark::kMicrosecond:
                return 1e6;
            case benchmark::kMillisecond:
                return 1e3;
            default:
                return 1;
        }
    }

    std::unique_ptr<benchmark::BenchmarkReporter> display_;
    std::vector<bench::Result> results_;
    bool failed_ = false;
};

std::string baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

int main(int argc, char** argv) {
    static constexpr char kResultsFlag[] = "--results_out=";
    std::string resultsPath;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kResultsFlag, sizeof kResultsFlag - 1) == 0)
            resultsPath = argv[i] + sizeof kResultsFlag - 1;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Collector collector(benchmark::CreateDefaultDisplayReporter());
    const size_t matched = benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    if (!resultsPath.empty()) {
        std::ofstream out(resultsPath);
        bench::writeResults(out, baseName(argv[0]), collector.results());
        out.close();
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", resultsPath.c_str());
            return 1;
        }
    }
    if (matched == 0) return kNoMatch;
    return collector.failed() ? 1 : 0;
}
