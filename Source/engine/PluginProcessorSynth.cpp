// The SoundFont synthesiser's part of the processor: its file at start-up,
// its preparation, and its render and mix in each block.
#include "engine/PluginProcessor.h"

#include "library/EmbeddedSoundFont.h"
#include "engine/SubGroupCore.h"
#include "library/SafeFiles.h"

/*  "TV2.sf2" in the data folder is replaced by the embedded SoundFont at every
    start, through a temporary file renamed over it: an existing file is either
    wholly replaced or left as it was. Nothing is reported. */
void PluginProjectAudioProcessor::writeSoundFontFile()
{
    std::size_t size = 0;
    const auto* data = EmbeddedSoundFont::getData (size);
    if (data == nullptr || size == 0)
        return;
    SafeFiles::writeBytesAtomically (getDataFolder().getChildFile (EmbeddedSoundFont::fileName), data, size);
}

/*  A new synthesiser for the rate (all notes and channel settings start
    afresh) with its buffers, chorus and reverb (its level the option
    MidifileGMSynthReverb's, squared). The file is read again only when it
    changed since the font in use was read from it; otherwise the new
    synthesiser shares that font. Without the file, or without a block size,
    the synthesiser in use stays, with its buffers sized for the new blocks. */
void PluginProjectAudioProcessor::prepareSynth (double sampleRate, int samplesPerBlock)
{
    const auto file = getDataFolder().getChildFile (EmbeddedSoundFont::fileName);
    if (samplesPerBlock < 1)
        return;

    const auto bufferSize = (size_t) samplesPerBlock * 2;
    if (! file.existsAsFile())
    {
        if (gmSynth != nullptr)
        {
            gmSynth->prepareToRender (samplesPerBlock);
            for (auto* buffer : { &synthDryBuffer, &synthReverbSendBuffer, &synthChorusSendBuffer })
                buffer->assign (bufferSize, 0.0f);
        }
        return;
    }

    auto synth = std::make_unique<CVrnSoundFont> ((float) sampleRate);
    const auto size = file.getSize();
    const auto time = file.getLastModificationTime();
    if (synthRenders() && size == loadedSoundFontSize && time == loadedSoundFontTime)
    {
        synth->shareFontOf (*gmSynth);
    }
    else
    {
        loadedSoundFontSize = size;
        loadedSoundFontTime = time;
        synth->loadFile (file);
    }
    synth->prepareToRender (samplesPerBlock);

    for (auto* buffer : { &synthDryBuffer, &synthReverbSendBuffer, &synthChorusSendBuffer })
        buffer->assign (bufferSize, 0.0f);

    gmReverb = std::make_unique<FX_Reverb> ((float) sampleRate);
    gmReverb->configureForSynthesiser (gmSynthReverbLevel().load (std::memory_order_relaxed));
    gmChorus = std::make_unique<CVrnSimpleChorus> ((float) sampleRate);
    gmSynth = std::move (synth);
}

/*  Before the block's samples: every sounding voice into the dry mix and, by
    its channel's send levels, into the send mixes; then the dry mix through
    the chorus and the synthesiser's reverb. The send mixes are not used: the
    effects process the whole mix. A reverb being resized rebuilds its lines
    between two samples, before the next one it processes. Nothing here
    depends on the strips, so with multithreading it is one more job of the
    strips' batch, on whichever thread is free. */
void PluginProjectAudioProcessor::renderSynth (int n) noexcept
{
    if (! synthRenders())
        return;

    const juce::ScopedNoDenormals noDenormals;
    for (auto* buffer : { &synthDryBuffer, &synthReverbSendBuffer, &synthChorusSendBuffer })
        std::fill (buffer->begin(), buffer->begin() + 2 * n, 0.0f);
    gmSynth->renderBlock (synthDryBuffer.data(), synthChorusSendBuffer.data(), synthReverbSendBuffer.data(), n);

    // The chorus, then the reverb, each sample by sample in its own pass;
    // both rest while no voice sounds and their tails have died.
    auto* left = synthDryBuffer.data();
    auto* right = left + n;
    if (! synthEffectsGate.mustRun (left, right, n))
        return;

    for (int i = 0; i < n; ++i)
        gmChorus->process (left[i], right[i]);
    gmReverb->processBlock (left, right, n);
    synthEffectsGate.noteOutput (left, right, n);
}

/*  After the strips, effects and click of the block: the synthesiser's block
    into its subgroup (the option MidifileGMSynthGroup). */
void PluginProjectAudioProcessor::mixSynth (int n) noexcept
{
    if (! synthRenders())
        return;

    // A resting synthesiser adds nothing (its block is silence).
    if (synthEffectsGate.isResting())
        return;

    const auto* left = synthDryBuffer.data();
    const auto group = juce::jlimit (0, numSubGroups - 1, gmSynthGroup().load (std::memory_order_relaxed));
    groups.getUnchecked (group)->bus.addBlock (left, left + n, n);
}
