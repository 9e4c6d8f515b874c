#include "editor/SongComponent.h"

#include <cmath>

const juce::StringArray TVSongComponent::currentSongButtons { "btn_Song_Edit", "btn_Song_AddAudio",
                                                              "btn_Song_AddMidifile", "btn_Song_AddVideo" };

namespace
{
constexpr int fadeMs = 250;

juce::Component* songPage (ComponentWithXMLContent& content)
{
    return content.xmlUI->getTabContentComponentByTabID ("panel_song");
}
} // namespace

TVSongComponent::TVSongComponent (TV2DataSets::SongStructure& songToShow, int viewType) : song (&songToShow)
{
    content = std::make_unique<ComponentWithXMLContent> (documentFor (viewType));
    addAndMakeVisible (*content);

    // The card hears every press, drag and release on its widgets too.
    content->addMouseListener (this, true);

    content->xmlUI->ShowHideChildComponentList (currentSongButtons, songPage (*content), false, 0);
    Update (-1);
    content->xmlUI->onValueChanged = [this] (const juce::String&, const juce::String& id, double)
    { songCardButtonEvent (id); };

    setSize (content->getWidth(), content->getHeight());
}

TVSongComponent::~TVSongComponent()
{
    stopTimer();
    animator.cancelAllAnimations (false);
    content->removeMouseListener (this);
}

juce::String TVSongComponent::documentFor (int viewType)
{
    return viewType == card ? "SongComponent.xml" : "SongComponent_Line.xml";
}

//==============================================================================
juce::String TVSongComponent::infoText (int trackCount, double lengthSeconds)
{
    const auto length = std::isfinite (lengthSeconds) ? juce::jmax (0.0, lengthSeconds) : 0.0;
    const auto hours = (int) std::floor (length / 3600.0);
    const auto minutes = (int) std::floor ((length - 3600.0 * hours) / 60.0);
    const auto seconds = (int) std::floor (length - 3600.0 * hours - 60.0 * minutes);

    return "Tracks: " + juce::String (trackCount) + " Length: "
           + juce::String::formatted ("%02d:%02d:%02d", hours, minutes, seconds);
}

juce::String TVSongComponent::tempoText (double tempo, int divBars, int divBeats)
{
    return "Tempo: " + juce::String::formatted ("%3.1f", tempo) + " Div: " + juce::String (divBars) + "/"
           + juce::String (divBeats);
}

void TVSongComponent::Update (int n)
{
    if (n >= 0)
        index = n;

    auto& ui = *content->xmlUI;
    ui.setLabelText ("lbl_Song_Index", juce::String (index + 1));
    ui.setLabelText ("lbl_Song_Name", song->Name);
    ui.setLabelText ("lbl_Song_Desc", song->Notes);
    ui.setLabelText ("lbl_Song_Info1", infoText (song->tracks.size(), song->maxLength));
    ui.setLabelText ("lbl_Song_Info2", tempoText (song->Tempo, song->divBars, song->divBeats));

    auto* page = songPage (*content);
    if (page != nullptr)
        page->setTitle (song->Name);

    // Fading needs the card on screen; a card being built just shows or hides it.
    ui.ShowHideChildComponentList ({ "btn_Song_Save" }, page, song->modified, isShowing() ? fadeMs : 0);
}

void TVSongComponent::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    content->xmlUI->ShowHideChildComponentList (currentSongButtons, songPage (*content), selected,
                                                isShowing() ? fadeMs : 0);
    repaint();
}

void TVSongComponent::setMarkedForDeletion (bool shouldBeMarked)
{
    markedForDeletion = shouldBeMarked;
    repaint();
}

void TVSongComponent::songCardButtonEvent (const juce::String& componentID)
{
    static const std::pair<const char*, const char*> commands[] = {
        { "btn_Song_Del", "DEL" },
        { "btn_Song_Edit", "EDIT" },
        { "btn_Song_AddAudio", "ADDTRACKS" },
        { "btn_Song_AddMidifile", "ADDMIDIFILE" },
        { "btn_Song_AddVideo", "VIDEO" },
        { "btn_Song_Save", "SAVE" },
    };

    for (const auto& [id, command] : commands)
        if (componentID == id)
            sendCommand (command);
}

void TVSongComponent::sendCommand (const juce::String& command)
{
    if (onSongCommand)
        onSongCommand (song->ID, command);
}

//==============================================================================
/*  A press starts the long-press timer; moving more than two pixels before it
    fires makes the press a scroll (the page's viewport takes it). A release
    within two pixels on the card's own background is a click: the song is
    selected. In drag mode the card follows the pointer and its release ends
    the drag. */
void TVSongComponent::mouseDown (const juce::MouseEvent& e)
{
    if (! isTimerRunning())
    {
        pressTime = juce::Time::getMillisecondCounter();
        startTimer (longPressMs);
    }

    toFront (false);
    dragger.startDraggingComponent (this, e.getEventRelativeTo (this));
}

void TVSongComponent::mouseDrag (const juce::MouseEvent& e)
{
    const auto here = e.getEventRelativeTo (this);
    if (dragging)
    {
        dragger.dragComponent (this, here, nullptr);
        if (onDragMove)
            onDragMove (this);
        return;
    }

    if (isTimerRunning() && juce::roundToInt (here.getDistanceFromDragStart()) > clickTolerance)
        stopTimer();
}

void TVSongComponent::mouseUp (const juce::MouseEvent& e)
{
    stopTimer();
    if (dragging)
    {
        if (onDragEnd)
            onDragEnd (this);
        return;
    }

    const auto here = e.getEventRelativeTo (this);
    if (juce::roundToInt (here.getDistanceFromDragStart()) <= clickTolerance && e.getNumberOfClicks() < 2
        && e.eventComponent != nullptr && e.eventComponent == songPage (*content))
        sendCommand ("SELECT");
}

// The timer may fire early on a busy machine: the real clock decides. It may
// also fire late, after the button went up: when the program was held up for
// a second between a click's press and its release, the release is still
// waiting to be handled. A press whose button is up is no long press; its
// release comes next and makes it a click.
void TVSongComponent::timerCallback()
{
    const auto held = (int) (juce::Time::getMillisecondCounter() - pressTime);
    if (held < longPressMs)
    {
        startTimer (juce::jmax (1, longPressMs - held));
        return;
    }

    stopTimer();
    if (isButtonDownNow())
        sendCommand ("STARTDRAG");
}

void TVSongComponent::paint (juce::Graphics& g)
{
    g.setColour (song->Color);

    if (selected)
    {
        g.fillAll();
        g.setColour (juce::Colours::white);
        g.drawRect (getLocalBounds(), 2);
    }
    else
    {
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 15.0f);
    }
}

// Over the card's widgets, so the mark shows whatever the song's colour.
void TVSongComponent::paintOverChildren (juce::Graphics& g)
{
    if (! markedForDeletion)
        return;

    g.setColour (juce::Colour (0xFFE02020));
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (2.5f), selected ? 0.0f : 15.0f, 5.0f);
}
