// tovrana_bench [filter]: runs every benchmark whose name contains the
// filter (all of them without one) and prints one figure per line.
#include "Bench.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace bench
{
// The vector is built on first use, so Registration objects in other source files can add to it
// during static initialisation, whatever order those files are initialised in.
std::vector<Benchmark>& registry()
{
    static std::vector<Benchmark> benchmarks;
    return benchmarks;
}

void report (const juce::String& name, double value, const juce::String& unit)
{
    std::printf ("%s %s %s\n", name.toRawUTF8(), juce::String (value, 6).toRawUTF8(), unit.toRawUTF8());
    // Flushed per line, so figures appear at once through a pipe and survive a later crash.
    std::fflush (stdout);
}

// Only the difference of two calls made on the same thread is meaningful.
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

double timeSeconds (const std::function<void()>& fn)
{
    const auto start = juce::Time::getHighResolutionTicks();
    fn();
    return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
}

double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    // For 1, 2, 3, 4 the index is 4 / 2 = 2, which gives 3.
    return values[values.size() / 2];
}

double maximum (const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element (values.begin(), values.end());
}

double percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    // The index is rounded down: 600 values at 0.99 give 593.01, so index 593. A fraction of 1
    // gives the largest value, and fractions outside 0 to 1 are clamped.
    const auto index = (size_t) juce::jlimit (0.0, (double) values.size() - 1.0, fraction * (double) (values.size() - 1));
    // A full sort is not needed: this puts at index the value that sorting would put there.
    std::nth_element (values.begin(), values.begin() + (std::ptrdiff_t) index, values.end());
    return values[index];
}
} // namespace bench

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce; // message manager for engine code that needs one

    const juce::String filter = argc > 1 ? juce::String (argv[1]) : juce::String();
    auto benchmarks = bench::registry();
    // Registration order across source files is not fixed; sorting a copy by name keeps the output
    // order stable.
    std::sort (benchmarks.begin(), benchmarks.end(),
               [] (const auto& a, const auto& b) { return juce::String (a.name) < juce::String (b.name); });

    int ran = 0;
    for (const auto& b : benchmarks)
    {
        if (filter.isNotEmpty() && ! juce::String (b.name).contains (filter))
            continue;
        b.run();
        ++ran;
    }

    // A filter that matches nothing ends with exit code 1, so a mistyped name does not pass for a
    // successful run.
    if (ran == 0)
    {
        std::fprintf (stderr, "no benchmark matches \"%s\"\n", filter.toRawUTF8());
        return 1;
    }
    return 0;
}
