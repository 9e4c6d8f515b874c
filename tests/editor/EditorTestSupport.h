#pragma once

// Shared fixture of the editor's tests: a processor in a fresh HOME with its
// main editor, built as in the standalone application (so the audio and
// MIDI settings page exists), and small helpers to reach into the editor.

#include "support/TestKit.h"
#include "ui/PluginUITestSupport.h"

#include "editor/AllPages.h"
#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"
#include "ui/PluginUI.h"
#include "ui/PluginUIShell.h"
#include "widgets/MobileStyleTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace editortest
{
using uitest::click;
using uitest::mouseEventAt;

class EditorTest : public testkit::TempHomeTest
{
protected:
    void SetUp() override
    {
        testkit::TempHomeTest::SetUp();
        PluginUIShell::overrideStandaloneForTesting (true);
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        PluginUIShell::overrideStandaloneForTesting (std::nullopt);
        testkit::TempHomeTest::TearDown();
    }

    /** The data folder of the test's HOME. */
    juce::File dataFolder() const { return home.getChildFile (".config/Varnook Sonics/Tovrana2"); }

    /** Starts the processor and makes its editor. */
    void open()
    {
        processor = std::make_unique<PluginProjectAudioProcessor>();
        editor.reset (dynamic_cast<PluginProjectAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
    }

    PluginUI& ui() const { return editor->getMainUI(); }
    EditorPages& pages() const { return editor->pages(); }

    /** The page component of a Panel ID. */
    juce::Component* page (const juce::String& panelID) const { return ui().getTabContentComponentByTabID (panelID); }

    /** The Panel ID of the page shown. */
    juce::String shownPage() const { return editor->getNavigation().getCurrentPageID(); }

    /** The editor's text form: the last text entry put over the main UI. */
    MobileStyleTextEditor* textForm() const
    {
        const auto& children = ui().getChildren();
        for (int i = children.size(); --i >= 0;)
            if (auto* f = dynamic_cast<MobileStyleTextEditor*> (children[i]))
                return f;
        return nullptr;
    }

    /** The text form shown over the main UI: the first visible one (pages
        keep hidden text forms of their own there, such as the tables'). */
    MobileStyleTextEditor* visibleTextForm() const
    {
        for (auto* child : ui().getChildren())
            if (auto* f = dynamic_cast<MobileStyleTextEditor*> (child); f != nullptr && f->isVisible())
                return f;
        return nullptr;
    }

    /** Replaces a text form's text and confirms it, as the user does. */
    static void typeInto (MobileStyleTextEditor* form, const juce::String& text)
    {
        ASSERT_NE (form, nullptr);
        form->getTextField().clear();
        form->getTextField().insertTextAtCaret (text);
        form->ConfirmChange();
    }

    /** The same on the editor's text form, or on the visible one. */
    void typeIntoTextForm (const juce::String& text) { typeInto (textForm(), text); }
    void typeIntoVisibleTextForm (const juce::String& text) { typeInto (visibleTextForm(), text); }

    /** Adds a song to the set list: this ID, position, name and notes, and a
        UUID of its own. The stored song. */
    static TV2DataSets::SongStructure& addSong (TV2DataSets::SetListStructure& list, int id, int position,
                                                const juce::String& name, const juce::String& notes = "New Song")
    {
        TV2DataSets::SongStructure s;
        s.ID = id;
        s.Position = position;
        s.UUID = juce::Uuid().toString();
        s.Name = name;
        s.Notes = notes;
        return list.songs.add (std::move (s));
    }

    /** Opens the editor over a processor prepared for 48 kHz with a set list
        "Set" (current), and adds to it a song (ID 1) of lengthSeconds at
        120 BPM in 4/4: one track of that length without a file (the mixer
        page works the song's length out again from its tracks) and these
        markers, numbered 0, 1, 2 ... The stored song, not yet selected. */
    TV2DataSets::SongStructure& openWithTimedSong (double lengthSeconds,
                                                   std::initializer_list<TV2DataSets::MarkerEventStruct> markers)
    {
        open();
        processor->prepareToPlay (48000.0, 512);
        processor->addNewSetList ("Set");
        TV2DataSets::SongStructure s;
        s.ID = 1;
        s.maxLength = lengthSeconds;
        TV2DataSets::TrackStructure track;
        track.ID = 1;
        track.lengthSeconds = lengthSeconds;
        track.lengthSamples = (juce::uint64) (lengthSeconds * 48000.0);
        s.tracks.add (std::move (track));
        for (const auto& m : markers)
            s.markers.add (m);
        for (int i = 0; i < s.markers.size(); ++i)
            s.markers[i].ID = i;
        return processor->setLists.getLast().songs.add (std::move (s));
    }

    std::unique_ptr<PluginProjectAudioProcessor> processor;
    std::unique_ptr<PluginProjectAudioProcessorEditor> editor;
};
} // namespace editortest
