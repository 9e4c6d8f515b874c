/*
 * Ties the main page's widgets and the editor's transport messages to the engine and to the
 * sibling pages. registerRoutes stores lambdas in two tables, one for widget events by component
 * ID and one for messages, and later input arrives through them. The start and stop messages don't
 * call the engine themselves: they set btn_MMC_Play with notification, so the request comes round
 * through the btn_MMC route into playButton, which handles songs without length and the count-in.
 * Pitch and speed live in the engine, and the sliders are brought into line after a change made
 * here. The current song is asked for anew at each use and may be null.
 */
#include "editor/MainPage.h"

#include "editor/AllPages.h"
#include "editor/PluginEditor.h"
#include "engine/TV2EngineControl.h"
#include "ui/PluginUI.h"
#include "widgets/VrnDialogWindow.h"
#include "widgets/VrnSlideMenu.h"

#include <cmath>

MainPage::~MainPage() = default;

double MainPage::songLength (const TV2DataSets::SongStructure& song)
{
    // Starting from 0 keeps a negative length out of the result. With a MIDI file of 0 s and
    // tracks of 180.5 s and 200 s the result is 200; an infinite length ends as 0, which
    // playButton treats as a song that can't be played.
    auto length = juce::jmax (0.0, song.midifileLengthSeconds);
    for (const auto& track : song.tracks)
        length = juce::jmax (length, track.lengthSeconds);
    return std::isfinite (length) ? length : 0.0;
}

double MainPage::keepPitchSemitones (double speed)
{
    // Speed 2 gives log2 (0.5) = -1, so -12 semitones; speed 0.5 gives +12 and speed 1 gives 0.
    // The speed must be above 0, which playSpeed checks before it calls this.
    return 12.0 * std::log2 (1.0 / speed);
}

void MainPage::showNoSongNotice()
{
    dialog().Open (VrnDialogWindow::selfClosingMessage, noSongTitle, noSongText, nullptr, false);
}

//==============================================================================
void MainPage::registerRoutes (UiEventRoutes& routes, EditorMessageRoutes& messages)
{
    // Wraps an action that needs a song. The song is looked up when the event arrives, not at
    // registration, so the action gets the one current at that moment; without one the user sees
    // the notice instead.
    const auto withSong = [this] (std::function<void (TV2DataSets::SongStructure&)> action)
    {
        // The action is captured by copy because the stored route outlives this call and its
        // parameter.
        return [this, action] (const UiEvent&)
        {
            if (auto* song = engine().getCurrentSong())
                action (*song);
            else
                showNoSongNotice();
        };
    };

    // Turns a plain handler into a branch that ends the chain, so entries after it don't see the
    // event.
    const auto stopAfter = [] (std::function<void (const UiEvent&)> action) -> UiBranch
    {
        return [action] (const UiEvent& e)
        {
            action (e);
            return Chain::stop;
        };
    };

    routes.addIds (UiRow::setListMenuButton, { "btn_SetList_Menu" }, stopAfter ([this] (const UiEvent&)
    {
        if (auto* menu = pages().setList->setListMenu)
            menu->Show();
    }));

    routes.addPrefix (UiRow::mainPageButtons, "btn_Main",
                      SuffixBranch (Chain::next)
                          .on ("Lock", [this] (const UiEvent&) { pages().stageLock->ShowLockScreen ("panel_main"); })
                          .on ("EditVideo", withSong ([this] (TV2DataSets::SongStructure& song)
                                                      { pages().song->doSongAction (song.ID, "VIDEO"); }))
                          .on ("EditMidifile", withSong ([this] (TV2DataSets::SongStructure&)
                                                         {
                                                             pages().midiFile->getNumberOfDisplays();
                                                             ui().setCurrentTabByID ("panel_midifile");
                                                         })));

    // The combo box's value is the ID of the chosen song, not its place in the list.
    routes.addIds (UiRow::mainSongList, { "cmb_Main_SongName" }, stopAfter ([this] (const UiEvent& e)
    { pages().song->doSongAction ((int) e.value, "SELECT"); }));

    routes.addIds (UiRow::pitchAndSpeed, { "sld_PitchShift" }, stopAfter ([this] (const UiEvent& e) { pitchShift (e); }));
    routes.addIds (UiRow::pitchAndSpeed, { "sld_PlaySpeed" }, stopAfter ([this] (const UiEvent& e) { playSpeed (e); }));

    routes.addIds (UiRow::positionLabels, { "lbl_Main_TimeStamp" }, stopAfter ([this] (const UiEvent&)
    {
        // Unlike the buttons wrapped in withSong, a click here without a song does nothing and
        // shows no notice.
        if (auto* song = engine().getCurrentSong())
            pages().song->doSongAction (song->ID, "EDIT");
    }));
    routes.addIds (UiRow::positionLabels, { "lbl_Main_Measures" },
                   stopAfter ([this] (const UiEvent&) { ui().setCurrentTabByID ("panel_big_tempo"); }));
    routes.addIds (UiRow::positionLabels, { "lbl_BigTempoDisplay" },
                   stopAfter ([this] (const UiEvent&) { ui().setCurrentTabByID ("panel_main"); }));

    // The marker steps of the row go on to the timeline's own entries.
    routes.addPrefix (UiRow::transport, "btn_MMC",
                      SuffixBranch (Chain::next).on ("Play", [this] (const UiEvent& e) { playButton (e.value); }));

    routes.addIds (UiRow::quickGuide, { "btn_ShowQuickGuide" }, stopAfter ([this] (const UiEvent&)
    {
        engine().SetGlobalOption ("btn_Welcome_DontShow", "0");
        navigation().ChangeTabWithAnimation ("panel_quick_guide", nullptr);
    }));
    routes.addIds (UiRow::quickGuide, { "btn_QuickGuide_close" }, stopAfter ([this] (const UiEvent&)
    { navigation().ChangeTabWithAnimation ("panel_main", nullptr); }));

    routes.addIds (UiRow::demoDownload, { "btn_DownloadDemoSetList" },
                   stopAfter ([this] (const UiEvent&) { pages().packages->DownloadDemoSetList(); }));

    //==============================================================================
    messages.add (EditorMessage::AudioReset, [this] (const juce::String&) { audioReset(); });
    messages.add (EditorMessage::StartTransport, [this] (const juce::String&)
    { ui().Update ("btn_MMC_Play", 1.0, juce::sendNotification); });
    messages.add (EditorMessage::StopTransport, [this] (const juce::String&)
    { ui().Update ("btn_MMC_Play", 0.0, juce::sendNotification); });
    // The result of the selection decides what follows: true presses play, false sets the button
    // to 0 and so stops.
    messages.add (EditorMessage::StartNextSong, [this] (const juce::String&)
    { startPlayButton (pages().song->selectPrevOrNextSong (1)); });
    messages.add (EditorMessage::StartPrevSong, [this] (const juce::String&)
    { startPlayButton (pages().song->selectPrevOrNextSong (-1)); });
    messages.add (EditorMessage::markerJumpToSongUUID, [this] (const juce::String& uuid) { jumpToSong (uuid); });
}

