/*
 * Wires the MIDI-file and karaoke pages: finds their widgets, creates the piano roll and turns
 * widget events into changes of the current song. The song is fetched from the engine at each
 * event and not kept, as another one may have been chosen since. The handlers that alter the
 * karaoke output store the choice in the song first, then rebuild the karaoke view from it, then
 * mark the song modified. createViewer has to run before the slider rows are used, since they go
 * straight to the piano roll.
 */
#include "editor/MidiFilePage.h"

#include "engine/TV2EngineControl.h"
#include "editor/AllPages.h"
#include "editor/PluginEditor.h"
#include "widgets/HighlightTextComponent.h"
#include "widgets/MidifileViewerComponent.h"
#include "editor/EditorPages.h"
#include "editor/VideoPage.h"
#include "editor/ValueBubbles.h"
#include "library/LocalMediaFile.h"
#include "widgets/VrnCustomComboBox.h"

MidiFilePage::MidiFilePage (PluginProjectAudioProcessorEditor& owner) : EditorFeature (owner) {}

MidiFilePage::~MidiFilePage()
{
    // The external window (the video page's, which goes after this page) may show the view.
    if (karaokeView != nullptr && pages().video != nullptr)
        pages().video->releaseFromExternalWindow (*karaokeView);
}

void MidiFilePage::attach (EditorWidgets& widgets)
{
    songList = widgets.find<VrnCustomComboBox> ("cmb_MidifileEdit_SongName");
    mutedChannels = widgets.find<VrnCustomComboBox> ("cmb_MidifileEdit_MuteChannel");
    widgets.find<juce::Label> ("lbl_MidifileEdit_Info");
    widgets.find<VrnCustomComboBox> ("cmb_MidifileEdit_Transpose");
    widgets.find<juce::Component> ("btn_MidifileEdit_OpenKaraoke");
    widgets.find<juce::Component> ("btn_MidifileEdit_ExtScreen");
    widgets.findPage ("panel_karaoke");
}

void MidiFilePage::createViewer (EditorWidgets& widgets)
{
    // Made before the page is looked up, so the piano roll exists for its other users even when
    // there is no page to show it on.
    pianoRoll = std::make_unique<MidifileViewerComponent>();
    pianoRoll->setBounds (5, 180, 1014, 400);
    pianoRoll->setColors (juce::Colour (0x80303030), juce::Colour (0xffeaeaea), juce::Colour (0xff303030),
                          juce::Colour (0xffc0c0d8));
    pianoRoll->onClick = [this] (float fraction) { pianoRollClicked (fraction); };

    if (auto* page = widgets.findPage ("panel_midifile"))
        page->addAndMakeVisible (*pianoRoll);
}

/*  The MIDI-file and karaoke pages' rows of the widget-event chain: the page
    buttons, the piano roll's sliders, the lists, the karaoke page's close
    button and the info label. Everything but the close buttons needs a song
    (without one the row stops). */
