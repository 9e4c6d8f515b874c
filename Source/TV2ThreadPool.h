#pragma once

#include <juce_core/juce_core.h>

/** A juce::ThreadPool whose worker threads carry a name, and whose
    destruction waits for every running job to end, however long it takes.

    The framework's pool (JUCE 7) names its threads "Pool" and, when it is
    destroyed, gives running jobs five seconds and idle threads half a second
    before killing them. A killed job leaves whatever it was touching half
    done, so this pool first asks its jobs to stop and waits for them without
    a time limit; the framework's destructor then finds only idle threads.

    The threads start at construction and wait for jobs. Construct and
    destroy on the message thread; jobs may be added from any thread.
*/
class TV2ThreadPool : public juce::ThreadPool
{
public:
    TV2ThreadPool (const juce::String& threadName, int numThreads);
    ~TV2ThreadPool();

    const juce::String& getThreadName() const noexcept { return name; }

    /** The name as the operating system keeps it (Linux allows 15 bytes). */
    static juce::String systemThreadName (const juce::String& threadName);

private:
    void nameWorkerThreads();

    juce::String name;

    JUCE_DECLARE_NON_COPYABLE (TV2ThreadPool)
};
