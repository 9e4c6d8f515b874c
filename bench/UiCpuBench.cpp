#include "Bench.h"

#include <juce_core/juce_core.h>

// The CPU the whole program takes with its window shown, measured from
// outside by tools/ui_cpu.py: the real program under its own X display
// (Xvfb) and JACK dummy server, one song of eight stems loaded, the main
// page shown; 20 s with nothing playing, then 20 s with the eight stems
// playing. The figures are CPU seconds of all the program's threads per
// second, in percent of one core (from /proc): what the program itself
// does, which the machine's other work changes far less than wall-clock
// figures. Skipped (no figures) when a tool the script needs is missing.
//
// - ui_idle_cpu_percent, ui_playing_cpu_percent_8: the whole process;
// - ui_idle_message_thread_cpu_percent, ui_playing_message_thread_cpu_percent_8:
//   the message thread alone.
TOVRANA_BENCHMARK (ui_cpu)
{
    juce::ChildProcess script;
    const juce::StringArray command { "python3", TOVRANA_TOOLS_DIR "/ui_cpu.py", "--app", TOVRANA_APP_PATH };
    if (! script.start (command, juce::ChildProcess::wantStdOut))
        return;

    const auto output = script.readAllProcessOutput();
    if (script.getExitCode() != 0)
        return;

    for (const auto& line : juce::StringArray::fromLines (output))
    {
        const auto parts = juce::StringArray::fromTokens (line, " ", "");
        if (parts.size() == 3 && parts[0].startsWith ("ui_"))
            bench::report (parts[0], parts[1].getDoubleValue(), parts[2]);
    }
}