//==============================================================================
/*  Play and stop. A song without length stops everything. A song with a
    count-in, its metronome on and the transport stopped starts only the
    metronome, which starts the transport when the count-in ends. */
void MainPage::playButton (double value)
{
    auto* song = engine().getCurrentSong();

    if (song == nullptr || songLength (*song) <= 0.0)
    {
        // Stops, rewinds and puts the button back to 0, so that it doesn't stay lit for a song
        // that can't play.
        engine().Transport (false);
        engine().setPlayPosition (0.0);
        show ("btn_MMC_Play", 0.0);
        return;
    }

    show ("btn_MMC_Play", value);

    // The position is read before the transport is told to stop, and is kept in the song as the
    // place a later count-in is given to start from.
    if (value == 0.0)
        song->cursorPosition = engine().getPlayPositionSeconds();

    // During a count-in the transport isn't running yet, so a stop pressed then also comes this
    // way and reaches startMetronome with false. Once the song plays, a stop goes to Transport.
    if (song->MetronomeCountIn >= 1 && song->MetronomeSwitch && ! engine().isPlaying())
        engine().startMetronome (value > 0.0, song->cursorPosition);
    else
        engine().Transport (value > 0.0);
}

/*  The message handlers set the play button with notification, so that the
    transport follows as if it had been pressed. */
void MainPage::startPlayButton (bool play)
{
    ui().Update ("btn_MMC_Play", play ? 1.0 : 0.0, juce::sendNotification);
}

void MainPage::pitchShift (const UiEvent& e)
{
    engine().setPitchShift ((float) e.value);
    pages().valueBubbles->ShowBubbleForParameter (e.componentID, e.value);
}

/*  A press that leaves the slider where it was only shows the bubble. */
void MainPage::playSpeed (const UiEvent& e)
{
    const auto speed = e.value;
    // Written as a negated test so that NaN is refused too. Zero would make the pitch formula
    // divide by zero.
    if (! (std::isfinite (speed) && speed > 0.0))
        return;

    // Compared before the engine takes the new speed; afterwards the two would be equal and the
    // pitch would not follow.
    const auto moved = speed != engine().getPlaySpeed();
    if (moved)
        engine().setPlaySpeed (speed);

    pages().valueBubbles->ShowBubbleForParameter (e.componentID, speed);

    // At speed 1.25 the pitch becomes 12 x log2 (0.8), about -3.86 semitones. This replaces a
    // pitch the user had set by hand.
    if (moved && ui().GetValue ("btn_SpeedKeepPitch") > 0.0)
    {
        const auto semitones = keepPitchSemitones (speed);
        engine().setPitchShift ((float) semitones);
        show ("sld_PitchShift", semitones);
    }
}

void MainPage::audioReset()
{
    engine().setPitchShift (0.0f);
    engine().setPlaySpeed (1.0);
    show ("sld_PitchShift", 0.0);
    show ("sld_PlaySpeed", 1.0);
    // With the switch off, a later speed change leaves the pitch at 0 until the user turns it on
    // again.
    show ("btn_SpeedKeepPitch", 0.0);
}

/*  A marker's jump to another song of the set list: the song playing stops
    through the transport, the other is selected and starts. */
void MainPage::jumpToSong (const juce::String& uuid)
{
    auto* setList = engine().getCurrentSetList();
    // An empty UUID is refused, as it would match a song that has none.
    if (uuid.isEmpty() || setList == nullptr)
        return;

    const auto* song = setList->songs.findIf ([&uuid] (const TV2DataSets::SongStructure& s) { return s.UUID == uuid; });
    if (song == nullptr)
        return;

    engine().Transport (false);
    pages().song->doSongAction (song->ID, "SELECT");
    // Going through the play button gives the new song its own count-in and length check in
    // playButton.
    startPlayButton (true);
}
