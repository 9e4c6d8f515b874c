#include "PluginProcessor.h"

#include "engine/ChannelStripCore.h"
#include "engine/SubGroupCore.h"
#include "TVMarkerSchedule.h"
#include "media/TV2VideoPlayer.h"
#include "online/VrnNotificationSystem.h"
#include "platform/CrashLog.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace TV2DataSets;

namespace
{
/** The C library's atoi, without its undefined behaviour on overflow:
    leading blanks, an optional sign and digits; 0 when there are none. */
int atoiValue (const juce::String& text)
{
    const auto value = std::strtol (text.toRawUTF8(), nullptr, 10);
    return (int) juce::jlimit ((long) INT_MIN, (long) INT_MAX, value);
}

void* intResult (int value) noexcept
{
    return reinterpret_cast<void*> (static_cast<std::intptr_t> (value));
}
} // namespace

//==============================================================================
juce::File PluginProjectAudioProcessor::defaultDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Varnook Sonics")
        .getChildFile ("Tovrana2");
}

/*  Start-up. The thread pools are members and already run when the body
    starts; the steps below follow in start-up order. */
PluginProjectAudioProcessor::PluginProjectAudioProcessor (std::unique_ptr<MidiOutputDevices> midiOutputDevices)
    : juce::AudioProcessor (BusesProperties().withOutput ("TV2", juce::AudioChannelSet::discreteChannels (numOutputChannels), true)),
      messageQueue ([this] (const juce::String& message) { deliverQueuedMessage (message); })
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A fatal signal leaves "CrashLog.txt" in the data folder: only in the
    // application, never in a host that has crash handling of its own.
    if (juce::JUCEApplicationBase::isStandaloneApp())
        CrashLog::install (defaultDataFolder());

    onProcessorQuery = [this] (const juce::String& command) { return answerQuery (command); };
    onNewVersionNotice = [this] (const juce::String& text) { sendMessageToEditor ("NewUpdateAvailable=" + text); };

    // Data folder, import folder, and the options file, written at once so
    // that the folder and the file exist after the first start.
    const auto dataFolderFile = defaultDataFolder();
    dataFolder = dataFolderFile.getFullPathName() + juce::File::getSeparatorString();
    importFolder = juce::URL (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    globalOptions = std::make_unique<TV2GlobalOptions> (dataFolderFile);

    videoPlayer = std::make_unique<TV2VideoPlayer>();
    videoPlayer->setAudioClock ({ [this] { return outputClock.getHeard(); },
                                  [this] (const std::function<void()>& readPosition)
                                  { return playPositionLeadAround (readPosition); } });

    // The MIDI-file player: its clock runs inside processBlock, under the
    // callback lock; it follows the song's tempo, never the file's.
    midiFilePlayer = std::make_unique<VrnMidiFilePlayer> (getCallbackLock());
    midiFilePlayer->followTempoEvents = false;
    midiFilePlayer->looping = false;
    midiFilePlayer->endTick = 0;
    midiFilePlayer->onMidiOut = [this] (const juce::uint8* data, int size) { sendMidiFileEvent (data, size); };
    midiFilePlayer->onAllNotesOff = [this] { allMidiFileNotesOff(); };

    // The General MIDI SoundFont, rewritten from the embedded one at every
    // start; its synthesiser's reverb follows the level option.
    writeSoundFontFile();
    globalOptions->onSynthReverbGain = [this] (float)
    {
        if (gmReverb != nullptr)
            gmReverb->setLevel (gmSynthReverbLevel().load (std::memory_order_relaxed));
    };

    // The metronome plays with the click options as the store holds them.
    metronome = std::make_unique<VrnSimpleMetronome> (globalOptions->getMirrors().click);
    metronome->setCountInBars (0);
    metronome->onCountInEnd = [this] { handleCountInEnd(); };

    // The eight subgroups, each on its own built-in record.
    markerSchedule = std::make_unique<TVMarkerSchedule>();
    for (int i = 0; i < numSubGroups; ++i)
        groups.add (std::make_unique<TVSubGroupCore> (i));

    // Options as they are on disk now, applied to the engine.
    globalOptions->reload();
    applyImportFolderOption();
    globalOptions->applyEngineOptions();

    presets = std::make_unique<VrnSubPresets> (dataFolderFile);
    for (const auto* bank : { VrnSubPresets::dynamicsFile, VrnSubPresets::equaliserFile,
                              VrnSubPresets::delayFile, VrnSubPresets::reverbFile })
        presets->InstallFactoryBank (bank);

    // The library, with the last selection; its load ends with "Update".
    fileManager = std::make_unique<TV2FileManager> (&setLists, dataFolderFile, onProcessorQuery);
    fileManager->LoadLibrary();

    // The default map, replaced by the map file when there is one.
    midiMapManager = std::make_unique<TV2MidiMapManager> (
        dataFolderFile, [this] (const juce::String& id, float value) { applyMidiMapAction (id, value); });

    notificationSystem = std::make_unique<VrnNotificationSystem> (
        dataFolderFile, GetGlobalOption (VrnNotificationSystem::serviceAddressOption, {}));
    notificationSystem->onUnreadCount = [this] (int count)
    {
        if (count > 0)
            sendMessageToEditor ("ShowNotifications");
    };
    notificationSystem->onNewVersion = [this] (const juce::String& versionAndLink)
    {
        if (onNewVersionNotice)
            onNewVersionNotice (versionAndLink);
    };

    // The MIDI output ports, each reopened on the device it had last time.
    midiOutputs = std::make_unique<MultiMidiOut> (midiOutputDevices != nullptr ? std::move (midiOutputDevices)
                                                                                : makeSystemMidiOutputDevices());
    for (int port = 0; port < MultiMidiOut::numPorts; ++port)
        midiOutputs->restorePort (port, GetGlobalOption (TV2OptionKeys::midiOutput (port), {}));

    // Ready for a default device; the device's own preparation clears the flag.
    prepareToPlay (44100.0, 256);
    isLoading.exchange (true);
}

