#pragma once

#include "media/AudioFileImport.h"
#include "widgets/ClickableLabelWithProgressBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <vector>

/** The worker of an audio import and the overlay that covers the user
    interface while it runs: a dark layer with a progress label in its
    middle. Its thread walks the files in order, references each where it
    lies or converts it into the song's media folder, and ends with the
    action message "ConversionDone=" and the number of files that became
    tracks; the owner then reads importedFiles() and failures() and destroys
    the loader.

    A press anywhere on the overlay calls onClick (the owner's stop
    question) and pauses the import between files until resume() or stop().
    Once every file is done the overlay lets presses through to what lies
    beneath, though it stays until the owner takes "ConversionDone=": a
    busy message thread may take that later than a press the user made
    after the import's end, and there is nothing left to stop.
    The worker touches no library record: it only writes files.

    Destroying the loader stops its thread first: the file in work is
    abandoned (its partial file removed) and the thread joined. */
class ThreadedAudioFileLoader : public juce::Component,
                                private juce::Thread,
                                public juce::ActionBroadcaster
{
public:
    /** convert false references the files where they lie; true writes them
        into mediaFolder. */
    ThreadedAudioFileLoader (juce::Array<juce::URL> files, bool convert, juce::File mediaFolder);
    ~ThreadedAudioFileLoader() override;

    void start() { startThread(); }

    /** Called on the message thread by a press on the overlay. */
    std::function<void()> onClick;

    /** The answer to the stop question: stop() ends the import before the
        next file; resume() goes on. */
    void stop();
    void resume();

    bool isPaused() const noexcept { return paused.load(); }
    bool isFinished() const noexcept { return finished.load(); }

    /** Waits for the worker's end (it sends "ConversionDone=" last). */
    void waitUntilFinished() { waitForThreadToExit (-1); }

    /** Once finished: the files that became tracks, in the order given. */
    const std::vector<juce::File>& importedFiles() const noexcept { return imported; }

    /** Once finished: one line per file that did not, "name: why". */
    const juce::StringArray& failures() const noexcept { return failed; }

    ClickableLabelWithProgressBar& getLabel() noexcept { return label; }

    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr juce::uint32 overlayColour = 0xC0202020;
    static constexpr int labelHeight = 80;

    /** The label is updated at most this often while a file is converted. */
    static constexpr double progressIntervalMs = 50.0;

private:
    void run() override;

    /** false when the import must end now (the loader is going away). */
    bool report (const juce::String& text, double progress);

    const juce::Array<juce::URL> urls;
    const bool convertFiles;
    const juce::File folder;

    ClickableLabelWithProgressBar label { "ProgressBar", "Adding audio files..." };

    std::atomic<bool> running { true }, paused { false }, finished { false };
    std::vector<juce::File> imported;
    juce::StringArray failed;
    double lastReport = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThreadedAudioFileLoader)
};
