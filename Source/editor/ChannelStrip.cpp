#include "ChannelStrip.h"

#include "StripControls.h"
#include "widgets/VrnCustomComboBox.h"

TVChannelStrip::TVChannelStrip (TVChannelStripCore& stripCore)
    : core (stripCore),
      track (stripCore.track)
{
    buildContent();

    // A band edited on the touch editor acts on both channels of its band;
    // the end of an edit lets the owner store the bands in the track.
    equalizer = std::make_unique<VrnTouchVisualEqualizer> (core.chain.equalizer);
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

    if (! core.fileLoaded)
        buildNoFileContent();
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
}

//==============================================================================
void TVChannelStrip::Update (int index)
{
    core.Update (index);

    const auto number = juce::String (core.stripIndex + 1);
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
