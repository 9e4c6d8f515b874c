/*
 * Imports files one after another on a worker thread while the component covers the interface. The
 * message thread steers the worker only through the atomic flags running and paused, plus notify
 * to wake it early. The result lists are filled by run without a lock, so they may be read only
 * once finished is set.
 */
#include "editor/ThreadedAudioFileLoader.h"

#include "library/LocalMediaFile.h"

ThreadedAudioFileLoader::ThreadedAudioFileLoader (juce::Array<juce::URL> files, bool convert, juce::File mediaFolder)
    : juce::Thread ("ThreadedAudioFileLoader"),
      urls (std::move (files)),
      convertFiles (convert),
      folder (std::move (mediaFolder))
{
    // A press on the label is a press on the overlay.
    label.setInterceptsMouseClicks (false, false);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setFont (juce::Font (22.0f));
    addAndMakeVisible (label);
}

ThreadedAudioFileLoader::~ThreadedAudioFileLoader()
{
    // The exit flag is set before the wake-up, and the join has no time limit, so run never
    // outlives the members it uses.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
}

void ThreadedAudioFileLoader::stop()
{
    // Cleared before paused: in the other order the worker could leave its pause with running
    // still true and begin another file. A file already in work is completed and counted.
    running = false;
    paused = false;
    notify();
}

void ThreadedAudioFileLoader::resume()
{
    paused = false;
    notify();
}

bool ThreadedAudioFileLoader::hitTest (int x, int y)
{
    return ! finished.load() && juce::Component::hitTest (x, y);
}

void ThreadedAudioFileLoader::mouseDown (const juce::MouseEvent&)
{
    if (! onClick || finished.load())
        return;

    // Paused before asking, so that an answer given at once is not undone.
    paused = true;
    onClick();
}

void ThreadedAudioFileLoader::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (overlayColour));
}

void ThreadedAudioFileLoader::resized()
{
    label.setBounds (getLocalBounds().withSizeKeepingCentre (getWidth(), labelHeight));
}

bool ThreadedAudioFileLoader::report (const juce::String& text, double progress)
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (now - lastReport >= progressIntervalMs)
    {
        lastReport = now;
        label.setTextAndProgress (text, progress);
    }
    // The answer is given even when the label update is skipped, so a conversion learns of the
    // exit at its next report.
    return ! threadShouldExit();
}

void ThreadedAudioFileLoader::run()
{
    using Kind = AudioFileImport::Outcome::Kind;
    const auto n = urls.size();

    for (int i = 0; i < n; ++i)
    {
        while (paused.load() && running.load() && ! threadShouldExit())
            wait (100);

        if (! running.load() || threadShouldExit())
            break;

        const auto file = localMediaFile (urls[i]);
        const auto name = file != juce::File() ? file.getFileName() : urls[i].toString (false);
        const auto text = "Adding: " + name + " (" + juce::String (i + 1) + "/" + juce::String (n) + ")";

        lastReport = 0.0; // each file shows at once
        // Progress spans the whole import: the second of four files starts at 0.25 and, half
        // converted, stands at 0.375.
        report (text, (double) i / (double) n);

        AudioFileImport::Outcome outcome;
        if (file == juce::File())
            outcome = { Kind::unreadable, {}, "not a local file" };
        else if (convertFiles)
            outcome = AudioFileImport::convertInto (file, folder, [&] (double fraction)
                                                    { return report (text, ((double) i + fraction) / (double) n); });
        else
            outcome = AudioFileImport::reference (file);

        // An abandoned file ends the loop and is listed neither as imported nor as failed.
        if (outcome.kind == Kind::abandoned)
            break;

        if (outcome.ok())
            imported.push_back (outcome.file);
        else
            failed.add (name + ": " + outcome.why);
    }

    label.setTextAndProgress ({}, 1.0);
    finished = true;

    // An import ended by stop() still reports its count; only a loader being destroyed stays
    // silent.
    if (! threadShouldExit())
        sendActionMessage ("ConversionDone=" + juce::String ((int) imported.size()));
}