/*  Shut-down. The editor is gone already. After these steps the members go
    in declaration order, the thread pools first. */
PluginProjectAudioProcessor::~PluginProjectAudioProcessor()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A slow seek ends its pass first: the strips it moves go with the members.
    backgroundSeek.cancelAndWait();
    endSlowSeek();
    Transport (false);

    // The last save, then every save still waiting is written before the
    // program goes on quitting.
    if (fileManager != nullptr)
    {
        if (autoSaveOnExit().load())
            fileManager->SaveAll();
        else
            fileManager->SaveSection (1, 0, {});
        fileManager->waitForPendingSaves();
    }

    // Each port's device, also one that is absent now, for the next start.
    for (int port = 0; port < MultiMidiOut::numPorts; ++port)
        SetGlobalOption (TV2OptionKeys::midiOutput (port), midiOutputs->getPort (port).identifier);

    globalOptions->saveIfNeeded();
}

//==============================================================================
void PluginProjectAudioProcessor::applyImportFolderOption()
{
    const auto text = GetGlobalOption (TV2OptionKeys::AudioFileImportDirectory, {});
    if (text.isEmpty())
        return;

    const juce::URL url (text);
    if (url.isLocalFile() && url.getLocalFile().exists())
        importFolder = url;
}

/*  Called while no block runs, before the first block at new settings. The
    SoundFont synthesiser with its buffers, reverb and chorus, the metronome's
    timing, the MIDI-file clock, the analyzer, the delay and the reverb are
    rebuilt here in this order as they are built. The channel strips stay:
    the editor rebuilds them on "UpdateUI", and until then the engine renders
    none that was built for other settings. */
void PluginProjectAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    playing = false;
    setRateAndBufferSizeDetails (sampleRate, samplesPerBlock);
    positionRate.store (sampleRate);

    const auto rate = (float) sampleRate;
    const auto samples = juce::jmax (0, samplesPerBlock);

    prepareSynth (sampleRate, samplesPerBlock);

    selectedTrackFollowers = { LevelFollower (rate), LevelFollower (rate) };
    sendSums.setSize (2, samples);
    selectedTrackTap.setSize (1, samples);
    clickBlock.setSize (1, samples);
    blockPositions.allocate ((size_t) juce::jmax (1, samples), true);
    blockJumps.allocate ((size_t) juce::jmax (1, samples), true);
    numBlockJumps = 0;

    metronome->prepare (sampleRate);
    analyzer.prepare (sampleRate);

    // The effects start again, with their construction settings and empty
    // lines; the song's settings are applied again when the pages are rebuilt.
    delayFx = std::make_unique<TV2DelayFx> (rate);
    reverbFx = std::make_unique<CVrnReverb> (rate);
    delayGate = TailGate (sampleRate, delayMemorySeconds);
    reverbGate = TailGate (sampleRate, reverbMemorySeconds);
    synthEffectsGate = TailGate (sampleRate, reverbMemorySeconds);
    effectBuffers.setSize (numEffectBuffers, samples);

    const auto phaseVocoderPitch = GetGlobalOption (TV2OptionKeys::PitchShiftQuality, {}) == "1";
    for (auto* group : groups)
    {
        group->bus.vocoderGrid = group->index; // neighbours take their frames in different blocks
        group->prepare (rate, samples, phaseVocoderPitch);
    }

    preparedRate = rate;
    preparedBlockSize = samples;

    // The MIDI-file clock takes the rate and stops with the transport; it
    // waits at the play position for the next start.
    if (midiFilePlayer != nullptr)
    {
        midiFilePlayer->prepare (sampleRate);
        if (midiFilePlayer->isPlaying())
            midiFilePlayer->Stop();
        if (sampleRate > 0.0)
            positionMidiFile (playPosition.load() / sampleRate);
    }

    isLoading.store (false);

    if (getDeviceOutputCount)
    {
        const auto outputs = getDeviceOutputCount();
        if (outputs > 0)
            numDeviceOutputs.store (outputs);
    }

    sendMessageToEditor ("AudioReset");
    sendMessageToEditor ("UpdateUI");
}

