/*
 * Fills the song properties page from the song's record and turns its widget events into song
 * commands. The constructor prepares the count-in list and the colour buttons, calls Update to
 * copy the record into the widgets, and only then connects songEditPageEvent. The record is looked
 * up afresh on each Update and each event, so a removed song makes both do nothing, apart from
 * closing the page. Count-in and colour are written to the record before their command goes out.
 */
#include "editor/SongEditComponent.h"

#include "widgets/VrnCustomComboBox.h"

TVSongEditComponent::TVSongEditComponent (const juce::String& uuid, SongLookup lookUp)
    : songUUID (uuid), findSong (std::move (lookUp))
{
    content = std::make_unique<ComponentWithXMLContent> ("SongEditComponent.xml");
    addAndMakeVisible (*content);

    auto& ui = *content->xmlUI;
    if (auto* countIn = ui.findWidget<VrnCustomComboBox> ({ PluginUIWidgetList::customComboBoxes }, "cmb_Song_Edit_CountIn"))
    {
        // Each item's ID is its number of bars, with 0 for OFF, so MetronomeCountIn serves
        // directly as the combo box value in both directions.
        countIn->clear();
        countIn->addItem ("OFF", 0, true, juce::Colours::transparentBlack);
        countIn->addItem ("1 Bar", 1, true, juce::Colours::transparentBlack);
        for (int bars = 2; bars <= 8; ++bars)
            countIn->addItem (juce::String (bars) + " Bars", bars, true, juce::Colours::transparentBlack);
    }

    // Off: the palette colour at two thirds of its brightness; on: itself.
    const auto& palette = TV2DataSets::backgroundColorPalette;
    for (int i = 0; i < (int) palette.size(); ++i)
    {
        if (auto* button = colourButton (i))
        {
            const auto c = palette[(size_t) i];
            // The product is computed as int, so it can't overflow a byte: 255 becomes 510 / 3 =
            // 170.
            const auto third = [] (juce::uint8 v) { return (juce::uint8) (v * 2 / 3); };
            button->setColour (juce::TextButton::buttonColourId,
                               juce::Colour (third (c.getRed()), third (c.getGreen()), third (c.getBlue()), c.getAlpha()));
            button->setColour (juce::TextButton::buttonOnColourId, c);
        }
    }

    // Runs before the callback is set, so filling the widgets can't come back as an edit.
    Update();
    ui.onValueChanged = [this] (const juce::String&, const juce::String& id, double value)
    { songEditPageEvent (id, value); };

    setSize (content->getWidth(), content->getHeight());
}

TVSongEditComponent::~TVSongEditComponent()
{
    // The desktop's animator is shared and outlives the page, so a fade still running must let go
    // of it here.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);
}

void TVSongEditComponent::resized()
{
    content->setBounds (getLocalBounds());
}

juce::Button* TVSongEditComponent::colourButton (int index) const
{
    return dynamic_cast<juce::Button*> (
        content->xmlUI->getChildComponentByID ("btn_Song_Edit_Color_" + juce::String (index)));
}

void TVSongEditComponent::Update()
{
    auto* s = song();
    if (s == nullptr)
        return;

    auto& ui = *content->xmlUI;
    ui.setLabelText ("lbl_Song_Name", s->Name);
    ui.setLabelText ("lbl_Song_Desc", s->Notes);
    ui.setLabelText ("lbl_Song_Edit_Tempo", juce::String::formatted ("%3.1f", s->Tempo));
    ui.setLabelText ("lbl_Song_Edit_TimeSig", juce::String (s->divBars) + "/" + juce::String (s->divBeats));
    ui.Update ("cmb_Song_Edit_CountIn", s->MetronomeCountIn, juce::dontSendNotification);

    // A colour outside the palette leaves the buttons as they are.
    const auto& palette = TV2DataSets::backgroundColorPalette;
    for (int i = 0; i < (int) palette.size(); ++i)
    {
        // The comparison includes alpha; the first match wins.
        if (s->Color.getARGB() != palette[(size_t) i].getARGB())
            continue;

        if (auto* button = colourButton (i))
            button->setToggleState (true, juce::dontSendNotification);
        UpdateColorRadioButton (i);
        break;
    }
}

// An index outside the palette clears every mark.
void TVSongEditComponent::UpdateColorRadioButton (int index)
{
    for (int k = 0; k < (int) TV2DataSets::backgroundColorPalette.size(); ++k)
        if (auto* button = colourButton (k))
        {
            const juce::String mark (k == index ? "X" : "");
            if (button->getButtonText() != mark)
                button->setButtonText (mark);
        }
}

void TVSongEditComponent::songEditPageEvent (const juce::String& id, double value)
{
    if (id == "btn_SongEdit_close")
    {
        // The fade runs on a proxy image taken while the page is showing, so it must start before
        // the page is hidden.
        juce::Desktop::getInstance().getAnimator().fadeOut (this, fadeMs);
        setVisible (false);
        return;
    }

    auto* s = song();
    // Without a handler, tempo taps, count-in and colour changes are dropped too.
    if (onSongCommand == nullptr || s == nullptr)
        return;

    const auto command = [this, s] (const juce::String& word) { onSongCommand (s->ID, word); };

    if (id == "btn_Song_Edit_Name" || id == "lbl_Song_Name")
        command ("EDIT_NAME");
    else if (id == "btn_Song_Edit_Desc" || id == "lbl_Song_Desc")
        command ("EDIT_DESC");
    else if (id == "btn_Song_Edit_TimeSig" || id == "lbl_Song_Edit_TimeSig")
        command ("EDIT_TIMESIG");
    else if (id == "btn_Song_Edit_Tempo")
        command ("EDIT_TEMPO");
    else if (id == "cmb_Song_Edit_CountIn")
    {
        s->MetronomeCountIn = juce::jlimit (0, 8, (int) value);
        // Action messages are delivered asynchronously, so listeners hear this after the command
        // below has returned.
        sendActionMessage ("MarkSongAsModified");
        command ("EDIT_COUNTIN");
    }
    else if (id == "lbl_Song_Edit_Tempo")
    {
        const auto fraction = tapTempo.Tap();
        if (fraction > 0.0f)
        {
            // The fraction is a share of timeoutMs: with 1000 ms, 0.5 means 500 ms between beats,
            // or 120.0. The record's tempo stays untouched, so the next Update shows the stored
            // value again.
            const auto bpm = juce::jlimit (20.0, 360.0, 60000.0 / (double) (fraction * tapTempo.timeoutMs));
            content->xmlUI->setLabelText ("lbl_Song_Edit_Tempo", juce::String::formatted ("%3.1f", bpm));
        }
    }
    else if (id.startsWith ("btn_Song_Edit_Color_"))
    {
        // The index comes from the radio group's state, not from the ID's suffix. The clamp to
        // 0..14 relies on a palette of at least 15 colours.
        const auto i = content->xmlUI->getRadioButtonValue (colourGroup);
        s->Color = TV2DataSets::backgroundColorPalette[(size_t) juce::jlimit (0, 14, i)];
        UpdateColorRadioButton (i);
        command ("EDIT_COLOR");
    }
}
