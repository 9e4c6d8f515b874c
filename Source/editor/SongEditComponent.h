#pragma once

#include "library/TV2DataSets.h"
#include "library/TapTempoCalculator.h"
#include "ui/ComponentWithXMLContent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The song properties page: a full-page overlay ("SongEditComponent.xml")
    showing the song's name, description, tempo, time signature, click
    count-in and colour. The page itself changes only the count-in (and
    broadcasts "MarkSongAsModified") and the colour; the other fields are
    typed into the editor's text form, which onSongCommand opens. A tap on
    the tempo measures a tempo by tapping and only shows it.

    The page keeps the song's UUID, not the record: it looks the song up
    through findSong whenever it needs it, and does nothing once the song
    has gone. Owned by the song page until the next EDIT replaces it;
    message thread only. */
class TVSongEditComponent : public juce::Component,
                            public juce::ActionBroadcaster
{
public:
    using SongLookup = std::function<TV2DataSets::SongStructure* (const juce::String& uuid)>;

    TVSongEditComponent (const juce::String& songUUID, SongLookup findSong);
    ~TVSongEditComponent() override;

    /** The widgets show the song as its record is now. */
    void Update();

    /** An "X" on the colour button of this index only. */
    void UpdateColorRadioButton (int index);

    /** The UI's value callback. */
    void songEditPageEvent (const juce::String& componentID, double value);

    void resized() override;

    /** The command of a widget, with the song's ID (set by EDIT). */
    std::function<void (int songId, const juce::String& command)> onSongCommand;

    const juce::String songUUID;
    std::unique_ptr<ComponentWithXMLContent> content;
    TapTempoCalculator tapTempo { 1000.0f };

    static constexpr int fadeMs = 150;
    static constexpr int colourGroup = 1414;

private:
    TV2DataSets::SongStructure* song() const { return findSong != nullptr ? findSong (songUUID) : nullptr; }
    juce::Button* colourButton (int index) const;

    SongLookup findSong;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TVSongEditComponent)
};
