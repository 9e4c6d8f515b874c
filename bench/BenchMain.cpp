// tovrana_bench [filter]: runs every benchmark whose name contains the
// filter (all of them without one) and prints one figure per line.
#include "Bench.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace bench
{
std::vector<Benchmark>& registry()
{
    static std::vector<Benchmark> benchmarks;
    return benchmarks;
}

void report (const juce::String& name, double value, const juce::String& unit)
{
    std::printf ("%s %s %s\n", name.toRawUTF8(), juce::String (value, 6).toRawUTF8(), unit.toRawUTF8());
    std::fflush (stdout);
}

double timeSeconds (const std::function<void()>& fn)
{
    const auto start = juce::Time::getHighResolutionTicks();
    fn();
    return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
}

namespace
{
double clockSeconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}
} // namespace

double processCpuSeconds()
{
    return clockSeconds (CLOCK_PROCESS_CPUTIME_ID);
}

double threadCpuSeconds()
{
    return clockSeconds (CLOCK_THREAD_CPUTIME_ID);
}
} // namespace bench

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce; // message manager for engine code that needs one

    const juce::String filter = argc > 1 ? juce::String (argv[1]) : juce::String();
    auto benchmarks = bench::registry();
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

    if (ran == 0)
    {
        std::fprintf (stderr, "no benchmark matches \"%s\"\n", filter.toRawUTF8());
        return 1;
    }
    return 0;
}
