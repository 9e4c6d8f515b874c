#pragma once

#include "library/TV2DataSets.h"
#include "ui/ComponentWithXMLContent.h"
#include "ui/PointerState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** One song of the current set list on the set-list page: a card of the grid
    (view type 0, "SongComponent.xml", 240 x 160) or a row of the list (any
    other view type, "SongComponent_Line.xml", 980 x 77). It shows the song's
    number, name, description, track count, length, tempo and division on the
    song's colour, turns its buttons into song commands, tells a click
    (SELECT) from a long press (STARTDRAG), and, in drag mode, follows the
    pointer.

    The card never changes the library: everything leaves through its three
    function objects. The set-list page creates the cards, links each song
    to its card (SongStructure::songCard) and deletes them at its next
    rebuild; the song outlives its card. Message thread only. */
class TVSongComponent : public juce::Component,
                        public juce::Timer
{
public:
    enum ViewType
    {
        card = 0,
        row = 1
    };

    TVSongComponent (TV2DataSets::SongStructure& song, int viewType);
    ~TVSongComponent() override;

    /** n >= 0 first makes n the card number (shown as n + 1); -1 keeps it.
        Then every text and the save button follow the song record. */
    void Update (int n);

    /** Marks the card as the current song's: only that card offers its edit,
        audio, MIDI-file and video buttons. */
    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }

    /** Marks the card whose song the open delete question is about: a red
        frame over the card until the mark is taken away. */
    void setMarkedForDeletion (bool shouldBeMarked);
    bool isMarkedForDeletion() const noexcept { return markedForDeletion; }

    /** The buttons' value callback: the widget's command goes out through
        onSongCommand with the song's ID. */
    void songCardButtonEvent (const juce::String& componentID);

    /** The texts of the information labels. */
    static juce::String infoText (int trackCount, double lengthSeconds);
    static juce::String tempoText (double tempo, int divBars, int divBeats);

    /** The UI document of a view type. */
    static juce::String documentFor (int viewType);

    /** How long a press must be held to start reordering, and how far the
        pointer may move before the press is a scroll instead. */
    static constexpr int longPressMs = 1000;
    static constexpr int clickTolerance = 2;

    //==============================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void timerCallback() override;

    //==============================================================================
    TV2DataSets::SongStructure* const song;
    int index = 0;
    juce::ComponentAnimator animator;

    /** Whether a mouse button is down now (isMouseButtonDownNow); a test
        stands in for it. */
    std::function<bool()> isButtonDownNow = isMouseButtonDownNow;

    std::function<void (int songId, const juce::String& command)> onSongCommand;
    std::function<void (TVSongComponent*)> onDragMove;
    std::function<void (TVSongComponent*)> onDragEnd;

    std::unique_ptr<ComponentWithXMLContent> content;

    bool dragging = false;
    juce::ComponentDragger dragger;
    float wobblePhase = 0.0f;

    /** The buttons only the current song's card shows. */
    static const juce::StringArray currentSongButtons;

private:
    void sendCommand (const juce::String& command);

    bool selected = false;
    bool markedForDeletion = false;
    juce::uint32 pressTime = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TVSongComponent)
};
