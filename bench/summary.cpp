/*
 * Carries benchmark results through a tab-separated text form and turns them into the final table
 * with its verdicts. What writeResults puts out for one program, readResults parses back, refusing
 * the whole input at the first malformed line. printSummary takes the parsed programs, derives a
 * noise figure from their memcpy rows and hands both to judge, which merges repeated rows of one
 * name and compares them with the goal table. The verdicts decide the text of each row and the
 * totals returned.
 */
#include "summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <istream>
#include <map>
#include <ostream>
#include <sstream>

#include "goals.h"

namespace bench {

namespace {

std::string number(double v) {
    char buf[32];
    // Seventeen significant digits bring a double back unchanged when the text is parsed again.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        // For the last field tab is npos, and the huge count that results makes substr take the
        // rest of the line. Empty fields are kept, which is how an absent ratio or speed is told
        // from a missing column.
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

bool parseNumber(const std::string& text, double* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    // The whole text has to be consumed and the value finite, so "1.5x", "inf" and "nan" are all
    // refused.
    return end == text.c_str() + text.size() && std::isfinite(*value);
}

// Empty text is a valid absent value. Malformed text clears *ok, but good text leaves it as it
// was, so one flag can gather the outcome of several calls.
std::optional<double> optionalNumber(const std::string& text, bool* ok) {
    if (text.empty()) return std::nullopt;
    double v = 0;
    if (!parseNumber(text, &v)) *ok = false;
    return v;
}

// The list must not be empty, as the even branch would index before its start; judge checks this
// before each call. An even count gives the mean of the middle two: 1, 2, 4, 10 gives 3.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string duration(double seconds) {
    static const struct {
        double scale;
        const char* unit;
    } units[] = {{1, "s"}, {1e-3, "ms"}, {1e-6, "us"}, {1e-9, "ns"}};
    // Units run from large to small and the first that fits wins: 0.0025 s is below 1 s but not
    // below 1 ms, so it prints as "2.50 ms". The last unit takes whatever is left, zero included.
    for (const auto& u : units)
        if (seconds >= u.scale || u.scale == 1e-9) {
            char buf[32];
            const double v = seconds / u.scale;
            std::snprintf(buf, sizeof buf,
                          v < 10    ? "%.2f %s"
                          : v < 100 ? "%.1f %s"
                                    : "%.0f %s",
                          v, u.unit);
            return buf;
        }
    return {};
}

std::string ratioText(double r) {
    char buf[32];
    std::snprintf(buf, sizeof buf, r < 10 ? "%.2f" : r < 100 ? "%.1f" : "%.0f", r);
    return buf;
}

std::string goalText(double g) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", g);
    return buf;
}

std::string percent(double fraction) {
    char buf[32];
    // Rounded up, so that the noise shown is not smaller than the noise used: 0.031 prints as "4
    // %".
    std::snprintf(buf, sizeof buf, "%.0f %%", std::ceil(fraction * 100));
    return buf;
}

std::string verdictText(const Judged& j) {
    switch (j.verdict) {
        case Verdict::met:
            return "met";
        case Verdict::metWithinNoise:
            return "met (within noise)";
        case Verdict::notMetWithinNoise:
            return "not met (within noise)";
        case Verdict::notMet:
            return "NOT MET";
        case Verdict::noGoal:
            return "no goal";
        case Verdict::noRatio:
            return "no ratio reported";
        case Verdict::failed:
            return "FAILED: " + j.error;
        case Verdict::reference: {
            if (!j.bytesPerSecond) return "reference";
            char buf[64];
            std::snprintf(buf, sizeof buf, "reference, %.1f GB/s", *j.bytesPerSecond / 1e9);
            return buf;
        }
    }
    return {};
}

}  // namespace

void writeResults(std::ostream& out, const std::string& program,
                  const std::vector<Result>& results) {
    out << "#program\t" << program << '\n';
    for (const Result& r : results) {
        std::string error = r.error;
        // A tab or newline inside a message would split the row, and readResults would then refuse
        // it.
        std::replace_if(
            error.begin(), error.end(), [](char c) { return c == '\t' || c == '\n'; }, ' ');
        out << r.name << '\t' << number(r.seconds) << '\t' << (r.ratio ? number(*r.ratio) : "")
            << '\t' << (r.bytesPerSecond ? number(*r.bytesPerSecond) : "") << '\t' << error << '\n';
    }
}

