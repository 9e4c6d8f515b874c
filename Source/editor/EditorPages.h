#pragma once

#include <memory>
#include <vector>

class EditorFeature;
class MainPage;
class SetListPage;
class SongPage;
class MixerPage;
class TrackEditPage;
class EffectsPage;
class TimelineFeature;
class MarkerEditorPage;
class VideoPage;
class MidiFilePage;
class MidiMapPage;
class SettingsPage;
class HelpPage;
class StageLock;
class ValueBubbles;
class KeyboardAndDrop;
class MetronomeViews;
class MediaImport;
class Packages;

/** The editor's pages and features, one object each (each class in its own
    file of this folder). The editor creates them all before it builds the
    user interface and deletes them before the user interface.

    A feature calls another through these members, for example
    editor.pages().mixer->CreateMixer(). */
struct EditorPages
{
    EditorPages();
    ~EditorPages();

    std::unique_ptr<MainPage> main;               // main page, transport, pitch and speed
    std::unique_ptr<SetListPage> setList;         // set-list page, song cards, set-list menu
    std::unique_ptr<SongPage> song;               // song commands and the song properties page
    std::unique_ptr<MixerPage> mixer;             // mixer page, subgroup strips, routing lists
    std::unique_ptr<TrackEditPage> trackEdit;     // track-edit page: dynamics, equaliser, analyzer
    std::unique_ptr<EffectsPage> effects;         // delay, reverb and the sub-preset lists
    std::unique_ptr<TimelineFeature> timeline;    // song timeline, its buttons, marker navigation
    std::unique_ptr<MarkerEditorPage> markers;    // marker editor and marker text pages
    std::unique_ptr<VideoPage> video;             // video page and the external display
    std::unique_ptr<MidiFilePage> midiFile;       // MIDI-file page, piano roll, karaoke
    std::unique_ptr<MidiMapPage> midiMap;         // MIDI-map page
    std::unique_ptr<SettingsPage> settings;       // settings page and global options
    std::unique_ptr<HelpPage> help;               // help browser and quick guide
    std::unique_ptr<StageLock> stageLock;         // stage lock overlay
    std::unique_ptr<ValueBubbles> valueBubbles;   // value bubbles and typed value entry
    std::unique_ptr<KeyboardAndDrop> keyboard;    // keyboard shortcuts and file drop
    std::unique_ptr<MetronomeViews> metronome;    // pendulum and beat flash
    std::unique_ptr<MediaImport> mediaImport;     // audio import, songs from MIDI files
    std::unique_ptr<Packages> packages;           // song and set-list packages, demo download

    /** Every feature above, in this order. */
    std::vector<EditorFeature*> all() const;
};
