/*
 * Checks the benchmark results code without running a benchmark: rows made in memory go through
 * the results file format, the noise estimate, the judging against goals and the printed summary.
 * Expected verdicts are built as multiples of a goal looked up at run time, so they hold when the
 * number in the goal table changes. The tests share the name kWithGoal and two small helpers, keep
 * no other common state and can run in any order.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "goals.h"
#include "summary.h"

namespace {

using bench::Result;
using bench::Verdict;

// A benchmark with a goal, and the goal.
constexpr char kWithGoal[] = "rop/bilevel/copy/dst+0bits";
// value() throws when the table has no goal of that name, so a renamed benchmark fails the tests
// that use it instead of being compared with a made-up number.
double goal() {
    return bench::goalFor(kWithGoal).value();
}

// The time is finite and fixed because readResults refuses a row without one; bytesPerSecond stays
// unset, and a non-empty error makes the row a failed repetition.
Result result(std::string name, std::optional<double> ratio, std::string error = {}) {
    Result r;
    r.name = std::move(name);
    r.seconds = 1e-3;
    r.ratio = ratio;
    r.error = std::move(error);
    return r;
}

TEST(Goals, AreUniqueAndPositive) {
    std::set<std::string_view> seen;
    for (const bench::Goal& g : bench::goals()) {
        EXPECT_TRUE(seen.insert(g.benchmark).second) << g.benchmark;
        EXPECT_GT(g.ratio, 0) << g.benchmark;
    }
    // A goal belongs to a full name: this one is kWithGoal without its last part and must find
    // nothing.
    EXPECT_FALSE(bench::goalFor("rop/bilevel/copy").has_value());
}

TEST(Results, RoundTrip) {
    Result full = result("a/b", 1.25);
    full.seconds = 3.5e-7;
    full.bytesPerSecond = 2.5e10;
    // Tab and newline separate fields and rows, so inside an error text they must not reach the
    // file; both come back as spaces, hence the trailing one in "setup failed ".
    const std::vector<Result> written = {full, result("c", std::nullopt, "setup\tfailed\n")};
    std::stringstream file;
    bench::writeResults(file, "bench_x", written);
    std::string error;
    auto read = bench::readResults(file, &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->program, "bench_x");
    ASSERT_EQ(read->results.size(), 2u);
    EXPECT_EQ(read->results[0].name, "a/b");
    // Compared exactly, so the writer must print enough digits for the same double to be read
    // back.
    EXPECT_EQ(read->results[0].seconds, 3.5e-7);
    EXPECT_EQ(read->results[0].ratio, 1.25);
    EXPECT_EQ(read->results[0].bytesPerSecond, 2.5e10);
    EXPECT_EQ(read->results[1].ratio, std::nullopt);
    EXPECT_EQ(read->results[1].bytesPerSecond, std::nullopt);
    EXPECT_EQ(read->results[1].error, "setup failed ");
}

TEST(Results, MalformedFilesAreRefused) {
    // Each text breaks one rule. A whole row has five fields and so four tabs, even when the last
    // fields are empty; the "field short" row has three.
    const char* files[] = {
        "",                              // empty
        "a\t1\t\t\t\n",                  // no program line
        "#program\t\n",                  // no program name
        "#program\tp\na\t1\t\t\n",       // a field short
        "#program\tp\na\tfast\t\t\t\n",  // time not a number
        "#program\tp\na\t1\t2x\t\t\n",   // ratio not a number
        "#program\tp\n\t1\t\t\t\n",      // no name
        "#program\tp\na\tnan\t\t\t\n",   // time not finite
    };
    for (const char* text : files) {
        std::istringstream in(text);
        std::string error;
        EXPECT_FALSE(bench::readResults(in, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(Summary, Verdicts) {
    // With noise 0.1 the band around the goal runs from g / 1.1, about 0.91 g, to 1.1 g. So 0.95 g
    // and 1.05 g fall inside it on either side, 0.5 g and 1.2 g outside, and a ratio equal to the
    // goal counts as met. An error outranks a good ratio.
    const double g = goal(), noise = 0.1;
    const struct {
        Result r;
        Verdict verdict;
    } cases[] = {
        {result(kWithGoal, g * 0.5), Verdict::met},
        {result(kWithGoal, g), Verdict::metWithinNoise},
        {result(kWithGoal, g * 0.95), Verdict::metWithinNoise},
        {result(kWithGoal, g * 1.05), Verdict::notMetWithinNoise},
        {result(kWithGoal, g * 1.2), Verdict::notMet},
        {result(kWithGoal, std::nullopt), Verdict::noRatio},
        {result(kWithGoal, g * 0.5, "setup failed"), Verdict::failed},
        {result("no/such/goal", 1.0), Verdict::noGoal},
        {result("memcpy/page", 1.3), Verdict::reference},
    };
    for (const auto& c : cases) {
        const auto judged = bench::judge({c.r}, noise);
        ASSERT_EQ(judged.size(), 1u);
        EXPECT_EQ(judged[0].verdict, c.verdict) << c.r.name << " " << c.r.ratio.value_or(-1);
    }
}

TEST(Summary, RepetitionsFoldIntoTheirMedianInFirstSeenOrder) {
    // The median of 1, 5, 2 is 2; of the two good runs of "a", 9 and 7, it is their mean, 8. The
    // failed run's 0 must stay out, else the median would be 7, yet one failure marks the whole
    // benchmark failed.
    const auto judged = bench::judge({result("b", 1), result("a", 9), result("b", 5),
                                      result("b", 2), result("a", 7), result("a", 0, "failed")},
                                     0);
    ASSERT_EQ(judged.size(), 2u);
    EXPECT_EQ(judged[0].name, "b");
    EXPECT_EQ(judged[0].ratio, 2);
    EXPECT_EQ(judged[1].name, "a");
    EXPECT_EQ(judged[1].ratio, 8);
    EXPECT_EQ(judged[1].verdict, Verdict::failed);
}

TEST(Summary, NoiseComesFromTheMemcpyRowsOnly) {
    EXPECT_EQ(bench::noiseOf({result("rop/x", 3)}), std::nullopt);
    // The distances from 1 are 0.05 and 0.2, and the larger counts. The failed memcpy row would
    // give 4 and the rop row 2 if they were not left out.
    const auto noise = bench::noiseOf({result("memcpy/a", 1.05), result("memcpy/b", 0.8),
                                       result("rop/x", 3), result("memcpy/c", 5, "failed")});
    ASSERT_TRUE(noise);
    EXPECT_NEAR(*noise, 0.2, 1e-12);
}

TEST(Summary, TotalsNameTheMissedGoalsAndTheRawOutput) {
    bench::ProgramResults p{
        "bench_x",
        "out/bench_x.txt",
        {result("memcpy/page", 1.0), result(kWithGoal, goal() * 3), result("other", 2)}};
    std::ostringstream out;
    const bench::Totals t = bench::printSummary(out, {p});
    // The reference row counts as a benchmark but neither as met, missed nor without a goal, so
    // the counts below do not add up to 3.
    EXPECT_EQ(t.benchmarks, 3u);
    EXPECT_EQ(t.met, 0u);
    EXPECT_EQ(t.notMet, 1u);
    EXPECT_EQ(t.noGoal, 1u);
    EXPECT_EQ(t.missed, std::vector<std::string>{kWithGoal});
    EXPECT_NE(out.str().find("out/bench_x.txt"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("NOT MET"), std::string::npos) << out.str();
}

}  // namespace