bool PluginProjectAudioProcessor::isBuiltForCurrentSettings (const TVChannelStripCore& strip) const noexcept
{
    return strip.sampleRate == preparedRate && strip.samplesPerBlock == preparedBlockSize;
}

/*  One device block. A block longer than the prepared size (which the
    device should never give) is rendered in parts of the prepared size, so
    no buffer is ever overrun. */
void PluginProjectAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto deviceTime = outputClock.now();
    buffer.clear();

    // MIDI input (the MIDI map, learn and machine control), before any audio
    // of the block.
    handleMidiInput (midiMessages);
    midiMessages.clear();

    const auto total = buffer.getNumSamples();
    if (preparedBlockSize <= 0)
        return;

    for (int start = 0; start < total; start += preparedBlockSize)
    {
        blockDeviceTime = deviceTime + start / getSampleRate();
        renderBlockPart (buffer, start, juce::jmin (preparedBlockSize, total - start));
    }
}

/*  The work of a block, in this order: sample by sample the position moves,
    markers fire (a time jump changes the position between two samples) and
    the song's end is found; the strips render their block, carrying out the
    jumps where they fall, and go into their subgroups, while the SoundFont
    synthesiser renders its block (on the strip pool with multithreading);
    the delay, the reverb, the analyzer, the click, the synthesiser and the
    MIDI-file clock add their samples; each subgroup's
    output of the previous block goes to its device channels; the subgroups
    process this block for the next one (on the group pool with
    multithreading while one of them shifts its pitch).

    The strips are mixed a whole block at a time: each subgroup receives the
    same additions in the same order as sample by sample, so the sum is the
    same to the bit. */
void PluginProjectAudioProcessor::renderBlockPart (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const auto multithreaded = useAudioMultithreading().load (std::memory_order_relaxed);

    sendSums.clear();
    selectedTrackTap.clear();

    // Another selection (none, after a song change) starts its meter from
    // silence; the strip of the one selected marks it heard when it mixes.
    if (const auto selected = selectedTrackId.load (std::memory_order_relaxed); selected != meteredTrackId)
    {
        meteredTrackId = selected;
        for (auto& follower : selectedTrackFollowers)
            follower.level = 0.0f;
    }
    selectedTrackHeard = false;

    // A seek (setPlayPosition) sets the flag and then waits for the running
    // block to end, so a block either renders the strips whole or not at all.
    // Their pre-reads of jump targets change only here, before any jump.
    const auto stripsRendered = ! isLoading.load (std::memory_order_acquire);
    if (stripsRendered)
        for (auto* strip : strips)
            strip->streamer.adoptPreReads();

    runTransport (numSamples, stripsRendered, blockDeviceTime);

    renderSources (numSamples, multithreaded, stripsRendered);

    // Not heard in this block (stopped, or no such strip): its meter falls
    // as every meter does.
    if (! selectedTrackHeard)
        for (int side = 0; side < 2; ++side)
        {
            auto& follower = selectedTrackFollowers[(size_t) side];
            for (int i = 0; i < numSamples; ++i)
                follower.process (0.0f);
            selectedTrackLevels[side].store (follower.level, std::memory_order_relaxed);
        }

    renderEffects (numSamples);
    analyzer.pushSamples (selectedTrackTap.getReadPointer (0), numSamples);
    renderClick (numSamples);

    mixSynth (numSamples);

    // Output of the previous block, then this block's processing.
    const auto outputs = numDeviceOutputs.load (std::memory_order_relaxed);
    const auto missingOutsTo12 = setMissingOutsTo12().load (std::memory_order_relaxed);
    for (auto* group : groups)
    {
        group->writeIndex = numSamples;
        group->bus.addOutputTo (buffer, startSample, numSamples, outputs, missingOutsTo12);
    }

    processGroups (multithreaded);
}

/*  The block's sources: the strips, in packs of consecutive strips with
    their chains side by side in SIMD lanes, and the synthesiser
    (renderSynth). With multithreading the packs and the synthesiser are the
    jobs of one batch on the strip pool and the audio thread (the synthesiser
    last, for whichever thread comes free first at the end), otherwise they
    run one after the other on the audio thread.

    The finished strips are mixed in list order, each by the thread that
    rendered the pack that completed the list up to it: mostly a pack's own
    thread, while its strips' blocks are still in that core's cache. Only
    one thread mixes at a time; the others never wait for it, they go on
    rendering, and the one that mixes goes on while the next strip is ready.
    So every subgroup and send sum takes the same additions in the same
    order either way, and a strip's samples are the same. */