void MidiFilePage::registerRoutes (UiEventRoutes& routes, EditorMessageRoutes&)
{
    // Wraps a whole branch: without a song the event ends here with Chain::stop, otherwise the
    // branch decides whether the chain goes on.
    const auto needingSong = [this] (SuffixBranch branch) -> UiBranch
    {
        return [this, branch] (const UiEvent& e)
        { return engine().getCurrentSong() == nullptr ? Chain::stop : branch (e); };
    };
    // Wraps a single action and hands it the song that is current when the event arrives, not the
    // one current at registration.
    const auto withSong = [this] (std::function<void (TV2DataSets::SongStructure&, const UiEvent&)> action)
    {
        return [this, action] (const UiEvent& e)
        {
            if (auto* song = engine().getCurrentSong())
                action (*song, e);
        };
    };
    const auto modified = [this] (TV2DataSets::SongStructure& song) { pages().mixer->SetSongAsModified (song); };

    routes.addPrefix (
        UiRow::midiFileButtons, "btn_MidifileEdit",
        [this, rest = needingSong (
                   SuffixBranch (Chain::next)
                       .on ("Add", [this] (const UiEvent&) { AddMidiFileToSong(); })
                       .on ("Remove", [this] (const UiEvent&) { askToRemoveMidifile(); })
                       .on ("TempoFromFile", withSong ([modified] (auto& song, const UiEvent& e)
                                                       {
                                                           song.midifileGetTempoFromFile = e.value > 0.0;
                                                           modified (song);
                                                       }))
                       .on ("OpenKaraoke", [this] (const UiEvent&) { openKaraoke(); })
                       .on ("ExtScreen", withSong ([this, modified] (auto& song, const UiEvent& e)
                                                   {
                                                       // Set before SetupKaraokeScreen, which puts the flag
                                                       // back to false when the song's video is enabled;
                                                       // marking the song modified comes last, when the
                                                       // value is final.
                                                       song.karaokeExtScreen = e.value > 0.0;
                                                       SetupKaraokeScreen (e.value > 0.0);
                                                       modified (song);
                                                   }))
                       .on ("DisplaySelect", withSong ([this, modified] (auto& song, const UiEvent& e)
                                                       {
                                                           // Stored first because SetupKaraokeScreen reads the
                                                           // display from the song; the on/off choice is passed
                                                           // on as it stands.
                                                           song.karaokeDisplaySelect = (int) e.value;
                                                           SetupKaraokeScreen (song.karaokeExtScreen);
                                                           modified (song);
                                                       })))] (const UiEvent& e)
        {
            // Tested ahead of the song check in rest, so the page can be closed when no song is
            // current.
            if (e.componentID.endsWith ("close"))
            {
                navigation().tabBack();
                return Chain::stop;
            }
            return rest (e);
        });
    routes.addPrefix (UiRow::midiFileSliders, "sld_MidifileEdit",
                      SuffixBranch (Chain::stop)
                          .on ("OffsetX", [this] (const UiEvent& e) { pianoRoll->setOffsetX ((float) e.value); })
                          .on ("ZoomX", [this] (const UiEvent& e) { pianoRoll->setZoomX ((float) e.value); }));
    routes.addPrefix (UiRow::midiFileLists, "cmb_MidifileEdit",
                      needingSong (SuffixBranch (Chain::next)
                                       .on ("Transpose", [this] (const UiEvent& e) { transposeChosen ((int) e.value); })
                                       .on ("MuteChannel", [this] (const UiEvent&) { mutesChosen(); })
                                       .on ("SongName", [this] (const UiEvent& e)
                                            { pages().song->doSongAction ((int) e.value, "SELECT"); })));
    routes.addIds (UiRow::karaokeAndMidiFileInfo, { "btn_KaraokeViewer_close" },
                   [this] (const UiEvent&)
                   {
                       // Only the view's content goes; the view itself is kept until
                       // SetupKaraokeScreen replaces it.
                       if (karaokeView != nullptr)
                           karaokeView->clear();
                       navigation().tabBack();
                       return Chain::stop;
                   });
    routes.addIds (UiRow::karaokeAndMidiFileInfo, { "lbl_MidifileEdit_Info" }, [this] (const UiEvent&)
                   {
                       showMidifilePath();
                       return Chain::stop;
                   });
}

void MidiFilePage::showMidifilePath()
{
    auto* song = engine().getCurrentSong();
    if (song == nullptr || song->midifileURL.isEmpty())
        return;

    const auto file = localMediaFile (song->midifileURL);
    // A link that leads to no local file is shown as its URL, without the query parameters. The
    // bubble stays for 5000 ms.
    pages().valueBubbles->showTextAtLastPress (file != juce::File() ? file.getFullPathName()
                                                                    : song->midifileURL.toString (false),
                                               5000);
}

// The count is also left in displayCount, which SetupKaraokeScreen reads right after calling this.
int MidiFilePage::getNumberOfDisplays()
{
    displayCount = pages().video->getNumberOfDisplays();
    return displayCount;
}
