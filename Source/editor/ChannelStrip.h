#pragma once

#include "ui/ComponentWithXMLContent.h"
#include "dsp/TVStripChain.h"
#include "dsp/TVStripStreamer.h"
#include "library/TV2DataSets.h"
#include "widgets/VrnTouchVisualEqualizer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>

/** The mixer strip of one audio track of the current song: the track's audio
    source (its file streamed from disk, TVStripStreamer), its signal chain
    (TVStripChain) and its control strip on the mixer page.

    The mixer page builds one per track for the processor's sample rate and
    block size, hands it to the processor, which owns it and renders it on the
    audio thread: sample by sample through Process(), or a block at a time as
    a job of the strip thread pool (runJob() into blockBuffer).

    Threads: construction, destruction, Update(), setRunning() and the
    component's own calls on the message thread; setSamplePositionInSeconds()
    on the message thread or a seek worker, while the engine does not render
    the strip; Process() and runJob() on the audio thread or a strip-pool
    thread, never two at once, without locks or allocation.
*/
class TVChannelStrip : public juce::Component,
                       public juce::Timer,
                       public juce::ThreadPoolJob
{
public:
    /** Builds the strip for the track (not owned; it outlives the strip) and
        opens its file: a local file only, anything else counts as missing.
        Writes the run-time file facts of the track. Message thread. */
    TVChannelStrip (TV2DataSets::TrackStructure* track, float sampleRate, int samplesPerBlock);

    /** Stops the streaming and waits for the streaming thread to end. */
    ~TVChannelStrip() override;

    //==============================================================================
    /** Renders the block size set by setNumSamplesForJob() into blockBuffer
        (left, right, send A, send B). */
    JobStatus runJob() override;

    /** The number of samples the next runJob() renders: the device's block,
        limited to the block size the strip was built for. */
    void setNumSamplesForJob (int numSamples) noexcept;

    /** Renders numSamples (limited to the prepared block size) into
        blockBuffer; what runJob() does. */
    void renderBlock (int numSamples) noexcept;

    /** The strip's next output frame: the source frame (silence while the
        strip does not run) through the signal chain. Leaves sendAOut,
        sendBOut and currentLevel set. */
    void Process (float& left, float& right) noexcept
    {
        streamer.readFrame (left, right);
        chain.process (left, right);
    }

    //==============================================================================
    /** Starts (true) or stops (false) the strip with the transport and
        returns whether it ran. Starting makes sure its streaming thread
        runs; stopping resets the processing state, and the streaming thread
        then ends by itself. Strips without a file do nothing. */
    bool setRunning (bool shouldRun);

    bool isRunning() const noexcept { return streamer.isRunning(); }

    /** Moves playback to a song position in seconds (nothing without a file). */
    void setSamplePositionInSeconds (double seconds) { streamer.setSamplePositionInSeconds (seconds); }

    /** Clears envelopes, band states and the fader's smoothing: the strip fades
        in from silence when it plays again. */
    void resetProcessingState() noexcept { chain.resetProcessingState(); }

    /** Pushes the track record into the signal chain and the strip's
        controls (without notifications); index >= 0 also sets stripIndex.
        Message thread. */
    void Update (int index);

    /** Left and right gains of the pan. */
    std::pair<float, float> getPanGains() const noexcept
    {
        return { chain.panLeft.load (std::memory_order_relaxed), chain.panRight.load (std::memory_order_relaxed) };
    }

    //==============================================================================
    void timerCallback() override;

    //==============================================================================
    TV2DataSets::TrackStructure* const track;
    int stripIndex = 0;
    bool isSelected = false;
    juce::ComponentAnimator animator;
    bool dragMode = false;

    /** Held by the audio thread while it adds the strip into the track's
        subgroups, and by whoever replaces the track's OutputSubGroup list. */
    juce::SpinLock groupLock;

    std::function<void (int trackId, const juce::String& command)> onStripCommand;
    std::function<void (TVChannelStrip*)> onDragMove, onDragEnd;

    /** One rendered block: left, right, send A, send B. */
    juce::AudioBuffer<float> blockBuffer;

    /** The strip's controls ("ChannelStrip.xml"), and, only when the track's
        file cannot be opened, the missing-file strip laid over them
        ("ChannelStripNoFile.xml"). */
    std::unique_ptr<ComponentWithXMLContent> content;
    std::unique_ptr<ComponentWithXMLContent> noFileContent;

    const float sampleRate;
    const int samplesPerBlock;

    /** The audio source and the signal chain. */
    TVStripStreamer streamer;
    TVStripChain chain;

    // The chain's parts under the strip's names.
    VRD1_DSP& dynamics;
    FaderGain& fader;
    LevelFollower& meter;
    const float& sendAOut;
    const float& sendBOut;
    const std::atomic<float>& currentLevel;

    /** The touch editor of the chain's equaliser bands, shown by the mixer
        page in the track-edit panel. */
    std::unique_ptr<VrnTouchVisualEqualizer> equalizer;

    /** A reader was created for the track's file. */
    bool fileLoaded = false;

    juce::ComponentDragger dragger;
    float wigglePhase = 0.0f, wiggleStep = 0.1f;

    /** The level meter "vu" of content (not owned), set from currentLevel by
        the display refresh. */
    juce::Component* levelWidget = nullptr;

    /** Value read-out shown over a touched control. */
    std::unique_ptr<juce::BubbleMessageComponent> valueBubble;
    juce::Rectangle<int> bubbleTarget;

private:
    std::unique_ptr<ComponentWithXMLContent> addInterface (const juce::String& documentFile);
    void buildContent();
    void buildNoFileContent();
    void missingFileCommand (const juce::String& id);

    std::atomic<int> jobNumSamples;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TVChannelStrip)
};