void PluginProjectAudioProcessor::renderSources (int n, bool multithreaded, bool stripsRendered)
{
    // The stems sound only while the transport plays: after the song's end
    // the audio thread has cleared the flag itself, and the strips go quiet
    // at once even when the message thread stops them late.
    const auto audible = playing.load (std::memory_order_relaxed);

    // Standing, the strips render silence that nobody hears until their
    // gates, compressors and meters have settled, and then rest: a program
    // that waits between songs does no work for its stems. A resting strip's
    // meter falls as it would over silence; the first block played renders
    // it again from where it stood (the stop asked for a fresh start).
    samplesSinceAudible = audible ? 0.0 : samplesSinceAudible + n;
    const auto resting = ! audible && samplesSinceAudible > stripsSettleSeconds * getSampleRate();
    if (resting && stripsRendered)
        for (auto* strip : strips)
            strip->chain.fallSilent (n);

    const auto numStrips = stripsRendered && ! resting ? strips.size() : 0;
    const auto numPacks = (numStrips + stripsPerPack - 1) / stripsPerPack;
    const auto stamp = ++blockStamp;

    std::atomic<int> numMixed { 0 };
    auto nextIsReady = [this, stamp, &numMixed, numStrips]
    {
        const auto next = numMixed.load (std::memory_order_seq_cst);
        return next < numStrips && stripRenderStamps[(size_t) next].load (std::memory_order_seq_cst) == stamp;
    };

    auto mixFinished = [this, n, &numMixed, audible, &nextIsReady]
    {
        // A thread that finds the mixing taken leaves: the one mixing looks
        // again after it lets go (both sides are sequentially consistent),
        // so a strip finished meanwhile is never left behind.
        while (nextIsReady() && ! stripsMixing.exchange (true, std::memory_order_seq_cst))
        {
            const juce::ScopedNoDenormals noDenormals;
            while (nextIsReady())
            {
                const auto index = numMixed.load (std::memory_order_relaxed);
                if (audible)
                    mixStrip (*strips.getUnchecked (index), n);
                numMixed.store (index + 1, std::memory_order_seq_cst);
            }
            stripsMixing.store (false, std::memory_order_seq_cst);
        }
    };

    auto renderPack = [this, stamp, n, numStrips, &mixFinished] (int pack)
    {
        renderStripPack (pack, n);

        const auto first = pack * stripsPerPack;
        for (int index = first; index < juce::jmin (numStrips, first + stripsPerPack); ++index)
            stripRenderStamps[(size_t) index].store (stamp, std::memory_order_seq_cst);

        mixFinished();
    };

    auto renderJob = [this, n, numPacks, &renderPack] (int job)
    {
        if (job < numPacks)
            renderPack (job);
        else
            renderSynth (n);
    };

    jassert (numStripRenderStamps >= numStrips);
    if (multithreaded)
    {
        stripPool.runInParallel (numPacks + 1, renderJob);
    }
    else
    {
        for (int job = 0; job <= numPacks; ++job)
            renderJob (job);
    }

    // Every pack's job mixed what it completed before it ended.
    jassert (numMixed.load() == numStrips);
}

/*  The sources of a pack's strips, then their chains in lanes; strips built
    for other settings are left out. */
void PluginProjectAudioProcessor::renderStripPack (int pack, int n) noexcept
{
    StripLanes::Strip lanes[maxStripsPerPack];
    int count = 0;

    const auto first = pack * stripsPerPack;
    for (int index = first; index < juce::jmin (strips.size(), first + stripsPerPack); ++index)
    {
        auto* strip = strips.getUnchecked (index);
        if (! isBuiltForCurrentSettings (*strip))
            continue;

        strip->readSource (n, blockJumps.get(), numBlockJumps, stripStartFrame);
        lanes[count++] = strip->laneOf();
    }

    StripLanes::process (lanes, count, n);
}

/*  One strip into its subgroups, its sends into the sums, and the selected
    track into its meters. */
void PluginProjectAudioProcessor::mixStrip (TVChannelStripCore& strip, int n)
{
    if (! isBuiltForCurrentSettings (strip))
        return;

    constexpr auto relaxed = std::memory_order_relaxed;
    const auto* left = strip.blockBuffer.getReadPointer (0);
    const auto* right = strip.blockBuffer.getReadPointer (1);

    if (strip.track->ID == selectedTrackId.load (relaxed))
    {
        auto* tap = selectedTrackTap.getWritePointer (0);
        for (int i = 0; i < n; ++i)
        {
            tap[i] = (left[i] + right[i]) * 0.5f;
            selectedTrackFollowers[0].process (std::abs (left[i]));
            selectedTrackFollowers[1].process (std::abs (right[i]));
        }
        selectedTrackLevels[0].store (selectedTrackFollowers[0].level, relaxed);
        selectedTrackLevels[1].store (selectedTrackFollowers[1].level, relaxed);
        selectedTrackHeard = true;
    }

    // How often each subgroup takes the strip: a track that lists a subgroup
    // twice is added twice. The lock covers only the count.
    int times[numSubGroups] {};
    {
        const juce::SpinLock::ScopedLockType lock (strip.groupLock);
        for (const auto group : strip.track->OutputSubGroup)
            ++times[juce::jlimit (0, numSubGroups - 1, group)];
    }

    for (int g = 0; g < numSubGroups; ++g)
        for (int k = 0; k < times[g]; ++k)
            groups.getUnchecked (g)->bus.addBlock (left, right, n);

    juce::FloatVectorOperations::add (sendSums.getWritePointer (0), strip.blockBuffer.getReadPointer (2), n);
    juce::FloatVectorOperations::add (sendSums.getWritePointer (1), strip.blockBuffer.getReadPointer (3), n);
}

