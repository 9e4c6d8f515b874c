#pragma once

#include "library/UnusedMedia.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

class TV2EngineControl;
class VrnDialogWindow;

/** The set-list menu's "Cleanup unused files": finds the files below the
    media root ("Tovrana2" in the import folder) that no track, MIDI file or
    video of the library names, tells the user how many and how large, and on
    confirmation moves them to the trash and deletes the folders left empty,
    then reports what was moved and what could not be.

    The library is read only on the message thread, into a snapshot of the
    media references; the listing and the removal run on a worker this
    object owns (and joins when it goes), behind the wait dialog. The
    references are taken again when the user confirms, so a file named by
    the library since the listing is kept. Owned by the set-list page;
    message thread only. */
class UnusedMediaCleanup
{
public:
    UnusedMediaCleanup (TV2EngineControl& engine, VrnDialogWindow& dialog);
    ~UnusedMediaCleanup();

    /** Starts a run (after the caller's check for unsaved songs); nothing
        while a run's worker is busy. */
    void StartGarbageCollector();

    /** The media root and every local media file the library names now. */
    UnusedMedia::Snapshot takeSnapshot() const;

    /** The texts of the run's messages. */
    static juce::String confirmationText (int count, juce::int64 bytes);
    static juce::String reportText (const UnusedMedia::Removal& removal);

    /** A worker is listing or removing. */
    bool isBusy() const noexcept { return busy.load(); }

    /** Told on the message thread when a run has ended (for tests). */
    std::function<void()> onFinished;

private:
    class Worker;

    void listingDone (UnusedMedia::Candidates candidates);
    void removeConfirmed (UnusedMedia::Candidates candidates);
    void removalDone (UnusedMedia::Removal removal);
    void finish();

    TV2EngineControl& engine;
    VrnDialogWindow& dialog;
    std::unique_ptr<Worker> worker;
    std::atomic<bool> busy { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (UnusedMediaCleanup)
    JUCE_DECLARE_NON_COPYABLE (UnusedMediaCleanup)
};