std::optional<ProgramResults> readResults(std::istream& in, std::string* error) {
    ProgramResults p;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        const std::vector<std::string> f = splitTabs(line);
        if (lineNo == 1) {
            if (f.size() != 2 || f[0] != "#program" || f[1].empty()) {
                *error = "line 1: no program name";
                return std::nullopt;
            }
            p.program = f[1];
            continue;
        }
        // Exactly five fields, so even a blank line counts as malformed.
        bool ok = f.size() == 5 && !f[0].empty();
        Result r;
        if (ok) {
            r.name = f[0];
            // This assigns ok while the two calls after it can only clear it, so it has to come
            // first.
            ok = parseNumber(f[1], &r.seconds);
            r.ratio = optionalNumber(f[2], &ok);
            r.bytesPerSecond = optionalNumber(f[3], &ok);
            r.error = f[4];
        }
        if (!ok) {
            *error = "line " + std::to_string(lineNo) + ": malformed result";
            return std::nullopt;
        }
        p.results.push_back(std::move(r));
    }
    if (lineNo == 0) {
        *error = "empty file";
        return std::nullopt;
    }
    return p;
}

bool isReference(const std::string& name) {
    // Searching backwards from position 0 tests the prefix alone.
    return name.rfind("memcpy/", 0) == 0;
}

// The largest distance from 1 among the memcpy rows that ran without error: ratios of 0.97 and
// 1.05 give about 0.05. No value means that nothing was measured, which differs from a measured
// noise of 0.
std::optional<double> noiseOf(const std::vector<Result>& results) {
    std::optional<double> noise;
    for (const Result& r : results)
        if (isReference(r.name) && r.ratio && r.error.empty())
            noise = std::max(noise.value_or(0), std::abs(*r.ratio - 1));
    return noise;
}

std::vector<Judged> judge(const std::vector<Result>& results, double noise) {
    std::vector<Judged> out;
    // The map only groups the runs; out keeps the order in which names first appear. The pointers
    // refer into results, which stays unchanged throughout.
    std::map<std::string, std::vector<const Result*>> runs;
    for (const Result& r : results) {
        auto& list = runs[r.name];
        if (list.empty()) {
            out.emplace_back();
            out.back().name = r.name;
        }
        list.push_back(&r);
    }
    for (Judged& j : out) {
        std::vector<double> seconds, ratios, speeds;
        for (const Result* r : runs[j.name]) {
            // A failed run adds nothing to the medians, yet a single one makes the whole benchmark
            // failed, with the last message kept.
            if (!r->error.empty()) {
                j.error = r->error;
                continue;
            }
            seconds.push_back(r->seconds);
            if (r->ratio) ratios.push_back(*r->ratio);
            if (r->bytesPerSecond) speeds.push_back(*r->bytesPerSecond);
        }
        if (!seconds.empty()) j.seconds = median(seconds);
        if (!ratios.empty()) j.ratio = median(ratios);
        if (!speeds.empty()) j.bytesPerSecond = median(speeds);
        j.goal = goalFor(j.name);
        // The order of the tests matters: a failure outranks any ratio, and a memcpy row is not
        // held to a goal. With a goal of 3 and noise of 0.05, a ratio of 2.8 is met, 2.9 is met
        // within noise (2.9 * 1.05 = 3.045), 3.1 is not met within noise (below 3.15) and 3.2 is
        // not met.
        if (!j.error.empty())
            j.verdict = Verdict::failed;
        else if (isReference(j.name))
            j.verdict = Verdict::reference;
        else if (!j.ratio)
            j.verdict = Verdict::noRatio;
        else if (!j.goal)
            j.verdict = Verdict::noGoal;
        else if (*j.ratio <= *j.goal)
            j.verdict = *j.ratio * (1 + noise) > *j.goal ? Verdict::metWithinNoise : Verdict::met;
        else
            j.verdict =
                *j.ratio < *j.goal * (1 + noise) ? Verdict::notMetWithinNoise : Verdict::notMet;
    }
    return out;
}