/*  Position, markers, the song's end and the text timeout, sample by sample
    while the transport runs; the marker jumps made on the sample are noted
    for the strips and the click. Nothing here calls the transport or the
    editor: the requests go through the message queue, and the message
    thread carries them out in order soon after the block. */
void PluginProjectAudioProcessor::runTransport (int n, bool stripsRendered, double deviceTime)
{
    auto& schedule = *markerSchedule;
    numBlockJumps = 0;

    const auto seeks = seekCount.load (std::memory_order_acquire);
    if (seeks != seeksSeen)
    {
        seeksSeen = seeks;
        schedule.rearm();
    }

    auto& midiFile = *midiFilePlayer;
    const auto speed = playSpeed.load (std::memory_order_relaxed);

    auto* positions = blockPositions.get();
    int first = 0;
    stripStartFrame = 0;
    if (! playing.load (std::memory_order_relaxed))
    {
        // A count-in that ends in this block starts playback on its sample.
        const auto cue = countInStartArmed.load (std::memory_order_acquire) ? metronome->takeCountInCue (n) : -1;
        if (cue < 0)
        {
            outputClock.blockRendered (deviceTime, n, getSampleRate(), 0.0);
            std::fill_n (positions, n, playPosition.load (std::memory_order_relaxed));
            stripStartFrame = n;

            // The MIDI-file clock runs on its own (it does nothing unless it plays).
            for (int i = 0; i < n; ++i)
                midiFile.processSample (speed);
            return;
        }

        countInStartArmed.store (false, std::memory_order_relaxed);
        playing.store (true, std::memory_order_relaxed);
        std::fill_n (positions, cue, playPosition.load (std::memory_order_relaxed));
        if (midiFile.isLoaded() && ! midiFile.isPlaying())
            midiFile.playOnAudioThread();
        first = cue;
        stripStartFrame = cue;
    }

    const auto jumpsCarriedOut = markerJumpsCarriedOut.load (std::memory_order_acquire);
    const auto songEnd = (double) songLengthSamples.load (std::memory_order_relaxed);
    auto position = playPosition.load (std::memory_order_relaxed);

    // A stop marker's stop comes a little after it fired, often still within
    // its reach: a start from there plays on past it (after any seek, which
    // armed the markers again).
    const auto starts = transportStarts.load (std::memory_order_acquire);
    if (starts != transportStartsSeen)
    {
        transportStartsSeen = starts;
        schedule.passStopsAt ((juce::int64) juce::jlimit (0.0, 1.0e18, position));
    }

    auto midiFileJump = -1.0;
    int moved = 0; // samples the song moved on
    for (int i = first; i < n; ++i)
    {
        ++moved;
        position += speed;
        const auto produced = position - speed;
        const auto p = (juce::int64) juce::jlimit (0.0, 1.0e18, produced);
        positions[i] = produced;

        schedule.releaseHeld (p, jumpsCarriedOut);
        const auto due = schedule.takeDue (p);
        if (due >= 0)
        {
            const auto jumpedTo = fireMarker (schedule, due, stripsRendered);
            if (jumpedTo >= 0.0)
            {
                // The sample produced next is the target's.
                position = jumpedTo * getSampleRate();
                blockJumps[numBlockJumps++] = { i + 1, jumpedTo };
                midiFileJump = jumpedTo;
            }
        }

        const bool ended = position >= songEnd;
        if (ended)
        {
            requestTransport (false);
            messageQueue.post (continuousPlayback().load (std::memory_order_relaxed) ? "StartNextSong" : "StopTransport");
        }

        if (textHideSample > 0.0
            && (std::abs ((juce::int64) juce::jlimit (0.0, 1.0e18, textHideSample) - p) < 3 || textHideSample < produced))
        {
            textHideSample = 0.0;
            messageQueue.post ("markerHideText");
        }

        if (ended)
        {
            std::fill (positions + i + 1, positions + n, position);
            break;
        }

        // The clock ticks for the sample produced, then goes on from the
        // jump's target with the next one.
        midiFile.processSample (speed);
        if (midiFileJump >= 0.0)
        {
            midiFile.jumpTo (midiFileJump);
            midiFileJump = -1.0;
        }
    }

    // The position and the song time produced move on together for readers.
    positionUpdates.fetch_add (1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);
    outputClock.blockRendered (deviceTime, n, getSampleRate(), moved * speed / getSampleRate());
    playPosition.store (position, std::memory_order_relaxed);
    positionUpdates.fetch_add (1, std::memory_order_release);
}

