#pragma once

// The benchmark registry of tovrana_bench. Each benchmark registers itself
// with a stable name and reports figures as "<name> <value> <unit>" lines.

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace bench
{
/** Prints one figure line. */
void report (const juce::String& name, double value, const juce::String& unit);

/** CPU time of the calling thread in seconds: what the work costs,
    without the time the thread waits while other programs run. */
double threadCpuSeconds();

/** Seconds taken by fn (wall clock, high resolution). */
double timeSeconds (const std::function<void()>& fn);

/** CPU seconds used so far by every thread of the process (also threads
    that have ended). On a machine shared with other work this stays near
    what an idle machine gives, where the wall clock does not. */
double processCpuSeconds();

/** The middle value (the upper one of the two middle values of an even count). */
double median (std::vector<double> values);

/** The largest value. */
double maximum (const std::vector<double>& values);

/** The value below which the given fraction of values lies (0 for none). */
double percentile (std::vector<double> values, double fraction);

struct Benchmark
{
    const char* name;
    std::function<void()> run;
};

std::vector<Benchmark>& registry();

struct Registration
{
    Registration (const char* name, std::function<void()> run) { registry().push_back ({ name, std::move (run) }); }
};
} // namespace bench

#define TOVRANA_BENCHMARK_CAT2(a, b) a##b
#define TOVRANA_BENCHMARK_CAT(a, b) TOVRANA_BENCHMARK_CAT2 (a, b)

/** Defines and registers a benchmark: TOVRANA_BENCHMARK (library_records) { ... } */
#define TOVRANA_BENCHMARK(benchName)                                                             \
    static void TOVRANA_BENCHMARK_CAT (benchBody_, benchName)();                                 \
    static const bench::Registration TOVRANA_BENCHMARK_CAT (benchRegistration_, benchName) {     \
        #benchName, &TOVRANA_BENCHMARK_CAT (benchBody_, benchName)                               \
    };                                                                                           \
    static void TOVRANA_BENCHMARK_CAT (benchBody_, benchName)()
