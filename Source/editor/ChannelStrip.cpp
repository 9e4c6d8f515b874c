/*
 * Binds one track record to its strip on screen, in both directions. A change of a control goes
 * through controlChanged into the record, and core.Update then carries the record to the signal
 * chain; Update takes the opposite way, from the record to the controls. What concerns the page
 * leaves through onStripCommand with the track's ID. The mouse handlers share the timer, the
 * dragger and reorderMode: a press starts the timer, movement or release stops it, and the outcome
 * is a selection, a long press or a drag.
 */
#include "ChannelStrip.h"

#include "StripControls.h"
#include "dsp/MixerLaws.h"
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
        // Tested at the time of the call, since the owner can set the callback only once the
        // constructor has run.
        if (onStripCommand)
            onStripCommand (track->ID, "EQ_EDITED");
    };

    // Comes after buildContent, so that this interface lies above the ordinary controls. Both then
    // exist, and Update writes the strip's number into both.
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
    // With true the strip also gets the events of nested children. The handlers therefore see
    // events whose component is a control, and convert positions with getEventRelativeTo. The
    // destructor takes the listener off again.
    ui->addMouseListener (this, true);
    return ui;
}

void TVChannelStrip::buildContent()
{
    content = addInterface ("ChannelStrip.xml");
    auto& ui = *content->xmlUI;

    valueBubble = StripControls::addValueBubble (ui);
    StripControls::setTouchDragSensitivity (ui);
    ui.onValueChanged = [this] (const juce::String&, const juce::String& id, double value) { controlChanged (id, value); };

    setSize (content->getWidth(), content->getHeight());
    levelWidget = ui.getChildComponentByID ("vu");
}

void TVChannelStrip::buildNoFileContent()
{
    noFileContent = addInterface ("ChannelStripNoFile.xml");
    noFileContent->xmlUI->onValueChanged = [this] (const juce::String&, const juce::String& id, double)
    { missingFileCommand (id); };
}

// Unlike controlChanged, this writes nothing to the record and does not mark the song as modified.
// An ID other than these three is ignored.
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
    // Done here while both interfaces still exist, as the members are destroyed only after this
    // body. noFileContent is null when the track's file was loaded.
    for (auto* ui : { content.get(), noFileContent.get() })
        if (ui != nullptr)
            ui->removeMouseListener (this);
}

void TVChannelStrip::sendCommand (const juce::String& command)
{
    if (onStripCommand)
        onStripCommand (track->ID, command);
}

//==============================================================================
void TVChannelStrip::controlChanged (const juce::String& id, double value)
{
    // These three are pure commands: they return at once, so the song is not marked as modified
    // and nothing below runs after the owner has handled them.
    if (id == "btn_ChEdit")
        return sendCommand ("EDIT");
    if (id == "lbl_ChannelName")
        return sendCommand ("NAME");
    if (id == "btn_ChDel")
        return sendCommand ("REMOVE");

    sendCommand ("SongMarkedAsModified");

    const auto level = (float) value;
    const bool on = value > 0.0;
    auto& t = *track;

    // The phase is kept as a factor, -1 when on and 1 when off, and Update reads it back by its
    // sign. A mute from this button sets toggleMute and manualMute together.
    if (id == "sld_SendA")
        t.sendA = level;
    else if (id == "sld_SendB")
        t.sendB = level;
    else if (id == "sld_Pan")
        t.pan = level;
    else if (id == "sld_Vol")
        t.volume = level;
    else if (id == "btn_Phase")
        t.phase = on ? -1.0f : 1.0f;
    else if (id == "btn_Mute")
        t.toggleMute = t.manualMute = on;
    else if (id == "btn_Solo")
        t.toggleSolo = on;
    else if (id == "btn_Dyn")
        t.toggleDyn = on;
    else if (id == "btn_Eq")
        t.toggleEq = on;
    else if (id == "cmb_GroupOut")
    {
        if (auto* groups = content->xmlUI->findWidget<VrnCustomComboBox> ({ PluginUIWidgetList::customComboBoxes }, id))
        {
            // A track always feeds at least one subgroup.
            auto selected = groups->getSelectedIDs();
            if (selected.isEmpty())
            {
                // An empty choice becomes subgroup 0, and it is written back to the box so that
                // the box shows what the track holds.
                selected.add (0);
                groups->setSelectedIDs (selected);
            }

            // The copy is made before the lock: the audio thread only waits for the swap.
            const juce::SpinLock::ScopedLockType sl (core.groupLock);
            // After the swap the local list holds the old routing. It was declared before the
            // lock, so it is destroyed after the lock is released and its memory is freed outside
            // it.
            t.OutputSubGroup.swapWith (selected);
        }
        // The routing dots in paint are drawn from the list just changed.
        repaint();
    }

    // The chain mirrors the record through its atomics.
    core.Update (-1);

    // Sent after core.Update, so the owner handles the command with the record already written and
    // passed on.
    if (id == "btn_Mute")
        sendCommand ("MUTE");
    else if (id == "btn_Solo")
        sendCommand ("SOLO");

    // For buttons and the group box the text is empty, and showBubble then does nothing.
    showBubble (bubbleText (id, value));
}