/*  The click of the block, identical on both sides, into the subgroups of
    the click routing; the metronome follows each marker jump of the block
    where it falls. */
void PluginProjectAudioProcessor::renderClick (int n)
{
    auto* click = clickBlock.getWritePointer (0);
    const auto* positions = blockPositions.get();

    int done = 0;
    for (int j = 0; j < numBlockJumps; ++j)
    {
        const auto& jump = blockJumps[j];
        metronome->renderBlock (click + done, positions + done, jump.atFrame - done);
        metronome->followJump (jump.seconds);
        done = jump.atFrame;
    }
    metronome->renderBlock (click + done, positions + done, n - done);

    if (! TailGate::isSilent (click, n))
        addToRoutedGroups (clickGroups, click, click, n);
}

void PluginProjectAudioProcessor::addToRoutedGroups (const juce::Array<int>& routing, const float* left,
                                                     const float* right, int n)
{
    int times[numSubGroups] {};
    {
        const juce::SpinLock::ScopedLockType lock (routingLock);
        for (const auto group : routing)
            ++times[juce::jlimit (0, numSubGroups - 1, group)];
    }

    for (int g = 0; g < numSubGroups; ++g)
        for (int k = 0; k < times[g]; ++k)
            groups.getUnchecked (g)->bus.addBlock (left, right, n);
}

double PluginProjectAudioProcessor::fireMarker (TVMarkerSchedule& schedule, int index, bool stripsRendered) noexcept
{
    const auto& marker = schedule[index];
    auto jumpedTo = -1.0;

    if (marker.jumpEvent)
    {
        if (marker.timeJump)
        {
            // On the sample when every strip has the target pre-read; the old
            // way (the message thread moves everything a little later) when not.
            if (marker.jumpTarget >= 0.0 && stripsRendered && canJumpOnTheSample (marker.jumpTarget))
            {
                jumpedTo = marker.jumpTarget;
                schedule.heldByJumpOnTheSample (index);
                markerJumpsOnTheSample.fetch_add (1, std::memory_order_relaxed);
                requestFollowMarkerJump (jumpedTo);
            }
            else
            {
                schedule.holdForJump (index, ++markerJumpsPosted);
                markerJumpsFallenBack.fetch_add (1, std::memory_order_relaxed);
                requestMarkerJump (marker.jumpToSeconds);
            }
        }
        else if (marker.jumpToWhat == 1)
        {
            messageQueue.post (marker.jumpToSongMessage.c_str());
        }
        else if (marker.jumpToWhat == 2)
        {
            messageQueue.post ("StopTransport");
        }
    }

    if (marker.textEvent)
    {
        if (marker.textShow)
        {
            if (marker.textEventDuration > 0.0)
                textHideSample = (marker.timeSeconds + marker.textEventDuration) * getSampleRate();
            messageQueue.post ("markerShowTextForIndex=", marker.id);
        }
        else
        {
            messageQueue.post ("markerHideText");
        }
    }

    // Each MIDI message at once to its port; dropped when the port is closed.
    if (marker.midiEvent)
        for (const auto& send : marker.midiSends)
            midiOutputs->sendNow (send.port, send.message);

    return jumpedTo;
}

bool PluginProjectAudioProcessor::canJumpOnTheSample (double seconds) const noexcept
{
    for (auto* strip : strips)
        if (isBuiltForCurrentSettings (*strip) && ! strip->streamer.canJumpTo (seconds))
            return false;
    return midiFilePlayer->canJumpTo (seconds);
}

/*  Without pitch shifting a subgroup's block is a few microseconds of
    work, less than handing it to a pool thread costs; the group pool takes
    the subgroups only while one of them shifts. Each subgroup's samples are
    the same on either thread. */
void PluginProjectAudioProcessor::processGroups (bool multithreaded)
{
    const auto anyShifting = std::any_of (groups.begin(), groups.end(), [] (const TVSubGroupCore* group)
                                          { return group->bus.shiftsPitch(); });
    if (multithreaded && anyShifting)
    {
        auto processGroup = [this] (int index) { groups.getUnchecked (index)->runJob(); };
        groupPool.runInParallel (groups.size(), processGroup);
    }
    else
    {
        for (auto* group : groups)
            group->ProcessChunk();
    }
}

namespace
{
PluginProjectAudioProcessor::EditorFactory editorFactory = nullptr;
} // namespace