Totals printSummary(std::ostream& out, const std::vector<ProgramResults>& programs) {
    // The noise of the whole run stands in for a program without memcpy rows.
    std::optional<double> runNoise;
    // Nine is the length of the heading "benchmark", the least the name column needs.
    size_t width = 9;
    for (const ProgramResults& p : programs) {
        // The largest noise of all programs has to be known before the first table is printed,
        // hence this separate pass.
        if (auto n = noiseOf(p.results)) runNoise = std::max(runNoise.value_or(0), *n);
        for (const Result& r : p.results) width = std::max(width, r.name.size());
    }
    out << "Summary: ratio = time of one call / time of a memcpy of the same bytes, measured\n"
           "right after it in the same run (1 = as fast as copying the bytes once; lower is\n"
           "faster); benchmarks named .../vs-<library> divide by that library's own time for\n"
           "the same work in the same run instead. A goal is met when the ratio is at most\n"
           "the goal.\n";
    Totals t;
    char line[512];
    for (const ProgramResults& p : programs) {
        const std::optional<double> own = noiseOf(p.results);
        const std::optional<double> noiseSeen = own ? own : runNoise;
        // With a noise of 0 the margins vanish and no verdict can be "within noise".
        const double noise = noiseSeen.value_or(0);
        out << '\n'
            << p.program << "   ("
            << (own         ? "noise " + percent(noise)
                : noiseSeen ? "noise of the run " + percent(noise)
                            : std::string("noise not measured"))
            << ", raw output " << p.rawOutput << ")\n";
        std::snprintf(line, sizeof line, "  %-*s %10s %8s %6s  %s\n", (int)width, "benchmark",
                      "time/call", "ratio", "goal", "verdict");
        out << line;
        for (const Judged& j : judge(p.results, noise)) {
            const std::string goal = j.goal ? goalText(*j.goal) : "-";
            // The temporary strings behind the c_str() calls live until the end of this full
            // expression, long enough for snprintf to copy them.
            std::snprintf(line, sizeof line, "  %-*s %10s %8s %6s  %s\n", (int)width,
                          j.name.c_str(), j.error.empty() ? duration(j.seconds).c_str() : "-",
                          j.ratio ? ratioText(*j.ratio).c_str() : "-", goal.c_str(),
                          verdictText(j).c_str());
            out << line;
            // Counts every row, references included, so it can exceed the sum of the other totals.
            ++t.benchmarks;
            switch (j.verdict) {
                case Verdict::met:
                case Verdict::metWithinNoise:
                    ++t.met;
                    break;
                case Verdict::notMet:
                case Verdict::notMetWithinNoise:
                    ++t.notMet;
                    // A near miss still counts as not met; only its label in the closing list
                    // tells it apart.
                    t.missed.push_back(j.verdict == Verdict::notMet ? j.name
                                                                    : j.name + " (within noise)");
                    break;
                case Verdict::failed:
                    ++t.failed;
                    break;
                case Verdict::noGoal:
                case Verdict::noRatio:
                    ++t.noGoal;
                    break;
                case Verdict::reference:
                    break;
            }
        }
    }
    out << "\nGoals: " << t.met << " met, " << t.notMet << " not met; " << t.noGoal
        << " benchmarks without a goal";
    if (t.failed) out << "; " << t.failed << " FAILED";
    out << ".\n";
    for (const std::string& name : t.missed) out << "  not met: " << name << '\n';
    out << "Noise: the memcpy rows time a memcpy against the same reference, so their distance\n"
           "from 1 shows how far two measurements of one thing differ in this run: "
        << (runNoise ? "up to " + percent(*runNoise) : std::string("no memcpy row ran"))
        << ".\n"
           "A ratio that close to its goal is marked \"within noise\". The reference is this\n"
           "machine's memcpy: ratios carry over to other machines only roughly.\n";
    return t;
}

}  // namespace bench
