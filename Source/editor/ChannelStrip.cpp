#include "ChannelStrip.h"

#include "StripControls.h"
#include "widgets/VrnCustomComboBox.h"

TVChannelStrip::TVChannelStrip (TV2DataSets::TrackStructure* trackRecord, float deviceSampleRate,
                                int deviceSamplesPerBlock)
    : juce::ThreadPoolJob ("TV2CS_" + trackRecord->UUID),
      track (trackRecord),
      sampleRate (deviceSampleRate),
      samplesPerBlock (juce::jmax (0, deviceSamplesPerBlock)),
      streamer (trackRecord->fileURL, deviceSampleRate, trackRecord->UUID),
      chain (deviceSampleRate),
      dynamics (chain.dynamics),
      fader (chain.fader),
      meter (chain.meter),
      sendAOut (chain.sendAOut),
      sendBOut (chain.sendBOut),
      currentLevel (chain.currentLevel),
      jobNumSamples (samplesPerBlock)
{
    buildContent();

    // A band edited on the touch editor acts on both channels of its band;
    // the end of an edit lets the owner store the bands in the track.
    equalizer = std::make_unique<VrnTouchVisualEqualizer> (chain.equalizer);
    equalizer->onEqBandChanged = [this] (int band, float frequency, float gainDb)
    {
        equalizer->setBandFrequency (band, frequency);
        equalizer->setBandGain (band, gainDb);
    };
    equalizer->onEqEditEnd = [this]
    {
        if (onStripCommand)
            onStripCommand (track->ID, "EQ_EDITED");
    };

    blockBuffer.setSize (4, samplesPerBlock);
    blockBuffer.clear();

    fileLoaded = streamer.isLoaded();

    // A track whose file cannot be read keeps the facts it had.
    if (fileLoaded)
    {
        const auto& facts = streamer.getFileFacts();
        track->fileSampleRate = facts.sampleRate;
        track->fileBitsPerSample = facts.bitsPerSample;
        track->fileNumChannels = facts.numChannels;
        track->lengthSeconds = (double) facts.lengthInFrames / (double) facts.sampleRate;
        track->lengthSamples = streamer.getLengthInDeviceFrames();
    }
    else
    {
        buildNoFileContent();
    }
}

// One of the strip's two interfaces, shown over what is there already, with
// the track's name; the strip hears the mouse on it and on all its controls.
std::unique_ptr<ComponentWithXMLContent> TVChannelStrip::addInterface (const juce::String& documentFile)
{
    auto ui = std::make_unique<ComponentWithXMLContent> (documentFile);
    addAndMakeVisible (*ui);
    ui->xmlUI->setLabelText ("lbl_ChannelName", track->Name);
    ui->addMouseListener (this, true);
    return ui;
}

void TVChannelStrip::buildContent()
{
    content = addInterface ("ChannelStrip.xml");
    auto& ui = *content->xmlUI;

    valueBubble = StripControls::addValueBubble (ui);
    StripControls::setTouchDragSensitivity (ui);

    setSize (content->getWidth(), content->getHeight());
    levelWidget = ui.getChildComponentByID ("vu");
}

void TVChannelStrip::buildNoFileContent()
{
    noFileContent = addInterface ("ChannelStripNoFile.xml");
    noFileContent->xmlUI->onValueChanged = [this] (const juce::String&, const juce::String& id, double)
    { missingFileCommand (id); };
}

void TVChannelStrip::missingFileCommand (const juce::String& id)
{
    if (! onStripCommand)
        return;

    if (id == "lbl_ChannelName")
        onStripCommand (track->ID, "NAME");
    else if (id == "btn_ChDel")
        onStripCommand (track->ID, "REMOVE");
    else if (id == "btn_FindFile")
        onStripCommand (track->ID, "FIND_FILE");
}

TVChannelStrip::~TVChannelStrip()
{
    stopTimer();

    if (fileLoaded)
    {
        streamer.setRunning (false);
        chain.resetProcessingState();
    }
    // The streamer waits for its thread when it goes.
}

//==============================================================================
juce::ThreadPoolJob::JobStatus TVChannelStrip::runJob()
{
    renderBlock (jobNumSamples.load (std::memory_order_relaxed));
    return jobHasFinished;
}

void TVChannelStrip::setNumSamplesForJob (int numSamples) noexcept
{
    jobNumSamples.store (juce::jlimit (0, samplesPerBlock, numSamples), std::memory_order_relaxed);
}

void TVChannelStrip::renderBlock (int numSamples) noexcept
{
    const auto n = juce::jlimit (0, blockBuffer.getNumSamples(), numSamples);
    auto* left = blockBuffer.getWritePointer (0);
    auto* right = blockBuffer.getWritePointer (1);

    streamer.readBlock (left, right, n);
    chain.processBlock (left, right, blockBuffer.getWritePointer (2), blockBuffer.getWritePointer (3), n);
}

//==============================================================================
bool TVChannelStrip::setRunning (bool shouldRun)
{
    if (! fileLoaded)
        return false;

    const auto wasRunning = streamer.setRunning (shouldRun);
    if (! shouldRun)
        chain.resetProcessingState();

    return wasRunning;
}

void TVChannelStrip::Update (int index)
{
    if (index >= 0)
        stripIndex = index;

    const auto number = juce::String (stripIndex + 1);
    if (noFileContent != nullptr)
        noFileContent->xmlUI->setLabelText ("lbl_Channel", number);

    auto& ui = *content->xmlUI;
    ui.setLabelText ("lbl_Channel", number);
    ui.Update ("sld_SendA", track->sendA);
    ui.Update ("sld_SendB", track->sendB);
    ui.Update ("sld_Pan", track->pan);
    ui.Update ("sld_Vol", track->volume);
    ui.Update ("btn_Phase", track->phase < 0.0f ? 1.0 : 0.0);
    ui.Update ("btn_Mute", track->toggleMute ? 1.0 : 0.0);
    ui.Update ("btn_Solo", track->toggleSolo ? 1.0 : 0.0);
    ui.Update ("btn_Dyn", track->toggleDyn ? 1.0 : 0.0);
    ui.Update ("btn_Eq", track->toggleEq ? 1.0 : 0.0);

    if (auto* groups = ui.findWidget<VrnCustomComboBox> ({ PluginUIWidgetList::customComboBoxes }, "cmb_GroupOut"))
        groups->setSelectedIDs (track->OutputSubGroup);

    chain.setMute (track->toggleMute);
    chain.setVolume (track->volume);
    chain.setPan (track->pan);
    chain.setPhase (track->phase);
    chain.setSends (track->sendA, track->sendB);
    chain.setDynamicsOn (track->toggleDyn);
    chain.setEqualizerOn (track->toggleEq);

    if (auto* page = ui.getTabContentComponentByTabID ("panel_channelstrip"))
        page->setTitle (track->Name);
}

void TVChannelStrip::timerCallback()
{
    // The long press on the strip or one of its controls.
    stopTimer();
    if (onStripCommand)
        onStripCommand (track->ID, "STARTDRAG");
}