void PluginProjectAudioProcessor::setEditorFactory (EditorFactory factory) noexcept
{
    editorFactory = factory;
}

PluginProjectAudioProcessor::EditorFactory PluginProjectAudioProcessor::getEditorFactory() noexcept
{
    return editorFactory;
}

juce::AudioProcessorEditor* PluginProjectAudioProcessor::createEditor()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (editorFactory == nullptr)
        return nullptr;

    auto* editor = editorFactory (*this);
    removeAllActionListeners();
    if (auto* listener = dynamic_cast<juce::ActionListener*> (editor))
        addActionListener (listener);
    return editor;
}

//==============================================================================
void PluginProjectAudioProcessor::SetGlobalOption (const juce::String& key, const juce::String& value)
{
    globalOptions->SetGlobalOption (key, value);
}

juce::String PluginProjectAudioProcessor::GetGlobalOption (const juce::String& key, const juce::String& defaultValue) const
{
    return globalOptions->GetGlobalOption (key, defaultValue);
}

//==============================================================================
void PluginProjectAudioProcessor::sendMessageToEditor (const juce::String& message)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        sendActionMessage (message);
    else
        messageQueue.post (message.toRawUTF8());
}

void PluginProjectAudioProcessor::handleCountInEnd() noexcept
{
    messageQueue.post (countInEndRequest);
}

void PluginProjectAudioProcessor::deliverQueuedMessage (const juce::String& message)
{
    if (! handleEngineRequest (message) && ! handleMidiRequest (message))
        sendActionMessage (message);
}

//==============================================================================
int PluginProjectAudioProcessor::getNextSetListID() const noexcept
{
    juce::uint32 largest = 0;
    for (const auto& setList : setLists)
        largest = juce::jmax (largest, static_cast<juce::uint32> (setList.ID));
    return static_cast<int> (largest + 1);
}

SetListStructure* PluginProjectAudioProcessor::getCurrentSetList() noexcept
{
    return setLists.findIf ([this] (const SetListStructure& s) { return s.ID == currentSetListID; });
}

void PluginProjectAudioProcessor::addNewSetList (const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    SetListStructure setList;
    setList.ID = getNextSetListID();
    setList.UUID = juce::Uuid().toString();
    setList.Name = name;
    currentSetListID = setLists.add (std::move (setList)).ID;
}

void PluginProjectAudioProcessor::selectSongByID (int id)
{
    JUCE_ASSERT_MESSAGE_THREAD
    currentSongID = id;
    currentSong = nullptr;

    SongStructure* found = nullptr;
    if (auto* setList = getCurrentSetList())
        for (auto& song : setList->songs)
            if (song.ID == id)
                found = &song;

    if (found != nullptr)
    {
        currentSong = found;
        setEffectSubOutputs (found->EffectSubOutput);
        setMetronomeSubOutputs (found->MetronomeSubOutput);
        metronome->configureForSong (*found);
    }

    publishMarkerSchedule();
}

void PluginProjectAudioProcessor::selectSongByUUID (const juce::String& uuid)
{
    currentSongID = 0;
    currentSong = nullptr;

    if (auto* setList = getCurrentSetList())
    {
        if (auto* song = setList->songs.findIf ([&uuid] (const SongStructure& s) { return s.UUID == uuid; }))
        {
            currentSong = song;
            currentSongID = song->ID;
            metronome->configureForSong (*song);
        }
    }

    publishMarkerSchedule();
}

void* PluginProjectAudioProcessor::answerQuery (const juce::String& command)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto argument = [&command] { return command.fromFirstOccurrenceOf ("=", false, false); };

    if (command.startsWith ("addNewSetList="))
    {
        addNewSetList (argument());
    }
    else if (command.startsWith ("SelectSetList="))
    {
        currentSetListID = atoiValue (argument());
    }
    else if (command.startsWith ("SelectSetListByUUID="))
    {
        const auto uuid = argument();
        auto* setList = setLists.findIf ([&uuid] (const SetListStructure& s) { return s.UUID == uuid; });
        currentSetListID = setList != nullptr ? setList->ID : -1;
    }
    else if (command.startsWith ("SelectSong="))
    {
        selectSongByID (atoiValue (argument()));
    }
    else if (command.startsWith ("SelectSongByUUID="))
    {
        selectSongByUUID (argument());
    }
    else if (command == "getCurrentSetListID")
    {
        return intResult (currentSetListID);
    }
    else if (command == "getCurrentSongID")
    {
        return intResult (currentSongID);
    }
    else if (command == "getNextSetListID")
    {
        return intResult (getNextSetListID());
    }
    else if (command == "getCurrentSetList")
    {
        return getCurrentSetList();
    }
    else if (command == "getCurrentSong")
    {
        return getCurrentSong();
    }
    else if (command == "Update")
    {
        sendMessageToEditor ("UpdateUI");
    }

    return nullptr;
}

