#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Keeps to one running instance of the program per data folder, because two
    instances would overwrite each other's library and options.

    The first instance holds an exclusive lock on a file in the data folder
    for as long as it runs (the system releases it when the process ends, also
    after a crash). A later instance finds the lock taken, asks the holder to
    come to the front (a SIGUSR1 to the process that the system names as the
    lock's owner) and leaves. The holder's handler only sets a flag; a timer
    on the message thread calls onComeForward.

    One object per process, made on the message thread before anything reads
    the data folder; the lock and the signal handler go with it.
*/
class SingleInstanceLock final : private juce::Timer
{
public:
    SingleInstanceLock (const juce::File& dataFolder, std::function<void()> onComeForward);
    ~SingleInstanceLock() override;

    /** True when another process holds the folder's lock. When the lock file
        cannot be made at all, nothing can be told and this is false. */
    bool isHeldElsewhere() const noexcept { return heldElsewhere; }

    /** Asks the process that holds the lock to come to the front. Returns
        whether a request was sent. */
    bool askHolderToComeForward() const;

    static constexpr auto lockFileName = "Tovrana2.lock";

private:
    void timerCallback() override;

    std::function<void()> comeForward;
    int fd = -1;
    bool heldElsewhere = false;
    bool handlerInstalled = false;

    JUCE_DECLARE_NON_COPYABLE (SingleInstanceLock)
};