juce::String TVChannelStrip::bubbleText (const juce::String& id, double value)
{
    if (! id.substring (0, 3).equalsIgnoreCase ("sld"))
        return {};

    const auto v = (float) value;
    if (id == "sld_Vol")
        return juce::String::formatted ("%.1f dB", (double) MixerLaws::faderPositionToDb (v));

    if (id == "sld_Pan")
    {
        // The pan runs from 0 to 1 with the centre at 0.5. A value of 0.25 gives 200 * 0.25 - 100
        // = -50 and reads "50% L", 0.75 reads "50% R", and values between 0.49 and 0.51 read "C".
        const auto side = v <= 0.49f ? "L" : (v >= 0.51f ? "R" : "C");
        return juce::String::formatted ("%d%% ", (int) std::abs (200.0 * value - 100.0)) + side;
    }

    // The cast cuts off the fraction: 0.756 reads "75%".
    return juce::String::formatted ("%d%%", (int) (100.0 * value));
}

void TVChannelStrip::showBubble (const juce::String& text)
{
    if (text.isEmpty() || valueBubble == nullptr)
        return;

    juce::AttributedString attributed;
    attributed.append (text, juce::Font (15.0f), juce::Colours::white);
    attributed.setWordWrap (juce::AttributedString::byWord);
    // The last argument is the time in milliseconds before the bubble goes away.
    valueBubble->showAt (bubbleTarget, attributed, 1000);
}

//==============================================================================
void TVChannelStrip::mouseDown (const juce::MouseEvent& e)
{
    // Pressing a slider shows its value (and marks the song modified) at once.
    if (auto* pressed = e.eventComponent; pressed != nullptr && pressed != this)
        StripControls::controlPressed (*content->xmlUI, *pressed, bubbleTarget);

    // A press that arrives while the timer runs does not restart the long-press time.
    if (! isTimerRunning())
        startTimer (longPressMs);

    toFront (true);
    const auto here = e.getEventRelativeTo (this);
    pressPosition = here.getPosition();
    // Started on every press, because reorderMode may be switched on later in the same press and
    // dragComponent needs this starting point.
    dragger.startDraggingComponent (this, here);
}

void TVChannelStrip::mouseDrag (const juce::MouseEvent& e)
{
    const auto here = e.getEventRelativeTo (this);
    if (reorderMode)
    {
        dragger.dragComponent (this, here, nullptr);
        if (onDragMove)
            onDragMove (this);
        return;
    }

    // Rounded movement of 3 pixels or more cancels the long press. mouseUp selects at 2 or less,
    // so the two limits leave no gap.
    if (isTimerRunning() && juce::roundToInt (here.getDistanceFromDragStart()) >= 3)
        stopTimer();
}

void TVChannelStrip::mouseUp (const juce::MouseEvent& e)
{
    stopTimer();
    // The release that ends a reordering returns here, so it does not select the strip as well.
    if (reorderMode)
    {
        if (onDragEnd)
            onDragEnd (this);
        return;
    }

    const auto here = e.getEventRelativeTo (this);
    // The second click of a double click counts 2 and sends nothing, so a double click selects
    // once.
    if (juce::roundToInt (here.getDistanceFromDragStart()) <= 2 && e.getNumberOfClicks() <= 1)
        sendCommand ("SELECT");
}

void TVChannelStrip::paint (juce::Graphics& g)
{
    const auto colour = track->Color;
    g.fillAll (isSelected ? colour.interpolatedWith (juce::Colours::aliceblue, 0.1f) : colour);

    // Moves a colour channel part of the way to white: 0 becomes 255 - 182 = 73, 55 becomes 255 -
    // 142 = 113, and 255 stays as it is.
    const auto lighten = [] (juce::uint8 c) { return (juce::uint8) (255 - (int) ((255 - c) * 0.7142857f)); };
    const auto light = juce::Colour (lighten (colour.getRed()), lighten (colour.getGreen()), lighten (colour.getBlue()),
                                     colour.getAlpha());

    g.setColour (light);
    g.drawEllipse (75.0f, 40.0f, 12.0f, 12.0f, 1.0f);
    // A second, overlapping circle marks a file with two or more channels.
    if (track->fileNumChannels >= 2)
        g.drawEllipse (81.0f, 40.0f, 12.0f, 12.0f, 1.0f);

    for (int i = 0; i < 8; ++i)
    {
        g.setColour (track->OutputSubGroup.contains (i) ? juce::Colours::lightgreen : light);
        // Two rows of four dots: subgroup 5 lands in column 1 of the lower row, at x = 78 and y =
        // 85.
        g.fillEllipse ((float) (70 + 8 * (i % 4)), i < 4 ? 75.0f : 85.0f, 6.0f, 6.0f);
    }
}

//==============================================================================
void TVChannelStrip::Update (int index)
{
    // Runs first, because the number shown below is read from core.stripIndex; index 0 is shown as
    // 1.
    core.Update (index);

    const auto number = juce::String (core.stripIndex + 1);
    if (noFileContent != nullptr)
        noFileContent->xmlUI->setLabelText ("lbl_Channel", number);

    auto& ui = *content->xmlUI;
    ui.setLabelText ("lbl_Channel", number);
    // These updates must not notify: a notification would come back through controlChanged and
    // mark the song as modified.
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

// A juce::Timer repeats until it is stopped, so it is stopped before anything else and one press
// sends the command at most once.
void TVChannelStrip::timerCallback()
{
    // The long press on the strip or one of its controls. A button already
    // up is a click whose release waits to be handled (the program was held
    // up past the long-press time): that release selects.
    stopTimer();
    if (isButtonDownNow())
        sendCommand ("STARTDRAG");
}