//==============================================================================
void PluginProjectAudioProcessor::setEffectSubOutputs (const juce::Array<int>& groupIndexes)
{
    setRouting (&SongStructure::EffectSubOutput, groupIndexes, effectReturnGroups, 0);
}

void PluginProjectAudioProcessor::setMetronomeSubOutputs (const juce::Array<int>& groupIndexes)
{
    const auto globalClickGroup = atoiValue (GetGlobalOption (TV2OptionKeys::ClickGlobalBusOut, "0"));
    setRouting (&SongStructure::MetronomeSubOutput, groupIndexes, clickGroups, globalClickGroup);
}

void PluginProjectAudioProcessor::setRouting (juce::Array<int> SongStructure::*songList, const juce::Array<int>& groupIndexes,
                                              juce::Array<int>& engineList, int overridingGroupNumber)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* song = getCurrentSong();
    if (song == nullptr)
        return;

    auto& stored = song->*songList;
    if (&groupIndexes != &stored)
        stored = groupIndexes;

    // Built outside the lock, so the audio thread only ever waits for the swap.
    juce::Array<int> routing (stored);
    if (overridingGroupNumber > 0)
        routing = { overridingGroupNumber - 1 };

    const juce::SpinLock::ScopedLockType lock (routingLock);
    engineList.swapWith (routing);
}

//==============================================================================
void PluginProjectAudioProcessor::publishMarkerSchedule()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* song = getCurrentSong();
    auto schedule = song != nullptr ? std::make_unique<TVMarkerSchedule> (*song) : std::make_unique<TVMarkerSchedule>();

    {
        const juce::ScopedLock sl (getCallbackLock());
        markerSchedule.swap (schedule);
    }
    // The old copy goes here, on the message thread.

    // Each strip's streaming thread reads what is new, before the jumps come.
    auto targets = song != nullptr ? TVMarkerSchedule::jumpTargetsOf (*song) : std::vector<double>();
    if (targets != jumpTargets)
    {
        jumpTargets = std::move (targets);
        for (auto* strip : strips)
            strip->streamer.setJumpTargets (jumpTargets);
        updateMidiFileJumpPoints();
    }
}

void PluginProjectAudioProcessor::updateMarkers()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* song = getCurrentSong())
    {
        const auto rate = getSampleRate();
        for (auto& marker : song->markers)
            marker.triggerSample = static_cast<juce::uint64> (juce::jlimit (0.0, 1.0e18, marker.Time * rate));
    }

    publishMarkerSchedule();
}

TVChannelStripCore* PluginProjectAudioProcessor::addChannelStrip (TV2DataSets::TrackStructure& track)
{
    return addChannelStrips ({ &track }).getFirst();
}

juce::Array<TVChannelStripCore*> PluginProjectAudioProcessor::addChannelStrips (
    const juce::Array<TV2DataSets::TrackStructure*>& tracks)
{
    JUCE_ASSERT_MESSAGE_THREAD
    waitForSeekWorker();

    // Opening the files and reading their first second happen before the
    // audio thread is kept out, which is only for the append. Each strip
    // touches only its own track while it opens.
    const auto rate = (float) getSampleRate();
    const auto blockSize = getBlockSize();
    std::vector<std::unique_ptr<TVChannelStripCore>> built ((size_t) tracks.size());
    stripPool.runQueuedAndWait (tracks.size(), [&] (int i)
    {
        built[(size_t) i] = std::make_unique<TVChannelStripCore> (tracks[i], rate, blockSize);
    });

    juce::Array<TVChannelStripCore*> added;
    for (auto& strip : built)
    {
        strip->stripIndex = strip->track->Position;
        strip->streamer.setPlaySpeed (playSpeed.load());
        strip->streamer.setJumpTargets (jumpTargets);
        strip->track->strip = strip.get();
        added.add (strip.get());
    }

    const auto numStamps = strips.size() + (int) built.size();
    auto stamps = std::make_unique<std::atomic<std::uint32_t>[]> ((size_t) numStamps);

    const juce::ScopedLock sl (getCallbackLock());
    if (numStamps > numStripRenderStamps)
    {
        stripRenderStamps.swap (stamps);
        numStripRenderStamps = numStamps;
    }
    strips.ensureStorageAllocated (numStamps);
    for (auto& strip : built)
        strips.add (std::move (strip));
    return added;
}

void PluginProjectAudioProcessor::deleteChannelStrips()
{
    JUCE_ASSERT_MESSAGE_THREAD
    waitForSeekWorker();

    juce::OwnedArray<TVChannelStripCore> leaving;
    {
        const juce::ScopedLock sl (getCallbackLock());
        leaving.swapWith (strips);
    }

    for (auto* strip : leaving)
        if (strip->track->strip == strip)
            strip->track->strip = nullptr;

    // Each strip's destructor waits for its streaming thread.
    leaving.clear();
}
