/*
 * Binds one mixer strip to one subgroup, in both directions. A change made on the strip reaches
 * controlChanged, which writes it to the bound record and to the bus, so that the stored song and
 * the sound agree. UpdateGroupData goes the other way: the core takes the new record, then
 * showGroupData copies it to the controls. A press passes through mouseDown first, which hands
 * bubbleTarget to the strip helpers; controlChanged then shows the value bubble there.
 */
#include "SubGroup.h"

#include "StripControls.h"
#include "dsp/MixerLaws.h"

TVSubGroup::TVSubGroup (TVSubGroupCore& groupCore)
    : core (groupCore),
      index (groupCore.index)
{
    stripContent = std::make_unique<ComponentWithXMLContent> ("SubGroup.xml");
    addAndMakeVisible (*stripContent);
    // With true, presses on nested controls reach mouseDown as well.
    stripContent->addMouseListener (this, true);

    auto& ui = *stripContent->xmlUI;
    ui.setLabelText ("lbl_GroupNumber", juce::String (index + 1));
    valueBubble = StripControls::addValueBubble (ui);
    StripControls::setTouchDragSensitivity (ui);

    ui.onValueChanged = [this] (const juce::String& uiCode, const juce::String& id, double value)
    { controlChanged (uiCode, id, value); };

    setSize (stripContent->getWidth(), stripContent->getHeight());
    levelWidget = ui.getChildComponentByID ("vu");

    showGroupData (true);
}

TVSubGroup::~TVSubGroup()
{
    // Member destruction follows this body, so the content still exists here and can drop its
    // pointer to the strip.
    if (stripContent != nullptr)
        stripContent->removeMouseListener (this);
}

//==============================================================================
void TVSubGroup::UpdateGroupData (TV2DataSets::SubGroupStructure* data, bool refreshLabels)
{
    // The core goes first: showGroupData reads core.groupData and would otherwise show the
    // previous record.
    core.UpdateGroupData (data);
    showGroupData (refreshLabels);
}

void TVSubGroup::showGroupData (bool refreshLabels)
{
    const auto& group = *core.groupData;
    auto& ui = *stripContent->xmlUI;

    if (refreshLabels)
    {
        ui.setLabelText ("lbl_Group", group.Name);
        // Channels are stored from zero: 0 and 1 show as "1 + 2", while 2 and 2 show as "3".
        ui.setLabelText ("lbl_Outputs", group.Channel1 == group.Channel2
                                            ? juce::String (group.Channel1 + 1)
                                            : juce::String (group.Channel1 + 1) + " + " + juce::String (group.Channel2 + 1));
    }

    ui.Update ("sld_Vol", group.Volume);
    ui.Update ("btn_Mute", group.toggleMute ? 1.0 : 0.0);
    ui.Update ("btn_PitchShiftDefeat", group.PitchShiftDefeat ? 1.0 : 0.0);

    // Colour and output warning are drawn by paint, not by a control, so they need a repaint of
    // their own.
    repaint();
}

//==============================================================================
void TVSubGroup::controlChanged (const juce::String&, const juce::String& id, double value)
{
    sendActionMessage ("MarkSongAsModified");

    auto& group = *core.groupData;
    auto& bus = core.bus;
    if (id == "sld_Vol")
    {
        group.Volume = (float) value;
        bus.setVolume ((float) value);
    }
    else if (id == "btn_Mute")
    {
        group.toggleMute = value > 0.0;
        bus.setMute (value > 0.0);
    }

    if (id == "btn_Outputs")
    {
        sendActionMessage ("OpenChannelSelectorForGroup=" + juce::String (group.ID));
        return;
    }
    if (id == "lbl_Group")
    {
        sendActionMessage ("OpenRenameGroup=" + juce::String (group.ID));
        return;
    }
    if (id == "btn_ColorPicker")
    {
        sendActionMessage ("OpenColorPickerForGroup=" + juce::String (group.ID));
        return;
    }
    if (id == "btn_PitchShiftDefeat")
    {
        group.PitchShiftDefeat = value > 0.0;
        bus.setPitchShiftDefeat (value > 0.0);
    }

    // Buttons yield an empty text, so mute and pitch-shift defeat end here without a bubble.
    const auto text = bubbleText (id, value);
    if (text.isEmpty() || valueBubble == nullptr)
        return;

    juce::AttributedString attributed;
    attributed.append (text, juce::Font (15.0f), juce::Colours::white);
    valueBubble->showAt (bubbleTarget, attributed, 1000);
}

juce::String TVSubGroup::bubbleText (const juce::String& id, double value)
{
    if (! id.substring (0, 3).equalsIgnoreCase ("sld"))
        return {};

    if (id == "sld_Vol")
        return juce::String::formatted ("%.1f dB", (double) MixerLaws::faderPositionToDb ((float) value));

    // The cast cuts off decimals: 0.25 gives "25%", 0.999 gives "99%".
    return juce::String::formatted ("%d%%", (int) (100.0 * value));
}

void TVSubGroup::mouseDown (const juce::MouseEvent& event)
{
    // The strip's own presses arrive here too; only those on a control within the content go on.
    auto* pressed = event.eventComponent;
    if (pressed == nullptr || pressed == this)
        return;

    StripControls::controlPressed (*stripContent->xmlUI, *pressed, bubbleTarget);
}

void TVSubGroup::paint (juce::Graphics& g)
{
    const auto& group = *core.groupData;
    // Channels count from zero, so with two known outputs a pair of 1 and 2 fails and the strip is
    // crossed out.
    const bool pairExists = group.Channel1 < knownOutputCount && group.Channel2 < knownOutputCount;

    if (pairExists)
    {
        g.fillAll (group.GroupColor);
        return;
    }

    g.fillAll (juce::Colours::darkred);
    g.setColour (juce::Colours::black);
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.drawLine (0.0f, 0.0f, w, h, 2.0f);
    g.drawLine (w, 0.0f, 0.0f, h, 2.0f);
}
